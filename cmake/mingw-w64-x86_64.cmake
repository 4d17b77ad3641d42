# Cross-compiles the Windows programs with MinGW-w64 (the posix-threads
# flavour of the compiler).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SPINLAB_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SPINLAB_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SPINLAB_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SPINLAB_MINGW_PREFIX}-windres)

# Never pick up the build machine's libraries or headers; programs (cmake
# itself for the embedding step) still come from the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

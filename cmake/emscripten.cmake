# Builds for WebAssembly with the installed Emscripten (Debian: emscripten):
# finds emcc on the PATH and uses the CMake platform file that ships beside it.
find_program(SPINLAB_EMCC emcc)
if(NOT SPINLAB_EMCC)
  message(FATAL_ERROR "the web build needs Emscripten's emcc on the PATH (Debian: emscripten)")
endif()
# emcc is a symbolic link into the Emscripten tree (Debian: a wrapper script there).
get_filename_component(SPINLAB_EMCC_REAL ${SPINLAB_EMCC} REALPATH)
get_filename_component(SPINLAB_EMSCRIPTEN_ROOT ${SPINLAB_EMCC_REAL} DIRECTORY)
set(SPINLAB_EMSCRIPTEN_PLATFORM ${SPINLAB_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS ${SPINLAB_EMSCRIPTEN_PLATFORM})
  message(FATAL_ERROR "no Emscripten.cmake beside ${SPINLAB_EMCC_REAL}")
endif()
include(${SPINLAB_EMSCRIPTEN_PLATFORM})

set(CMAKE_CXX_FLAGS_INIT "-include ${CMAKE_CURRENT_LIST_DIR}/emscripten_compat.h")

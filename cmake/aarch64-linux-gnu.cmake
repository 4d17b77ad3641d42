# Cross-compiles for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; the
# programs run here under qemu-user, with the target's libraries from the
# cross toolchain's root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(SPINLAB_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${SPINLAB_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${SPINLAB_CROSS_PREFIX}-g++)

# Debian keeps the target's C and C++ libraries under /usr/<triplet>.
set(SPINLAB_CROSS_ROOT /usr/${SPINLAB_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH ${SPINLAB_CROSS_ROOT})

# Tests, test discovery and the hash comparisons run the programs through
# the user-mode emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${SPINLAB_CROSS_ROOT})

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

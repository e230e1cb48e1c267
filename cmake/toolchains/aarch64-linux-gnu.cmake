# Cross-builds the JUCE-free DSP core and its tests for 64-bit ARM Linux on an x86-64 Debian
# host, with Debian's aarch64-linux-gnu cross compiler (g++-aarch64-linux-gnu); the tests run
# under qemu-user, which ctest and the test discovery call through the emulator set here.
# Libraries, headers and packages are searched for in the cross compiler's root and in
# TARNWICK_ARM_DEPS_PREFIX (a cache variable: the prefix holding the cross-built FFTW and
# GoogleTest and a copy of xsimd, scripts/build-arm-deps.sh) only, and pkg-config reads only
# that prefix's .pc files; programs come from the build host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TARNWICK_ARM_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TARNWICK_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TARNWICK_ARM_TRIPLE}-g++)
set(CMAKE_AR ${TARNWICK_ARM_TRIPLE}-gcc-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TARNWICK_ARM_TRIPLE}-gcc-ranlib CACHE FILEPATH "")

# The target's dynamic loader and libraries (libc6-arm64-cross, libstdc++6-arm64-cross) live
# under the cross root; qemu-user looks them up there.
set(TARNWICK_ARM_ROOT /usr/${TARNWICK_ARM_TRIPLE})
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR};-L;${TARNWICK_ARM_ROOT})

set(CMAKE_FIND_ROOT_PATH ${TARNWICK_ARM_ROOT})
if(TARNWICK_ARM_DEPS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${TARNWICK_ARM_DEPS_PREFIX}")
    set(ENV{PKG_CONFIG_LIBDIR} "${TARNWICK_ARM_DEPS_PREFIX}/lib/pkgconfig")
else()
    set(ENV{PKG_CONFIG_LIBDIR} "${TARNWICK_ARM_ROOT}/lib/pkgconfig")
endif()
# The toolchain file is read again inside every try_compile, in the same process: the prefix
# goes along, so the environment it sets stays the same.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARNWICK_ARM_DEPS_PREFIX)
# Never the build host's .pc files.
unset(ENV{PKG_CONFIG_PATH})
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Cross-builds the Windows deliverables on a Linux host with Debian's MinGW-w64 toolchain
# (x86_64, the -posix thread variant, whose C++ library has std::thread and std::mutex).
# The runtime (libgcc, libstdc++, winpthreads) is linked statically, so the program and the
# module need nothing but Windows' own DLLs. Libraries, headers and packages are searched for
# in the MinGW root and in TARNWICK_WINDOWS_DEPS_PREFIX (a cache variable: the prefix holding
# the cross-built image codecs, FFTW and a copy of xsimd) only, and pkg-config reads only that
# prefix's .pc files; programs such as juceaide come from the build host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNWICK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNWICK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNWICK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNWICK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TARNWICK_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TARNWICK_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_FIND_ROOT_PATH /usr/${TARNWICK_MINGW_TRIPLE})
if(TARNWICK_WINDOWS_DEPS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${TARNWICK_WINDOWS_DEPS_PREFIX}")
    set(ENV{PKG_CONFIG_LIBDIR} "${TARNWICK_WINDOWS_DEPS_PREFIX}/lib/pkgconfig")
else()
    set(ENV{PKG_CONFIG_LIBDIR} "/usr/${TARNWICK_MINGW_TRIPLE}/lib/pkgconfig")
endif()
# The toolchain file is read again inside every try_compile, in the same process: the prefix
# goes along, so the environment it sets stays the same.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARNWICK_WINDOWS_DEPS_PREFIX)
# Never the build host's .pc files.
unset(ENV{PKG_CONFIG_PATH})
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives first: the deliverables must not depend on MinGW's DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a)

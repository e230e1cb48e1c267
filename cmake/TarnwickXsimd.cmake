# xsimd, the header-only SIMD library the spectral engine's per-bin math runs on (SSE2 on
# x86-64, NEON on ARM, scalar elsewhere, chosen at compile time). Debian's CMake package
# names an `xtl` link dependency that it does not provide, so the headers are found
# directly; TARNWICK_XSIMD_INCLUDE_DIR overrides the folder (a cross build points it at a
# folder that holds xsimd/ and nothing of the build machine's system headers).
# Defines the target tarnwick::xsimd.
find_path(TARNWICK_XSIMD_INCLUDE_DIR NAMES xsimd/xsimd.hpp DOC "Folder holding xsimd/xsimd.hpp (xsimd 8)")
if(NOT TARNWICK_XSIMD_INCLUDE_DIR)
    message(FATAL_ERROR "xsimd not found: install libxsimd-dev, or set TARNWICK_XSIMD_INCLUDE_DIR")
endif()

file(STRINGS "${TARNWICK_XSIMD_INCLUDE_DIR}/xsimd/config/xsimd_config.hpp" tarnwick_xsimd_major
     REGEX "#define XSIMD_VERSION_MAJOR [0-9]+")
string(REGEX MATCH "[0-9]+" tarnwick_xsimd_major "${tarnwick_xsimd_major}")
if(NOT tarnwick_xsimd_major STREQUAL "8")
    message(FATAL_ERROR "xsimd 8 expected in ${TARNWICK_XSIMD_INCLUDE_DIR}, found major version '${tarnwick_xsimd_major}'")
endif()

add_library(tarnwick_xsimd INTERFACE)
target_include_directories(tarnwick_xsimd SYSTEM INTERFACE "${TARNWICK_XSIMD_INCLUDE_DIR}")
add_library(tarnwick::xsimd ALIAS tarnwick_xsimd)

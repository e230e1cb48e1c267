#!/usr/bin/env bash
# Cross-builds the Windows deliverables (the VST3 module and the standalone program: the
# `windows` preset) and the Windows test host in ./build-windows, with MinGW-w64 from the same
# CMake project and the same framework modules as the Linux build, and the check of the
# cross-built FFTW and xsimd (tests/cross). The image codecs and FFTW are built once first
# (scripts/build-windows-deps.sh). Tests and benchmarks stay on Linux.
# Needs scripts/install-windows-deps.sh. TARNWICK_JOBS sets the parallel jobs (default: the
# number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${TARNWICK_JOBS:-$(nproc 2>/dev/null || echo 2)}"
build="$PWD/build-windows"

scripts/build-windows-deps.sh

# The framework's CMake package is the build host's (juceaide runs there); its modules are
# compiled for Windows.
cmake --preset windows
cmake --build --preset windows -j"$jobs"

# The test host, a project of its own with the same toolchain (scripts/check-windows.sh).
cmake -S tests/windows -B "$build/test-host" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release
cmake --build "$build/test-host" -j"$jobs"

# The cross-built FFTW and xsimd on their own (tests/cross; scripts/check-windows.sh runs it).
cmake -S tests/cross -B "$build/cross-check" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DTARNWICK_WINDOWS_DEPS_PREFIX="$build/deps/prefix" \
    -DCMAKE_BUILD_TYPE=Release
cmake --build "$build/cross-check" -j"$jobs"

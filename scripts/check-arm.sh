#!/usr/bin/env bash
# The 64-bit ARM check: cross-builds the JUCE-free DSP core and its tests in ./build-arm with
# Debian's aarch64-linux-gnu cross compiler (cmake/toolchains/aarch64-linux-gnu.cmake; the
# `arm` preset, in ./build-arm/dsp), with warnings in our code as errors, and runs them under
# qemu-user:
#  1. the cross-built libraries (scripts/build-arm-deps.sh: FFTW with NEON, GoogleTest, xsimd)
#     on the target (tests/cross): transforms against a double-precision DFT, NEON codelets in
#     the plans, xsimd's NEON code;
#  2. the DSP core's tests under emulation: every engine path against its reference and the
#     run-at-a-time paths against the sample-at-a-time ones, bit for bit where the engines are
#     bit-exact. On ARM the time engines take their scalar fallbacks (no SSE2), which no x86
#     build compiles. Emulation is about 30 times slower than the machine: left out (ctest
#     pattern below) are tests that run the same code as one that stays, on more data: the
#     cases at 44.1 and 96 kHz (48 kHz stays), transforms of 8192 points (1024 to 4096
#     stay) and long runs.
# A missing tool, a failed build or a failing test fails the run.
# Needs scripts/install-deps.sh and scripts/install-arm-deps.sh. TARNWICK_JOBS sets the
# parallel jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
jobs="${TARNWICK_JOBS:-$(nproc 2>/dev/null || echo 2)}"
build="$root/build-arm"
prefix="$build/deps/prefix"
toolchain="$root/cmake/toolchains/aarch64-linux-gnu.cmake"
# The `arm` preset names the same toolchain and prefix.
emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu)

# Tests not run under emulation, by name (ctest regular expression).
excluded='(44100|96000)|/8192$|LongRun'

fail() { echo "check-arm: $*" >&2; exit 1; }
phase() { echo "== check-arm: $1 ($((SECONDS / 60)) min $((SECONDS % 60)) s so far)"; }
for tool in aarch64-linux-gnu-g++ qemu-aarch64 cmake ctest file; do
    command -v "$tool" > /dev/null || fail "$tool is missing (scripts/install-arm-deps.sh)"
done

phase "cross-built libraries (build-arm/deps)"
scripts/build-arm-deps.sh

phase "the libraries on the target"
# A small project of its own (tests/cross), with the same toolchain and prefix.
cmake -S tests/cross -B "$build/cross-check" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTARNWICK_ARM_DEPS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_WARNINGS_AS_ERRORS=ON \
    > "$build/cross-check.log" 2>&1 \
    || { cat "$build/cross-check.log"; fail "the library check's configure failed"; }
cmake --build "$build/cross-check" -j"$jobs"
"${emulator[@]}" "$build/cross-check/tarnwick-cross-library-check" neon

phase "DSP core and tests, cross-built"
cmake --preset arm
cmake --build --preset arm -j"$jobs"
tests="$build/dsp/tests/tarnwick_dsp_tests"
file -b "$tests" | grep -q "ARM aarch64" || fail "$tests is not an aarch64 program: $(file -b "$tests")"
echo "check-arm: $(file -b "$tests" | cut -d, -f1-2)"

phase "DSP core tests under qemu-user"
echo "Not run under emulation: tests matching $excluded"
ctest --preset arm -j"$jobs" -E "$excluded" --timeout 600
phase "done"

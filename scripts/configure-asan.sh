#!/usr/bin/env bash
# Configures ./build-asan: clang with AddressSanitizer and UndefinedBehaviorSanitizer on every
# target, plus libFuzzer coverage so the fuzz targets come from the same build.
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNWICK_SANITIZERS="address;undefined" -DTARNWICK_FUZZ=ON -DTARNWICK_BUILD_BENCHMARKS=OFF

#!/usr/bin/env bash
# The code-health gates, in CI before the tests: house style, no fast-math, a build of
# everything with warnings in our code as errors, and clang-tidy over our sources. Any
# failing gate fails the run. It configures ./build (Release) with
# TARNWICK_WARNINGS_AS_ERRORS=ON and builds it, so the test run afterwards (scripts/test.sh,
# whose configure keeps the cached option) builds nothing again.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc 2>/dev/null || echo 2)"

scripts/install-deps.sh

echo "== check-health: format"
scripts/check-format.sh

echo "== check-health: configure ./build with warnings as errors"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARNWICK_WARNINGS_AS_ERRORS=ON

echo "== check-health: no fast-math"
scripts/check-no-fast-math.sh build

echo "== check-health: build, warnings in our code are errors"
cmake --build build -j"$jobs"

echo "== check-health: clang-tidy"
scripts/check-tidy.sh build

echo "check-health: all gates passed."

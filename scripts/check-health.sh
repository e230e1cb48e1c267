#!/usr/bin/env bash
# The code-health gates, in CI before the tests: house style, no fast-math, a build of
# everything (benchmarks included) with warnings in our code as errors, and clang-tidy over
# our sources. Any failing gate fails the run. It builds the `werror` preset in
# ./build-werror, whose tests CI then runs (scripts/test.sh werror), so nothing is built twice.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc 2>/dev/null || echo 2)"

scripts/install-deps.sh
scripts/install-bench-deps.sh

echo "== check-health: format"
scripts/check-format.sh

echo "== check-health: configure ./build-werror (warnings as errors)"
cmake --preset werror

echo "== check-health: no fast-math"
scripts/check-no-fast-math.sh build-werror

echo "== check-health: build, warnings in our code are errors"
cmake --build --preset werror -j"$jobs"

echo "== check-health: clang-tidy"
scripts/check-tidy.sh build-werror

echo "check-health: all gates passed."

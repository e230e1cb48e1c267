#!/usr/bin/env bash
# Configures and builds one preset of CMakePresets.json; by default `release` in ./build: the
# deliverables, the renderer and the tests. Every preset states all of the project's options,
# so its build folder holds what the preset says whatever was configured there before.
# Usage: scripts/build.sh [preset]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
jobs="$(nproc 2>/dev/null || echo 2)"
cmake --preset "$preset"
cmake --build --preset "$preset" -j"$jobs"

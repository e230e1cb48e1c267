#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test.
# Usage: scripts/test.sh [release|werror]
#   release  (the default) the release build in ./build
#   werror   the build with warnings in our code as errors, benchmarks included, in
#            ./build-werror: CI's, which its code-health step has already built
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
case "$preset" in
    release) scripts/install-deps.sh ;;
    werror) scripts/install-deps.sh && scripts/install-bench-deps.sh ;;
    *) echo "usage: $0 [release|werror]" >&2; exit 2 ;;
esac
scripts/build.sh "$preset"
jobs="$(nproc 2>/dev/null || echo 2)"

run=(ctest --preset "$preset" -j"$jobs")
# Editor and standalone tests need a display; give them a virtual one when there is none.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    run=(xvfb-run -a -s "-screen 0 1920x1200x24" "${run[@]}")
fi
"${run[@]}"

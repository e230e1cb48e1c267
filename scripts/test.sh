#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
jobs="$(nproc 2>/dev/null || echo 2)"

run=(ctest --test-dir build --output-on-failure -j"$jobs")
# Editor and standalone tests need a display; give them a virtual one when there is none.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    run=(xvfb-run -a -s "-screen 0 1920x1200x24" "${run[@]}")
fi
"${run[@]}"

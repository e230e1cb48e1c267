#!/usr/bin/env bash
# The plug-in in a real DAW: Ardour 7.3 (Debian's `ardour` package), headless, on its dummy
# backend, for both the VST3 and the LV2, each case a bounce of the track through its
# processors: Speed 100 gives the input back, a tape stop drawn as automation in each mode
# bounces to what tarnwick-render renders for the same curve, a saved, closed and reopened
# session gives back the nine values and the same bounce, and Ardour's bypass and
# deactivation give the dry signal; all sample for sample, and a run of Ardour that crashes
# fails. What it does, and what it takes to drive Ardour this way: tests/daw/check_daw.py.
#   TARNWICK_BUILD_DIR  the build folder (default: build)
#   TARNWICK_DAW_ARGS   more options for tests/daw/check_daw.py (--keep, --measure)
set -euo pipefail
cd "$(dirname "$0")/.."

if ! dpkg-query -W -f='${Status}' ardour 2> /dev/null | grep -q "install ok installed"; then
    echo "check-daw: Ardour is not installed; scripts/install-ci-deps.sh installs it (Debian's ardour)" >&2
    exit 1
fi
# shellcheck disable=SC2086 # the options are meant to split
exec python3 tests/daw/check_daw.py --build "${TARNWICK_BUILD_DIR:-build}" ${TARNWICK_DAW_ARGS:-}

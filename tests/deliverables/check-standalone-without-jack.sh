#!/usr/bin/env bash
# The standalone program on a machine without JACK: every attempt to load the JACK library
# fails (a preloaded library refuses it), and the program must still start, show its window,
# open its device dialog and quit as check-standalone.sh checks. It must have tried to load
# JACK, or the check would prove nothing.
# Usage: check-standalone-without-jack.sh <program> <refusing library>
set -euo pipefail

# A display server of its own, shared with check-standalone.sh, numbered away from the ones the
# other tests take first (a display another test has just closed can still be in use for a
# moment).
if [ -z "${TARNWICK_STANDALONE_CHECK_DISPLAY:-}" ]; then
    command -v xvfb-run > /dev/null || { echo "FAIL: xvfb-run is missing"; exit 1; }
    export TARNWICK_STANDALONE_CHECK_DISPLAY=1
    exec xvfb-run -a -n $((200 + $$ % 300)) -s "-screen 0 1920x1200x24" bash "$0" "$@"
fi

program="$1"
refuser="$2"
here="$(cd "$(dirname "$0")" && pwd)"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

status=0
LD_PRELOAD="$refuser" TARNWICK_REFUSED_LIBRARIES="$log" bash "$here/check-standalone.sh" "$program" || status=$?
if grep -q libjack "$log"; then
    echo "ok: the program tried to load JACK ($(sort -u "$log" | tr '\n' ' ')), which failed"
else
    echo "FAIL: the program never tried to load JACK"
    status=1
fi
exit "$status"

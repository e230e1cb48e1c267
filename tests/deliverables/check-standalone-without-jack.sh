#!/usr/bin/env bash
# The standalone program on a machine without JACK: every attempt to load the JACK library
# fails (a preloaded library refuses it), and the program must still start, show its window,
# open its device dialog and quit as check-standalone.sh checks. It must have tried to load
# JACK, or the check would prove nothing.
# Usage: check-standalone-without-jack.sh <program> <refusing library>
set -euo pipefail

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

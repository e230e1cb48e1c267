#!/usr/bin/env bash
# Runs the built standalone program as a JACK client, as a studio would: a JACK server of its
# own on the dummy backend (48 kHz, 512 frames, two capture and two playback ports, under a
# server name of its own), the program set to JACK with its input unmuted, on a display server
# of its own with a throw-away home. The probe then checks that the program appears as a JACK
# client with two inputs and two outputs, and that audio fed through it comes out delayed by
# the effect's latency (1024 samples at 48 kHz), sample for sample.
# Needs jackd (jackd2), xvfb-run and the probe (scripts/install-deps.sh installs the packages).
# Usage: check-standalone-jack.sh <program> <probe>
set -euo pipefail

if [ -z "${TARNWICK_JACK_CHECK_DISPLAY:-}" ]; then
    command -v xvfb-run > /dev/null || { echo "FAIL: xvfb-run is missing"; exit 1; }
    export TARNWICK_JACK_CHECK_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

program="$1"
probe="$2"
for tool in jackd jack_wait; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs jackd2)"; exit 1; }
done

HOME="$(mktemp -d)"
export HOME
export JACK_DEFAULT_SERVER="tarnwick-check-$$"
# JACK keeps its sockets and shared memory under the server's name; nothing else is touched.
jack_pid=""
program_pid=""
cleanup() {
    for pid in $program_pid $jack_pid; do
        if kill -0 "$pid" 2> /dev/null; then
            kill -TERM "$pid" 2> /dev/null || true
            for _ in $(seq 1 30); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
            kill -KILL "$pid" 2> /dev/null || true
        fi
    done
    rm -rf "$HOME"
}
trap cleanup EXIT

# Synchronous mode: each cycle ends only when every client has run, so a slow machine delays
# the cycle rather than dropping a client's output from it.
jackd --no-realtime --sync --timeout 5000 --name "$JACK_DEFAULT_SERVER" \
    -d dummy -r 48000 -p 512 -C 2 -P 2 > "$HOME/jackd.log" 2>&1 &
jack_pid=$!
if ! jack_wait --wait --timeout 15 > /dev/null 2>&1; then
    echo "FAIL: the JACK server did not start:"; cat "$HOME/jackd.log"
    exit 1
fi

mkdir -p "$HOME/.config"
cat > "$HOME/.config/Orvane Tarnwick.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS

"$program" > "$HOME/program.log" 2>&1 &
program_pid=$!

status=0
"$probe" "Orvane Tarnwick" 1024 || status=$?

if [ "$status" -ne 0 ]; then
    echo "jackd output:"; cat "$HOME/jackd.log"
    echo "program output:"; cat "$HOME/program.log"
fi
kill -0 "$program_pid" 2> /dev/null || { echo "FAIL: the program is no longer running"; status=1; }
if [ "$status" -eq 0 ]; then echo "Standalone on JACK: all checks passed"; else echo "Standalone on JACK: checks failed"; fi
exit "$status"

#!/usr/bin/env bash
# Runs the built standalone program as a JACK client, as a studio would: a JACK server of its
# own on the dummy backend (48 kHz, 512 frames, two capture and two playback ports, under a
# server name of its own), the program set to JACK with its input unmuted, on a display server
# of its own with a throw-away home. The probe then checks that the program appears as a JACK
# client with two inputs and two outputs, and that audio fed through it comes out delayed by
# the effect's latency (1024 samples at 48 kHz), sample for sample; closing the window then
# quits the program.
# Needs jackd (jackd2), xvfb-run, xwininfo, xdotool and the probe (scripts/install-deps.sh
# installs the packages).
# Usage: check-standalone-jack.sh <program> <probe>
set -euo pipefail

if [ -z "${TARNWICK_JACK_CHECK_DISPLAY:-}" ]; then
    command -v xvfb-run > /dev/null || { echo "FAIL: xvfb-run is missing"; exit 1; }
    export TARNWICK_JACK_CHECK_DISPLAY=1
    # Numbered away from the displays the other tests take first (one another test has just
    # closed can still be in use for a moment).
    exec xvfb-run -a -n $((500 + $$ % 300)) -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

program="$1"
probe="$2"
for tool in jackd jack_wait xwininfo xdotool; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

HOME="$(mktemp -d)"
export HOME
# A server name of this build's own: runs of other builds can go on at the same time, and a
# run reuses the entry that the previous one left in JACK's registry of server names (which
# keeps only a few, and reclaims one only for the same name).
JACK_DEFAULT_SERVER="tarnwick-check-$(printf '%s' "$(cd "$(dirname "$probe")" && pwd)" | cksum | cut -d' ' -f1)"
export JACK_DEFAULT_SERVER
jack_pid=""
program_pid=""
# Ends one of our own children: SIGTERM, up to $2 tenths of a second to end, then SIGKILL.
stop() {
    local pid="$1" tenths="$2"
    kill -TERM "$pid" 2> /dev/null || return 0
    for _ in $(seq 1 "$tenths"); do
        case "$(ps -o stat= -p "$pid" 2> /dev/null)" in "" | Z*) break ;; esac
        sleep 0.1
    done
    kill -KILL "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
}
cleanup() {
    # The program first, so that the server has no client left when it shuts down (a server
    # killed on the way leaves its name taken in the registry).
    [ -z "$program_pid" ] || stop "$program_pid" 30
    [ -z "$jack_pid" ] || stop "$jack_pid" 100
    rm -rf "$HOME"
}
trap cleanup EXIT

if [ "$(jack_wait --check 2> /dev/null)" = running ]; then
    echo "FAIL: a JACK server named $JACK_DEFAULT_SERVER is running already (left by an earlier run?)"
    exit 1
fi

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

# Closing the window (its title bar's close button) quits the program, which leaves the JACK
# graph as a client should. (A client that just dies can keep a synchronous server from
# shutting down.)
case "$(ps -o stat= -p "$program_pid" 2> /dev/null)" in
    "" | Z*) echo "FAIL: the program is no longer running"; status=1 ;;
esac
window="$(xwininfo -root -tree 2> /dev/null | awk '$2 " " $3 == "\"Orvane Tarnwick\":" { print $1; exit }')"
if [ -n "$window" ]; then
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + WIDTH - 18)) $((Y + 13)) click 1
fi
quit=""
for _ in $(seq 1 150); do
    case "$(ps -o stat= -p "$program_pid" 2> /dev/null)" in
        "" | Z*) set +e; wait "$program_pid"; quit=$?; set -e; break ;;
    esac
    sleep 0.1
done
if [ "$quit" = 0 ]; then
    echo "ok: quit with status 0 when its window was closed"
    program_pid=""
else
    echo "FAIL: did not quit cleanly when its window was closed (${quit:-still running})"; status=1
fi

if [ "$status" -ne 0 ]; then
    echo "jackd output:"; cat "$HOME/jackd.log"
    echo "program output:"; cat "$HOME/program.log"
fi
if [ "$status" -eq 0 ]; then echo "Standalone on JACK: all checks passed"; else echo "Standalone on JACK: checks failed"; fi
exit "$status"

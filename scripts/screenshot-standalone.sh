#!/usr/bin/env bash
# Takes docs/standalone.png: the built standalone program's window on a private Xvfb display,
# started with a throw-away home so no saved settings or state change what it shows.
# Needs a build (scripts/build.sh), xvfb-run, xwininfo, xwd and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
program="$PWD/build/Tarnwick_artefacts/Release/Standalone/Orvane Tarnwick"
output="$PWD/docs/standalone.png"
[ -x "$program" ] || { echo "build the standalone program first (scripts/build.sh)"; exit 1; }
mkdir -p docs

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
HOME="$home" xvfb-run -a -s "-screen 0 1920x1200x24" bash -c '
    "$1" > /dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
        id="$(xwininfo -root -tree | awk "/\"Orvane Tarnwick\":/ { print \$1; exit }")"
        [ -n "$id" ] && break
        sleep 0.1
    done
    sleep 2
    xwd -id "$id" -silent | /usr/bin/convert xwd:- "$2"
    kill -INT "$pid"
    wait "$pid" || true
' screenshot "$program" "$output"
echo "wrote $output"

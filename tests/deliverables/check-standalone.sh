#!/usr/bin/env bash
# Runs the built standalone program on the display server as a user would: it must start
# (with or without an audio device), show its window with the editor and the input-muting
# notice, open its device dialog from the Options menu, quit when its window is closed and
# leave its settings file behind. Uses a throw-away home, so a user's settings are never read
# or written. Runs on a display server of its own (Xvfb, 1920 x 1200, 24 bits), so windows of
# tests running at the same time cannot cover the one it clicks. Needs xvfb-run, xwininfo,
# xdotool, xwd and ImageMagick (scripts/install-deps.sh installs them).
# Usage: check-standalone.sh <program>
set -euo pipefail

if [ -z "${TARNWICK_STANDALONE_CHECK_DISPLAY:-}" ]; then
    command -v xvfb-run > /dev/null || { echo "FAIL: xvfb-run is missing"; exit 1; }
    export TARNWICK_STANDALONE_CHECK_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1920x1200x24" bash "$0" "$@"
fi

program="$1"
title="Orvane Tarnwick"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

for tool in xwininfo xdotool xwd; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done
# ImageMagick's own convert, whatever else is first on the PATH.
magick=/usr/bin/convert
[ -x "$magick" ] || magick="$(command -v convert)" || { echo "FAIL: ImageMagick is missing"; exit 1; }

HOME="$(mktemp -d)"
export HOME
work="$HOME/check"
mkdir -p "$work"
pid=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null; then kill -KILL "$pid" 2> /dev/null || true; fi
    rm -rf "$HOME"
}
trap cleanup EXIT

# The id of the first top-level window with the given title, empty when there is none.
window_id() { xwininfo -root -tree 2> /dev/null | awk -v t="\"$1\":" '$2 " " $3 == t || $2 == t { print $1; exit }'; }
wait_for_window() {
    local id=""
    for _ in $(seq 1 300); do
        id="$(window_id "$1")"
        [ -n "$id" ] && break
        sleep 0.1
    done
    echo "$id"
}

"$program" > "$work/output.log" 2>&1 &
pid=$!

# 1. The main window, titled with the program's name.
main="$(wait_for_window "$title")"
if [ -z "$main" ]; then
    fail "no window titled \"$title\" within 30 s"
    cat "$work/output.log"
    exit 1
fi
pass "window \"$title\" shown"
sleep 2 # let the editor paint
eval "$(xdotool getwindowgeometry --shell "$main")"
pass "window at $X,$Y, $WIDTH x $HEIGHT"

# 2. Its content: the muting notice under the title bar (the framework's light-yellow bar)
#    and, below it, the editor, which draws far more than a plain background.
xwd -id "$main" -silent > "$work/window.xwd"
notice="$("$magick" "$work/window.xwd" -format '%[hex:p{4,40}]' info: 2> /dev/null | cut -c1-6)"
if [ "$notice" = "FAFAD2" ]; then
    pass "input-muting notice shown"
else
    fail "no input-muting notice (pixel under the title bar is $notice)"
fi
colours="$("$magick" "$work/window.xwd" -crop "${WIDTH}x$((HEIGHT - 60))+0+60" +repage -format '%k' info: 2> /dev/null)"
if [ "${colours:-0}" -gt 32 ]; then
    pass "editor drawn ($colours colours)"
else
    fail "no editor in the window (${colours:-0} colours)"
fi

# 3. Options > Audio/MIDI Settings... opens the framework's device dialog. It works without
#    any audio device: the dialog then offers none.
#    A loaded machine may open the menu late: try a few times before calling it a failure.
dialog=""
for attempt in 1 2 3 4; do
    xdotool mousemove $((X + 20)) $((Y + 12)) click 1
    sleep $((attempt))
    xdotool mousemove $((X + 60)) $((Y + 23)) click 1
    dialog="$(wait_for_window "Audio/MIDI Settings")"
    [ -n "$dialog" ] && break
    xdotool key Escape # close a menu left open
done
if [ -n "$dialog" ]; then
    pass "Options menu opened the \"Audio/MIDI Settings\" dialog"
    # It has no title bar of its own without a window manager: closed with Escape, once a
    # click on an empty part of it has given it the keyboard focus.
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove $((X + 10)) $((Y + HEIGHT - 10)) click 1
    sleep 0.3
    xdotool key Escape
    for _ in $(seq 1 100); do [ -z "$(window_id "Audio/MIDI Settings")" ] && break; sleep 0.1; done
    [ -z "$(window_id "Audio/MIDI Settings")" ] && pass "device dialog closed" || fail "device dialog still open"
else
    fail "no \"Audio/MIDI Settings\" dialog from the Options menu"
fi

# 4. Closing the window (its title bar's close button) quits the program cleanly.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + WIDTH - 18)) $((Y + 13)) click 1
status=""
for _ in $(seq 1 150); do
    if ! kill -0 "$pid" 2> /dev/null; then
        set +e; wait "$pid"; status=$?; set -e
        break
    fi
    sleep 0.1
done
if [ -z "$status" ]; then
    fail "still running 15 s after its window was closed"
elif [ "$status" -eq 0 ]; then
    pass "quit with status 0 after its window was closed"
else
    fail "quit with status $status"
fi
pid=""

# 5. The framework's settings file, with the device setup, the muting choice, the plug-in's
#    state (base64 of the state block: its length, a dot, then the data) and the position.
settings="$HOME/.config/$title.settings"
if [ -f "$settings" ]; then
    pass "settings written to ~/.config/$title.settings"
    for key in audioSetup shouldMuteInput filterState windowX windowY; do
        if grep -q "<VALUE name=\"$key\"" "$settings"; then pass "settings key $key"; else fail "settings key $key missing"; fi
    done
    grep -q '<VALUE name="shouldMuteInput" val="1"/>' "$settings" && pass "input stays muted by default" \
        || fail "shouldMuteInput is not 1"
    state_size="$(sed -n 's/.*<VALUE name="filterState" val="\([0-9]*\)\..*/\1/p' "$settings")"
    if [ "${state_size:-0}" -gt 200 ]; then
        pass "filterState holds a $state_size-byte state block"
    else
        fail "filterState holds ${state_size:-no} bytes"
    fi
else
    fail "no settings file at ~/.config/$title.settings"
fi

if [ -s "$work/output.log" ]; then
    echo "program output:"
    cat "$work/output.log"
fi
if [ "$failures" -eq 0 ]; then echo "Standalone: all checks passed"; else echo "Standalone: $failures check(s) failed"; fi
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# Runs the two independent plug-in validators on the built VST3 bundle:
#   1. Steinberg's VST3 validator (VST SDK 3.7.14) in extended mode, `vst3-validator -e`;
#   2. Tracktion's pluginval (1.0.3) at strictness level 10 with its editor tests, under Xvfb,
#      then again with `--repeat 3 --randomise`, the seed printed.
# Any failure fails the check, with one exception: the VST3 validator's "Scan Programs" test
# reports "Programlist 000->Program 000: has no name!!!", because the plug-in has exactly one
# program and that program's name is empty (both are part of the plug-in's specified host
# interface). That failure, with that one error line, is accepted; nothing else is.
#
# The validators are prebuilt tools, not part of this repository. They are looked for in the
# folder named by TARNWICK_VALIDATORS, else in ../shared/tools/bin beside the clone (as on CI).
#   TARNWICK_VALIDATORS      folder holding vst3-validator and pluginval
#   TARNWICK_PLUGINVAL_SEED  seed of the randomised pluginval run (default: a fresh one)
#   TARNWICK_BUILD_DIR       the build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

build="${TARNWICK_BUILD_DIR:-build}"
bundle="$root/$build/Tarnwick_artefacts/Release/VST3/Orvane Tarnwick.vst3"

if [ -n "${TARNWICK_VALIDATORS:-}" ]; then
    tools="$TARNWICK_VALIDATORS"
else
    tools="$root/../shared/tools/bin"
fi
for tool in vst3-validator pluginval; do
    if [ ! -x "$tools/$tool" ]; then
        cat >&2 << EOF
check-validators: $tool not found in $tools.
  This check runs two public validators that are not part of the repository:
    vst3-validator  Steinberg's VST3 validator (VST SDK 3.7.14, target "validator")
    pluginval       Tracktion's pluginval 1.0.3, built against JUCE 7.0.5
  CI finds them in ../shared/tools/bin beside the clone. Elsewhere, build them from their
  public sources and name their folder: TARNWICK_VALIDATORS=/path/to/bin $0
EOF
        exit 1
    fi
done
if [ ! -d "$bundle" ]; then
    echo "check-validators: no VST3 bundle at $bundle; build first (scripts/build.sh)" >&2
    exit 1
fi
if ! command -v xvfb-run > /dev/null; then
    echo "check-validators: xvfb-run is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-validators.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The tools and the plug-in write settings under HOME; none of the user's are touched.
mkdir -p "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"

failures=0

# --- Steinberg's validator ---------------------------------------------------------------
accepted_test="Scan Programs"
accepted_error="ERROR: Programlist 000->Program 000: has no name!!!"

status=0
"$tools/vst3-validator" -e "$bundle" > "$work/vst3.log" 2>&1 || status=$?
# Each test prints "[Name]", its messages, then "[Succeeded]" or "[XXXXXXX Failed]". One
# line per failed test: its name, then its ERROR lines, separated by " | ".
awk '
    /^\[Succeeded\]$/ { name = ""; errors = ""; next }
    /^\[X+ Failed\]$/ { print name errors; name = ""; errors = ""; next }
    /^\[.*\]$/ { name = substr ($0, 2, length ($0) - 2); errors = ""; next }
    /^ERROR:/ { errors = errors " | " $0 }
' "$work/vst3.log" > "$work/vst3-failed.txt"
result="$(grep -E '^Result: [0-9]+ tests passed, [0-9]+ tests failed$' "$work/vst3.log" | tail -n 1 || true)"
failed_count="$(sed -E 's/.*, ([0-9]+) tests failed$/\1/' <<< "$result")"

# It exits with 255 when a test failed; 129 to 192 means it died of a signal.
if [ -z "$result" ] || { [ "$status" -gt 128 ] && [ "$status" -le 192 ]; }; then
    echo "FAIL: vst3-validator did not finish (exit status $status):"
    tail -n 40 "$work/vst3.log"
    failures=$((failures + 1))
elif [ "$failed_count" = 0 ] && [ "$status" = 0 ] && [ ! -s "$work/vst3-failed.txt" ]; then
    echo "ok: vst3-validator -e: $result (the accepted \"$accepted_test\" failure no longer occurs)"
elif [ "$failed_count" = 1 ] && [ "$(wc -l < "$work/vst3-failed.txt")" = 1 ] &&
    [ "$(cat "$work/vst3-failed.txt")" = "$accepted_test | $accepted_error" ]; then
    echo "ok: vst3-validator -e: $result; the one failure is the accepted one:"
    echo "    [$accepted_test] $accepted_error  (one program, unnamed)"
else
    echo "FAIL: vst3-validator -e: ${result} (exit status $status); failed tests:"
    sed 's/^/    /' "$work/vst3-failed.txt"
    echo "  only \"$accepted_test\" with \"$accepted_error\" is accepted; the whole log:"
    cat "$work/vst3.log"
    failures=$((failures + 1))
fi

# --- pluginval ---------------------------------------------------------------------------
run_pluginval() {
    local label="$1" log="$2"
    shift 2
    local status=0
    xvfb-run -a -s "-screen 0 1920x1200x24" "$tools/pluginval" --strictness-level 10 "$@" \
        --validate "$bundle" > "$log" 2>&1 || status=$?
    local seed tests
    seed="$(grep -m 1 -E '^Random seed: ' "$log" | sed 's/^Random seed: //' || true)"
    tests="$(grep -c '^Starting tests in: ' "$log" || true)"
    if [ "$status" = 0 ] && [ "$(tail -n 1 "$log")" = "SUCCESS" ]; then
        echo "ok: pluginval $label: SUCCESS, $tests test groups run, seed $seed"
    else
        echo "FAIL: pluginval $label (exit status $status, seed $seed); its log:"
        cat "$log"
        failures=$((failures + 1))
    fi
}

run_pluginval "strictness 10 with editor tests" "$work/pluginval.log"

seed="${TARNWICK_PLUGINVAL_SEED:-0x$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')}"
echo "pluginval randomised run: seed $seed (TARNWICK_PLUGINVAL_SEED=$seed repeats it)"
run_pluginval "strictness 10, --repeat 3 --randomise" "$work/pluginval-random.log" \
    --repeat 3 --randomise --random-seed "$seed"

if [ "$failures" -gt 0 ]; then
    echo "check-validators: $failures validator run(s) failed"
    exit 1
fi
echo "check-validators: both validators accept the VST3 plug-in"

#!/usr/bin/env bash
# Checks the built LV2 bundle with the distribution's LV2 tools: its URI, its Turtle files
# against the installed LV2 schemas, and the plug-in as lilv lists it.
# Usage: check-lv2-bundle.sh <bundle folder> <plug-in URI>
set -euo pipefail

bundle="$1"
uri="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# 1. The manifest names the plug-in by our URI (not by the product name, which is what the
#    distribution's wrapper falls back to).
if grep -qF "<$uri>" "$bundle/manifest.ttl" && ! grep -qF "<Orvane Tarnwick>" "$bundle/manifest.ttl"; then
    pass "manifest.ttl names $uri"
else
    fail "manifest.ttl does not name $uri"
fi

# 2. Schema validation. lv2_validate splits file names at spaces, so it reads copies.
mkdir "$work/ttl"
cp "$bundle"/*.ttl "$work/ttl/"
lv2_validate "$work"/ttl/*.ttl > "$work/validate.log" 2>&1 || true
# One line per reported error: the message and its (subject, predicate, object).
awk '
    /^error:/ { if (record != "") print record; record = $0; fields = 0; next }
    /^[ \t]+[^ \t]/ && record != "" { gsub (/^[ \t]+/, ""); record = record " | " $0; next }
    END { if (record != "") print record }
' "$work/validate.log" | sed -E 's/\| b[0-9]+( |$)/| _\1/g' | sort > "$work/errors.txt"
grep -v '^#' "$here/lv2-accepted-nits.txt" | sed '/^$/d' | sort > "$work/accepted.txt"
if ! grep -q "^Found [0-9]* errors among" "$work/validate.log"; then
    fail "lv2_validate did not run:"; cat "$work/validate.log"
elif ! grep -q "Skipping file $work" "$work/validate.log" && diff -u "$work/accepted.txt" "$work/errors.txt" > "$work/diff.txt"; then
    pass "Turtle files validate ($(wc -l < "$work/errors.txt") accepted framework nits)"
else
    fail "lv2_validate reports errors beyond the accepted ones:"; cat "$work/diff.txt"
    grep "Skipping file $work" "$work/validate.log" || true
fi

# 3. lilv finds exactly this plug-in in the bundle's folder and lists its ports.
export LV2_PATH
LV2_PATH="$(dirname "$bundle")"
listed="$(lv2ls)"
if [ "$listed" = "$uri" ]; then pass "lv2ls lists $uri"; else fail "lv2ls lists: $listed"; fi

lv2info "$uri" > "$work/info.txt" 2>&1 || fail "lv2info failed"
expect_info() {
    if grep -qE "$1" "$work/info.txt"; then pass "lv2info: $2"; else fail "lv2info lacks $2"; fi
}
expect_info "^[[:space:]]+Name:[[:space:]]+Orvane Tarnwick$" "name"
expect_info "^[[:space:]]+Author:[[:space:]]+Velmorrow$" "author"
expect_info "Has latency:[[:space:]]+yes, reported by port 6" "latency port"
for symbol in audio_in_1 audio_in_2 audio_out_1 audio_out_2 latency; do
    expect_info "^[[:space:]]+Symbol:[[:space:]]+$symbol$" "port $symbol"
done
audio_inputs="$(awk '/^\tPort/ { input = 0; audio = 0 } /AudioPort/ { audio = 1 } /InputPort/ { input = 1 }
                     /Symbol:/ { if (audio && input) n++ } END { print n + 0 }' "$work/info.txt")"
audio_outputs="$(awk '/^\tPort/ { output = 0; audio = 0 } /AudioPort/ { audio = 1 } /OutputPort/ { output = 1 }
                      /Symbol:/ { if (audio && output) n++ } END { print n + 0 }' "$work/info.txt")"
if [ "$audio_inputs" = 2 ] && [ "$audio_outputs" = 2 ]; then
    pass "two audio inputs and two audio outputs"
else
    fail "audio ports: $audio_inputs in, $audio_outputs out"
fi

# 4. The nine parameters, as lilv reads the plug-in's description (lv2info -p), with the
#    labels from the data file (sordi turns the Turtle into one triple per line).
lv2info -p "$work/plugin.ttl" "$uri" > /dev/null 2>&1 || fail "lv2info -p failed"
sordi -i turtle -o ntriples "$work/plugin.ttl" > "$work/plugin.nt" 2>/dev/null || fail "sordi could not read the description"
sordi -i turtle -o ntriples "file://$bundle/dsp.ttl" > "$work/dsp.nt" 2>/dev/null \
    || sordi -i turtle -o ntriples "$bundle/dsp.ttl" > "$work/dsp.nt" 2>/dev/null || fail "sordi could not read dsp.ttl"
writable="$(grep -c "<http://lv2plug.in/ns/ext/patch#writable>" "$work/plugin.nt" || true)"
if [ "$writable" = 9 ]; then pass "nine writable parameters"; else fail "$writable writable parameters"; fi
while IFS='=' read -r id label; do
    if grep -qF "<$uri> <http://lv2plug.in/ns/ext/patch#writable> <$uri:$id> ." "$work/plugin.nt" \
        && grep -qF "<$uri:$id> <http://www.w3.org/2000/01/rdf-schema#label> \"$label\" ." "$work/dsp.nt"; then
        pass "parameter $id \"$label\""
    else
        fail "parameter $id \"$label\" missing"
    fi
done <<'PARAMS'
speed=Pitch / Speed
mix=Mix
output=Output (dB)
tension=Tension
bypass=Bypass
mode=Mode
loopTiming=Loop Timing
loopDivision=Loop Length
loopMs=Loop Length (ms)
PARAMS

if [ "$failures" -eq 0 ]; then echo "LV2 bundle: all checks passed"; else echo "LV2 bundle: $failures check(s) failed"; fi
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# Checks the built LV2 bundle with the distribution's LV2 tools, installed as a user installs
# it (the whole folder copied into a folder of the LV2 path): its URI, its Turtle files
# against the installed LV2 schemas, the plug-in as lilv lists it, and the values of the
# choices that hosts offer in their lists.
# Usage: check-lv2-bundle.sh <bundle folder> <plug-in URI>
set -euo pipefail

built="$1"
uri="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

mkdir "$work/lv2"
cp -r "$built" "$work/lv2/"
bundle="$work/lv2/$(basename "$built")"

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
export LV2_PATH="$work/lv2"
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

# 5. The scale points of the choices (the lists hosts offer) carry the plain values that the
#    plug-in reads from a host, the same units as their minimum and maximum: the index of the
#    choice. One line per point, "parameter label=value", in the order of the values.
awk -v base="<$uri:" '
    $2 == "<http://lv2plug.in/ns/lv2core#scalePoint>" && index($1, base) == 1 {
        owner[$3] = substr($1, length(base) + 1, length($1) - length(base) - 1)
    }
    $2 == "<http://www.w3.org/1999/02/22-rdf-syntax-ns#value>" {
        value[$1] = $3; sub(/^"/, "", value[$1]); sub(/".*$/, "", value[$1])
    }
    $2 == "<http://www.w3.org/2000/01/rdf-schema#label>" && $1 ~ /^_:/ {
        label = $0; sub(/^[^"]*"/, "", label); sub(/" \.$/, "", label); name[$1] = label
    }
    END { for (point in owner) printf "%s %s=%s\n", owner[point], name[point], value[point] }
' "$work/dsp.nt" | sort -t= -k2,2g | sort -k1,1 -s > "$work/scale-points.txt"
sort -k1,1 -s > "$work/expected-points.txt" <<'POINTS'
bypass Off=0
bypass On=1
loopDivision 1/32=0
loopDivision 1/16=1
loopDivision 1/8=2
loopDivision 1/4=3
loopDivision 1/2=4
loopDivision 1/1=5
loopTiming Sync=0
loopTiming Free=1
mode Classic=0
mode Modern=1
mode Loop=2
POINTS
if diff -u "$work/expected-points.txt" "$work/scale-points.txt" > "$work/points.diff"; then
    pass "scale points carry the choices' plain values (mode 0..2, loopDivision 0..5)"
else
    fail "scale points are not the plain values the plug-in reads:"; cat "$work/points.diff"
fi

if [ "$failures" -eq 0 ]; then echo "LV2 bundle: all checks passed"; else echo "LV2 bundle: $failures check(s) failed"; fi
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# A fresh configure starts Release at -O2 (as shipped, where CMake's own default is -O3), and
# release flags given by the user hold, through a reconfigure too. Configures the DSP core
# alone (no framework, no tests) in throw-away folders.
# Usage: check-release-flags.sh <source folder>
set -euo pipefail

source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
options=(-DCMAKE_BUILD_TYPE=Release -DTARNWICK_WITH_JUCE=OFF -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCHMARKS=OFF)
cached() { sed -n "s/^$2:STRING=//p" "$1/CMakeCache.txt"; }

cmake -S "$source_dir" -B "$work/fresh" "${options[@]}" > "$work/fresh.log" 2>&1 \
    || { tail -20 "$work/fresh.log"; exit 1; }
for flags in CMAKE_CXX_FLAGS_RELEASE CMAKE_C_FLAGS_RELEASE; do
    value="$(cached "$work/fresh" "$flags")"
    [ "$value" = "-O2 -DNDEBUG" ] && pass "a fresh configure has $flags='$value'" || fail "a fresh configure has $flags='$value', not '-O2 -DNDEBUG'"
done

cmake -S "$source_dir" -B "$work/user" "${options[@]}" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" > "$work/user.log" 2>&1 \
    || { tail -20 "$work/user.log"; exit 1; }
cmake -S "$source_dir" -B "$work/user" > "$work/again.log" 2>&1 || { tail -20 "$work/again.log"; exit 1; }
value="$(cached "$work/user" CMAKE_CXX_FLAGS_RELEASE)"
[ "$value" = "-O1 -DNDEBUG" ] && pass "the user's CMAKE_CXX_FLAGS_RELEASE holds through a reconfigure" \
    || fail "the user's CMAKE_CXX_FLAGS_RELEASE became '$value'"
grep -q -- '-O1 -DNDEBUG' "$work/user/compile_commands.json" && pass "and the compile commands use it" \
    || fail "the compile commands do not use the user's release flags"

if [ "$failures" -eq 0 ]; then echo "Release flags: all checks passed"; else echo "Release flags: $failures check(s) failed"; fi
[ "$failures" -eq 0 ]

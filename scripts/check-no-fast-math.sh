#!/usr/bin/env bash
# Fails when a fast-math flag (-ffast-math, -Ofast, or one of the flags fast-math is made of
# that break exact comparisons and non-finite checks) appears in our build files or in the
# compile commands of a configured build folder (default ./build). The product depends on
# exact comparisons with 0 and 1 and on its non-finite guards.
# Usage: scripts/check-no-fast-math.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
flags='(-ffast-math|-Ofast|-ffinite-math-only|-fno-honor-nans|-fno-honor-infinities|-funsafe-math-optimizations|-fassociative-math|-freciprocal-math|/fp:fast)\b'
status=0

# Our build files and scripts (CMake and shell), comments included: a flag has no business
# there even in a comment that could be uncommented. This script itself names them.
mapfile -t sources < <(git ls-files -- 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' '*.sh' '.ci/*' \
    | grep -v '^scripts/check-no-fast-math.sh$')
if hits="$(grep -nE -- "$flags" "${sources[@]}")"; then
    printf '%s\n' "$hits"
    echo "check-no-fast-math: fast-math flag in the build files above" >&2
    status=1
fi

# What the build really passes, the framework's modules included (they share our objects).
if [ -f "$build/compile_commands.json" ]; then
    if hits="$(python3 - "$build/compile_commands.json" "$flags" <<'PY'
import json, re, sys
flags = re.compile(sys.argv[2])
for entry in json.load(open(sys.argv[1])):
    found = sorted(set(m.group(0) for m in flags.finditer(entry.get('command', ' '.join(entry.get('arguments', []))))))
    if found:
        print(entry['file'] + ': ' + ' '.join(found))
PY
)" && [ -n "$hits" ]; then
        printf '%s\n' "$hits" | sed -n '1,40p'
        echo "check-no-fast-math: fast-math flag in $build/compile_commands.json" >&2
        status=1
    fi
    for var in CMAKE_CXX_FLAGS CMAKE_C_FLAGS CMAKE_CXX_FLAGS_RELEASE CMAKE_CXX_FLAGS_RELWITHDEBINFO; do
        if grep -E "^$var:[A-Z]+=" "$build/CMakeCache.txt" | grep -qE -- "$flags"; then
            grep -E "^$var:" "$build/CMakeCache.txt"
            status=1
        fi
    done
else
    echo "check-no-fast-math: no $build/compile_commands.json; only the build files were checked"
fi

[ "$status" -eq 0 ] && echo "check-no-fast-math: no fast-math flag."
exit "$status"

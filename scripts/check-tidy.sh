#!/usr/bin/env bash
# Runs clang-tidy (Debian's clang-tidy 14, checks in .clang-tidy) over our own .cpp files with
# the compile commands of a configured build folder (default ./build; its generated headers
# must exist, so build it first). Reports only our own code (source/, tools/, tests/, bench/),
# never the framework's; any finding fails.
# Usage: scripts/check-tidy.sh [build-folder [file.cpp...]]  (files: only those, e.g. while
# fixing a finding; by default every .cpp of ours in the compile commands)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${1:-build}"
shift || true
tidy="${CLANG_TIDY:-clang-tidy-14}"
runner="${RUN_CLANG_TIDY:-run-clang-tidy-14}"
jobs="${TIDY_JOBS:-$(nproc 2>/dev/null || echo 2)}"
for tool in "$tidy" "$runner" python3; do
    command -v "$tool" >/dev/null || { echo "check-tidy: $tool not found" >&2; exit 2; }
done
[ -f "$build/compile_commands.json" ] || { echo "check-tidy: no $build/compile_commands.json (configure first)" >&2; exit 2; }

# Our translation units, each once, from the build's compile commands.
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" <<'PY'
import json, os, sys
root = sys.argv[2].rstrip('/') + '/'
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry['directory'], entry['file']))
    rel = path[len(root):] if path.startswith(root) else None
    if rel and rel.split('/')[0] in ('source', 'tools', 'tests', 'bench') and rel.endswith('.cpp') and path not in seen:
        seen.add(path)
        print(path)
PY
)
[ ${#files[@]} -gt 0 ] || { echo "check-tidy: no sources of ours in $build/compile_commands.json" >&2; exit 2; }
if [ $# -gt 0 ]; then
    files=()
    for f in "$@"; do
        files+=("$(realpath "$f")")
    done
fi

# Paths as exact regular expressions for the runner, which takes patterns.
patterns=()
for f in "${files[@]}"; do
    patterns+=("^$(printf '%s' "$f" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$")
done
root_regex="$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|]/\\&/g')"

echo "check-tidy: ${#files[@]} files, $jobs jobs"
# The whole output stays in the build folder for a closer look.
log="$build/clang-tidy.log"
status=0
# -Wno-unknown-warning-option: the commands are the g++ build's; clang does not know every
# warning flag of g++.
"$runner" -clang-tidy-binary "$(command -v "$tidy")" -p "$build" -j "$jobs" -quiet \
    -header-filter "^$root_regex/(source|tools|tests|bench)/" \
    -extra-arg=-Wno-unknown-warning-option \
    "${patterns[@]}" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >"$log" || status=$?

# Each finding in our code once (a header's finding comes from every file that includes it),
# with the lines clang-tidy shows under it. The static analyser also reports paths that end
# inside a library's headers (xsimd's port of fdlibm, say) whatever the header filter; those
# are not ours.
findings="$(awk -v ours="^$root_regex/(source|tools|tests|bench)/" '
    /^[^ ].*:[0-9]+:[0-9]+: (warning|error): / { keep = ($0 ~ ours) && !seen[$0]++; if (keep) { n++; print }; next }
    /^clang-tidy-14 |^[0-9]+ warnings? |^Suppressed |^Use -header-filter/ { keep = 0; next }
    keep { print }
    END { exit n == 0 }' "$log")" || true
# A run that failed only through findings in libraries' headers passes; one that failed with
# no finding at all (a crash) does not.
foreign="$(grep -cE '^[^ ].*:[0-9]+:[0-9]+: (warning|error): ' "$log" || true)"
if [ "$status" -ne 0 ] && [ -z "$findings" ] && [ "$foreign" -gt 0 ]; then
    echo "check-tidy: $foreign report(s) inside libraries' headers left aside (see $log)."
    status=0
fi
if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
    printf '%s\n' "$findings"
    count="$(printf '%s\n' "$findings" | grep -cE '^[^ ].*:[0-9]+:[0-9]+: (warning|error): ' || true)"
    echo "check-tidy: $count finding(s) in our code (whole output: $log); fix them, or switch off a check that only fights the framework in .clang-tidy, saying why." >&2
    exit 1
fi
echo "check-tidy: no findings."

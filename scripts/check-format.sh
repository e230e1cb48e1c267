#!/usr/bin/env bash
# Fails when any of our own C++ files is not in the house style (.clang-format), naming each
# such file and showing clang-format's first complaints. Only checks: it never rewrites a
# file (scripts/format.sh does that).
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format="${CLANG_FORMAT:-clang-format-14}"
command -v "$clang_format" >/dev/null || { echo "check-format: $clang_format not found" >&2; exit 2; }

mapfile -t files < <(scripts/format-files.sh)
if out="$("$clang_format" --style=file --dry-run --Werror "${files[@]}" 2>&1)"; then
    echo "check-format: all ${#files[@]} files in the house style."
    exit 0
fi

printf '%s\n' "$out" | sed -n '1,20p'
mapfile -t bad < <(printf '%s\n' "$out" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
echo "check-format: ${#bad[@]} of ${#files[@]} file(s) not in the house style:" >&2
printf '  %s\n' "${bad[@]}" >&2
echo "check-format: run scripts/format.sh and commit the result." >&2
exit 1

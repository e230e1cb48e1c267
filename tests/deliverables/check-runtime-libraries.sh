#!/usr/bin/env bash
# The README's table of what each deliverable needs at run time is what the built files
# need: for each deliverable, the shared libraries ldd lists (without the kernel's vDSO and
# the dynamic loader) and the Debian packages they come from, against the table's rows marked
# for that deliverable. The table is the one whose header names "Debian 12 package".
# Usage: check-runtime-libraries.sh <README.md> <VST3 .so> <LV2 .so> <standalone> <tarnwick-render>
set -euo pipefail

readme="$1"
shift
columns=(VST3 LV2 Standalone tarnwick-render)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

command -v dpkg-query > /dev/null || { echo "FAIL: dpkg-query is missing (the table names Debian packages)"; exit 1; }

# The table: one line per row, "libraries|packages|mark|mark|mark|mark".
awk '
    /^\|.*Debian 12 package/ { inside = 1; next }
    inside && /^\|[- |]*$/ { next }
    inside && /^\|/ { line = $0; gsub (/^\| *| *\|$/, "", line); gsub (/ *\| */, "|", line); print line; next }
    inside { exit }
' "$readme" > "$work/table.txt"
[ -s "$work/table.txt" ] || { echo "FAIL: no table with a \"Debian 12 package\" column in $readme"; exit 1; }

files=("$@")
# One look-up in dpkg's database for every library of every file (each path as ldd gives it
# and as it resolves, since either may be the one a package lists): "path package" lines.
for file in "${files[@]}"; do ldd "$file" 2> /dev/null || true; done \
    | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | sort -u > "$work/paths.txt"
while read -r path; do echo "$path"; readlink -f "$path"; done < "$work/paths.txt" | sort -u > "$work/lookup.txt"
mapfile -t lookup < "$work/lookup.txt"
{ dpkg-query -S "${lookup[@]}" 2> /dev/null || true; } \
    | sed -nE 's/^([^:, ]+)(:[^:, ]+)?: (\/.*)$/\3 \1/p' > "$work/owners.txt"
owner() {
    awk -v p="$1" -v r="$(readlink -f "$1")" '$1 == p { exact = $2 } $1 == r { real = $2 }
        END { print (exact != "" ? exact : real) }' "$work/owners.txt"
}

for index in 0 1 2 3; do
    file="${files[$index]}"
    name="${columns[$index]}"

    # What the README says: the libraries and packages of the rows marked in this column.
    awk -F'|' -v column=$((index + 3)) '$column ~ /✓|yes/' "$work/table.txt" > "$work/rows.txt"
    cut -d'|' -f1 "$work/rows.txt" | grep -oE 'lib[A-Za-z0-9_+.-]*\.so(\.[0-9]+)*' | sort -u > "$work/stated-libraries.txt"
    cut -d'|' -f2 "$work/rows.txt" | tr ',' '\n' | sed 's/`//g; s/^ *//; s/ *$//' | sed '/^$/d' | sort -u > "$work/stated-packages.txt"

    # What the file needs: ldd's list, each resolved library's package.
    if ! ldd "$file" > "$work/ldd.txt" 2>&1; then
        fail "$name: ldd failed on $file"; cat "$work/ldd.txt"; continue
    fi
    if grep -q "not found" "$work/ldd.txt"; then fail "$name: libraries not found: $(grep "not found" "$work/ldd.txt")"; fi
    awk '$2 == "=>" && $3 ~ /^\// { print $1 " " $3 }' "$work/ldd.txt" | grep -v '^ld-linux' > "$work/resolved.txt" || true
    cut -d' ' -f1 "$work/resolved.txt" | sort -u > "$work/needed-libraries.txt"
    : > "$work/needed-packages.txt"
    while read -r soname path; do
        package="$(owner "$path")"
        [ -n "$package" ] || { fail "$name: $soname ($path) belongs to no Debian package"; continue; }
        echo "$package" >> "$work/needed-packages.txt"
    done < "$work/resolved.txt"
    sort -u -o "$work/needed-packages.txt" "$work/needed-packages.txt"

    if diff -u "$work/stated-libraries.txt" "$work/needed-libraries.txt" > "$work/diff.txt"; then
        pass "$name: the README lists the $(wc -l < "$work/needed-libraries.txt") libraries ldd lists"
    else
        fail "$name: the README's libraries (-) are not ldd's (+):"; cat "$work/diff.txt"
    fi
    if diff -u "$work/stated-packages.txt" "$work/needed-packages.txt" > "$work/diff.txt"; then
        pass "$name: and their $(wc -l < "$work/needed-packages.txt") packages: $(tr '\n' ' ' < "$work/needed-packages.txt")"
    else
        fail "$name: the README's packages (-) are not those of ldd's libraries (+):"; cat "$work/diff.txt"
    fi
    if grep -q "libjack" "$work/needed-libraries.txt"; then fail "$name: links JACK (it must load it at run time)"; fi
done

if [ "$failures" -eq 0 ]; then echo "Run-time libraries: all checks passed"; else echo "Run-time libraries: $failures check(s) failed"; fi
[ "$failures" -eq 0 ]

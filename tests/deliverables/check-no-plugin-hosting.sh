#!/usr/bin/env bash
# The built plug-in modules carry none of the framework's plug-in hosting: no VST3 or LV2
# host classes, none of the LV2 host libraries that come with it (lilv, serd, sord, sratom).
# Only the tests that load the modules compile that code. Read from the modules' full symbol
# tables, which must list the plug-in's own code for the check to mean anything.
# Usage: check-no-plugin-hosting.sh <module.so>...
set -euo pipefail

hosting='juce::(VST3|LV2)Plugin(Format|Instance)|(^| )_?(lilv|serd|sord|sratom)_[a-z_]+$'
failures=0

for module in "$@"; do
    name="$(basename "$module")"
    symbols="$(nm -C "$module" 2> /dev/null | sed -E 's/^[0-9a-f]* *[A-Za-z] //')" || true
    if ! grep -q '^createPluginFilter()$' <<< "$symbols"; then
        echo "FAIL: $name: no symbol table to read (createPluginFilter() not listed)"
        failures=$((failures + 1))
        continue
    fi
    found="$(grep -E -- "$hosting" <<< "$symbols" | sort -u || true)"
    if [ -z "$found" ]; then
        echo "ok: $name carries no plug-in hosting ($(wc -l <<< "$symbols") symbols read)"
    else
        echo "FAIL: $name carries plug-in hosting code, $(wc -l <<< "$found") symbols, such as:"
        head -n 10 <<< "$found" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ]

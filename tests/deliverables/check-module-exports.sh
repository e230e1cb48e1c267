#!/usr/bin/env bash
# The built plug-in modules export exactly their hosts' entry points.
# Usage: check-module-exports.sh <VST3 .so> <LV2 .so>
set -euo pipefail

failures=0

check() {
    local module="$1" expected="$2"
    local exported
    exported="$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')"
    if [ "$exported" = "$expected" ]; then
        echo "ok: $(basename "$module") exports: $exported"
    else
        echo "FAIL: $(basename "$module") exports: $exported (expected: $expected)"
        failures=$((failures + 1))
    fi
}

check "$1" "GetPluginFactory ModuleEntry ModuleExit "
check "$2" "lv2_descriptor lv2ui_descriptor "

[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# An AVX2 build of kernels (the spectral per-bin kernels, the Classic batch sums, the Loop
# engine's steady lanes) defines no name that a baseline object could define too: the linker
# keeps one copy of such a name (an inline function, a template on anything but the
# instruction set) for every caller, and an AVX2 copy kept for the baseline kernels would
# fault on a processor without AVX2. Allowed: the set's own entry point, names with the
# instruction set in them (templates on xsimd::avx2), the exception-handling personality, and
# type information (data that is the same in every object; UndefinedBehaviorSanitizer's
# function-type checks emit it for the kernels' signatures).
# Usage: check-wide-kernel-symbols.sh <object file>...
set -euo pipefail

foreign="$(nm -C --defined-only "$@" | awk '$2 ~ /^[A-Zu]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' \
    | grep -v -e 'avx2' -e '^DW\.ref\.__gxx_personality_v0$' -e '^typeinfo for ' -e '^typeinfo name for ' || true)"
if [ -n "$foreign" ]; then
    echo "FAIL: the AVX2 kernels' object ($*) defines names a baseline object may define too:"
    echo "$foreign"
    exit 1
fi
echo "ok: every name the AVX2 kernels' object defines is its own"

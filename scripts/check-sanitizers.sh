#!/usr/bin/env bash
# The sanitizer checks, two builds with clang (presets in CMakePresets.json):
#  1. ./build-asan (preset `asan`: AddressSanitizer, UndefinedBehaviorSanitizer,
#     LeakSanitizer): the whole test suite, the replay of the fuzz corpora included; any
#     memory error, undefined behaviour or leak fails the run.
#  2. ./build-tsan (preset `tsan`, ThreadSanitizer): the host-threads tests, an audio thread
#     processing blocks while the message thread saves and loads states, automates every
#     parameter and opens, feeds and closes the editor, for TARNWICK_TSAN_SECONDS (default 8),
#     then a host thread saving and restoring states while the message thread resizes the
#     editor (half as long), and the spectral transforms prepared on several threads at once
#     (FFTW's planner is serialised by our lock; FFTW itself is not instrumented); any data
#     race fails.
# Usage: scripts/check-sanitizers.sh [asan|tsan]   (both when no argument is given)
# TARNWICK_JOBS overrides the number of parallel jobs (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
what="${1:-all}"
jobs="${TARNWICK_JOBS:-$(nproc 2>/dev/null || echo 2)}"
supp="$root/tests/sanitizers"

symbolizer="$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)"
if [ -n "$symbolizer" ]; then
    export ASAN_SYMBOLIZER_PATH="$symbolizer" TSAN_SYMBOLIZER_PATH="$symbolizer"
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:print_summary=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:print_summary=1:suppressions=$supp/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4:suppressions=$supp/tsan.supp"

# Editor tests need a display; give them a virtual one when there is none.
display=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    display=(xvfb-run -a -s "-screen 0 1920x1200x24")
fi

phase() { echo "== check-sanitizers: $1 ($((SECONDS / 60)) min $((SECONDS % 60)) s so far)"; }

# Tests not run under the sanitizers, by name (ctest regular expression), with the reason.
# The deliverables' own tests check the packaged VST3 and LV2 modules and the standalone
# program: their exports, their validation in uninstrumented hosts and tools, and a click
# through the standalone window. Instrumented modules need the sanitizer runtime in the host
# and export its symbols, so those checks belong to the plain build (scripts/test.sh). The
# plug-in code they load is the same that tarnwick_plugin_tests runs in-process here.
excluded='(^|/)(Vst3Module[A-Za-z]*|HostedVst3|HostedLv2)\.|^(Modules|Lv2Bundle|Standalone)\.|_NOT_BUILT$'

run_asan() {
    phase "AddressSanitizer + UndefinedBehaviorSanitizer build"
    cmake --preset asan
    cmake --build --preset asan -j"$jobs" --target \
        tarnwick_dsp_tests tarnwick_plugin_tests tarnwick_concurrency_tests tarnwick_reliability_tests \
        tarnwick_render_tests tarnwick_render \
        tarnwick_fuzz_state_replay tarnwick_fuzz_automation_replay tarnwick_fuzz_options_replay
    phase "AddressSanitizer + UndefinedBehaviorSanitizer tests"
    echo "Not run here (packaged deliverables, checked by scripts/test.sh): tests matching $excluded"
    "${display[@]}" ctest --preset asan -j"$jobs" -E "$excluded" --timeout 600
}

run_tsan() {
    phase "ThreadSanitizer build"
    cmake --preset tsan
    cmake --build --preset tsan -j"$jobs" --target tarnwick_concurrency_tests tarnwick_dsp_tests
    phase "ThreadSanitizer host-threads and concurrent-preparation tests"
    TARNWICK_CONCURRENCY_SECONDS="${TARNWICK_TSAN_SECONDS:-8}" \
        "${display[@]}" ctest --test-dir build-tsan --output-on-failure -R '^HostThreads\.|^RealTransform\.' --timeout 600
}

case "$what" in
    asan) run_asan ;;
    tsan) run_tsan ;;
    all) run_asan; run_tsan ;;
    *) echo "usage: $0 [asan|tsan]" >&2; exit 2 ;;
esac
phase "done"

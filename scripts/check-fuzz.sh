#!/usr/bin/env bash
# Fresh fuzzing, outside CI's gate (which replays the committed corpora in the test suite):
# fuzzes the saved-state loader and the renderer's automation and command-line readers for a
# bounded time each (libFuzzer, clang-14, ASan + UBSan: the `fuzz` preset, in ./build-fuzz).
# Each fuzzer starts from a temporary copy of its committed corpus (tests/fuzz/corpus/<target>),
# so nothing new lands in the source tree. Any crash, hang, leak, sanitizer report or broken
# invariant fails the run; the input that did it is kept in build-fuzz/fuzz-artifacts/ and
# printed as hex. A finding goes into the corpus together with its fix (tests/fuzz/README.md).
#   TARNWICK_FUZZ_SECONDS  seconds per target (default 60)
#   TARNWICK_FUZZ_JOBS     build jobs (default: the number of cores, at most 8)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

seconds="${TARNWICK_FUZZ_SECONDS:-60}"
cores="$(nproc 2>/dev/null || echo 2)"
jobs="${TARNWICK_FUZZ_JOBS:-$(( cores < 8 ? cores : 8 ))}"
targets=(state automation options)

cmake --preset fuzz
cmake --build --preset fuzz -j"$jobs"

work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
artifacts="$root/build-fuzz/fuzz-artifacts"
mkdir -p "$artifacts"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

passed=0
failed=0

for target in "${targets[@]}"; do
    fuzzer="$root/build-fuzz/tests/fuzz/tarnwick_fuzz_$target"
    corpus="$work/$target/corpus"
    found="$work/$target/found"
    mkdir -p "$corpus" "$found"
    cp tests/fuzz/corpus/"$target"/* "$corpus"/

    echo "check-fuzz: $target for ${seconds}s from $(ls "$corpus" | wc -l) seeds"
    status=0
    # Run inside the scratch folder: whatever a target might write lands there, not in the tree.
    (cd "$work/$target" && "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -dict="$root/tests/fuzz/$target.dict" -artifact_prefix="$found/" -print_final_stats=1 \
        "$corpus" > "$work/$target/log" 2>&1) || status=$?

    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target/log")"

    if [ "$status" -eq 0 ] && [ -z "$(ls -A "$found")" ]; then
        echo "check-fuzz: $target: ${runs:-?} inputs, no fault"
        passed=$((passed + 1))
        continue
    fi

    failed=$((failed + 1))
    echo "check-fuzz: $target FAILED (exit $status) after ${runs:-?} inputs; the fuzzer's report:" >&2
    grep -v -E '^(#[0-9]+|INFO:|	NEW_FUNC)' "$work/$target/log" | tail -n 60 >&2 || true

    for input in "$found"/*; do
        [ -e "$input" ] || continue
        kept="$artifacts/$target-$(basename "$input")"
        cp "$input" "$kept"
        echo "check-fuzz: input kept as $kept ($(wc -c < "$input") bytes):" >&2
        od -A x -t x1z -v "$input" | head -n 40 >&2
    done
done

echo "check-fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

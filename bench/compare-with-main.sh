#!/usr/bin/env bash
# Runs this tree's benchmarks side by side with those of another revision (main by default),
# both built the same way, on one fixed core, alternately, and prints the medians with the
# ratios to the other revision and to Rubber Band R2 measured in the same runs.
# Usage: bench/compare-with-main.sh [-r REVISION] [-c CORE] [-n RUNS] [-f FILTER] [-t MIN_TIME]
# This tree's benchmarks are the `bench` preset's (./build-bench); the other revision is
# exported with `git archive` into build-bench/bench-other/ and built there the same way
# (Release, benchmarks on, -j3); nothing outside the build folder is touched. The benchmarks'
# packages come from scripts/install-bench-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

revision=main
core=2
runs=3
filter='BM_Modern|BM_RubberBandR2HalfPitch|wholeProcessor|worstBlock'
minTime=0.3
while getopts "r:c:n:f:t:" option; do
    case "$option" in
        r) revision="$OPTARG" ;;
        c) core="$OPTARG" ;;
        n) runs="$OPTARG" ;;
        f) filter="$OPTARG" ;;
        t) minTime="$OPTARG" ;;
        *) echo "usage: $0 [-r REVISION] [-c CORE] [-n RUNS] [-f FILTER] [-t MIN_TIME]" >&2; exit 2 ;;
    esac
done

here="build-bench/bench/tarnwick_bench"
other="build-bench/bench-other/build/bench/tarnwick_bench"
results="build-bench/bench-compare"
mkdir -p "$results"

cmake --preset bench >/dev/null
cmake --build --preset bench -j3

commit="$(git rev-parse --verify "$revision^{commit}")"
if [ ! -x "$other" ] || [ "$(cat build-bench/bench-other/COMMIT 2>/dev/null)" != "$commit" ]; then
    rm -rf build-bench/bench-other
    mkdir -p build-bench/bench-other/source
    git archive "$commit" | tar -x -C build-bench/bench-other/source
    echo "$commit" > build-bench/bench-other/COMMIT
    cmake -S build-bench/bench-other/source -B build-bench/bench-other/build -DCMAKE_BUILD_TYPE=Release \
        -DTARNWICK_BUILD_BENCHMARKS=ON -DTARNWICK_BUILD_TESTS=OFF >/dev/null
fi
cmake --build build-bench/bench-other/build -j3 --target tarnwick_bench

echo "compare: $runs alternating runs on core $core, this tree against $revision (${commit:0:10})"
for run in $(seq 1 "$runs"); do
    for side in here other; do
        binary="$here"
        [ "$side" = other ] && binary="$other"
        taskset -c "$core" "$binary" --benchmark_filter="$filter" --benchmark_min_time="$minTime" \
            --benchmark_format=json --benchmark_out="$results/$side-$run.json" --benchmark_out_format=json >/dev/null
    done
done
uptime

python3 - "$results" "$runs" "$revision" <<'PY'
import json, statistics, sys
folder, runs, revision = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def load(side):
    table = {}
    for run in range(1, runs + 1):
        with open(f"{folder}/{side}-{run}.json") as f:
            for b in json.load(f)["benchmarks"]:
                name = b["name"]
                if "ns_per_stereo_sample" in b:
                    value, unit = b["ns_per_stereo_sample"], "ns/sample"
                elif "p99.9_of_block" in b:
                    value, unit = b["p99.9_of_block"] * 100, "% p99.9"
                else:
                    value, unit = b["cpu_time"], b["time_unit"]
                table.setdefault(name, ([], unit))[0].append(value)
    return {k: (statistics.median(v), u) for k, (v, u) in table.items()}

here, other = load("here"), load("other")
peer = "BM_RubberBandR2HalfPitch"
print(f"\n{'benchmark':48} {'this tree':>12} {revision:>12} {'ratio':>7} {'/ R2 here':>10} {'/ R2 ' + revision:>12}")
for name in here:
    value, unit = here[name]
    was = other.get(name, (None, unit))[0]
    ratio = f"{value / was:7.2f}" if was else "      -"
    r2 = f"{value / here[peer][0]:10.4f}" if peer in here and unit == "ns/sample" else " " * 10
    r2o = f"{was / other[peer][0]:12.4f}" if was and peer in other and unit == "ns/sample" else " " * 12
    shown = f"{was:12.2f}" if was else "           -"
    print(f"{name:48} {value:12.2f} {shown} {ratio} {r2} {r2o}  {unit}")
PY

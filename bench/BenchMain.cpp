// Benchmarks report ns per stereo sample and the real-time factor (seconds of audio per
// second of CPU) as counters; see BenchCounters.h.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();

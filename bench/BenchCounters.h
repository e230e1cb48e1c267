// Shared reporting for the benchmarks: every benchmark processes `samples` stereo samples
// per iteration at `sampleRate` and reports ns per stereo sample and the real-time factor.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench
{
inline void reportPerStereoSample (benchmark::State& state, std::int64_t samplesPerIteration, double sampleRate)
{
    const auto total = static_cast<double> (state.iterations()) * static_cast<double> (samplesPerIteration);
    state.SetItemsProcessed (static_cast<std::int64_t> (total));
    // kIsIterationInvariantRate | kInvert: CPU seconds per sample, shown in ns.
    state.counters["ns_per_stereo_sample"] = benchmark::Counter (
        total * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // audio seconds per CPU second
    state.counters["realtime_factor"] = benchmark::Counter (total / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace bench

// Quality figure, not a timing: SINAD of a 440 Hz sine shifted to 220 Hz by the Modern engine
// and by Rubber Band's R2 pitch shifter, reported as counters of one-shot benchmarks.
#include "BenchSignal.h"

#include "engines/spectral/SpectralEngine.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace tarnwick;

std::vector<float> rubberBandHalfPitch (const std::vector<float>& input);

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 4 * 48000;
constexpr int skip = 48000; // start-up, latency and ramps out of the way

std::vector<float> steadyPart (const std::vector<float>& x)
{
    return { x.begin() + skip, x.begin() + std::min<std::ptrdiff_t> (static_cast<std::ptrdiff_t> (x.size()), 3 * 48000) };
}

void BM_SinadModern440To220 (benchmark::State& state)
{
    const auto sine = bench::sineSignal (440.0, rate, length, 0.5f);
    double sinad = 0.0;
    for (auto _ : state)
    {
        SpectralEngine engine;
        engine.prepare (rate);
        engine.setSpeed (0.5f);
        std::vector<float> out;
        out.reserve (sine.size());
        for (float v : sine)
            out.push_back (engine.processSample (v, v).left);
        sinad = bench::sinadDb (steadyPart (out), 220.0, rate);
    }
    state.counters["sinad_dB"] = sinad;
}

void BM_SinadRubberBand440To220 (benchmark::State& state)
{
    const auto sine = bench::sineSignal (440.0, rate, length, 0.5f);
    double sinad = 0.0;
    for (auto _ : state)
        sinad = bench::sinadDb (steadyPart (rubberBandHalfPitch (sine)), 220.0, rate);
    state.counters["sinad_dB"] = sinad;
}
} // namespace

BENCHMARK (BM_SinadModern440To220)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SinadRubberBand440To220)->Iterations (1)->Unit (benchmark::kMillisecond);

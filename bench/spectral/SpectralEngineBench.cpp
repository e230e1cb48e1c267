// Cost of the Modern engine per stereo sample at 48 kHz, at full speed and at a steady half
// speed, plus the transforms it is built on. Benchmark only.
#include "../BenchCounters.h"
#include "BenchSignal.h"

#include "engines/spectral/Fft.h"
#include "engines/spectral/RealFft.h"
#include "engines/spectral/SpectralEngine.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int signalLength = 48000;

void runModern (benchmark::State& state, float speed, bool phasesOfBothChannels = false)
{
    const auto signal = bench::programmeSignal (rate, signalLength);
    SpectralEngine engine;
    engine.prepare (rate);
    engine.setPhasesOfBothChannels (phasesOfBothChannels);
    engine.setSpeed (speed);
    for (int i = 0; i < signalLength; ++i) // past the first frames and the ramps
        engine.processSample (signal.left[static_cast<size_t> (i)], signal.right[static_cast<size_t> (i)]);

    for (auto _ : state)
    {
        for (int i = 0; i < signalLength; ++i)
        {
            const auto out = engine.processSample (signal.left[static_cast<size_t> (i)], signal.right[static_cast<size_t> (i)]);
            benchmark::DoNotOptimize (out);
        }
    }
    bench::reportPerStereoSample (state, signalLength, rate);
}

void BM_ModernFullSpeed (benchmark::State& state) { runModern (state, 1.0f); }
void BM_ModernHalfSpeed (benchmark::State& state) { runModern (state, 0.5f); }
// The cost of a frame whose reference channel has just changed, on every frame.
void BM_ModernHalfSpeedReferenceSwitching (benchmark::State& state) { runModern (state, 0.5f, true); }

std::vector<spectral::Complex> randomPoints (int n)
{
    std::mt19937 rng (5u);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<spectral::Complex> v (static_cast<size_t> (n));
    for (auto& c : v)
        c = { dist (rng), dist (rng) };
    return v;
}

// One forward and one inverse transform of a 1024-point frame, as each channel needs per hop.
void BM_ReferenceFft1024Pair (benchmark::State& state)
{
    spectral::Fft fft;
    fft.prepare (1024);
    auto data = randomPoints (1024);
    for (auto _ : state)
    {
        fft.perform (data.data(), false);
        fft.perform (data.data(), true);
        benchmark::ClobberMemory();
    }
}

void BM_RealFft1024Pair (benchmark::State& state)
{
    spectral::RealFft fft;
    fft.prepare (1024);
    std::vector<float> frame (1024);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<float> (std::sin (0.1 * static_cast<double> (i)));
    std::vector<spectral::Complex> bins (513);
    for (auto _ : state)
    {
        fft.forward (frame.data(), bins.data());
        fft.inverse (bins.data(), frame.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (BM_ModernFullSpeed)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ModernHalfSpeed)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ModernHalfSpeedReferenceSwitching)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReferenceFft1024Pair)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RealFft1024Pair)->Unit (benchmark::kMicrosecond);

// Cost of the Modern engine per stereo sample at 48 kHz, at full speed and at a steady half
// speed, plus the transforms it is built on. Benchmark only.
#include "../BenchCounters.h"
#include "BenchSignal.h"

#include "engines/spectral/Fft.h"
#include "engines/spectral/PairFft.h"
#include "engines/spectral/PairInverseFft.h"
#include "engines/spectral/RealFft.h"
#include "engines/spectral/SpectralEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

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

// One hop's transforms of both channels as the engine runs them: the paired forward transform
// and the paired inverse with its overlap-add into 4096-slot accumulators.
void BM_PairedTransforms1024Stereo (benchmark::State& state)
{
    spectral::PairFft forward;
    spectral::PairInverseFft inverse;
    forward.prepare (1024);
    inverse.prepare (1024);
    std::vector<float> frames[2] = { std::vector<float> (1024), std::vector<float> (1024) };
    for (size_t i = 0; i < 1024; ++i)
    {
        frames[0][i] = static_cast<float> (std::sin (0.1 * static_cast<double> (i)));
        frames[1][i] = static_cast<float> (std::cos (0.07 * static_cast<double> (i)));
    }
    std::vector<spectral::Complex> bins[2] = { std::vector<spectral::Complex> (513), std::vector<spectral::Complex> (513) };
    std::vector<float> rings[2] = { std::vector<float> (4096), std::vector<float> (4096) };
    const std::vector<float> window (1024, 0.5f);
    const float* in[2] = { frames[0].data(), frames[1].data() };
    spectral::Complex* out[2] = { bins[0].data(), bins[1].data() };
    const spectral::Complex* back[2] = { bins[0].data(), bins[1].data() };
    uint64_t start = 0;
    for (auto _ : state)
    {
        forward.forward (in, out);
        const spectral::PairInverseFft::OverlapAdd target { { rings[0].data(), rings[1].data() }, start, 4095, window.data(), 0.6666667f };
        inverse.inverseAdd (back, target);
        start += 256;
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (BM_ModernFullSpeed)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ModernHalfSpeed)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ModernHalfSpeedReferenceSwitching)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReferenceFft1024Pair)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RealFft1024Pair)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PairedTransforms1024Stereo)->Unit (benchmark::kMicrosecond);

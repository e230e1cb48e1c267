// Cost of the Modern engine per stereo sample at 48 kHz, at full speed and at a steady half
// speed, plus the transforms it is built on. Benchmark only.
#include "../BenchCounters.h"
#include "BenchSignal.h"

#include "engines/spectral/AlignedBuffer.h"
#include "engines/spectral/StereoTransform.h"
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

void runModern (benchmark::State& state, float speed)
{
    const auto signal = bench::programmeSignal (rate, signalLength);
    SpectralEngine engine;
    engine.prepare (rate);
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

// One hop's transforms of both channels as the frame runs them: a real forward transform of
// 1024 points per channel and the inverse of both channels at once.
void BM_Transforms1024Stereo (benchmark::State& state)
{
    spectral::StereoTransform transform;
    transform.prepare (1024);
    spectral::AlignedBuffer<float> frames[2] = { spectral::AlignedBuffer<float> (1024), spectral::AlignedBuffer<float> (1024) };
    for (size_t i = 0; i < 1024; ++i)
    {
        frames[0][i] = static_cast<float> (std::sin (0.1 * static_cast<double> (i)));
        frames[1][i] = static_cast<float> (std::cos (0.07 * static_cast<double> (i)));
    }
    spectral::AlignedBuffer<spectral::Complex> left (513), right (513);
    for (auto _ : state)
    {
        transform.forward (frames[0].data(), left.data());
        transform.forward (frames[1].data(), right.data());
        transform.inverseTimesSize (left.data(), right.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (BM_ModernFullSpeed)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ModernHalfSpeed)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Transforms1024Stereo)->Unit (benchmark::kMicrosecond);

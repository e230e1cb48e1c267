// Cost of the Modern engine per stereo sample at 48 kHz: at full speed (after a reset, and
// after a slowdown), at a steady half speed, one pitching hop, and the transforms it is built
// on. Benchmark only.
#include "../BenchCounters.h"
#include "BenchSignal.h"

#include "engines/spectral/AlignedBuffer.h"
#include "engines/spectral/RealTransform.h"
#include "engines/spectral/SpectralEngine.h"
#include "engines/MathConstants.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace tarnwick;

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

/** The engine in runs of 64 (processBlock), the way the engine frame drives it. */
void runModernInRuns (benchmark::State& state, float speed)
{
    constexpr int run = 64;
    const auto signal = bench::programmeSignal (rate, signalLength);
    std::vector<float> outL (run), outR (run);
    SpectralEngine engine;
    engine.prepare (rate);
    engine.setSpeed (speed);
    auto pass = [&] {
        for (int i = 0; i + run <= signalLength; i += run)
        {
            const auto u = static_cast<size_t> (i);
            engine.processBlock (signal.left.data() + u, signal.right.data() + u, outL.data(), outR.data(), run);
            benchmark::DoNotOptimize (outL.data());
        }
    };
    pass(); // past the first frames and the ramps

    for (auto _ : state)
        pass();
    bench::reportPerStereoSample (state, signalLength / run * run, rate);
}

void BM_ModernFullSpeed (benchmark::State& state) { runModern (state, 1.0f); }
void BM_ModernHalfSpeed (benchmark::State& state) { runModern (state, 0.5f); }
void BM_ModernFullSpeedRuns (benchmark::State& state) { runModernInRuns (state, 1.0f); }
void BM_ModernHalfSpeedRuns (benchmark::State& state) { runModernInRuns (state, 0.5f); }

// Back at exactly full speed after a slowdown: the phase offsets of the slowdown stay, so the
// frames still rotate their regions (with the offsets' sines and cosines kept), unlike the
// full speed after a reset, whose frames are resynthesised without transforms.
void BM_ModernFullSpeedAfterAStop (benchmark::State& state)
{
    const auto signal = bench::programmeSignal (rate, signalLength);
    SpectralEngine engine;
    engine.prepare (rate);
    engine.setSpeed (0.5f);
    for (int i = 0; i < signalLength / 2; ++i)
        engine.processSample (signal.left[static_cast<size_t> (i)], signal.right[static_cast<size_t> (i)]);
    engine.setSpeed (1.0f);
    for (int i = 0; i < signalLength; ++i)
        engine.processSample (signal.left[static_cast<size_t> (i)], signal.right[static_cast<size_t> (i)]);

    for (auto _ : state)
    {
        for (int i = 0; i < signalLength; ++i)
            benchmark::DoNotOptimize (engine.processSample (signal.left[static_cast<size_t> (i)], signal.right[static_cast<size_t> (i)]));
    }
    bench::reportPerStereoSample (state, signalLength, rate);
}

// One hop of the Modern engine at N = 1024 (48 kHz) while the pitch moves: 256 samples, one
// of which runs a frame, the speed gliding between 0.35 and 0.95 block by block.
void pitchingHops (benchmark::State& state, bool inRuns)
{
    const auto signal = bench::programmeSignal (rate, signalLength);
    std::vector<float> outL (64), outR (64);
    SpectralEngine engine;
    engine.prepare (rate);
    const int hop = engine.getHopSize();
    // The glide, worked out before the timing (the library's sine costs as much as a tenth of
    // the hop's per-sample work).
    std::vector<float> speeds (200);
    for (size_t h = 0; h < speeds.size(); ++h)
        speeds[h] = static_cast<float> (0.65 + 0.3 * std::sin (twoPi * static_cast<double> (h) / 200.0));
    int position = 0;
    int64_t hops = 0;
    for (auto _ : state)
    {
        engine.setSpeed (speeds[static_cast<size_t> (hops % 200)]);
        if (inRuns)
        {
            for (int i = 0; i < hop; i += 64)
            {
                const auto u = static_cast<size_t> (position + i);
                engine.processBlock (signal.left.data() + u, signal.right.data() + u, outL.data(), outR.data(), 64);
                benchmark::DoNotOptimize (outL.data());
            }
            position = position + 2 * hop > signalLength ? 0 : position + hop;
        }
        else
        {
            for (int i = 0; i < hop; ++i)
            {
                const auto u = static_cast<size_t> (position);
                benchmark::DoNotOptimize (engine.processSample (signal.left[u], signal.right[u]));
                position = (position + 1) % signalLength;
            }
        }
        ++hops;
    }
    state.counters["us_per_hop"] = benchmark::Counter (static_cast<double> (hops) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    bench::reportPerStereoSample (state, hop, rate);
}

void BM_ModernPitchingHop (benchmark::State& state) { pitchingHops (state, false); }
void BM_ModernPitchingHopRuns (benchmark::State& state) { pitchingHops (state, true); }

// Two channels of 1024 samples of tones, and room for their 513 bins: the transform
// benchmarks' input.
struct StereoFrames
{
    StereoFrames()
    {
        for (size_t i = 0; i < 1024; ++i)
        {
            frames[0][i] = static_cast<float> (std::sin (0.1 * static_cast<double> (i)));
            frames[1][i] = static_cast<float> (std::cos (0.07 * static_cast<double> (i)));
        }
    }

    spectral::AlignedBuffer<float> frames[2] = { spectral::AlignedBuffer<float> (1024), spectral::AlignedBuffer<float> (1024) };
    spectral::AlignedBuffer<spectral::Complex> bins[2] = { spectral::AlignedBuffer<spectral::Complex> (513),
                                                           spectral::AlignedBuffer<spectral::Complex> (513) };
};

// One hop's transforms of both channels as the frame runs them: the real forward transform and
// its inverse of 1024 points, each channel apart.
void BM_Transforms1024Stereo (benchmark::State& state)
{
    spectral::RealTransform transform;
    transform.prepare (1024);
    StereoFrames input;
    auto& frames = input.frames;
    auto& bins = input.bins;
    spectral::AlignedBuffer<float> out (1024);
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            transform.forward (frames[c].data(), bins[c].data());
        for (int c = 0; c < 2; ++c)
            transform.inverseTimesSize (bins[c].data(), out.data());
        benchmark::ClobberMemory();
    }
}

// The same transforms as FFTW's own real ones (real-input forward, real-output inverse, per
// channel, the same estimating planner): what RealTransform's split and join are measured
// against.
void BM_TransformsFftwReal1024Stereo (benchmark::State& state)
{
    StereoFrames input;
    auto& frames = input.frames;
    auto& bins = input.bins;
    spectral::AlignedBuffer<spectral::Complex> scratch (513);
    spectral::AlignedBuffer<float> out (1024);
    auto asFftw = [] (spectral::Complex* p) { return reinterpret_cast<fftwf_complex*> (p); };
    fftwf_plan forward = fftwf_plan_dft_r2c_1d (1024, frames[0].data(), asFftw (bins[0].data()), FFTW_ESTIMATE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d (1024, asFftw (scratch.data()), out.data(), FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            fftwf_execute_dft_r2c (forward, frames[c].data(), asFftw (bins[c].data()));
        for (int c = 0; c < 2; ++c)
        {
            std::copy (bins[c].begin(), bins[c].end(), scratch.begin()); // c2r destroys its input
            fftwf_execute_dft_c2r (inverse, asFftw (scratch.data()), out.data());
        }
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
}
} // namespace

BENCHMARK (BM_ModernFullSpeed)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ModernHalfSpeed)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ModernFullSpeedAfterAStop)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ModernPitchingHop)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ModernFullSpeedRuns)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ModernHalfSpeedRuns)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ModernPitchingHopRuns)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Transforms1024Stereo)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TransformsFftwReal1024Stereo)->Unit (benchmark::kMicrosecond);

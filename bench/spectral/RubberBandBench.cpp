// Peer comparison: Rubber Band's real-time pitch shifter (its R2 "faster" engine) shifting
// the same programme signal down an octave, stereo, in blocks of 512. Benchmark only.
#include "../BenchCounters.h"
#include "BenchSignal.h"

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <memory>

using namespace tarnwick;

namespace
{
// Streams a signal through a Rubber Band shifter in fixed blocks, draining its output after each
// one. The benchmark discards that output and counts only the samples fed in, while
// rubberBandHalfPitch collects the left channel for the SINAD measurement. Both build their
// shifter the same way, so cost and quality describe the same settings.
constexpr double rate = 48000.0;
constexpr int signalLength = 48000;
constexpr int blockSize = 512;

using RubberBand::RubberBandStretcher;

std::unique_ptr<RubberBandStretcher> makeShifter()
{
    const auto options = RubberBandStretcher::OptionEngineFaster | RubberBandStretcher::OptionProcessRealTime
                         | RubberBandStretcher::OptionPitchHighConsistency | RubberBandStretcher::OptionTransientsSmooth;
    // The last two arguments are the time ratio, 1.0 for unchanged duration, and the pitch scale,
    // 0.5 for an octave down.
    auto shifter = std::make_unique<RubberBandStretcher> (static_cast<size_t> (rate), 2, options, 1.0, 0.5);
    // Has to come before the first process call; no later call may then pass more than blockSize
    // samples.
    shifter->setMaxProcessSize (blockSize);
    return shifter;
}

/** Pushes one block through and pulls everything the shifter has ready. */
void processBlock (RubberBandStretcher& shifter, const float* left, const float* right, int count,
                   std::vector<float>& outL, std::vector<float>& outR, std::vector<float>* collectLeft)
{
    const float* in[2] = { left, right };
    // The false says more input follows, so the shifter holds back what it still needs instead of
    // flushing.
    shifter.process (in, static_cast<size_t> (count), false);

    for (int available = shifter.available(); available > 0; available = shifter.available())
    {
        // A chunk is capped by the size of outL, so outR must be at least as long. Each retrieve
        // overwrites the last chunk, which is why collecting happens inside the loop.
        const auto chunk = std::min (available, static_cast<int> (outL.size()));
        float* out[2] = { outL.data(), outR.data() };
        const auto got = shifter.retrieve (out, static_cast<size_t> (chunk));
        if (collectLeft != nullptr)
            collectLeft->insert (collectLeft->end(), outL.begin(), outL.begin() + static_cast<std::ptrdiff_t> (got));
    }
}

void BM_RubberBandR2HalfPitch (benchmark::State& state)
{
    const auto signal = bench::programmeSignal (rate, signalLength);
    auto shifter = makeShifter();
    std::vector<float> outL (4 * blockSize), outR (4 * blockSize);

    for (int i = 0; i + blockSize <= signalLength; i += blockSize) // warm up
        processBlock (*shifter, signal.left.data() + i, signal.right.data() + i, blockSize, outL, outR, nullptr);

    // 48000 / 512 gives 93 whole blocks, or 47616 samples; the last 384 are never fed, and the
    // report below counts the same 47616.
    constexpr int blocksPerIteration = signalLength / blockSize;
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerIteration; ++b)
        {
            const auto i = static_cast<size_t> (b * blockSize);
            processBlock (*shifter, signal.left.data() + i, signal.right.data() + i, blockSize, outL, outR, nullptr);
        }
        benchmark::ClobberMemory();
    }
    bench::reportPerStereoSample (state, blocksPerIteration * blockSize, rate);
}
} // namespace

/** Left output of Rubber Band shifting `input` (both channels) by a pitch scale of 0.5. */
std::vector<float> rubberBandHalfPitch (const std::vector<float>& input)
{
    auto shifter = makeShifter();
    std::vector<float> outL (4 * blockSize), outR (4 * blockSize), collected;
    // An incomplete last block is dropped and the shifter's remaining output is not drained.
    // Start-up output stays in the result, so the caller has to skip it.
    for (size_t i = 0; i + blockSize <= input.size(); i += blockSize)
        processBlock (*shifter, input.data() + i, input.data() + i, blockSize, outL, outR, &collected);
    return collected;
}

BENCHMARK (BM_RubberBandR2HalfPitch)->Unit (benchmark::kMillisecond);

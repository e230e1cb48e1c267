// The whole processor as a host drives it: 48 kHz stereo, blocks of 512, in each mode, with
// Speed steady at 100 or sweeping 100 -> 20 -> 100 every 2 s (host automation once per block).
#include "BenchCounters.h"
#include "PreparedProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <memory>

using namespace tarnwick;

namespace
{
// Builds ten seconds of input, then feeds it to one prepared processor, a block per benchmark
// iteration, setting Speed before each block. Signal and sweep are both computed from absolute
// sample positions, so neither restarts at a block edge. The position keeps growing while the
// input index wraps, so the sweep runs on when the input starts over.
constexpr int blockSize = 512;

float speedAt (double seconds, bool sweeping)
{
    if (! sweeping)
        return 100.0f;

    // Triangle: 100 at the start of each 2 s cycle, 20 in its middle.
    const double phase = std::fmod (seconds, 2.0) / 2.0;
    // Depth climbs from 0 to 1 in the first second and falls back in the next: at 0.5 s phase is
    // 0.25, depth 0.5 and Speed 60, and at 1.5 s it is 60 again.
    const double depth = phase < 0.5 ? phase * 2.0 : (1.0 - phase) * 2.0;
    return static_cast<float> (100.0 - 80.0 * depth);
}

void fillSignal (juce::AudioBuffer<float>& buffer, std::int64_t start, double rate)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = static_cast<double> (start + i) / rate;
        const float chord = static_cast<float> (0.2 * std::sin (2.0 * 3.14159265 * 220.0 * t)
                                                + 0.15 * std::sin (2.0 * 3.14159265 * 277.2 * t)
                                                + 0.1 * std::sin (2.0 * 3.14159265 * 329.6 * t));
        // Spacing is counted in samples, so the click comes every 0.25 s at 48 kHz but every 0.125
        // s at 96 kHz.
        const float click = ((start + i) % 12000) < 40 ? 0.5f : 0.0f;
        buffer.setSample (0, i, chord + click);
        buffer.setSample (1, i, 0.9f * chord - click);
    }
}

void wholeProcessor (benchmark::State& state)
{
    // Declared before the processor so that it is destroyed after it.
    juce::ScopedJuceInitialiser_GUI framework;
    const int mode = static_cast<int> (state.range (0));
    const bool sweeping = state.range (1) != 0;
    const double rate = static_cast<double> (state.range (2));

    auto processor = bench::preparedProcessor (mode, rate, blockSize);
    auto* speed = processor->parameters.getParameter ("speed");

    // Ten seconds of signal, prepared up front so the loop measures the processor only.
    const int numBlocks = static_cast<int> (10.0 * rate / blockSize);
    // The block count is truncated: 937 at 48 kHz, 1875 at 96 kHz.
    std::vector<juce::AudioBuffer<float>> input (static_cast<size_t> (numBlocks), juce::AudioBuffer<float> (2, blockSize));
    for (int b = 0; b < numBlocks; ++b)
        fillSignal (input[static_cast<size_t> (b)], static_cast<std::int64_t> (b) * blockSize, rate);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::int64_t position = 0;
    int blockIndex = 0;

    for (auto _ : state)
    {
        speed->setValueNotifyingHost (speed->convertTo0to1 (speedAt (static_cast<double> (position) / rate, sweeping)));
        // processBlock works in place, so each pass needs a fresh copy to keep the prepared input
        // intact for the next round.
        buffer.makeCopyOf (input[static_cast<size_t> (blockIndex)], true);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        position += blockSize;
        blockIndex = (blockIndex + 1) % numBlocks;
    }

    bench::reportPerStereoSample (state, blockSize, rate);
}
} // namespace

BENCHMARK (wholeProcessor)
    ->ArgNames ({ "mode", "sweep", "rate" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 }, { 48000 } })
    ->Args ({ 0, 1, 96000 })
    ->Unit (benchmark::kMicrosecond);

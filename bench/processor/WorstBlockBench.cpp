// Worst-block cost of the whole processor: blocks of 64 at 48 kHz over a long run with Speed
// sweeping 100 -> 20 -> 100 every 2 s, in each mode. Every block is timed on its own; the
// counters give the slowest 0.1 % (and the slowest block) as a fraction of the block's
// real-time duration, 64 / 48000 s. A spectral frame lands inside one sample call, so these
// blocks are the ones a host's deadline sees.
#include "PreparedProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

using namespace tarnwick;

namespace
{
constexpr int blockSize = 64;
constexpr double rate = 48000.0;
constexpr double runSeconds = 60.0;

float sweepAt (double seconds)
{
    const double phase = std::fmod (seconds, 2.0) / 2.0;
    const double depth = phase < 0.5 ? phase * 2.0 : (1.0 - phase) * 2.0;
    return static_cast<float> (100.0 - 80.0 * depth);
}

void worstBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const int mode = static_cast<int> (state.range (0));
    const int numBlocks = static_cast<int> (runSeconds * rate / blockSize);
    std::vector<double> seconds (static_cast<std::size_t> (numBlocks));

    for (auto _ : state)
    {
        auto processor = bench::preparedProcessor (mode, rate, blockSize);
        auto* speed = processor->parameters.getParameter ("speed");

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto start = static_cast<std::int64_t> (b) * blockSize;
            for (int i = 0; i < blockSize; ++i)
            {
                const double t = static_cast<double> (start + i) / rate;
                const float x = static_cast<float> (0.3 * std::sin (2.0 * 3.14159265 * 220.0 * t)
                                                    + 0.1 * std::sin (2.0 * 3.14159265 * 1760.0 * t));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -x);
            }
            speed->setValueNotifyingHost (speed->convertTo0to1 (sweepAt (static_cast<double> (start) / rate)));

            const auto before = std::chrono::steady_clock::now();
            processor->processBlock (buffer, midi);
            const auto after = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            seconds[static_cast<std::size_t> (b)] = std::chrono::duration<double> (after - before).count();
        }
    }

    // The 0.1 % slowest blocks: the smallest of them is the 99.9th percentile.
    std::sort (seconds.begin(), seconds.end());
    const double blockDuration = blockSize / rate;
    const auto slowestCount = std::max<std::size_t> (1, seconds.size() / 1000);
    state.counters["p99.9_of_block"] = seconds[seconds.size() - slowestCount] / blockDuration;
    state.counters["max_of_block"] = seconds.back() / blockDuration;
    state.counters["median_of_block"] = seconds[seconds.size() / 2] / blockDuration;
}
} // namespace

BENCHMARK (worstBlock)->ArgName ("mode")->DenseRange (0, 2)->Iterations (1)->Unit (benchmark::kMillisecond);

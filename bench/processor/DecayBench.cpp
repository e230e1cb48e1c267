// Cost of the whole processor while a sound decays to silence, phase by phase: the run of
// tests/reliability/DecayTest.cpp (48 kHz, blocks of 512, Speed 55 % from 0.5 s, the Loop
// mode re-capturing every 2 s): loud 0..2 s, decaying 2..8 s (140 dB a second, the last half
// second in denormal floats), tail 8..18 s (silent input, the engines still running out) and
// silence 18..22 s (exact zeros out). Every block is timed on its own in each of five runs
// and keeps its fastest time (the same work each run, so the minimum sheds the machine's
// noise); the counters are each phase's median of those, in ns per stereo sample. A cost that
// rose as the signal fades (denormal arithmetic) would show as a tail or silence figure above
// the loud one.
#include "PreparedProcessor.h"
#include "engines/MathConstants.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace tarnwick;

namespace
{
constexpr int blockSize = 512;
constexpr double rate = 48000.0;
constexpr std::int64_t second = 48000;
constexpr std::array<std::int64_t, 5> phaseStarts { 0, 2 * second, 8 * second, 18 * second, 22 * second };
constexpr std::array<const char*, 4> phaseNames { "loud_ns", "decaying_ns", "tail_ns", "silence_ns" };

float fadingTone (std::int64_t i, int channel)
{
    if (i >= phaseStarts[2])
        return 0.0f;

    const double t = static_cast<double> (i) / rate;
    const double level = i < phaseStarts[1] ? 0.5 : 0.5 * std::pow (10.0, -7.0 * (t - 2.0));
    const double tone = std::sin (2.0 * pi * 440.0 * t + channel) + 0.5 * std::sin (2.0 * pi * 1000.0 * t);
    return static_cast<float> (level * tone / 1.5);
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void decayToSilence (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const int mode = static_cast<int> (state.range (0));
    std::vector<double> fastest; // ns per stereo sample of each block, the best of the runs
    std::vector<size_t> phaseOf; // phase of each block

    for (auto _ : state)
    {
        auto processor = bench::preparedProcessor (mode, rate, blockSize);
        auto* speed = processor->parameters.getParameter ("speed");

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        size_t phase = 0, block = 0;

        for (std::int64_t start = 0; start < phaseStarts.back(); start += blockSize, ++block)
        {
            while (start >= phaseStarts[phase + 1])
                ++phase;

            for (int i = 0; i < blockSize; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, fadingTone (start + i, ch));

            const bool rearm = mode == 2 && start % (2 * second) < blockSize;
            speed->setValueNotifyingHost (start < second / 2 || rearm ? 1.0f : 0.55f);

            const auto before = std::chrono::steady_clock::now();
            processor->processBlock (buffer, midi);
            const auto after = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            const double ns = std::chrono::duration<double, std::nano> (after - before).count() / blockSize;

            if (block == fastest.size())
            {
                fastest.push_back (ns);
                phaseOf.push_back (phase);
            }
            fastest[block] = std::min (fastest[block], ns);
        }
    }

    std::array<std::vector<double>, 4> perPhase;
    for (size_t b = 0; b < fastest.size(); ++b)
        perPhase[phaseOf[b]].push_back (fastest[b]);

    for (size_t p = 0; p < perPhase.size(); ++p)
        state.counters[phaseNames[p]] = median (perPhase[p]);
    state.counters["silence_over_loud"] = median (perPhase[3]) / median (perPhase[0]);
}
} // namespace

BENCHMARK (decayToSilence)->ArgName ("mode")->DenseRange (0, 2)->Iterations (5)->Unit (benchmark::kMillisecond);

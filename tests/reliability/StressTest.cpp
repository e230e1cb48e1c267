// A long randomised host, one run per mode: the real processor with all nine parameters
// automated over their whole ranges and beyond (NaN and infinities included), blocks of 0 to
// 4096 samples (odd ones too), bypassed blocks, a play head that starts, stops, jumps, loses
// its position and reports tempi from none to absurd, and valid, odd and corrupt state loads
// between blocks. The input stays within +-1; the output must stay finite and within
// outputLimit.
//
// Seeded and reproducible: TARNWICK_STRESS_SEED changes the seed (printed with every run),
// TARNWICK_STRESS_MINUTES the minutes of audio per mode (default 10; 1 in sanitizer builds).
#include "ProcessorHarness.h"
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#ifndef TARNWICK_STRESS_DEFAULT_MINUTES
 #define TARNWICK_STRESS_DEFAULT_MINUTES 10
#endif

namespace
{
constexpr double sampleRate = 48000.0;

// The bound for inputs within +-1, worked from the gains the product can apply:
// - Classic: the 16-tap kernel's weights are not all positive; the largest sum of their
//   magnitudes over the table's rows is about 2.05 (checked below). The DC blocker after it
//   has an impulse response whose magnitudes sum to 2, and it starts a drag from a state the
//   signal itself could have left. So |Classic| <= 2 x 2.05 = 4.1.
// - Loop: Catmull-Rom overshoots by at most 1.25 (its four weights' magnitudes at f = 1/2),
//   the seam blend and the capture offset are fades between signals of the slice and the
//   previous blocker input; with the DC blocker that is 2 x 1.25 = 2.5, plus the offset's
//   share while it fades, so below 5.
// - Modern: overlap-add of the Hann-windowed frames is unity for an unchanged spectrum;
//   moved regions can land on one another and add up, and a moved peak loses the
//   cancellation of its neighbours, so the frames are allowed 4 x; with the DC blocker 8.
// - Mode blend, Mix and Bypass blend with weights that sum to 1 (the dry signal is the input,
//   <= 1); the declick fades from an earlier output. Output gain is at most +12 dB (3.98).
// So no output exceeds 8 x 3.98 = 32 (about +30 dBFS); in practice the peaks stay far below
// (printed at the end of every run).
constexpr float outputLimit = 32.0f;

/** A small reproducible generator (SplitMix64): the same numbers on every platform. */
struct Random
{
    std::uint64_t state;

    std::uint64_t next() noexcept
    {
        auto z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    double uniform() noexcept { return static_cast<double> (next() >> 11) * 0x1.0p-53; }
    double uniform (double low, double high) noexcept { return low + (high - low) * uniform(); }
    int below (int n) noexcept { return static_cast<int> (next() % static_cast<std::uint64_t> (n)); }
    bool chance (double p) noexcept { return uniform() < p; }
};

std::uint64_t envNumber (const char* name, std::uint64_t fallback)
{
    if (const char* text = std::getenv (name); text != nullptr && *text != 0)
        return std::strtoull (text, nullptr, 10);
    return fallback;
}

/** A normalised value for a host to send: mostly inside 0..1, often at its ends, sometimes
    beyond them, far beyond, NaN or infinite. */
float hostValue (Random& random)
{
    const double pick = random.uniform();
    if (pick < 0.5) return static_cast<float> (random.uniform());
    if (pick < 0.65) return random.chance (0.5) ? 0.0f : 1.0f;
    if (pick < 0.8) return static_cast<float> (random.uniform (-2.0, 3.0));
    if (pick < 0.88) return static_cast<float> (random.chance (0.5) ? -1e9 : 1e9);
    if (pick < 0.94) return std::numeric_limits<float>::quiet_NaN();
    return random.chance (0.5) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

/** Tempi a play head can carry: none, nonsense and ordinary ones. */
std::optional<double> hostTempo (Random& random)
{
    static const double odd[] = { 0.0, -120.0, 1e-9, 1e9, 10.0, 500.0, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::denorm_min() };
    const int pick = random.below (14);
    if (pick < 10)
        return odd[pick];
    if (pick == 10)
        return std::nullopt;
    return random.uniform (20.0, 400.0);
}

/** Input within +-1: noise, sines, clicks, silence or a full-scale square, changing now and then. */
struct InputSignal
{
    int kind = 0;
    double amplitude = 0.5, phase = 0.0, step = 0.01;

    void change (Random& random)
    {
        kind = random.below (5);
        amplitude = random.uniform (0.0, 1.0);
        step = random.uniform (0.0, 3.14159);
    }

    float next (Random& random, int channel)
    {
        switch (kind)
        {
            case 0: return static_cast<float> (amplitude * random.uniform (-1.0, 1.0));
            case 1: phase += channel == 0 ? step : 0.0; return static_cast<float> (amplitude * std::sin (phase + channel));
            case 2: return random.chance (0.001) ? (random.chance (0.5) ? 1.0f : -1.0f) : 0.0f;
            case 3: return 0.0f;
            default: phase += channel == 0 ? step * 0.01 : 0.0; return std::sin (phase) >= 0.0 ? 1.0f : -1.0f;
        }
    }
};

/** A state block to load: the processor's own, one from another instance with random
    settings, a hand-made one with values out of range or unreadable, or a damaged one. */
juce::MemoryBlock stateBlock (Random& random, TarnwickProcessor& processor, TarnwickProcessor& donor)
{
    switch (random.below (5))
    {
        case 0: return statetest::savedBlock (processor);
        case 1:
            for (auto* id : statetest::parameterIds)
                if (auto* p = donor.parameters.getParameter (id))
                    p->setValueNotifyingHost (hostValue (random));
            return statetest::savedBlock (donor);
        case 2:
        {
            juce::String element = "<TarnwickState schemaVersion=\"" + juce::String (random.below (5)) + "\">";
            for (auto* id : statetest::parameterIds)
                element << "<PARAM id=\"" << id << "\" value=\""
                        << (random.chance (0.3) ? juce::String ("nan") : juce::String (random.uniform (-1e6, 1e6))) << "\"/>";
            return statetest::blockWithElement (element + "</TarnwickState>");
        }
        default:
        {
            auto block = statetest::savedBlock (processor);
            auto* bytes = static_cast<unsigned char*> (block.getData());
            if (random.chance (0.5))
                block.setSize (static_cast<size_t> (random.below (static_cast<int> (block.getSize()) + 1)));
            else
                for (int flips = 1 + random.below (8); flips > 0; --flips)
                    bytes[random.below (static_cast<int> (block.getSize()))] ^= static_cast<unsigned char> (1 << random.below (8));
            return block;
        }
    }
}

int blockSize (Random& random)
{
    const int pick = random.below (100);
    if (pick < 3) return 0;
    if (pick < 8) return 1;
    if (pick < 20) return 1 << random.below (13); // 1 .. 4096
    if (pick < 25) return 4096;
    return 1 + random.below (4096);
}

/** The raw parameter values, for a failure message. */
std::string rawValues (TarnwickProcessor& processor)
{
    std::string text;
    for (auto* id : statetest::parameterIds)
        text += std::string (id) + " " + std::to_string (statetest::rawValue (processor, id)) + " ";
    return text;
}

class StressRun : public testing::TestWithParam<int>
{
};
} // namespace

TEST_P (StressRun, OutputStaysFiniteAndBounded)
{
    const int mode = GetParam();
    const auto seed = envNumber ("TARNWICK_STRESS_SEED", 20261220) + static_cast<std::uint64_t> (mode);
    const auto minutes = envNumber ("TARNWICK_STRESS_MINUTES", TARNWICK_STRESS_DEFAULT_MINUTES);
    const auto total = static_cast<std::int64_t> (minutes) * 60 * static_cast<std::int64_t> (sampleRate);
    std::cout << "stress run, mode " << mode << ": seed " << seed << ", " << minutes << " min of audio" << std::endl;
    RecordProperty ("seed", std::to_string (seed));

    Random random { seed };
    testhost::Harness host (sampleRate, true);
    TarnwickProcessor donor;
    auto& processor = *host.processor;
    auto& head = host.playHead;
    head.bpm = 120.0;
    head.timeInSamples = 0;
    host.set ("mode", static_cast<float> (mode));

    InputSignal input;
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    std::int64_t position = 0, blocks = 0;

    while (position < total)
    {
        // Parameters: a few automated per block; the mode wanders off now and then and comes back.
        for (int moves = random.below (3); moves > 0; --moves)
        {
            auto* id = statetest::parameterIds[static_cast<size_t> (random.below (9))];
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (std::string (id) == "speed" && random.chance (0.3) ? 1.0f : hostValue (random));
        }
        if (! random.chance (0.02))
            host.set ("mode", static_cast<float> (mode));

        // The play head.
        if (random.chance (0.02)) head.playing = ! head.playing;
        if (random.chance (0.02)) head.timeInSamples = static_cast<std::int64_t> (random.uniform (-1e12, 1e12));
        if (random.chance (0.005)) head.timeInSamples = std::numeric_limits<std::int64_t>::max() - random.below (8192);
        if (random.chance (0.01)) head.timeInSamples.reset();
        else if (! head.timeInSamples) head.timeInSamples = 0;
        head.hasPosition = ! random.chance (0.01);
        if (random.chance (0.03)) head.bpm = hostTempo (random);

        if (random.chance (0.003))
        {
            const auto block = stateBlock (random, processor, donor);
            statetest::load (processor, block);
        }

        if (random.chance (0.01))
            input.change (random);

        const int n = blockSize (random);
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, input.next (random, c));

        if (random.chance (0.03))
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float y = buffer.getSample (c, i);
                ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= outputLimit)
                    << "seed " << seed << ", block " << blocks << " (" << n << " samples), sample " << position + i
                    << ", channel " << c << ": " << y << "; parameters " << rawValues (processor);
                peak = std::max (peak, std::abs (y));
            }

        if (head.playing && head.timeInSamples && *head.timeInSamples < std::numeric_limits<std::int64_t>::max() - n)
            *head.timeInSamples += n;
        position += n;
        ++blocks;
    }

    std::cout << "stress run, mode " << mode << ": " << blocks << " blocks, output peak " << peak << std::endl;
}

TEST (StressBound, KernelGainIsWhatTheOutputLimitAssumes)
{
    // The Classic share of outputLimit: the sum of the kernel's weight magnitudes, every row.
    auto frame = std::make_unique<TapeEngine>();
    frame->prepare (sampleRate);
    double largest = 0.0;
    for (int row = 0; row <= ClassicEngine::sincPhases; ++row)
    {
        double sum = 0.0;
        for (int tap = 0; tap < ClassicEngine::sincTaps; ++tap)
            sum += std::abs (static_cast<double> (frame->classic.getSincRow (row)[tap]));
        largest = std::max (largest, sum);
    }
    EXPECT_LE (largest, 2.05);
}

INSTANTIATE_TEST_SUITE_P (EveryMode, StressRun, testing::Values (0, 1, 2));

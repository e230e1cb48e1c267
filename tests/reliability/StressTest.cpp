// A long randomised host, one run per mode: the real processor with all nine parameters
// automated over their whole ranges and beyond (NaN and infinities included), blocks of 0 to
// 4096 samples (odd ones too), bypassed blocks, a play head that starts, stops, jumps, loses
// its position and reports tempi from none to absurd, and valid, odd and corrupt state loads
// between blocks. The input stays within +-1; the output must stay finite and within
// outputLimit.
//
// Seeded and reproducible: TARNWICK_STRESS_SEED changes the seed (printed with every run),
// TARNWICK_STRESS_MINUTES the minutes of audio per mode (default 10; 1 in sanitizer builds).
#include "AudioThreadScope.h"
#include "ProcessorHarness.h"
#include "StateTestSupport.h"
#include "StressHost.h"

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

using namespace tarnwick;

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

std::uint64_t envNumber (const char* name, std::uint64_t fallback)
{
    if (const char* text = std::getenv (name); text != nullptr && *text != 0)
        return std::strtoull (text, nullptr, 10);
    return fallback;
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

    stresshost::Random random { seed };
    testhost::Harness host (sampleRate, true);
    TarnwickProcessor donor;
    auto& processor = *host.processor;
    auto& head = host.playHead;
    head.bpm = 120.0;
    head.timeInSamples = 0;
    host.set ("mode", static_cast<float> (mode));

    stresshost::InputSignal input;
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
            p->setValueNotifyingHost (std::string (id) == "speed" && random.chance (0.3) ? 1.0f : stresshost::hostValue (random));
        }
        if (! random.chance (0.02))
            host.set ("mode", static_cast<float> (mode));

        // The play head: starts and stops, jumps (to the far end of its range too), loses its
        // time or its whole position for a block, and changes its tempo.
        if (random.chance (0.02))
            head.playing = ! head.playing;
        if (random.chance (0.02))
            head.timeInSamples = static_cast<std::int64_t> (random.uniform (-1e12, 1e12));
        if (random.chance (0.005))
            head.timeInSamples = std::numeric_limits<std::int64_t>::max() - random.below (8192);
        if (random.chance (0.01))
            head.timeInSamples.reset();
        else if (! head.timeInSamples)
            head.timeInSamples = 0;
        head.hasPosition = ! random.chance (0.01);
        if (random.chance (0.03))
            head.bpm = stresshost::hostTempo (random);

        if (random.chance (0.003))
        {
            const auto block = stresshost::stateBlock (random, processor, donor);
            statetest::load (processor, block);
        }

        if (random.chance (0.01))
            input.change (random);

        const int n = stresshost::blockSize (random);
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, input.next (random, c));

        if (random.chance (0.03))
            testsupport::onAudioThread ([&] { processor.processBlockBypassed (buffer, midi); });
        else
            testsupport::onAudioThread ([&] { processor.processBlock (buffer, midi); });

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

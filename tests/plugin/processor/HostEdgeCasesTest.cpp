/*
 * Runs bare processors, without the harness, at the edges of what a host may ask: blocks before
 * any preparation, and rates from 8 to 384 kHz. Audio is processed in place, so the input is
 * written afresh before each call and the result read from the same buffer. The tests join the
 * BlockDriver suite, so their names must not repeat ones used there.
 */
#include "processor/TarnwickProcessor.h"
#include "AudioThreadScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tarnwick;

// A host that processes before preparing (against the plug-in contract) gets silence, as the
// unprepared engine frame gives, and no crash.
TEST (BlockDriver, BlocksBeforeAnyPreparationAreHarmless)
{
    TarnwickProcessor processor;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // 20 blocks are 10240 samples, far more than a frame of 1024, so silence in the last block is
    // not just the latency passing.
    for (int b = 0; b < 20; ++b)
    {
        buffer.clear();
        buffer.setSample (0, 3, 0.5f);
        testsupport::onAudioThread ([&] { return processor.processBlock (buffer, midi); });
    }

    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), 0.0f) << i;
        ASSERT_EQ (buffer.getSample (1, i), 0.0f) << i;
    }

    // Preparing afterwards gives the normal full-speed path: the input one frame later.
    processor.prepareToPlay (48000.0, 512);
    buffer.clear();
    buffer.setSample (0, 3, 0.5f);
    testsupport::onAudioThread ([&] { return processor.processBlock (buffer, midi); });
    juce::AudioBuffer<float> next (2, 1024);
    next.clear();
    testsupport::onAudioThread ([&] { return processor.processBlock (next, midi); });
    // The pulse goes in at sample 3 and comes out at 1027. The first block covers 0 to 511, which
    // leaves index 515 here.
    EXPECT_EQ (next.getSample (0, 3 + 1024 - 512), 0.5f);
}

// Odd and extreme host rates: the frame size follows the 20 ms rule, and a tape stop in every
// mode stays finite and bounded.
TEST (BlockDriver, RunsAtOddAndExtremeSampleRates)
{
    struct Case
    {
        double rate;
        int latency;
    };
    // 20 ms at 51200 Hz is exactly 1024 samples; one hertz more needs 1024.02 and doubles the
    // frame.
    const Case cases[] = { { 8000.0, 1024 }, { 22050.0, 1024 }, { 51200.0, 1024 }, { 51201.0, 2048 }, { 88200.0, 2048 }, { 176400.0, 4096 }, { 192000.0, 4096 }, { 384000.0, 8192 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        TarnwickProcessor processor;
        processor.prepareToPlay (c.rate, 333);
        EXPECT_EQ (processor.getLatencySamples(), c.latency);

        auto* speed = processor.parameters.getParameter ("speed");
        auto* mode = processor.parameters.getParameter ("mode");
        juce::AudioBuffer<float> buffer (2, 333);
        juce::MidiBuffer midi;
        float peak = 0.0f;

        for (int b = 0; b < 90; ++b)
        {
            mode->setValueNotifyingHost (mode->convertTo0to1 (static_cast<float> ((b / 30) % 3)));
            // Each mode gets 30 blocks: ten at 100 %, then a fall by 3 a block from 70 % to 13 %.
            speed->setValueNotifyingHost (speed->convertTo0to1 (b % 30 < 10 ? 100.0f : 100.0f - static_cast<float> (b % 30) * 3.0f));
            for (int i = 0; i < 333; ++i)
            {
                const float x = 0.5f * std::sin (0.05f * static_cast<float> (b * 333 + i));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -x);
            }
            testsupport::onAudioThread ([&] { return processor.processBlock (buffer, midi); });
            for (int i = 0; i < 333; ++i)
            {
                // Comes before the peak, as std::max would pass over a NaN and leave the peak
                // looking normal.
                ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)) && std::isfinite (buffer.getSample (1, i))) << b;
                peak = std::max ({ peak, std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (1, i)) });
            }
        }
        EXPECT_LT (peak, 2.0f);
    }
}

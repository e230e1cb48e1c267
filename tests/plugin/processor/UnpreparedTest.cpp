#include "processor/TarnwickProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

// A host that processes before preparing (against the plug-in contract) gets silence, as the
// unprepared engine frame gives, and no crash.
TEST (BlockDriver, BlocksBeforeAnyPreparationAreHarmless)
{
    TarnwickProcessor processor;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int b = 0; b < 20; ++b)
    {
        buffer.clear();
        buffer.setSample (0, 3, 0.5f);
        processor.processBlock (buffer, midi);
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
    processor.processBlock (buffer, midi);
    juce::AudioBuffer<float> next (2, 1024);
    next.clear();
    processor.processBlock (next, midi);
    EXPECT_EQ (next.getSample (0, 3 + 1024 - 512), 0.5f);
}

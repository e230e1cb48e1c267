/*
 * Checks what a host learns from the processor before any audio runs: accepted channel layouts,
 * fixed answers about its abilities, its single program, its bypass parameter and the factory
 * function. Each test builds its own processor and does not prepare it for playback, so the
 * answers have to hold straight after construction.
 */
#include "processor/TarnwickProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout layoutOf (const std::vector<Set>& inputs, const std::vector<Set>& outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    // An empty list gives a layout with no bus at all, unlike Set::disabled(), which adds a bus
    // without channels; the cases below try both on the input side.
    for (auto& s : inputs)
        layout.inputBuses.add (s);
    for (auto& s : outputs)
        layout.outputBuses.add (s);
    return layout;
}
} // namespace

TEST (ProcessorShell, AcceptsOnlyStereoInAndStereoOut)
{
    TarnwickProcessor processor;

    struct Case
    {
        const char* what = nullptr;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted = false;
    };
    const Case cases[] = {
        { "stereo in, stereo out", layoutOf ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono in, mono out", layoutOf ({ Set::mono() }, { Set::mono() }), false },
        { "mono in, stereo out", layoutOf ({ Set::mono() }, { Set::stereo() }), false },
        { "stereo in, mono out", layoutOf ({ Set::stereo() }, { Set::mono() }), false },
        { "5.1 in and out", layoutOf ({ Set::create5point1() }, { Set::create5point1() }), false },
        { "quad in and out", layoutOf ({ Set::quadraphonic() }, { Set::quadraphonic() }), false },
        { "no input bus", layoutOf ({}, { Set::stereo() }), false },
        { "disabled input", layoutOf ({ Set::disabled() }, { Set::stereo() }), false },
        { "no output bus", layoutOf ({ Set::stereo() }, {}), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.what;

    // The checks above merely ask about a layout, so the processor must still have its own stereo
    // buses.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorShell, AnswersTheHostsQuestions)
{
    TarnwickProcessor processor;

    EXPECT_EQ (processor.getName(), "Orvane Tarnwick");
    const auto tail = processor.getTailLengthSeconds();
    // isinf is also true for minus infinity, hence the sign test.
    EXPECT_TRUE (std::isinf (tail) && tail > 0.0); // not merely a large number
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_FALSE (processor.supportsMPE());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor.hasEditor());
}

TEST (ProcessorShell, OneUnnamedProgramThatChoosingOrRenamingLeavesAlone)
{
    TarnwickProcessor processor;
    // 0.25 is on the 0 to 1 scale and becomes 25 on speed's range of 0 to 100. It differs from the
    // default of 100, so a program call that reset the parameters would fail the last check.
    processor.parameters.getParameter ("speed")->setValueNotifyingHost (0.25f);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");

    processor.setCurrentProgram (0);
    processor.changeProgramName (0, "Renamed");

    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("speed")->load(), 25.0f);
}

TEST (ProcessorShell, BypassParameterIsTheVeryBypassEntryOfTheParameterList)
{
    TarnwickProcessor processor;

    auto* bypass = processor.getBypassParameter();
    // Two null pointers would compare equal below, so this must come first.
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, processor.getParameters()[4]);
    EXPECT_EQ (bypass, processor.parameters.getParameter ("bypass"));
}

TEST (ProcessorShell, FactoryMakesAnAlignedInstance)
{
    // The factory hands over a raw pointer that the caller owns; unique_ptr deletes it even when
    // an assertion ends the test early.
    std::unique_ptr<juce::AudioProcessor> instance (createPluginFilter());
    ASSERT_NE (dynamic_cast<TarnwickProcessor*> (instance.get()), nullptr);
    // Tests the address actually allocated, while the next line tests the alignment the type
    // declares. An address ending in 0x40 passes; one ending in 0x50 leaves 16 and fails.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (instance.get()) % 64, 0u);
    EXPECT_EQ (alignof (TarnwickProcessor), 64u);
}

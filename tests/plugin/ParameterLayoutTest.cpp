/*
 * Pins down the parameters a host sees by comparing a live processor with a table written by hand,
 * so a change to the layout must be repeated here. The fixture gives each of its tests a fresh
 * processor, and its helpers translate between raw values, the host's 0 to 1 scale and displayed
 * text. The tests follow values from typed text to storage, from raw value to text and through the
 * loop length's skew curve. The last test needs no processor and compares version constants.
 */
#include "processor/ParameterLayout.h"
#include "processor/TarnwickProcessor.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace
{
struct ExpectedParameter
{
    const char* id;
    int versionHint;
    const char* name;
    // Raw units, not 0 to 1. A choice is described by its indices, so three entries span 0 to 2 in
    // steps of 1.
    float start, end, interval, skew, defaultValue;
    std::vector<const char*> choices; // empty for floats and the bool
};

// The host's view: order, identity, range and default of every parameter.
const std::vector<ExpectedParameter> expectedLayout {
    { "speed", 1, "Pitch / Speed", 0.0f, 100.0f, 0.001f, 1.0f, 100.0f, {} },
    { "mix", 1, "Mix", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f, {} },
    { "output", 1, "Output (dB)", -24.0f, 12.0f, 0.01f, 1.0f, 0.0f, {} },
    { "tension", 1, "Tension", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, {} },
    { "bypass", 1, "Bypass", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, {} },
    { "mode", 2, "Mode", 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, { "Classic", "Modern", "Loop" } },
    { "loopTiming", 3, "Loop Timing", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, { "Sync", "Free" } },
    { "loopDivision", 3, "Loop Length", 0.0f, 5.0f, 1.0f, 1.0f, 2.0f, { "1/32", "1/16", "1/8", "1/4", "1/2", "1/1" } },
    { "loopMs", 3, "Loop Length (ms)", 20.0f, 8000.0f, 0.1f, 0.4f, 250.0f, {} },
};

class ParameterLayoutTest : public ::testing::Test
{
protected:
    TarnwickProcessor processor;

    // ASSERT_NE needs a function returning void, so EXPECT_NE merely logs the id; callers must
    // pass one that exists.
    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    juce::String textFor (const char* id, float rawValue)
    {
        auto& p = param (id);
        return p.getText (p.convertTo0to1 (rawValue), 1024);
    }

    // Sets the parameter as a host would, on the 0 to 1 scale, then reads the raw value back from
    // the parameter tree. The parameter keeps that value for later calls in the same test.
    float rawAfterTyping (const char* id, const char* text)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.getValueForText (text));
        return processor.parameters.getRawParameterValue (id)->load();
    }
};
} // namespace

TEST_F (ParameterLayoutTest, HostSeesNineParametersInOrderWithTheirIdentityRangesAndDefaults)
{
    const auto& params = processor.getParameters();
    // Stops on a size mismatch, because the loop applies the table's indices to the processor's
    // list and the last check reads index 4.
    ASSERT_EQ (params.size(), static_cast<int> (expectedLayout.size()));

    for (size_t i = 0; i < expectedLayout.size(); ++i)
    {
        const auto& e = expectedLayout[i];
        SCOPED_TRACE (e.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[static_cast<int> (i)]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->getParameterID(), e.id);
        EXPECT_EQ (ranged->getVersionHint(), e.versionHint);
        EXPECT_EQ (ranged->getName (100), e.name);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (ranged->getLabel(), "");

        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ (range.start, e.start);
        EXPECT_EQ (range.end, e.end);
        EXPECT_EQ (range.interval, e.interval);
        EXPECT_EQ (range.skew, e.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // getDefaultValue is on the 0 to 1 scale: speed's 1.0 maps back to 100. The raw value
        // below matches too, as nothing has moved the parameters yet.
        EXPECT_EQ (range.convertFrom0to1 (ranged->getDefaultValue()), e.defaultValue);
        EXPECT_EQ (processor.parameters.getRawParameterValue (e.id)->load(), e.defaultValue);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
        {
            ASSERT_EQ (choice->choices.size(), static_cast<int> (e.choices.size()));
            for (size_t c = 0; c < e.choices.size(); ++c)
                EXPECT_EQ (choice->choices[static_cast<int> (c)], e.choices[c]);
        }
        else
        {
            EXPECT_TRUE (e.choices.empty());
        }
    }

    // The table cannot tell a bool from a float, since both have empty choices, so the type of
    // bypass is checked here.
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[4]), nullptr);
}

TEST_F (ParameterLayoutTest, TypedTextIsSnappedToTheIntervalAndLimitedToTheRange)
{
    struct Case
    {
        const char* id;
        const char* typed;
        float stored;
    };
    const Case cases[] = {
        { "speed", "99.9996", 100.0f },
        { "speed", "99.9994", 99.999f },
        { "output", "-30", -24.0f },
        { "output", "20", 12.0f },
        { "loopMs", "5", 20.0f },
        { "mode", "Loop", 2.0f },
        { "loopDivision", "1/32", 0.0f },
        { "bypass", "On", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + c.typed);
        // This comparison tolerates up to 4 units in the last place; the check after the loop is
        // exact.
        EXPECT_FLOAT_EQ (rawAfterTyping (c.id, c.typed), c.stored);
    }

    // 99.9996 must land on exactly 100, the only value that counts as normal speed.
    EXPECT_EQ (rawAfterTyping ("speed", "99.9996"), 100.0f);
}

TEST_F (ParameterLayoutTest, EachFloatShowsTheDecimalsOfItsInterval)
{
    // Intervals of 0.001, 0.01 and 0.1 give three, two and one decimals, trailing zeros included.
    EXPECT_EQ (textFor ("speed", 100.0f), "100.000");
    EXPECT_EQ (textFor ("tension", 0.0f), "0.000");
    EXPECT_EQ (textFor ("mix", 100.0f), "100.00");
    EXPECT_EQ (textFor ("output", 0.0f), "0.00");
    EXPECT_EQ (textFor ("loopMs", 250.0f), "250.0");
    EXPECT_EQ (textFor ("mode", 1.0f), "Modern");
    EXPECT_EQ (textFor ("loopTiming", 1.0f), "Free");
    EXPECT_EQ (textFor ("bypass", 1.0f), "On");
}

TEST_F (ParameterLayoutTest, LoopLengthSkewPutsTheEndsExactlyAtZeroAndOne)
{
    const auto& range = param ("loopMs").getNormalisableRange();
    EXPECT_EQ (range.convertTo0to1 (20.0f), 0.0f);
    EXPECT_EQ (range.convertTo0to1 (8000.0f), 1.0f);
    // The curve is ((ms - 20) / 7980) ^ 0.4: for 250, 0.0288 ^ 0.4 is about 0.242. Backwards, 0.5
    // ^ 2.5 is about 0.1768, and 7980 times that plus 20 is about 1431.
    EXPECT_NEAR (range.convertTo0to1 (250.0f), 0.242, 0.001);
    EXPECT_NEAR (range.convertTo0to1 (1000.0f), 0.432, 0.001);
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 1431.0, 1.0);
}

TEST (ProductVersion, TheFactsAndTheFrameworkCarryTheOneVersionOfTheBuild)
{
    // Both come from the project's VERSION: the plug-in targets' and the core's definition.
    EXPECT_STREQ (tarnwick::ProductFacts::versionString, JucePlugin_VersionString);
    // The version code holds the major number from bit 16 up, so just the majors are compared:
    // "2.5.1" gives 2, and so does 0x020501 >> 16.
    EXPECT_EQ (juce::String (JucePlugin_VersionString).upToFirstOccurrenceOf (".", false, false).getIntValue(),
               JucePlugin_VersionCode >> 16);
}

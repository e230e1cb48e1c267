// What a load does with PARAM values that are out of range, not finite, not numbers or
// between two choices, and a robustness run over random and mutated blocks.
#include "StateTestSupport.h"
#include "AudioThreadScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace tarnwick;
using namespace statetest;

namespace
{
juce::MemoryBlock stateWithValue (const char* id, const char* value)
{
    return blockWithElement (juce::String ("<TarnwickState schemaVersion=\"3\"><PARAM id=\"") + id
                             + "\" value=\"" + value + "\"/></TarnwickState>");
}

// Every parameter finite and inside its range, the editor size inside its limits.
void expectSound (TarnwickProcessor& processor, const std::string& what)
{
    for (const auto* id : parameterIds)
    {
        const auto value = rawValue (processor, id);
        const auto range = processor.parameters.getParameterRange (id);
        ASSERT_TRUE (std::isfinite (value)) << what << ' ' << id;
        ASSERT_GE (value, range.start) << what << ' ' << id;
        ASSERT_LE (value, range.end) << what << ' ' << id;
    }

    ASSERT_GE (processor.editorWidth, 660) << what;
    ASSERT_LE (processor.editorWidth, 1200) << what;
    ASSERT_GE (processor.editorHeight, 760) << what;
    ASSERT_LE (processor.editorHeight, 1100) << what;
}
} // namespace

TEST (StateValues, OutOfRangeNonFiniteAndInBetweenValues)
{
    constexpr float kept = -1.0e9f; // the value before the load (setUnusualState)

    struct Case
    {
        const char* id;
        const char* value;
        float expected;
    };
    const Case cases[] = {
        // Out of range: limited to the range.
        { "speed", "150", 100.0f },
        { "speed", "-5", 0.0f },
        { "speed", "1e30", 100.0f },
        { "output", "-30", -24.0f },
        { "output", "20", 12.0f },
        { "tension", "-7", -1.0f },
        { "loopMs", "5", 20.0f },
        { "loopMs", "1e6", 8000.0f },
        { "mix", "1e999", 100.0f },
        // Exponents of ten digits and more: beyond a double like "1e999", never wrapped around
        // (2^32 + 1 is no exponent of 1).
        { "mix", "1e4294967297", 100.0f },
        { "mix", "-1.5E+0004294967297", 0.0f },
        { "speed", "1e-4294967297", 0.0f },
        { "loopMs", "  7.5e2147483648", 8000.0f },
        { "output", "1e9999999999", 12.0f },
        { "mix", "1.e999999999", 100.0f },
        // Infinities are limited like any other number.
        { "speed", "inf", 100.0f },
        { "output", "-inf", -24.0f },
        { "loopMs", "INF", 8000.0f },
        { "mode", "inf", 2.0f },
        { "loopDivision", "-inf", 0.0f },
        // NaN would be stored as it stands: the parameter keeps its value instead.
        { "speed", "nan", kept },
        { "mix", "NaN", kept },
        { "output", "-nan", kept },
        { "tension", "nan", kept },
        { "bypass", "nan", kept },
        { "loopMs", "nan", kept },
        // Choices turn NaN into their first index.
        { "mode", "nan", 0.0f },
        { "loopDivision", "nan", 0.0f },
        // Text that is no number reads as 0, then is limited.
        { "speed", "abc", 0.0f },
        { "loopMs", "abc", 20.0f },
        { "output", "", 0.0f },
        { "mode", "Loop", 0.0f },
        { "speed", "12abc", 12.0f },
        // Choices round half to even, then are limited.
        { "mode", "0.5", 0.0f },
        { "mode", "0.51", 1.0f },
        { "mode", "1.5", 2.0f },
        { "mode", "2.5", 2.0f },
        { "mode", "7", 2.0f },
        { "mode", "-1", 0.0f },
        { "loopTiming", "0.5", 0.0f },
        { "loopTiming", "0.7", 1.0f },
        { "loopDivision", "1.5", 2.0f },
        { "loopDivision", "2.5", 2.0f },
        { "loopDivision", "3.5", 4.0f },
        { "loopDivision", "4.49", 4.0f },
        { "loopDivision", "9", 5.0f },
        // Bypass is on from 0.5 up.
        { "bypass", "0.49", 0.0f },
        { "bypass", "0.5", 1.0f },
        { "bypass", "-3", 0.0f },
        { "bypass", "7", 1.0f },
    };

    for (const auto& c : cases)
    {
        TarnwickProcessor processor;
        setUnusualState (processor);
        const auto before = rawValue (processor, c.id);

        load (processor, stateWithValue (c.id, c.value));

        const auto expected = c.expected == kept ? before : storedValue (c.id, c.expected);
        EXPECT_EQ (rawValue (processor, c.id), expected) << c.id << " = \"" << c.value << '"';
        EXPECT_TRUE (processor.isResetPending()) << c.id << " = \"" << c.value << '"';
        expectSound (processor, std::string (c.id) + " = " + c.value);
    }
}

namespace
{
// The number a parameter holds itself: a float parameter's value, a choice's index, a switch's
// state. The saved text is read back as a float: it carries a float's digits, not a double's.
float heldValue (TarnwickProcessor& processor, const char* id)
{
    auto* parameter = processor.parameters.getParameter (id);

    if (auto* floating = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        return floating->get();

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        return static_cast<float> (choice->getIndex());

    if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (parameter))
        return toggle->get() ? 1.0f : 0.0f;

    return parameter->convertFrom0to1 (parameter->getValue());
}

void expectSavedAsHeld (TarnwickProcessor& processor, const std::string& what)
{
    const auto block = savedBlock (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (xml, nullptr) << what;

    for (const auto* id : parameterIds)
    {
        int children = 0;

        for (const auto* child : xml->getChildIterator())
        {
            if (child->getStringAttribute ("id") != id)
                continue;

            ++children;
            ASSERT_TRUE (child->hasAttribute ("value")) << what << ' ' << id;
            EXPECT_EQ (child->getStringAttribute ("value"), juce::var (static_cast<double> (heldValue (processor, id))).toString())
                << what << ' ' << id;
        }

        EXPECT_GE (children, 1) << what << ' ' << id;
    }
}
} // namespace

TEST (StateValues, EverySavedValueIsTheValueTheParameterHolds)
{
    // Values a load limits, rounds or snaps: the parameter holds another number than the text.
    const char* loaded[] = {
        "<PARAM id=\"mode\" value=\"2.4\"/><PARAM id=\"loopMs\" value=\"5\"/>",
        "<PARAM id=\"speed\" value=\"150\"/><PARAM id=\"mix\" value=\"-3\"/><PARAM id=\"output\" value=\"20\"/>",
        "<PARAM id=\"tension\" value=\"0.12345678\"/><PARAM id=\"speed\" value=\"99.9996\"/><PARAM id=\"loopMs\" value=\"1e6\"/>",
        "<PARAM id=\"bypass\" value=\"0.7\"/><PARAM id=\"loopTiming\" value=\"0.6\"/><PARAM id=\"loopDivision\" value=\"3.5\"/>",
        "<PARAM id=\"speed\" value=\"abc\"/><PARAM id=\"mix\" value=\"inf\"/><PARAM id=\"mode\" value=\"-inf\"/>",
        "<PARAM id=\"speed\" value=\"10\"/><PARAM id=\"speed\" value=\"20\"/>",
    };

    for (const auto* children : loaded)
    {
        // Loaded once from other values, then again onto the values the first load left.
        TarnwickProcessor processor;
        setUnusualState (processor);
        const auto block = blockWithElement (juce::String ("<TarnwickState schemaVersion=\"3\">") + children + "</TarnwickState>");

        for (const auto* when : { "first load: ", "second load: " })
        {
            load (processor, block);
            ASSERT_TRUE (processor.isResetPending()) << when << children;
            expectSavedAsHeld (processor, when + std::string (children));
        }
    }

    // A host sets Speed to normalised 0.5, which the parameter holds as 50.0000038; a state
    // saying 50.0 then leaves it there, and the next save says what it holds.
    {
        TarnwickProcessor processor;
        processor.parameters.getParameter ("speed")->setValueNotifyingHost (0.5f);
        load (processor, blockWithElement ("<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"50.0\"/></TarnwickState>"));
        EXPECT_NE (heldValue (processor, "speed"), 50.0f);
        expectSavedAsHeld (processor, "speed at normalised 0.5, then 50.0 loaded");
    }

    // Older schemas, and a host moving every parameter to arbitrary normalised values.
    {
        TarnwickProcessor processor;
        load (processor, blockWithElement ("<TarnwickState><PARAM id=\"speed\" value=\"33.33333333\"/><PARAM id=\"mix\" value=\"1e-9\"/></TarnwickState>"));
        expectSavedAsHeld (processor, "schema 1");

        juce::Random random (3);
        for (int round = 0; round < 50; ++round)
        {
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (random.nextFloat());

            expectSavedAsHeld (processor, "host values, round " + std::to_string (round));
        }
    }
}

TEST (StateValues, ANaNSetByTheHostIsSavedAsTheDefault)
{
    // The framework keeps a NaN a host sends as the raw value of float and bool parameters
    // (a choice rounds it to an index, which saves as it is).
    for (const auto* id : parameterIds)
    {
        TarnwickProcessor processor;
        setUnusualState (processor);
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

        const auto held = rawValue (processor, id);
        const auto block = savedBlock (processor);
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                                  static_cast<int> (block.getSize()) - 8);
        EXPECT_FALSE (text.containsIgnoreCase ("nan")) << id << ": " << text;

        TarnwickProcessor restored;
        load (restored, block);
        const auto expected = std::isfinite (held) ? held : parameter->convertFrom0to1 (parameter->getDefaultValue());
        EXPECT_EQ (rawValue (restored, id), expected) << id;
        expectSound (restored, id);
    }
}

TEST (StateValues, ChildrenWithOtherTagsOrRepeatedIdsStayFinite)
{
    // The framework applies every child by its id, whatever its tag, the last one winning.
    const char* elements[] = {
        "<TarnwickState schemaVersion=\"3\"><Other id=\"speed\" value=\"nan\"/></TarnwickState>",
        "<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"10\"/><PARAM id=\"speed\" value=\"nan\"/></TarnwickState>",
        "<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"nan\"/><PARAM id=\"speed\"/></TarnwickState>",
        "<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" base64:value=\"AAAA\"/></TarnwickState>",
        "<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" base64:value=\"0.\"/></TarnwickState>", // no bytes at all
        "<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"nan\"><PARAM id=\"mix\" value=\"nan\"/></PARAM></TarnwickState>",
    };

    for (const auto* element : elements)
    {
        TarnwickProcessor processor;
        setUnusualState (processor);
        load (processor, blockWithElement (element));
        EXPECT_TRUE (processor.isResetPending()) << element;
        expectSound (processor, element);
    }
}

TEST (StateValues, RandomAndMutatedBlocksNeverLeaveAnUnsoundProcessor)
{
    std::mt19937 random (20240611u);
    const auto byte = [&random] { return static_cast<char> (random() & 0xffu); };

    TarnwickProcessor unusual;
    setUnusualState (unusual);
    const auto valid = savedBlock (unusual);
    const juce::String validText (juce::CharPointer_UTF8 (static_cast<const char*> (valid.getData()) + 8),
                                  valid.getSize() - 9);
    const char* tokens[] = { "nan", "inf", "-inf", "1e999", "-1e999", "abc", "", "0.5", "2.5", "-7", "\"", "<",
                             ">", "/>", "&", "&#0;", "\xff", "\xc3", "schemaVersion", "PARAM", "TarnwickState" };

    TarnwickProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    int accepted = 0;

    for (int round = 0; round < 4000; ++round)
    {
        juce::MemoryBlock block;

        switch (round % 4)
        {
            case 0: // random bytes, sometimes behind a valid magic number and length
            {
                const auto size = static_cast<std::size_t> (random() % 200);
                std::string bytes (size, '\0');
                for (auto& b : bytes)
                    b = byte();
                block = juce::MemoryBlock (bytes.data(), bytes.size());
                if (size > 8 && (random() & 1u) != 0)
                    block = blockWithText (juce::String::fromUTF8 (bytes.data() + 8, static_cast<int> (size - 8)),
                                           static_cast<std::uint32_t> (random() % (size + 16)));
                break;
            }
            case 1: // the valid block with a few bytes changed anywhere
            {
                block = valid;
                const auto changes = 1 + random() % 4;
                for (std::uint32_t i = 0; i < changes; ++i)
                    static_cast<char*> (block.getData())[random() % block.getSize()] = byte();
                break;
            }
            case 2: // the valid block cut short
                block = juce::MemoryBlock (valid.getData(), random() % valid.getSize());
                break;
            default: // the valid text with a token pasted over a random place
            {
                auto text = validText;
                const auto at = static_cast<int> (random() % static_cast<std::uint32_t> (text.length()));
                const auto length = static_cast<int> (random() % 8);
                text = text.substring (0, at) + tokens[random() % std::size (tokens)] + text.substring (at + length);
                block = blockWithText (text);
                break;
            }
        }

        load (processor, block);

        if (processor.isResetPending())
        {
            ++accepted;
            testsupport::onAudioThread ([&] { return processor.processBlock (empty, midi); }); // takes the request, as the next block does
        }

        expectSound (processor, "round " + std::to_string (round));
        if (testing::Test::HasFatalFailure())
            return;
    }

    // The mutations must reach the upgrade and replacement too, not only the refusals.
    EXPECT_GT (accepted, 200);
}

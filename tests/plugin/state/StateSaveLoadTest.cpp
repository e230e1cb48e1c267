// Saving and loading accepted states: the block's exact layout, round trips, the upgrades of
// older schemas, the editor size limits and the reset request of every accepted load.
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarnwick;
using namespace statetest;

namespace
{
// In the order of parameterIds, so the last four are mode 0, loopTiming 0, loopDivision index 2
// and loopMs 250. The tests compare these exactly, without a tolerance.
constexpr std::array<float, 9> defaults { 100.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 250.0f };

// Marks a value that a load must leave as it was.
constexpr float kept = -1.0e9f;

// Drops the editor size and the reset flag of the snapshot, so that tests can compare parameters
// alone. The arrays compare as floats, so a NaN on either side makes them unequal.
std::array<float, 9> valuesOf (TarnwickProcessor& processor)
{
    return snapshotOf (processor).values;
}

// The values the parameters hold after being set to the given raw values (as the framework
// snaps them to their intervals), with the kept ones taken from before.
std::array<float, 9> storedValues (const std::array<float, 9>& wanted, const std::array<float, 9>& before)
{
    // Starting from the earlier values means that a kept entry needs no work. The others go
    // through storedValue, because a parameter may hold a slightly different float than the
    // literal in a test.
    auto stored = before;

    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i] != kept)
            stored[i] = storedValue (parameterIds[i], wanted[i]);

    return stored;
}
} // namespace

TEST (StateSaveLoad, FreshStateHasTheFrameworksBlockLayout)
{
    TarnwickProcessor processor;
    const auto block = savedBlock (processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const auto size = block.getSize();

    // Magic number, length and closing zero take 4 + 4 + 1 = 9 bytes. Without this guard the reads
    // below could leave the block, and size - 9 would wrap around to a huge number.
    ASSERT_GT (size, 9u);
    // These four bytes are 0x21324356 with the lowest byte first, the same number blockWithText
    // writes.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);

    // Put together byte by byte, so the result doesn't depend on the machine's byte order. Each
    // byte is widened before its shift, which keeps a top byte of 0x80 or more out of the sign bit
    // of an int.
    const auto n = static_cast<std::size_t> (bytes[4]) | (static_cast<std::size_t> (bytes[5]) << 8)
                   | (static_cast<std::size_t> (bytes[6]) << 16) | (static_cast<std::size_t> (bytes[7]) << 24);
    // The length counts neither the eight header bytes nor the closing zero: a block of 509 bytes
    // declares 500.
    EXPECT_EQ (n, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes + 8), size - 9);
    // The string was built with an explicit length, so a zero inside the text would still be in it
    // and be found here.
    EXPECT_EQ (text.find ('\0'), std::string::npos);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    // rfind with position 0 can match only at the very start, which makes this a prefix check. It
    // also fixes the order of the attributes and the single space after the declaration that
    // blockWithElement imitates.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TarnwickState "
                           "schemaVersion=\"3\" editorWidth=\"780\" editorHeight=\"900\">",
                           0),
               0u)
        << text;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 3);
    // Nine children here, and each of the nine different IDs found below, leave no room for a
    // repeated or an extra child.
    EXPECT_EQ (xml->getNumChildElements(), 9);

    for (std::size_t i = 0; i < parameterIds.size(); ++i)
    {
        const auto* child = xml->getChildByAttribute ("id", parameterIds[i]);
        ASSERT_NE (child, nullptr) << parameterIds[i];
        EXPECT_EQ (child->getTagName(), "PARAM");
        // A missing attribute reads as 0, which would pass unnoticed for the parameters whose
        // default is 0.
        ASSERT_TRUE (child->hasAttribute ("value")) << parameterIds[i];
        EXPECT_EQ (static_cast<float> (child->getDoubleAttribute ("value")), defaults[i]) << parameterIds[i];
    }
}

TEST (StateSaveLoad, SavedStatesReproduceEveryValueInAnotherInstance)
{
    TarnwickProcessor fresh;
    TarnwickProcessor target;
    // Moves every parameter and the editor size off the defaults first, so that the comparisons
    // below can hold only if the load wrote each value.
    setUnusualState (target);
    load (target, savedBlock (fresh));

    EXPECT_EQ (valuesOf (target), defaults);
    EXPECT_EQ (target.editorWidth, 780);
    EXPECT_EQ (target.editorHeight, 900);

    // Now the other way round: a processor at its defaults takes over values that all differ from
    // them.
    TarnwickProcessor unusual;
    setUnusualState (unusual);
    TarnwickProcessor copy;
    load (copy, savedBlock (unusual));

    EXPECT_EQ (valuesOf (copy), valuesOf (unusual));
    EXPECT_EQ (copy.editorWidth, 1000);
    EXPECT_EQ (copy.editorHeight, 800);

    // Saving the loaded state again gives the same bytes.
    EXPECT_EQ (savedBlock (copy), savedBlock (unusual));
}

TEST (StateSaveLoad, OlderSchemasAreUpgradedWithoutOverwritingWhatTheyHold)
{
    // The parameters each schema 1 case holds. Their values differ from the defaults, so an
    // upgrade that replaced a held value by its default would show.
    const juce::String firstFive = "<PARAM id=\"speed\" value=\"50.0\"/><PARAM id=\"mix\" value=\"25.0\"/>"
                                   "<PARAM id=\"output\" value=\"-6.0\"/><PARAM id=\"tension\" value=\"0.5\"/>"
                                   "<PARAM id=\"bypass\" value=\"1.0\"/>";

    // Before each load: mode Loop, loopTiming Free, loopDivision 1/1, loopMs 4000 and so on.
    struct Case
    {
        const char* what;
        juce::String element;
        // Raw values in the order of parameterIds, with kept where the load must not touch the
        // parameter.
        std::array<float, 9> expected;
    };
    // Schema 1 gains mode 0 and the loop defaults 0, 2 and 250, schema 2 only the loop defaults,
    // schema 3 nothing, and a child already present wins over its default. In "schema 2 without
    // mode", mode therefore stays at 2 while loopTiming goes from 1 to 0, loopDivision from 5 to 2
    // and loopMs from 4000 to 250.
    const Case cases[] = {
        { "no schemaVersion: schema 1",
          "<TarnwickState>" + firstFive + "</TarnwickState>",
          { 50.0f, 25.0f, -6.0f, 0.5f, 1.0f, 0.0f, 0.0f, 2.0f, 250.0f } },
        { "schema 1",
          "<TarnwickState schemaVersion=\"1\">" + firstFive + "</TarnwickState>",
          { 50.0f, 25.0f, -6.0f, 0.5f, 1.0f, 0.0f, 0.0f, 2.0f, 250.0f } },
        { "schema 1 that holds a mode child keeps it",
          "<TarnwickState schemaVersion=\"1\">" + firstFive + "<PARAM id=\"mode\" value=\"1\"/></TarnwickState>",
          { 50.0f, 25.0f, -6.0f, 0.5f, 1.0f, 1.0f, 0.0f, 2.0f, 250.0f } },
        { "schema 2 keeps its mode and gets the loop defaults",
          "<TarnwickState schemaVersion=\"2\">" + firstFive + "<PARAM id=\"mode\" value=\"1\"/></TarnwickState>",
          { 50.0f, 25.0f, -6.0f, 0.5f, 1.0f, 1.0f, 0.0f, 2.0f, 250.0f } },
        { "schema 2 keeps a loopMs child",
          "<TarnwickState schemaVersion=\"2\"><PARAM id=\"loopMs\" value=\"1000.0\"/>" + firstFive
              + "<PARAM id=\"mode\" value=\"1\"/></TarnwickState>",
          { 50.0f, 25.0f, -6.0f, 0.5f, 1.0f, 1.0f, 0.0f, 2.0f, 1000.0f } },
        { "schema 2 without mode leaves mode where it is",
          "<TarnwickState schemaVersion=\"2\">" + firstFive + "</TarnwickState>",
          { 50.0f, 25.0f, -6.0f, 0.5f, 1.0f, kept, 0.0f, 2.0f, 250.0f } },
        { "schema 3 without mode and loopMs leaves both where they are",
          "<TarnwickState schemaVersion=\"3\">" + firstFive
              + "<PARAM id=\"loopTiming\" value=\"0\"/><PARAM id=\"loopDivision\" value=\"3\"/></TarnwickState>",
          { 50.0f, 25.0f, -6.0f, 0.5f, 1.0f, kept, 0.0f, 3.0f, kept } },
        { "schema 3 with value-less children leaves those parameters where they are",
          "<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\"/><PARAM id=\"mode\"/>"
          "<PARAM id=\"mix\" value=\"10\"/></TarnwickState>",
          { kept, 10.0f, kept, kept, kept, kept, kept, kept, kept } },
        { "schema 3 with no children at all changes no parameter",
          "<TarnwickState schemaVersion=\"3\"/>",
          { kept, kept, kept, kept, kept, kept, kept, kept, kept } },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case, since a reset request or a value left by the case before
        // could hide a load that did nothing.
        TarnwickProcessor processor;
        setUnusualState (processor);
        const auto before = valuesOf (processor);
        load (processor, blockWithElement (c.element));

        const auto expected = storedValues (c.expected, before);
        EXPECT_EQ (valuesOf (processor), expected) << c.what << ": " << describe (snapshotOf (processor));
        EXPECT_TRUE (processor.isResetPending()) << c.what;
        // The live state carries the current version too, even when the loaded element had an
        // older one or none.
        EXPECT_EQ (static_cast<int> (processor.parameters.state.getProperty ("schemaVersion")), 3) << c.what;

        // What the upgraded processor saves again is a complete schema-3 state.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (savedBlock (processor).getData(),
                                                                 static_cast<int> (savedBlock (processor).getSize()));
        ASSERT_NE (xml, nullptr) << c.what;
        EXPECT_EQ (xml->getIntAttribute ("schemaVersion"), 3) << c.what;
        // Also covers the parameters the loaded element left out: they must be saved with the
        // value they kept.
        for (const auto* id : parameterIds)
        {
            const auto* child = xml->getChildByAttribute ("id", id);
            ASSERT_NE (child, nullptr) << c.what << ' ' << id;
            EXPECT_EQ (static_cast<float> (child->getDoubleAttribute ("value")), rawValue (processor, id))
                << c.what << ' ' << id;
        }
    }
}

TEST (StateSaveLoad, EditorSizeIsRestoredWithinItsLimits)
{
    struct Case
    {
        const char* attributes;
        int width;
        int height;
    };
    // Widths are limited to 660..1200 and heights to 760..1100. Text that is no number, even an
    // empty one, ends at the lower limit, while a missing attribute gives the default 780 x 900
    // and not the size from before the load. Fractions are cut off, so 901.9 becomes 901.
    const Case cases[] = {
        { "editorWidth=\"500\" editorHeight=\"700\"", 660, 760 },
        { "editorWidth=\"5000\" editorHeight=\"2000\"", 1200, 1100 },
        { "editorWidth=\"660\" editorHeight=\"760\"", 660, 760 },
        { "editorWidth=\"1200\" editorHeight=\"1100\"", 1200, 1100 },
        { "editorWidth=\"abc\" editorHeight=\"xyz\"", 660, 760 },
        { "editorWidth=\"\" editorHeight=\"\"", 660, 760 },
        { "", 780, 900 },
        { "editorWidth=\"901.9\" editorHeight=\" 1000\"", 901, 1000 },
        { "editorWidth=\"-800\" editorHeight=\"-1e9\"", 660, 760 },
        // 2^32 + 500 and 2^32 + 800: far beyond the limits, not 500 and 800.
        { "editorWidth=\"4294967796\" editorHeight=\"4294968096\"", 1200, 1100 },
        // Closed character references, hexadecimal and decimal, read as the characters they name.
        { "editorWidth=\"&#x39;&#X31;0\" editorHeight=\"&#56;&#x30;0\"", 910, 800 },
    };

    for (const auto& c : cases)
    {
        TarnwickProcessor processor;
        // Inside the limits, and a width that no case expects, so a load that left the size alone
        // would fail each case.
        processor.editorWidth = 1000;
        processor.editorHeight = 800;
        load (processor, blockWithElement (juce::String ("<TarnwickState schemaVersion=\"3\" ") + c.attributes + "/>"));

        EXPECT_EQ (processor.editorWidth, c.width) << c.attributes;
        EXPECT_EQ (processor.editorHeight, c.height) << c.attributes;
        EXPECT_TRUE (processor.isResetPending()) << c.attributes;
    }
}

TEST (StateSaveLoad, EveryAcceptedLoadRequestsAnEngineReset)
{
    TarnwickProcessor processor;
    // Shows that construction requests no reset, so the request seen after the load comes from the
    // load.
    EXPECT_FALSE (processor.isResetPending());

    // Loading exactly the values it already has still restarts the engines.
    const auto own = savedBlock (processor);
    load (processor, own);
    EXPECT_TRUE (processor.isResetPending());
    EXPECT_EQ (valuesOf (processor), defaults);
    EXPECT_EQ (savedBlock (processor), own);
}

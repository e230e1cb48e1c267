// Blocks that are refused as a whole: each leaves the parameters and the editor size exactly
// as they were and asks for no engine reset. Every block is read through a copy that ends at
// an unreadable page, so a read past its end would fault.
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarnwick;
using namespace statetest;

namespace
{
juce::MemoryBlock withByte (juce::MemoryBlock block, std::size_t index, unsigned char value)
{
    static_cast<unsigned char*> (block.getData())[index] = value;
    return block;
}

juce::MemoryBlock withLength (juce::MemoryBlock block, std::uint32_t n)
{
    auto* bytes = static_cast<unsigned char*> (block.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<unsigned char> (n >> (8 * i));
    return block;
}

juce::MemoryBlock firstBytes (const juce::MemoryBlock& block, std::size_t size)
{
    return juce::MemoryBlock (block.getData(), size);
}

std::string repeatedBytes (const std::string& text, int times)
{
    std::string result;
    result.reserve (text.size() * static_cast<std::size_t> (times));
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// A block around raw text bytes, which need not be valid UTF-8.
juce::MemoryBlock blockWithBytes (const std::string& text)
{
    juce::MemoryBlock block;
    const auto n = static_cast<std::uint32_t> (text.size());
    const unsigned char header[8] = { 0x56, 0x43, 0x32, 0x21, static_cast<unsigned char> (n),
                                      static_cast<unsigned char> (n >> 8), static_cast<unsigned char> (n >> 16),
                                      static_cast<unsigned char> (n >> 24) };
    block.append (header, sizeof (header));
    block.append (text.data(), text.size());
    const char zero = 0;
    block.append (&zero, 1);
    return block;
}

juce::String repeated (const std::string& text, int times)
{
    std::string result;
    result.reserve (text.size() * static_cast<std::size_t> (times));
    for (int i = 0; i < times; ++i)
        result += text;
    return juce::String::fromUTF8 (result.data(), static_cast<int> (result.size()));
}
} // namespace

TEST (StateRefusal, MalformedForeignAndUnknownBlocksChangeNothing)
{
    TarnwickProcessor fresh;
    const auto valid = savedBlock (fresh);
    const auto validSize = static_cast<std::uint32_t> (valid.getSize());

    struct Case
    {
        std::string what;
        juce::MemoryBlock block;
    };
    std::vector<Case> cases;

    for (std::size_t size = 0; size <= 8; ++size)
        cases.push_back ({ "first " + std::to_string (size) + " bytes", firstBytes (valid, size) });

    cases.push_back ({ "wrong magic", withByte (valid, 0, 0x57) });
    cases.push_back ({ "magic in the other byte order", withByte (withByte (withByte (withByte (valid, 0, 0x21), 1, 0x32), 2, 0x43), 3, 0x56) });
    cases.push_back ({ "n = 0", withLength (valid, 0) });
    cases.push_back ({ "n with its top bit set", withLength (valid, 0x80000000u | (validSize - 9)) });
    cases.push_back ({ "n = 0xffffffff", withLength (valid, 0xffffffffu) });
    cases.push_back ({ "truncated: n larger than the block", firstBytes (valid, validSize / 2) });
    cases.push_back ({ "not XML", blockWithText ("this is no state at all") });
    cases.push_back ({ "empty text", blockWithText ("") });
    cases.push_back ({ "unterminated element", blockWithElement ("<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"5\"/>") });
    cases.push_back ({ "unclosed attribute value", blockWithElement ("<TarnwickState schemaVersion=\"3/>") });
    cases.push_back ({ "no tag name", blockWithElement ("< >") });
    cases.push_back ({ "another plug-in's block", blockWithElement ("<OtherPluginState schemaVersion=\"3\" editorWidth=\"700\"><PARAM id=\"speed\" value=\"5\"/></OtherPluginState>") });
    cases.push_back ({ "tag in other case", blockWithElement ("<tarnwickstate schemaVersion=\"3\"><PARAM id=\"speed\" value=\"5\"/></tarnwickstate>") });
    cases.push_back ({ "schemaVersion 0", blockWithElement ("<TarnwickState schemaVersion=\"0\" editorWidth=\"700\"><PARAM id=\"speed\" value=\"5\"/></TarnwickState>") });
    cases.push_back ({ "schemaVersion 4 (a newer build)", blockWithElement ("<TarnwickState schemaVersion=\"4\" editorWidth=\"700\"><PARAM id=\"speed\" value=\"5\"/></TarnwickState>") });
    cases.push_back ({ "schemaVersion abc", blockWithElement ("<TarnwickState schemaVersion=\"abc\" editorWidth=\"700\"><PARAM id=\"speed\" value=\"5\"/></TarnwickState>") });
    cases.push_back ({ "schemaVersion -1", blockWithElement ("<TarnwickState schemaVersion=\"-1\"/>") });
    cases.push_back ({ "schemaVersion 2^32 + 3", blockWithElement ("<TarnwickState schemaVersion=\"4294967299\"/>") });
    // An attribute may appear once per element: with two, the tree reads the first and saves the
    // last, so the save would differ from what was loaded (here it would say schema 9).
    cases.push_back ({ "schemaVersion given twice", blockWithElement ("<TarnwickState schemaVersion=\"3\" schemaVersion=\"9\" editorWidth=\"700\"><PARAM id=\"speed\" value=\"5\"/></TarnwickState>") });
    cases.push_back ({ "a PARAM value given twice", blockWithElement ("<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"nan\" value=\"6\"/></TarnwickState>") });
    cases.push_back ({ "a PARAM id given twice", blockWithElement ("<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" id=\"mix\" value=\"6\"/></TarnwickState>") });
    cases.push_back ({ "value and base64:value", blockWithElement ("<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"6\" base64:value=\""
                                                                   + juce::MemoryBlock ("abcd", 4).toBase64Encoding() + "\"/></TarnwickState>") });
    cases.push_back ({ "an attribute given twice in a nested element", blockWithElement ("<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"6\"><a b=\"1\" b=\"2\"/></PARAM></TarnwickState>") });
    // Inside an element the parser loops for ever on a processing instruction followed by text.
    cases.push_back ({ "a processing instruction inside the element", blockWithElement ("<TarnwickState schemaVersion=\"3\"><?x?>b</TarnwickState>") });
    cases.push_back ({ "a processing instruction and white space in a child", blockWithElement ("<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"5\"> <?x?> </PARAM></TarnwickState>") });
    cases.push_back ({ "a processing instruction after the element", blockWithElement ("<TarnwickState schemaVersion=\"3\"/><?x?>") });
    // Behind a hexadecimal character reference cut off by the end of the text the parser
    // steps past the text's terminating zero (an ASan build reports the read).
    cases.push_back ({ "'&#x' at the end of the text",
                       blockWithBytes ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TarnwickState schemaVersion=\"3\">&#x") });
    cases.push_back ({ "'&#x' and digits at the end of an attribute",
                       blockWithBytes ("<TarnwickState schemaVersion=\"3\" editorWidth=\"&#x3e8") });
    cases.push_back ({ "a hexadecimal reference not closed by ';'",
                       blockWithElement ("<TarnwickState schemaVersion=\"3\" editorWidth=\"&#x3e8 \"/>") });
    // The parser descends once per level: a deep block must not exhaust the stack.
    cases.push_back ({ "200000 nested elements", blockWithElement ("<TarnwickState>" + repeated ("<a>", 200000)) });
    cases.push_back ({ "more elements than a state may hold", blockWithElement ("<TarnwickState>" + repeated ("<PARAM id=\"speed\" value=\"5\"/>", 300) + "</TarnwickState>") });
    // Entities can turn into elements only through a document type, which no state carries.
    cases.push_back ({ "a document type declaration",
                       blockWithText ("<?xml version=\"1.0\"?><!DOCTYPE TarnwickState [<!ENTITY a \"<PARAM id='speed' value='5'/>\">]>"
                                      "<TarnwickState schemaVersion=\"3\">&a;</TarnwickState>") });

    // The parser reads the text as UTF-8 without refusing over-long forms, so a '<' or a
    // document type can hide in two or three bytes that hold no '<' byte at all.
    cases.push_back ({ "200000 nested elements opened by over-long '<'",
                       blockWithBytes ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TarnwickState>"
                                       + repeatedBytes ("\xc0\xbc"
                                                        "a>",
                                                        200000)) });
    cases.push_back ({ "nested elements opened by three-byte over-long '<'",
                       blockWithBytes ("<TarnwickState>" + repeatedBytes ("\xe0\x80\xbc"
                                                                          "a>",
                                                                          200000)) });
    cases.push_back ({ "a document type opened by an over-long '<'",
                       blockWithBytes ("\xc0\xbc!DOCTYPE TarnwickState [<!ENTITY a \"<PARAM id='speed' value='5'/>\">]>"
                                       "<TarnwickState schemaVersion=\"3\">&a;</TarnwickState>") });
    cases.push_back ({ "a document type with an over-long letter",
                       blockWithBytes ("<!DOC\xc1\x94YPE TarnwickState [<!ENTITY a \"<PARAM id='speed' value='5'/>\">]>"
                                       "<TarnwickState schemaVersion=\"3\">&a;</TarnwickState>") });

    for (const auto& c : cases)
    {
        TarnwickProcessor processor;
        setUnusualState (processor);
        const auto before = snapshotOf (processor);

        load (processor, c.block);

        const auto after = snapshotOf (processor);
        EXPECT_TRUE (after == before) << c.what << ": " << describe (after);
        EXPECT_FALSE (processor.isResetPending()) << c.what;
    }
}

TEST (StateRefusal, ANullBlockIsRefused)
{
    TarnwickProcessor processor;
    setUnusualState (processor);
    const auto before = snapshotOf (processor);

    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (nullptr, 4096);

    EXPECT_TRUE (snapshotOf (processor) == before);
}

TEST (StateRefusal, TextIsReadOnlyUpToTheShorterOfNAndTheBlock)
{
    TarnwickProcessor source;
    setRawValue (source, "speed", 25.0f);
    const auto valid = savedBlock (source);
    const auto size = valid.getSize();

    // n beyond the block: the text runs to the block's end, which holds a complete state.
    {
        TarnwickProcessor processor;
        load (processor, withLength (valid, static_cast<std::uint32_t> (size) + 1000));
        EXPECT_EQ (rawValue (processor, "speed"), rawValue (source, "speed"));
        EXPECT_TRUE (processor.isResetPending());
    }

    // n shorter than the text: only n bytes count, and they end before the element closes,
    // even though the rest of a complete state follows in the block.
    {
        TarnwickProcessor processor;
        load (processor, withLength (valid, static_cast<std::uint32_t> (size - 9 - 20)));
        EXPECT_EQ (rawValue (processor, "speed"), 100.0f);
        EXPECT_FALSE (processor.isResetPending());
    }

    // A size shorter than the block in memory: the bytes after it are not read, so the
    // complete state lying there is not seen.
    {
        TarnwickProcessor processor;
        processor.setStateInformation (valid.getData(), static_cast<int> (size - 20));
        EXPECT_EQ (rawValue (processor, "speed"), 100.0f);
        EXPECT_FALSE (processor.isResetPending());
    }
}

TEST (StateRefusal, TextThatEndsBeforeTheRootElementClosesIsRefused)
{
    // Whole states as the processor and the older schemas wrote them: an element with
    // children, a self-closed one, and one with text and a comment inside.
    TarnwickProcessor unusual;
    setUnusualState (unusual);
    const auto saved = savedBlock (unusual);
    const std::string savedText (static_cast<const char*> (saved.getData()) + 8, saved.getSize() - 9);
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    const std::string wholeTexts[] = {
        savedText,
        declaration + "<TarnwickState schemaVersion=\"3\" editorWidth=\"700\"/>",
        declaration + "<TarnwickState><PARAM id=\"speed\" value=\"50.0\"/><PARAM id=\"mix\" value=\"25.0\"/></TarnwickState>",
        declaration + "<TarnwickState schemaVersion='3' note=\"a > b\">text<!-- </TarnwickState> --><PARAM id=\"speed\" value=\"5\"></PARAM></TarnwickState >",
    };

    TarnwickProcessor processor;
    setUnusualState (processor);
    const auto before = snapshotOf (processor);

    for (const auto& whole : wholeTexts)
    {
        // The text ends anywhere before the root element's last '>': by a shorter n, or by a
        // block that is itself cut off (no terminating zero either).
        const auto end = whole.rfind ('>');
        ASSERT_NE (end, std::string::npos);

        for (std::size_t cut = 0; cut <= end; ++cut)
        {
            const auto text = whole.substr (0, cut);
            auto shorterN = blockWithBytes (whole);
            for (int i = 0; i < 4; ++i)
                static_cast<unsigned char*> (shorterN.getData())[4 + i] = static_cast<unsigned char> (cut >> (8 * i));
            const juce::MemoryBlock cutOff (blockWithBytes (whole).getData(), 8 + cut);

            const juce::MemoryBlock* blocks[] = { &shorterN, &cutOff };

            for (const auto* block : blocks)
            {
                load (processor, *block);
                ASSERT_TRUE (snapshotOf (processor) == before) << "text cut to: " << text;
                ASSERT_FALSE (processor.isResetPending()) << "text cut to: " << text;
            }
        }

        TarnwickProcessor complete;
        load (complete, blockWithBytes (whole));
        EXPECT_TRUE (complete.isResetPending()) << whole;
    }

    // Ends the framework's parser reads as a complete, empty or partial root element.
    const char* endings[] = {
        "<TarnwickState ",
        "<TarnwickState",
        "<TarnwickState schemaVersion=\"3\"",
        "<TarnwickState schemaVersion=\"3\" editorWidth=",
        "<TarnwickState schemaVersion=\"3\" note='>'",
        "<TarnwickState schemaVersion=\"3\" <!-- /> -->",
        "<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"5\"/></",
        "<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"5\"/></TarnwickState",
        "<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"5\"></PARAM",
        "<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"5\"/><!-- -->",
        "<TarnwickState schemaVersion=\"3\"><![CDATA[</TarnwickState>",
        // Texts that look whole, but in which the parser reads on to the end before the root
        // closes: a bare '&' in a value runs to the next ';', a comment in a tag to its "-->".
        "<TarnwickState schemaVersion=\"3\" editorWidth=\"1&\"><PARAM id=\"speed\" value=\"5\"/></TarnwickState>",
        "<TarnwickState schemaVersion=\"3\"<!-- editorWidth=\"700\"><PARAM id=\"speed\" value=\"5\"/></TarnwickState>",
        "<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"5\"/>&amp</TarnwickState>",
    };

    for (const auto* ending : endings)
    {
        load (processor, blockWithBytes (declaration + ending));
        EXPECT_TRUE (snapshotOf (processor) == before) << ending;
        EXPECT_FALSE (processor.isResetPending()) << ending;
    }
}

TEST (StateRefusal, TextMustBeWellFormedUtf8)
{
    // Each text sits in an extra attribute of an otherwise valid state that sets speed to 5.
    struct Case
    {
        const char* what;
        std::string bytes;
        bool accepted;
    };
    const Case cases[] = {
        { "plain ASCII", "plain", true },
        { "two-byte letter", "\xc3\xa9", true },
        { "three-byte character", "\xe2\x82\xac", true },
        { "four-byte character", "\xf0\x9f\x8e\xb5", true },
        { "highest code point", "\xf4\x8f\xbf\xbf", true },
        { "stray continuation byte", "\xbc", false },
        { "over-long two-byte form", "\xc1\xbf", false },
        { "over-long three-byte form", "\xe0\x9f\xbf", false },
        { "over-long four-byte form", "\xf0\x8f\xbf\xbf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "lead byte 0xf8", "\xf8\x88\x80\x80\x80", false },
        { "lead byte 0xff", "\xff", false },
        { "sequence missing its last byte", "\xe2\x82", false },
        { "lead byte followed by ASCII", "\xc3"
                                         "a",
          false },
    };

    for (const auto& c : cases)
    {
        TarnwickProcessor processor;
        load (processor, blockWithBytes ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TarnwickState schemaVersion=\"3\" "
                                         "note=\""
                                         + c.bytes + "\"><PARAM id=\"speed\" value=\"5\"/></TarnwickState>"));
        EXPECT_EQ (processor.isResetPending(), c.accepted) << c.what;
        EXPECT_EQ (rawValue (processor, "speed"), c.accepted ? 5.0f : 100.0f) << c.what;
    }

    // A multi-byte character cut off by the end of the text (n ends inside it).
    const std::string text = "<TarnwickState schemaVersion=\"3\"/>\xe2\x82\xac";
    auto block = blockWithBytes (text);
    const auto n = static_cast<std::uint32_t> (text.size() - 1);
    static_cast<unsigned char*> (block.getData())[4] = static_cast<unsigned char> (n);
    TarnwickProcessor processor;
    load (processor, block);
    EXPECT_FALSE (processor.isResetPending());
}

// Writes the seed corpus of the state fuzz target (corpus/state): blocks saved by the real
// processor (defaults, unusual settings, every range end), blocks as the older schemas wrote
// them (no schemaVersion, 1 and 2, through the framework's own writer), and hand-mutated ones
// (values out of range or not numbers, wrong versions, sizes, tags, headers and lengths).
// Run by hand when the state format changes:  tarnwick_fuzz_state_seeds tests/fuzz/corpus/state
#include "processor/TarnwickProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>

using namespace tarnwick;

namespace
{
// Set once in main before any seed is written; write() resolves every name against it.
juce::File folder;

// Replaces a file of the same name, so a second run renews the seeds in place.
void write (const char* name, const juce::MemoryBlock& block)
{
    folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
}

// The element must be well-formed, since it is parsed and then written out again by the framework.
// The block therefore holds the framework's own form of the XML, not the literal text given here.
void writeText (const char* name, const juce::String& element)
{
    juce::MemoryBlock block;
    const auto xml = juce::parseXML (element);
    jassert (xml != nullptr);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    write (name, block);
}

/** A block with the framework's header around any text (not necessarily XML). */
juce::MemoryBlock rawBlock (const juce::String& text, int declaredLength)
{
    // Layout: four marker bytes, a four-byte length, the text, then a zero byte. writeInt stores
    // the low byte first, so the marker comes out as "VC2!", the same bytes that the header-only
    // seed appends.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // Written as given, even when it does not match the text; the seeds with wrong lengths depend
    // on this.
    out.writeInt (declaredLength);
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock rawBlock (const juce::String& text)
{
    // Counts bytes, not characters, and leaves out the final zero. The three characters in the
    // name of m-utf8.state, for example, take 2 + 3 + 4 = 9 bytes.
    return rawBlock (text, static_cast<int> (text.getNumBytesAsUTF8()));
}

juce::MemoryBlock saved (TarnwickProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Values are in plain units and in the order of getParameters(), so a parameter added or moved
// there means changing every list passed in, and the array's size of nine with it.
void setAll (TarnwickProcessor& processor, const float (&values)[9], int width, int height)
{
    const auto& list = processor.getParameters();

    for (int i = 0; i < list.size(); ++i)
    {
        // A parameter that is not ranged would be skipped, but i still advances, so the remaining
        // values stay with their parameters.
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (list[i]))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
    }

    processor.editorWidth = width;
    processor.editorHeight = height;
}

// The parameters common to the older blocks. It has no root element, so each caller wraps it in
// its own and can add more children.
const char* const firstFive = "<PARAM id=\"speed\" value=\"50.0\"/><PARAM id=\"mix\" value=\"25.0\"/>"
                              "<PARAM id=\"output\" value=\"-6.0\"/><PARAM id=\"tension\" value=\"0.5\"/>"
                              "<PARAM id=\"bypass\" value=\"1.0\"/>";

// One processor serves all the seeds. The defaults must be saved before the first setAll; after
// that the order is free, because each call sets every value and both editor sizes.
void writeSavedStates()
{
    TarnwickProcessor processor;
    write ("v3-default.state", saved (processor));

    setAll (processor, { 37.5f, 42.0f, -6.5f, 0.25f, 1.0f, 2.0f, 1.0f, 5.0f, 4000.0f }, 1000, 800);
    write ("v3-unusual.state", saved (processor));

    // This seed and the next use the smallest and largest editor sizes that the state fuzz target
    // accepts, 660x760 and 1200x1100.
    setAll (processor, { 0.0f, 0.0f, -24.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 20.0f }, 660, 760);
    write ("v3-lowest.state", saved (processor));

    setAll (processor, { 100.0f, 100.0f, 12.0f, 1.0f, 1.0f, 2.0f, 1.0f, 5.0f, 8000.0f }, 1200, 1100);
    write ("v3-highest.state", saved (processor));

    // Values close to a range end or to zero, which would show lost digits when saved and loaded
    // again.
    setAll (processor, { 99.999f, 0.01f, -0.01f, 0.001f, 0.0f, 1.0f, 0.0f, 3.0f, 20.1f }, 781, 901);
    write ("v3-fine-steps.state", saved (processor));
}

void writeOlderSchemas()
{
    const juce::String five (firstFive);
    writeText ("v1-no-version.state", "<TarnwickState>" + five + "</TarnwickState>");
    writeText ("v1.state", "<TarnwickState schemaVersion=\"1\">" + five + "</TarnwickState>");
    writeText ("v1-editor-size.state",
               "<TarnwickState schemaVersion=\"1\" editorWidth=\"900\" editorHeight=\"1000\">" + five + "</TarnwickState>");
    // A version 1 block that carries a mode all the same, unlike the other version 1 seeds.
    writeText ("v1-with-mode.state", "<TarnwickState schemaVersion=\"1\">" + five + "<PARAM id=\"mode\" value=\"1\"/></TarnwickState>");
    writeText ("v2.state", "<TarnwickState schemaVersion=\"2\">" + five + "<PARAM id=\"mode\" value=\"1\"/></TarnwickState>");
    writeText ("v2-editor-size.state", "<TarnwickState schemaVersion=\"2\" editorWidth=\"700\" editorHeight=\"780\">"
                                           + five + "<PARAM id=\"mode\" value=\"2\"/></TarnwickState>");
    writeText ("v2-with-loop-ms.state", "<TarnwickState schemaVersion=\"2\"><PARAM id=\"loopMs\" value=\"1000.0\"/>" + five
                                            + "<PARAM id=\"mode\" value=\"1\"/></TarnwickState>");
    // The reverse case: version 2 with its mode left out.
    writeText ("v2-without-mode.state", "<TarnwickState schemaVersion=\"2\">" + five + "</TarnwickState>");
}

void writeMutations()
{
    const juce::String five (firstFive);
    // Current version, but only seven of the nine parameters: mode and loopMs are absent.
    writeText ("m-v3-partial.state", "<TarnwickState schemaVersion=\"3\">" + five
                                         + "<PARAM id=\"loopTiming\" value=\"0\"/><PARAM id=\"loopDivision\" value=\"3\"/></TarnwickState>");
    // These children have no value attribute at all, which differs from the empty value in
    // m-not-numbers.state.
    writeText ("m-v3-valueless.state", "<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\"/><PARAM id=\"mode\"/>"
                                       "<PARAM id=\"mix\" value=\"10\"/></TarnwickState>");
    writeText ("m-v3-empty.state", "<TarnwickState schemaVersion=\"3\"/>");
    // Each value is beyond an end of its range, such as 99 for an output that ends at 12, except
    // loopDivision: 2.5 lies within 0..5 but is not a whole index.
    writeText ("m-out-of-range.state",
               "<TarnwickState schemaVersion=\"3\" editorWidth=\"5000\" editorHeight=\"-7\"><PARAM id=\"speed\" value=\"1e30\"/>"
               "<PARAM id=\"mix\" value=\"-50\"/><PARAM id=\"output\" value=\"99\"/><PARAM id=\"tension\" value=\"-3\"/>"
               "<PARAM id=\"bypass\" value=\"7\"/><PARAM id=\"mode\" value=\"9\"/><PARAM id=\"loopTiming\" value=\"-1\"/>"
               "<PARAM id=\"loopDivision\" value=\"2.5\"/><PARAM id=\"loopMs\" value=\"1\"/></TarnwickState>");
    writeText ("m-not-numbers.state",
               "<TarnwickState schemaVersion=\"3\" editorWidth=\"wide\" editorHeight=\"\"><PARAM id=\"speed\" value=\"nan\"/>"
               "<PARAM id=\"mix\" value=\"inf\"/><PARAM id=\"output\" value=\"-inf\"/><PARAM id=\"tension\" value=\"abc\"/>"
               "<PARAM id=\"bypass\" value=\"\"/><PARAM id=\"mode\" value=\"1e400\"/><PARAM id=\"loopTiming\" value=\"0x1\"/>"
               "<PARAM id=\"loopDivision\" value=\"  3\"/><PARAM id=\"loopMs\" value=\"1,5\"/></TarnwickState>");
    // Three traps for a lookup by id: the same id twice with different values, an id on an element
    // that is not a PARAM, and a PARAM nested inside another.
    writeText ("m-repeated-ids.state", "<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"10\"/>"
                                       "<PARAM id=\"speed\" value=\"nan\"/><Other id=\"mix\" value=\"5\"/>"
                                       "<PARAM id=\"mode\" value=\"nan\"><PARAM id=\"mix\" value=\"nan\"/></PARAM></TarnwickState>");
    writeText ("m-extra-attributes.state", "<TarnwickState schemaVersion=\" 3\" foo=\"&lt;&amp;&#10;\" editorWidth=\"-2147483648\""
                                           " editorHeight=\"99999999999\"><PARAM id=\"speed\" value=\"5\" x=\"y\"/>text</TarnwickState>");
    writeText ("m-version-0.state", "<TarnwickState schemaVersion=\"0\" editorWidth=\"700\">" + five + "</TarnwickState>");
    writeText ("m-version-4.state", "<TarnwickState schemaVersion=\"4\" editorWidth=\"700\">" + five + "</TarnwickState>");
    // 4294967299 is 2^32 + 3, so a reader that keeps only the low 32 bits would take it for
    // version 3.
    writeText ("m-version-wrapped.state", "<TarnwickState schemaVersion=\"4294967299\"/>");
    writeText ("m-other-tag.state", "<OtherPluginState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"5\"/></OtherPluginState>");
    writeText ("m-lower-case-tag.state", "<tarnwickstate schemaVersion=\"3\"><PARAM id=\"speed\" value=\"5\"/></tarnwickstate>");

    // From here on the text goes in unparsed through rawBlock, because writeText can only produce
    // well-formed XML.
    write ("m-not-xml.state", rawBlock ("this is no state at all"));
    // The declared length matches the text, so only the missing closing tag shows that the state
    // is incomplete.
    write ("m-cut-off.state", rawBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"5\"/>"));
    write ("m-long-length.state", rawBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TarnwickState schemaVersion=\"3\"/>", 100000));
    // The first 20 bytes end inside the XML declaration, before the root element begins.
    write ("m-short-length.state", rawBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TarnwickState schemaVersion=\"3\"/>", 20));
    write ("m-negative-length.state", rawBlock ("<TarnwickState/>", -5));
    write ("m-doctype.state", rawBlock ("<?xml version=\"1.0\"?><!DOCTYPE TarnwickState [<!ENTITY a \"<PARAM id='speed' value='5'/>\">]>"
                                        "<TarnwickState schemaVersion=\"3\">&a;</TarnwickState>"));
    write ("m-utf8.state", rawBlock (juce::String::fromUTF8 ("<TarnwickState schemaVersion=\"3\" name=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\">"
                                                             "<PARAM id=\"mix\" value=\"5\"/></TarnwickState>")));
    // 300 elements opened and none closed, which takes a parser deep before it meets the end of
    // the text.
    write ("m-nested.state", rawBlock ("<TarnwickState>" + juce::String::repeatedString ("<a>", 300)));

    // Texts that end before the root element closes, as the framework's parser reads them.
    const juce::String declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    write ("m-cut-after-tag-name.state", rawBlock (declaration + "<TarnwickState "));
    write ("m-cut-in-attributes.state", rawBlock (declaration + "<TarnwickState schemaVersion=\"3\" editorWidth="));
    write ("m-cut-in-close-tag.state", rawBlock (declaration + "<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"5\"/></TarnwickSta"));
    write ("m-cut-in-child-close-tag.state", rawBlock (declaration + "<TarnwickState schemaVersion=\"3\"><PARAM id=\"speed\" value=\"5\"></PAR"));
    // The & opens a reference, but no semicolon follows anywhere in the text to end it.
    write ("m-reference-runs-to-end.state", rawBlock (declaration + "<TarnwickState schemaVersion=\"3\" editorWidth=\"1&\">"
                                                                    "<PARAM id=\"speed\" value=\"5\"/></TarnwickState>"));
    // The comment opened inside the tag has no closing mark, so it swallows the rest of the text.
    write ("m-comment-in-tag-runs-to-end.state", rawBlock (declaration + "<TarnwickState schemaVersion=\"3\"<!-- editorWidth=\"700\">"
                                                                         "<PARAM id=\"speed\" value=\"5\"/></TarnwickState>"));

    // Just the four marker bytes, without a length field or text, so the block is shorter than the
    // eight-byte header.
    juce::MemoryBlock header;
    header.append ("VC2!", 4);
    write ("m-header-only.state", header);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }

    // Must be created before writeSavedStates makes a processor, and as a local of main it
    // outlives that processor.
    juce::ScopedJuceInitialiser_GUI framework;
    // A relative argument is taken from the working directory; getChildFile returns an absolute
    // one as it is.
    folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    // A folder that already exists counts as success.
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    writeSavedStates();
    writeOlderSchemas();
    writeMutations();
    return 0;
}

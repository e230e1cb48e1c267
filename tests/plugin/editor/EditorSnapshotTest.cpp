/*
 * Renders the plugin editor into an image and compares single pixels with the palette. Two tests
 * open the editor at a known size and walk a table of fixed points. The third first runs eight
 * seconds of audio through the processor, moving the speed parameter block by block and calling
 * the editor's timer by hand, then checks the picture and can save it as a PNG. The processor is a
 * local declared before the editor, so it outlives it.
 */
#include "EditorTestSupport.h"
#include "AudioThreadScope.h"

#include "editor/TarnwickPalette.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace tarnwick;
using namespace editortest;

namespace
{
std::unique_ptr<TarnwickEditor> openEditor (TarnwickProcessor& processor)
{
    // createEditor() hands over a raw pointer that the caller must delete. The cast is unchecked
    // and relies on the processor creating a TarnwickEditor.
    return std::unique_ptr<TarnwickEditor> (static_cast<TarnwickEditor*> (processor.createEditor()));
}

juce::Image snapshot (TarnwickEditor& editor)
{
    // Scale 1.0 gives one image pixel per editor pixel, so the coordinates in the tables below are
    // plain editor coordinates.
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

std::uint32_t argbAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }

/** A short plucked chord every quarter second: something with a visible envelope. */
float testSignal (std::int64_t n, double sampleRate)
{
    const auto t = static_cast<double> (n) / sampleRate;
    const auto sinceNote = std::fmod (t, 0.25);
    // The envelope falls from 1 to exp (-2.25), about 0.105, before the next note lifts it back to
    // 1. The sines run on t, not on the note, so their phase does not restart.
    const auto envelope = std::exp (-sinceNote * 9.0);
    const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                      + 0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 277.18 * t)
                      + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 329.63 * t);
    // The three partials sum to at most 2.0, so the result stays within 0.35 * 2.0 = 0.7 of full
    // scale.
    return static_cast<float> (0.35 * envelope * tone);
}

/** Speed over the take: steady, a tape stop, a short hold, and back up to exactly 100. */
float speedAt (double seconds)
{
    if (seconds < 1.5)
        return 100.0f;
    // Linear fall over 2.5 s: at 2.75 s this gives 100 * 1.25 / 2.5 = 50. At 4.0 s the next branch
    // takes over with 0.
    if (seconds < 4.0)
        return static_cast<float> (100.0 * (4.0 - seconds) / 2.5);
    if (seconds < 5.0)
        return 0.0f;
    if (seconds < 6.5)
        return static_cast<float> (100.0 * (seconds - 5.0) / 1.5);
    // The literal matters: the final check compares the knob with 100.0 exactly, which a computed
    // ramp end might miss.
    return 100.0f;
}
} // namespace

TEST (EditorSnapshot, DefaultSizeShowsGroundPanelLogoHeaderAndTheLitMode)
{
    TarnwickProcessor processor;
    auto editor = openEditor (processor);
    auto image = snapshot (*editor);

    // Fatal on purpose: with another size the table's coordinates would point at other things.
    ASSERT_EQ (image.getWidth(), 780);
    ASSERT_EQ (image.getHeight(), 900);

    struct Case
    {
        const char* what;
        int x, y;
        std::uint32_t colour;
    };
    // Points sit inside flat areas, where antialiasing cannot blend the colour, because the
    // comparison is exact. The knob is sampled at half the width, 780 / 2 = 390, and at row 322 -
    // 70 = 252.
    const Case cases[] = {
        { "ground, top left", 4, 4, TarnwickPalette::windowGround },
        { "ground, right margin", 775, 450, TarnwickPalette::windowGround },
        { "panel, left margin", 18, 450, TarnwickPalette::panel },
        { "panel under the header line", 400, 90, TarnwickPalette::panel },
        { "logo", 42, 40, TarnwickPalette::cyan },
        { "logo's first stroke", 40, 36, TarnwickPalette::windowGround },
        { "logo right of the short stroke", 46, 49, TarnwickPalette::cyan },
        { "header line", 400, 84, TarnwickPalette::outline },
        { "header line, left end", 28, 84, TarnwickPalette::outline },
        { "lit CLASSIC button", 40, 112, TarnwickPalette::litGround },
        { "unlit MODERN button", 290, 112, TarnwickPalette::panel },
        { "unlit LOOP button", 530, 112, TarnwickPalette::panel },
        { "speed knob disc", 390, 322 - 70, TarnwickPalette::knobDisc },
        { "visualizer ground", 35, 800, TarnwickPalette::visualizerGround },
    };

    for (const auto& c : cases)
        EXPECT_EQ (argbAt (image, c.x, c.y), c.colour) << c.what << " at " << c.x << ", " << c.y;

    // The lit button's amber bar: 24 by 2 under its caption, at the bottom of the button.
    EXPECT_EQ (argbAt (image, 146, 130), TarnwickPalette::amber);

    // Raw value 2 selects LOOP. No messages are pumped before the next snapshot, so the change has
    // to reach the drawn buttons without the message loop.
    setRaw (processor, ParameterIds::mode, 2.0f);
    image = snapshot (*editor);
    EXPECT_EQ (argbAt (image, 40, 112), TarnwickPalette::panel);
    EXPECT_EQ (argbAt (image, 530, 112), TarnwickPalette::litGround);
}

TEST (EditorSnapshot, LargestSizeKeepsTheHeaderAndGrowsKnobAndStrip)
{
    TarnwickProcessor processor;
    // Set before the editor is opened, because it takes its opening size from these fields.
    processor.editorWidth = 1200;
    processor.editorHeight = 1100;
    auto editor = openEditor (processor);
    const auto image = snapshot (*editor);

    ASSERT_EQ (image.getWidth(), 1200);
    ASSERT_EQ (image.getHeight(), 1100);

    struct Case
    {
        const char* what;
        int x, y;
        std::uint32_t colour;
    };
    // The logo and CLASSIC points repeat the default-size coordinates, which shows that the header
    // does not scale. The header line does stretch: its last pixel is 1200 - 28 - 1 = 1171.
    const Case cases[] = {
        { "ground", 4, 1095, TarnwickPalette::windowGround },
        { "panel", 18, 700, TarnwickPalette::panel },
        { "logo", 42, 40, TarnwickPalette::cyan },
        { "header line, right end", 1171, 84, TarnwickPalette::outline },
        { "header line ends at W - 28", 1172, 84, TarnwickPalette::panel },
        { "lit CLASSIC button", 40, 112, TarnwickPalette::litGround },
        { "speed knob disc above its value", 600, 352 - 81, TarnwickPalette::knobDisc },
        { "visualizer ground", 35, 1000, TarnwickPalette::visualizerGround },
        { "panel between strip and footer", 600, 1060, TarnwickPalette::panel },
    };

    for (const auto& c : cases)
        EXPECT_EQ (argbAt (image, c.x, c.y), c.colour) << c.what << " at " << c.x << ", " << c.y;
}

// Also produces docs/editor.png: set TARNWICK_EDITOR_PNG to the file to write, e.g.
//   TARNWICK_EDITOR_PNG=$PWD/docs/editor.png xvfb-run -a build/tests/plugin/tarnwick_plugin_tests
//       --gtest_filter=EditorSnapshot.AfterATapeStop
TEST (EditorSnapshot, AfterATapeStop)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;

    TarnwickProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    auto editor = openEditor (processor);
    TarnwickEditorProbe probe (*editor);

    auto* speed = processor.parameters.getParameter (ParameterIds::speed);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::int64_t n = 0;

    // 384000 samples in blocks of 480 make 800 blocks of 10 ms. The last one starts at 7.99 s,
    // well after the speed is back at 100.
    for (int block = 0; block < static_cast<int> (8.0 * sampleRate) / blockSize; ++block)
    {
        // The host side works with normalised values, hence the conversion. Speed is sampled once
        // per block, at its first sample.
        speed->setValueNotifyingHost (speed->convertTo0to1 (speedAt (static_cast<double> (n) / sampleRate)));

        for (int i = 0; i < blockSize; ++i, ++n)
        {
            const auto x = testSignal (n, sampleRate);
            // processBlock() writes its output into this same buffer, so both channels need fresh
            // input for every block.
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, 0.8f * x);
        }

        testsupport::onAudioThread ([&] { return processor.processBlock (buffer, midi); });

        if (block % 3 == 2) // the editor's timer: about 33 ms
            probe.tick();
    }
    // The loop last ticks at block 797, so this call lets the editor take in blocks 798 and 799
    // before the snapshot.
    probe.tick();

    const auto image = snapshot (*editor);
    EXPECT_EQ (image.getWidth(), 780);
    EXPECT_EQ (argbAt (image, 4, 4), TarnwickPalette::windowGround);
    EXPECT_EQ (argbAt (image, 400, 84), TarnwickPalette::outline);
    EXPECT_EQ (probe.speed().getValue(), 100.0);

    if (const auto* path = std::getenv ("TARNWICK_EDITOR_PNG"))
    {
        const juce::File file { juce::String (juce::CharPointer_UTF8 (path)) };
        // FileOutputStream appends to an existing file, so an old picture has to go first or the
        // new PNG would land behind it.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }
}

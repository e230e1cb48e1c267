/*
 * Follows the editor from opening to closing and checks what it leaves behind in the processor and
 * in JUCE's global state. Opening skips old display slots, turns the display feed on and installs
 * a typeface for all text; closing undoes the last two. The window size is stored in the
 * processor, so it survives the editor and sets the size of the next one. The final test repeats
 * the cycle while another thread processes audio, watching memory growth as well as allocations
 * and locks on that thread.
 */
#include "EditorTestSupport.h"
#include "AudioThreadScope.h"

#include "AllocationCounter.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

using namespace tarnwick;
using namespace editortest;

namespace
{
// Takes ownership of the raw pointer from createEditor. Callers declare the processor first, so
// that the editor is destroyed before it.
std::unique_ptr<TarnwickEditor> openEditor (TarnwickProcessor& processor)
{
    return std::unique_ptr<TarnwickEditor> (static_cast<TarnwickEditor*> (processor.createEditor()));
}

/** Writes `count` slots straight into the processor's ring, as the audio thread would. */
void writeSlots (TarnwickProcessor& processor, int count)
{
    // Pushing a whole number of slot lengths completes exactly count slots. The history must be
    // prepared beforehand, because the slot length is read from it.
    auto& history = processor.displayHistory;
    for (int i = 0; i < count * history.getSamplesPerSlot(); ++i)
        history.push (0.25f, 0.5f, 0.1f, -0.1f);
}

std::size_t bytesInUse()
{
    // uordblks counts the bytes in use on the heap and hblkhd those in blocks mapped separately,
    // so large allocations are included. The figure covers the whole process.
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
} // namespace

TEST (EditorLifecycle, OpeningDropsStaleSlotsAndEnablesTheFeedClosingDisablesIt)
{
    TarnwickProcessor processor;
    processor.displayHistory.prepare (48000.0);
    writeSlots (processor, 5);
    ASSERT_EQ (processor.displayHistory.writeIndex.load(), 5u);
    ASSERT_EQ (processor.displayHistory.enabled.load(), 0);

    auto editor = openEditor (processor);
    TarnwickEditorProbe probe (*editor);

    // The read index has jumped to the write index, so the five old slots count as read and the
    // first tick finds nothing to show.
    EXPECT_EQ (processor.displayHistory.readIndex.load(), 5u);
    EXPECT_EQ (processor.displayHistory.enabled.load(), 1);
    probe.tick();
    EXPECT_EQ (probe.visualizer().getRecentCount(), 0u);

    // Slots that arrive while open are shown at the next tick.
    processor.displayHistory.restart();
    writeSlots (processor, 3);
    probe.tick();
    EXPECT_EQ (probe.visualizer().getRecentCount(), 3u);

    editor.reset();
    EXPECT_EQ (processor.displayHistory.enabled.load(), 0);
}

TEST (EditorLifecycle, SizeIsStoredWithinTheLimitsAndReused)
{
    TarnwickProcessor processor;
    auto editor = openEditor (processor);
    TarnwickEditorProbe probe (*editor);

    EXPECT_EQ (editor->getWidth(), 780);
    EXPECT_EQ (editor->getHeight(), 900);
    EXPECT_EQ (probe.speed().getBounds(), juce::Rectangle<int> (220, 152, 340, 340));

    editor->setSize (1200, 1100);
    EXPECT_EQ (processor.editorWidth, 1200);
    EXPECT_EQ (processor.editorHeight, 1100);
    EXPECT_EQ (probe.speed().getBounds(), juce::Rectangle<int> (400, 152, 400, 400));
    EXPECT_EQ (probe.visualizer().getBounds(), juce::Rectangle<int> (28, 788, 1144, 268));

    // A host forcing a size below the limits: nothing moves, nothing is stored.
    for (const auto& forced : { juce::Point<int> (600, 900), juce::Point<int> (800, 700), juce::Point<int> (100, 100) })
    {
        // setSize goes past the window's constrainer, so the editor has to reject these sizes
        // itself. One short side is enough: 600 x 900 has a valid height, yet neither number is
        // stored.
        editor->setSize (forced.x, forced.y);
        EXPECT_EQ (processor.editorWidth, 1200);
        EXPECT_EQ (processor.editorHeight, 1100);
        EXPECT_EQ (probe.speed().getBounds(), juce::Rectangle<int> (400, 152, 400, 400));
    }

    // A valid size after the rejected ones is accepted again.
    editor->setSize (1000, 800);
    EXPECT_EQ (processor.editorWidth, 1000);
    EXPECT_EQ (processor.editorHeight, 800);

    editor->setSize (1200, 1100);
    // Closing comes first because a plain assignment would create the new editor while the old one
    // is still open. The earlier probe refers to the closed editor, so a new one is made below.
    editor.reset();
    editor = openEditor (processor);
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 1100);
    EXPECT_EQ (TarnwickEditorProbe (*editor).speed().getBounds(), juce::Rectangle<int> (400, 152, 400, 400));
}

TEST (EditorLifecycle, LimitsAreThoseOfTheResizableWindow)
{
    TarnwickProcessor processor;
    auto editor = openEditor (processor);

    EXPECT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    // Asserted because the checks below dereference it.
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 660);
    EXPECT_EQ (constrainer->getMinimumHeight(), 760);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1200);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1100);
    // Zero means that no aspect ratio is enforced, so width and height can change independently.
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 0.0);
}

TEST (EditorLifecycle, EveryTextUsesTheCompiledInFaceWhileAnEditorIsOpen)
{
    // Taken before any editor opens in this test, as the reference for the state after closing.
    juce::Typeface::Ptr before = juce::Font (11.0f).getTypefacePtr();

    {
        TarnwickProcessor processor;
        auto editor = openEditor (processor);
        auto face = TarnwickEditorProbe (*editor).lookAndFeel().getTypeface();
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), "DejaVu Sans");
        EXPECT_EQ (face->getStyle(), "Book");

        // Fonts made anywhere (menus, tooltips, bubbles) resolve to it, whatever they ask for.
        EXPECT_EQ (juce::Font (11.0f).getTypefacePtr(), face);
        // Neither the family name nor the bold style leads to another face.
        EXPECT_EQ (juce::Font ("Some Other Family", 14.0f, juce::Font::bold).getTypefacePtr(), face);
        EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::Font (9.0f)), face);

        // A second editor (another instance) closing first leaves the first one's face in place.
        TarnwickProcessor other;
        auto second = openEditor (other);
        // The shared face must not be dropped with the first editor to close, since another one
        // still draws with it.
        second.reset();
        EXPECT_EQ (juce::Font (11.0f).getTypefacePtr(), face);
    }

    // Closed: the default look-and-feel is back and no longer hands out our face.
    EXPECT_EQ (dynamic_cast<TarnwickLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ (juce::Font (11.0f).getTypefacePtr()->getName(), before->getName());
}

TEST (EditorLifecycle, HundredOpenCloseCyclesLeakNothingAndLeaveTheAudioThreadAlone)
{
    TarnwickProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    // Plain variables are enough: the audio thread writes them before it ends, and they are read
    // only after join.
    std::size_t audioAllocations = 0, audioLocks = 0;

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < 256; ++i)
        {
            const auto x = std::sin (0.05f * static_cast<float> (i)) * 0.5f;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, -x);
        }

        {
            // The watch starts after the buffers have been filled, so their own allocations are
            // not counted.
            testsupport::ScopedAllocationWatch watch;
            while (! stop.load())
            {
                testsupport::onAudioThread ([&] { return processor.processBlock (buffer, midi); });
                blocks.fetch_add (1);
            }
            audioAllocations = watch.allocations();
            audioLocks = watch.locks();
        }
    });

    std::size_t afterWarmUp = 0;
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        auto editor = openEditor (processor);
        // The sizes alternate, so each editor after the first opens at its predecessor's stored
        // size and then has to lay itself out again.
        editor->setSize (cycle % 2 == 0 ? 780 : 1200, cycle % 2 == 0 ? 900 : 1100);
        TarnwickEditorProbe (*editor).tick();
        pumpMessages();
        // Only EXPECT is used while the thread runs. A failed ASSERT would return early and
        // destroy a joinable std::thread, which terminates the program.
        EXPECT_EQ (processor.displayHistory.enabled.load(), 1) << cycle;
        editor.reset();
        EXPECT_EQ (processor.displayHistory.enabled.load(), 0) << cycle;

        // Cycle 9 is the tenth, so one-time caches have been filled by then and 90 cycles remain
        // to reveal a leak.
        if (cycle == 9)
            afterWarmUp = bytesInUse();
    }

    // Drains pending messages so that work still queued does not count as growth. The reading is
    // taken with the audio thread still running, like the first one.
    pumpMessages();
    const auto afterAll = bytesInUse();

    stop.store (true);
    audio.join();

    // Without a processed block, the two zero counts below would prove nothing.
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (audioAllocations, 0u);
    EXPECT_EQ (audioLocks, 0u);
    // One editor holds well over 100 kB (its visualizer ring alone is 34 kB); 90 leaked
    // editors would show as megabytes.
    EXPECT_LT (afterAll, afterWarmUp + 512 * 1024) << "grew by " << (afterAll - afterWarmUp) << " bytes";
    EXPECT_EQ (dynamic_cast<TarnwickLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

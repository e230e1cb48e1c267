// The processor used from two threads at once, as every host does: an audio thread processes
// blocks (stereo, 48 kHz, full and odd sizes, now and then bypassed) while the message thread
// saves and loads states, automates all nine parameters and opens, feeds (at 30 Hz, by the
// editor's own timer) and closes the editor. Hosts also save and restore states from threads
// of their own (autosave, project loading) while the editor is resized on the message thread.
// The plain build checks that the audio stays finite and real-time safe throughout; the
// thread-sanitizer build (scripts/check-sanitizers.sh) runs the same tests for several seconds
// and fails on any data race.
// TARNWICK_CONCURRENCY_SECONDS sets the duration (default 1 s).
#include "AudioThreadScope.h"
#include "processor/ParameterLayout.h"
#include "processor/TarnwickProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <thread>

using namespace tarnwick;

namespace juce
{
// The framework's own dispatch step (modal loops, and with them runDispatchLoopUntil, are off).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maximumBlock = 512;
constexpr int blockSizes[] = { 512, 1, 77, 333, 512, 511, 2, 128 };

double testSeconds()
{
    if (const char* text = std::getenv ("TARNWICK_CONCURRENCY_SECONDS"))
        if (const auto seconds = std::atof (text); seconds > 0.0)
            return seconds;

    return 1.0;
}

/** A playing transport at 120 BPM, moved on by the audio thread itself after every block. */
struct MovingPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setTimeInSamples (position);
        return info;
    }

    juce::int64 position = 0; // audio thread only
};

/** Everything the audio thread does and finds, read by the test after it has joined. */
struct AudioThread
{
    explicit AudioThread (TarnwickProcessor& p) : processor (p) {}

    void run()
    {
        juce::AudioBuffer<float> storage (2, maximumBlock);
        juce::MidiBuffer midi;
        std::int64_t sample = 0;

        for (long block = 0; ! stop.load(); ++block)
        {
            const int n = blockSizes[block % static_cast<long> (std::size (blockSizes))];
            juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, n);

            for (int i = 0; i < n; ++i)
            {
                const auto t = static_cast<float> (sample + i);
                buffer.setSample (0, i, 0.5f * std::sin (0.013f * t));
                buffer.setSample (1, i, 0.4f * std::sin (0.021f * t + 1.0f));
            }

            {
                testsupport::AudioThreadScope realTime;

                if (block % 16 == 15)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        ++nonFinite;

            sample += n;
            playHead.position = sample;
            ++blocks;
        }
    }

    TarnwickProcessor& processor;
    MovingPlayHead playHead;
    std::atomic<bool> stop { false };
    long blocks = 0;
    long nonFinite = 0;
};

void pumpMessagesFor (std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;

    while (std::chrono::steady_clock::now() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}
} // namespace

TEST (HostThreads, StateAutomationAndEditorFeedWhileBlocksAreProcessed)
{
    TarnwickProcessor processor;
    AudioThread audio (processor);
    processor.setPlayHead (&audio.playHead);
    processor.prepareToPlay (sampleRate, maximumBlock);

    juce::MemoryBlock firstState;
    processor.getStateInformation (firstState);

    std::thread audioThread ([&] { audio.run(); });

    const auto& parameters = processor.getParameters();
    juce::Random random (11);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int cycles = 0;
    const auto end = std::chrono::steady_clock::now()
                     + std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (testSeconds()));

    while (std::chrono::steady_clock::now() < end)
    {
        // The editor opens every other cycle and closes the next: its timer drains the feed
        // while the pump below runs.
        if (cycles % 2 == 0)
            editor.reset (processor.createEditorIfNeeded());
        else
            editor.reset();

        for (int step = 0; step < 6; ++step)
        {
            // Automation of every parameter, each as a complete host gesture.
            for (auto* parameter : parameters)
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (random.nextFloat());
                parameter->endChangeGesture();
            }

            // A host saves the session and reloads it, or goes back to an earlier one.
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            const auto& load = step % 3 == 2 ? firstState : saved;
            processor.setStateInformation (load.getData(), static_cast<int> (load.getSize()));

            pumpMessagesFor (std::chrono::milliseconds (20));
        }

        ++cycles;
    }

    editor.reset();
    audio.stop.store (true);
    audioThread.join();
    processor.setPlayHead (nullptr);

    std::cout << "[ host threads ] " << audio.blocks << " blocks, " << cycles << " editor cycles, "
              << processor.displayHistory.readIndex.load() << " feed slots taken\n";
    EXPECT_GT (audio.blocks, 100);
    EXPECT_EQ (audio.nonFinite, 0);
    EXPECT_GT (cycles, 1);
    // Nothing is written to the feed while it is closed, so every slot read was the editor's.
    EXPECT_GT (processor.displayHistory.readIndex.load(), 0u) << "the editor's feed never delivered a slot";
}

TEST (HostThreads, StateCallsOnAHostThreadWhileTheEditorIsResized)
{
    TarnwickProcessor processor;
    processor.prepareToPlay (sampleRate, maximumBlock);

    juce::MemoryBlock wideState;
    processor.editorWidth = 1100;
    processor.editorHeight = 1000;
    processor.getStateInformation (wideState);

    // The host's own thread saves the session and restores an earlier one, over and over,
    // while the message thread resizes the open editor, which records its size each time.
    std::atomic<bool> stop { false };
    std::atomic<long> stateCalls { 0 };
    std::thread hostThread ([&] {
        while (! stop.load())
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            const auto& load = stateCalls.load() % 2 == 0 ? wideState : saved;
            processor.setStateInformation (load.getData(), static_cast<int> (load.getSize()));
            ++stateCalls;
        }
    });

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    int resizes = 0;
    const auto end = std::chrono::steady_clock::now()
                     + std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (testSeconds() / 2.0));

    while (std::chrono::steady_clock::now() < end)
    {
        editor->setSize (660 + (resizes * 37) % 540, 760 + (resizes * 53) % 340);
        ++resizes;
        pumpMessagesFor (std::chrono::milliseconds (2));
    }

    stop.store (true);
    hostThread.join();
    editor.reset();

    std::cout << "[ host threads ] " << stateCalls.load() << " state calls, " << resizes << " editor resizes\n";
    EXPECT_GT (stateCalls.load(), 10);
    EXPECT_GT (resizes, 10);

    // Whatever the interleaving, the size is one the editor or a state set, within the limits.
    const int width = processor.editorWidth;
    const int height = processor.editorHeight;
    EXPECT_GE (width, 660);
    EXPECT_LE (width, 1200);
    EXPECT_GE (height, 760);
    EXPECT_LE (height, 1100);
}

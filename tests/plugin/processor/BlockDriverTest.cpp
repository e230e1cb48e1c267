/*
 * Plays a known stereo signal through a hosted processor and compares the result with a lone
 * engine frame driven in lockstep, with the delayed input, or with the processor's own state.
 * Lockstep needs both sides to get the same samples, settings and block lengths, because the
 * comparisons are exact float equality without a tolerance. The expected output is the frame's wet
 * or dry signal, put through the processor's mix and gain arithmetic where those are not neutral.
 */
#include "AudioThreadScope.h"
#include "ProcessorHarness.h"
#include "processor/SpeedShaper.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tarnwick;

using testhost::Harness;
using testhost::LockstepFrame;

namespace
{
struct Automation
{
    float speed;
    float tension;
    int mode;
};

const Automation automation[] = {
    { 100.0f, 0.0f, 0 },
    { 50.0f, 0.0f, 0 },
    { 20.0f, 0.5f, 0 },
    { 20.0f, 0.5f, 1 },
    { 0.0f, 0.5f, 1 },
    { 70.0f, -1.0f, 2 },
    { 100.0f, -1.0f, 2 },
    { 35.5f, 0.0f, 2 },
    { 100.0f, 0.0f, 1 },
    { 60.0f, 1.0f, 0 },
};
} // namespace

// Mix, Output and Bypass are not set here, so the test relies on their defaults being neutral.
// Each table row holds for 12 blocks of 400, which is 4800 samples or 100 ms.
TEST (BlockDriver, NeutralMixGainAndBypassOutputTheEngineFrameExactly)
{
    Harness host;
    LockstepFrame reference (48000.0);

    for (int round = 0; round < 3; ++round)
        for (const auto& a : automation)
        {
            host.set ("speed", a.speed);
            host.set ("tension", a.tension);
            host.set ("mode", static_cast<float> (a.mode));
            // The processor sees the parameters' snapped raw values.
            const float speed = host.processor->parameters.getRawParameterValue ("speed")->load();
            const float tension = host.processor->parameters.getRawParameterValue ("tension")->load();
            for (int b = 0; b < 12; ++b)
            {
                host.block (400);
                reference.block (400, speed, tension, a.mode);
            }
        }

    ASSERT_EQ (host.outLeft.size(), reference.wet.size());
    for (size_t i = 0; i < reference.wet.size(); ++i)
    {
        ASSERT_EQ (host.outLeft[i], reference.wet[i].left) << i;
        ASSERT_EQ (host.outRight[i], reference.wet[i].right) << i;
    }
}

TEST (BlockDriver, MixOutputAndBypassFollowTheirRulesAgainstTheAlignedDrySignal)
{
    // -6 dB is 10^-0.3, about 0.501. Expected values are compared exactly, so this has to give the
    // very float the processor uses.
    const float gain = powf (10.0f, -6.0f * 0.05f);

    struct Case
    {
        const char* what;
        float mix;
        float outputDb;
        bool bypassParam;
        bool bypassCall;
    };
    const Case cases[] = {
        { "mix 0: dry times the gain", 0.0f, -6.0f, false, false },
        { "bypass on: dry without gain", 100.0f, -6.0f, true, false },
        { "processBlockBypassed: dry though the parameter is off", 100.0f, -6.0f, false, true },
        { "half mix and gain", 50.0f, -6.0f, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Harness host;
        LockstepFrame reference (48000.0);
        host.set ("speed", 40.0f); // engine output differs from the dry signal
        host.set ("mix", c.mix);
        host.set ("output", c.outputDb);
        host.set ("bypass", c.bypassParam ? 1.0f : 0.0f);
        // This second preparation follows the one in the harness constructor. Without it the
        // output would still ramp from the defaults and miss the expected values from sample 0.
        host.processor->prepareToPlay (48000.0, 512); // ramps at rest on these settings

        for (int b = 0; b < 60; ++b)
        {
            host.block (512, c.bypassCall);
            reference.block (512, 40.0f, 0.0f, 0);
        }

        // 240 samples are 5 ms at 48 kHz, the length of the ramp; the other cases hold from the
        // very first sample.
        const size_t firstChecked = c.bypassCall ? 240 : 0; // the bypass call ramps from the parameter
        for (size_t i = firstChecked; i < reference.wet.size(); ++i)
        {
            const float dry = reference.dry[i].left;
            const float wet = reference.wet[i].left;
            // Bypass comes first because it overrides both mix and gain. The half mix keeps its
            // order of operations (difference times 0.5, plus dry, then gain), since another order
            // could round differently and break the exact match.
            float expected;
            if (c.bypassParam || c.bypassCall)
                expected = dry;
            else if (c.mix == 0.0f)
                expected = dry * gain;
            else
                expected = ((wet - dry) * 0.5f + dry) * gain;
            ASSERT_EQ (host.outLeft[i], expected) << i;
        }

        // The dry signal is the input delayed by exactly the latency.
        EXPECT_EQ (reference.dry[5000].left, Harness::delayedInput (5000, 0, 1024));
        EXPECT_EQ (reference.dry[5000].right, Harness::delayedInput (5000, 1, 1024));
    }
}

// The reference plays the drag through the bypassed blocks as well, so matching its wet signal
// after the fade shows that the processor's engine kept running while bypassed.
TEST (BlockDriver, LeavingHostBypassFadesBackToTheLiveEngineIn5ms)
{
    Harness host;
    LockstepFrame reference (48000.0);
    host.set ("speed", 40.0f);

    for (int b = 0; b < 20; ++b)
    {
        host.block (480, true);
        reference.block (480, 40.0f, 0.0f, 0);
    }
    const size_t back = reference.wet.size();
    for (int b = 0; b < 4; ++b)
    {
        host.block (480);
        reference.block (480, 40.0f, 0.0f, 0);
    }

    EXPECT_EQ (host.outLeft[back - 1], reference.dry[back - 1].left);     // fully bypassed before
    // Sample 100 lies inside the 240-sample ramp. The check needs dry and wet to differ there,
    // which the 40 % speed provides.
    EXPECT_NE (host.outLeft[back + 100], reference.wet[back + 100].left); // still fading
    for (size_t i = back + 239; i < reference.wet.size(); ++i)
        ASSERT_EQ (host.outLeft[i], reference.wet[i].left) << i; // live from the 240th sample on
}

TEST (BlockDriver, LatencyIsOneSpectralFrameAndFullSpeedIsTheDelayedInputInEveryMode)
{
    struct Case
    {
        double rate;
        int latency;
    };
    // The latencies fit a power of two that covers 20 ms, with 1024 as the floor: 96000 Hz needs
    // 1920 samples and gets 2048, 22050 Hz needs 441 and still gets 1024.
    const Case cases[] = { { 22050.0, 1024 }, { 44100.0, 1024 }, { 48000.0, 1024 }, { 96000.0, 2048 }, { 192000.0, 4096 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Harness host (c.rate);
        EXPECT_EQ (host.processor->getLatencySamples(), c.latency);

        // This order makes five different direct mode changes. At full speed none may be heard, so
        // the output stays the delayed input across them.
        for (int mode : { 0, 1, 2, 0, 2, 1 })
        {
            host.set ("mode", static_cast<float> (mode));
            host.blocks (12, 333);
        }

        for (size_t i = 0; i < host.outLeft.size(); ++i)
        {
            const auto n = static_cast<std::int64_t> (i);
            ASSERT_EQ (host.outLeft[i], Harness::delayedInput (n, 0, c.latency)) << i;
            ASSERT_EQ (host.outRight[i], Harness::delayedInput (n, 1, c.latency)) << i;
        }
    }
}

// No mode is chosen here, so the loop engine captures on the speed change alone. Leaving 100 %
// captures once, and further moves below it keep that capture.
TEST (BlockDriver, LoopCapturesOnlyWhenSpeedLeavesTheEndStop)
{
    Harness host;
    auto& loop = host.processor->engine.loop;
    host.blocks (60);

    // Tension moves at 100 %: nothing is captured.
    for (float t : { 0.3f, -1.0f, 1.0f, 0.0f })
    {
        host.set ("tension", t);
        host.blocks (2);
        EXPECT_FALSE (loop.isPlaying()) << t;
    }

    std::vector<std::int64_t> captures;
    // Looks at the loop after a group of blocks and adds an entry just when the capture start
    // differs from the last one, so one continuing loop counts once.
    auto noteCapture = [&] {
        if (loop.isPlaying() && (captures.empty() || captures.back() != loop.getCaptureStart()))
            captures.push_back (loop.getCaptureStart());
    };

    for (float speed : { 80.0f, 60.0f, 80.0f })
    {
        host.set ("speed", speed);
        host.blocks (4);
        noteCapture();
    }
    EXPECT_EQ (captures.size(), 1u);

    // Ten blocks (5120 samples) back at 100 % end the drag, so the move to 70 % counts as leaving
    // the end stop again.
    host.set ("speed", 100.0f);
    host.blocks (10);
    host.set ("speed", 70.0f);
    host.blocks (2);
    noteCapture();
    EXPECT_EQ (captures.size(), 2u);
}

TEST (BlockDriver, FewerThanTwoChannelsPassUntouchedAndExtraChannelsAreLeftAlone)
{
    Harness host;
    host.set ("speed", 30.0f);
    host.blocks (10);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> mono (1, 256);
    for (int i = 0; i < 256; ++i)
        mono.setSample (0, i, 0.125f * static_cast<float> (i % 5));
    juce::AudioBuffer<float> monoCopy (mono);
    testsupport::onAudioThread ([&] { return host.processor->processBlock (mono, midi); });
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (mono.getSample (0, i), monoCopy.getSample (0, i));

    // Values differ by 10 from one channel to the next, so a sample written to the wrong channel
    // would show. Channels 0 and 1 are processed and left out of the check.
    juce::AudioBuffer<float> wide (4, 256);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 256; ++i)
            wide.setSample (ch, i, 0.01f * static_cast<float> (ch * 1000 + i));
    juce::AudioBuffer<float> wideCopy (wide);
    testsupport::onAudioThread ([&] { return host.processor->processBlock (wide, midi); });
    for (int ch = 2; ch < 4; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (wide.getSample (ch, i), wideCopy.getSample (ch, i));

    // A zero-length block still takes a pending restart but processes no sample.
    host.processor->setStateInformation (nullptr, 0); // refused: nothing pending
    juce::MemoryBlock state;
    host.processor->getStateInformation (state);
    host.processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_TRUE (host.processor->isResetPending());
    juce::AudioBuffer<float> empty (2, 0);
    testsupport::onAudioThread ([&] { return host.processor->processBlock (empty, midi); });
    EXPECT_FALSE (host.processor->isResetPending());
    // 1 means the whole declick fade is still ahead: the restart armed it and no sample has used
    // it up.
    EXPECT_EQ (host.processor->getDeclickAmount(), 1.0f);
}

TEST (BlockDriver, ProcessingAllocatesNothingAndTakesNoLock)
{
    Harness host (48000.0, true);
    host.playHead.playing = true;
    host.playHead.bpm = 128.0;
    host.processor->displayHistory.enabled.store (1);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::int64_t position = 0;

    for (int b = 0; b < 600; ++b)
    {
        const auto& a = automation[static_cast<std::size_t> (b / 20) % std::size (automation)];
        host.set ("speed", a.speed);
        host.set ("tension", a.tension);
        host.set ("mode", static_cast<float> (a.mode));
        host.set ("mix", b % 50 < 25 ? 100.0f : 60.0f);
        host.set ("loopTiming", b % 90 < 45 ? 0.0f : 1.0f);
        host.set ("loopMs", 20.0f + static_cast<float> (b));
        // A stop and a start now and then.
        host.playHead.playing = b % 45 < 40;
        host.playHead.timeInSamples = (b % 100 == 99) ? position + 5000 : position; // a jump now and then
        // Carries a jump forward so that it counts once: block 99 reports position + 5000, and
        // block 100 goes on 512 samples after that.
        position = *host.playHead.timeInSamples + 512;

        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample (0, i, testhost::signal (b * 512 + i, 0));
            buffer.setSample (1, i, testhost::signal (b * 512 + i, 1));
        }

        // The audio-thread guard fails the test on any allocation, lock, wait or sleep.
        if (b % 150 == 149)
            testsupport::onAudioThread ([&] { return host.processor->processBlockBypassed (buffer, midi); });
        else
            testsupport::onAudioThread ([&] { return host.processor->processBlock (buffer, midi); });
    }
}

TEST (BlockDriver, NonFiniteInputNeverSpoilsLaterOutput)
{
    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        Harness host;
        host.set ("mode", static_cast<float> (mode));
        host.set ("speed", 55.0f);
        host.blocks (20);

        // Goes to the processor directly, past the harness, so this block's own output is not
        // recorded or checked.
        juce::AudioBuffer<float> poisoned (2, 512);
        poisoned.clear();
        poisoned.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
        poisoned.setSample (1, 11, std::numeric_limits<float>::infinity());
        poisoned.setSample (0, 12, -std::numeric_limits<float>::infinity());
        juce::MidiBuffer midi;
        testsupport::onAudioThread ([&] { return host.processor->processBlock (poisoned, midi); });

        // Drops the 20 blocks from before the poisoning. The 40 blocks that follow are 20480
        // samples, 20 times the 1024-sample latency, so bad values kept inside would have time to
        // come out.
        host.outLeft.clear();
        host.outRight.clear();
        host.blocks (40);
        for (size_t i = 0; i < host.outLeft.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (host.outLeft[i])) << i;
            ASSERT_TRUE (std::isfinite (host.outRight[i])) << i;
        }
    }
}

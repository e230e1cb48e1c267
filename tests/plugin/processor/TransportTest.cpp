#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using testhost::Harness;

namespace
{
struct Step
{
    bool playing;
    std::optional<std::int64_t> time; // position reported for the block, if any
};

struct TransportCase
{
    const char* what;
    std::vector<Step> steps; // blocks of 64 samples; the last one is judged
    bool restarts;
};

bool lastBlockRestarted (const TransportCase& c)
{
    Harness host (48000.0, true);
    host.blocks (20, 64); // stopped; then the steps start right after a new preparation
    host.processor->prepareToPlay (48000.0, 64);

    bool restarted = false;
    for (const auto& s : c.steps)
    {
        host.playHead.playing = s.playing;
        host.playHead.timeInSamples = s.time;
        const auto generation = host.processor->displayHistory.getGeneration();
        host.block (64);
        restarted = host.processor->displayHistory.getGeneration() != generation;
    }
    return restarted;
}
} // namespace

TEST (Transport, StartStopAndJumpsRestartTheEnginesOtherChangesDoNot)
{
    const TransportCase cases[] = {
        { "start", { { false, 0 }, { true, 0 } }, true },
        { "stop", { { true, 0 }, { true, 64 }, { false, 128 } }, true },
        { "jump of 2 while playing", { { true, 0 }, { true, 66 } }, true },
        { "jump back while playing", { { true, 1000 }, { true, 0 } }, true },
        { "exactly one block further", { { true, 0 }, { true, 64 }, { true, 128 } }, false },
        { "one sample off is tolerated", { { true, 0 }, { true, 65 } }, false },
        { "jump while stopped", { { false, 0 }, { false, 9000 } }, false },
        { "first block after preparation, already playing", { { true, 777 } }, false },
        { "playing without a position", { { true, std::nullopt }, { true, 5000 } }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lastBlockRestarted (c), c.restarts) << c.what;
}

TEST (Transport, NoPlayHeadOrNoPositionNeverRestarts)
{
    Harness host (48000.0, false);
    host.blocks (30, 64);
    EXPECT_EQ (host.processor->getDeclickAmount(), 0.0f);

    Harness silentHost (48000.0, true);
    silentHost.playHead.hasPosition = false;
    for (int b = 0; b < 10; ++b)
    {
        silentHost.playHead.playing = (b % 2) == 0;
        silentHost.block (64);
        EXPECT_EQ (silentHost.processor->getDeclickAmount(), 0.0f);
    }
}

TEST (Transport, RestartCrossfadesFromTheHeldPairOver5ms)
{
    Harness host (48000.0, true);
    host.set ("speed", 50.0f);
    host.playHead.playing = false;
    host.blocks (60, 64);
    const float held = host.outLeft.back();

    host.playHead.playing = true;
    host.playHead.timeInSamples = 0;
    host.block (241);

    const size_t first = host.outLeft.size() - 241;
    const float step = static_cast<float> (1.0 / (0.005 * 48000.0));
    float amount = 1.0f;
    for (size_t i = first; i < first + 241; ++i)
    {
        // The engines restarted with an empty history: their output is silence here.
        ASSERT_FLOAT_EQ (host.outLeft[i], amount * held) << i;
        amount = std::max (amount - step, 0.0f);
    }
    EXPECT_EQ (host.processor->getDeclickAmount(), 0.0f);
}

TEST (Transport, HostTempoIsLimitedAndKeptWhenMissing)
{
    // The tempo shows in the length of a Sync slice (1/8 note) captured at the next drop.
    struct Case
    {
        std::optional<double> bpm;
        std::uint64_t expectedLength = 0;
    };
    const Case cases[] = {
        { 10.0, 72000 }, // used as 20 BPM: 1.5 s
        { 500.0, 3600 }, // used as 400 BPM
        { 120.0, 12000 },
        { std::nullopt, 12000 }, // missing: the last tempo stays
        { 0.0, 12000 },          // not above 0: ignored
        { std::numeric_limits<double>::infinity(), 12000 },
    };

    Harness host (48000.0, true);
    host.playHead.playing = false;
    for (const auto& c : cases)
    {
        if (c.bpm)
            host.playHead.bpm = c.bpm;
        else
            host.playHead.bpm.reset();

        host.set ("speed", 100.0f);
        host.blocks (4);
        host.set ("speed", 50.0f);
        host.blocks (1);
        EXPECT_EQ (host.processor->engine.loop.getLoopLength(), c.expectedLength)
            << (c.bpm ? *c.bpm : -1.0);
        if (c.bpm && *c.bpm == 120.0)
            host.playHead.bpm = 120.0;
    }
}

TEST (Transport, DisplayFeedRunsOnlyWhileEnabledAndRestartsOnTheEnableEdge)
{
    struct Case
    {
        double rate;
        int samplesPerSlot;
    };
    for (const auto c : { Case { 48000.0, 400 }, Case { 44100.0, 368 } })
    {
        Harness host (c.rate);
        auto& display = host.processor->displayHistory;
        const auto prepared = display.getGeneration();

        host.blocks (20, 256);
        EXPECT_EQ (display.writeIndex.load(), 0u); // disabled: nothing written

        display.enabled.store (1);
        host.block (256);
        EXPECT_EQ (display.getGeneration(), prepared + 1); // the enable edge
        host.blocks (99, 256);
        EXPECT_EQ (display.writeIndex.load(), static_cast<std::uint32_t> (100 * 256 / c.samplesPerSlot));

        DisplaySlot slot;
        ASSERT_TRUE (display.pop (slot));
        EXPECT_EQ (slot.generation, prepared + 1);
        EXPECT_FLOAT_EQ (slot.targetSpeed, 1.0f);

        display.enabled.store (0);
        const auto written = display.writeIndex.load();
        host.blocks (20, 256);
        EXPECT_EQ (display.writeIndex.load(), written);

        host.processor->prepareToPlay (c.rate, 256);
        EXPECT_EQ (display.getGeneration(), prepared + 2);
    }
}

TEST (Transport, PositionsAtTheEndsOfTheRangeAreHandledWithoutOverflow)
{
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
    const TransportCase cases[] = {
        { "near the top, one block further", { { true, top - 200 }, { true, top - 136 } }, false },
        { "at the top, twice", { { true, top }, { true, top } }, false },
        { "from the bottom to the top", { { true, bottom }, { true, top } }, true },
        { "from the top to the bottom", { { true, top - 64 }, { true, bottom } }, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lastBlockRestarted (c), c.restarts) << c.what;
}

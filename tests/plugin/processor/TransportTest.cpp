#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace tarnwick;

using testhost::Harness;

namespace
{
struct Step
{
    bool playing;
    std::optional<std::int64_t> time; // position reported for the block, if any
};

/** What the judged block did: nothing; restarted the engines' motion and kept their histories
    (a start or stop); or restarted everything (a jump while playing). */
enum class Restart {
    none,
    motion,
    full
};

const char* nameOf (Restart r)
{
    return r == Restart::none ? "none" : r == Restart::motion ? "motion"
                                                              : "full";
}

struct TransportCase
{
    const char* what;
    std::vector<Step> steps; // blocks of 64 samples; the last one is judged
    Restart restart;
};

Restart lastBlockRestart (const TransportCase& c)
{
    Harness host (48000.0, true);
    // 20 blocks without a position (the transport is still unknown): the histories and the
    // spectral frames are under way when the steps begin (the first frame ran after 1024).
    host.playHead.hasPosition = false;
    host.blocks (20, 64);
    host.playHead.hasPosition = true;

    auto restart = Restart::none;
    for (const auto& s : c.steps)
    {
        host.playHead.playing = s.playing;
        host.playHead.timeInSamples = s.time;
        const auto generation = host.processor->displayHistory.getGeneration();
        const auto frames = host.processor->engine.modern.getFramesDone();
        host.block (64);

        // Any restart restarts the display feed; only a full one empties the spectral frame
        // (whose count of frames then starts again from 0).
        if (host.processor->displayHistory.getGeneration() == generation)
            restart = Restart::none;
        else
            restart = host.processor->engine.modern.getFramesDone() < frames ? Restart::full : Restart::motion;
    }
    return restart;
}
} // namespace

TEST (Transport, StartAndStopRestartTheMotionJumpsRestartEverything)
{
    const TransportCase cases[] = {
        { "start", { { false, 0 }, { true, 0 } }, Restart::motion },
        { "stop", { { true, 0 }, { true, 64 }, { false, 128 } }, Restart::motion },
        { "start at another place than the stop", { { true, 0 }, { false, 64 }, { true, 90000 } }, Restart::motion },
        { "jump of 2 while playing", { { true, 0 }, { true, 66 } }, Restart::full },
        { "jump back while playing", { { true, 1000 }, { true, 0 } }, Restart::full },
        { "jump back to 0 after playing on", { { true, 0 }, { true, 64 }, { true, 0 } }, Restart::full },
        { "exactly one block further", { { true, 0 }, { true, 64 }, { true, 128 } }, Restart::none },
        { "one sample off is tolerated", { { true, 0 }, { true, 65 } }, Restart::none },
        { "jump while stopped", { { false, 0 }, { false, 9000 } }, Restart::none },
        { "first block after preparation, already playing", { { true, 777 } }, Restart::none },
        { "playing without a position", { { true, std::nullopt }, { true, 5000 } }, Restart::none },
        // A host pre-rolling before the timeline's start: negative times are reported as 0.
        { "pre-roll held at 0", { { false, 0 }, { true, 0 }, { true, 0 }, { true, 0 } }, Restart::none },
        { "pre-roll ends on a block boundary", { { true, 0 }, { true, 0 }, { true, 0 }, { true, 64 } }, Restart::none },
        { "pre-roll ends inside a block", { { true, 0 }, { true, 0 }, { true, 23 } }, Restart::none },
        { "from 0 past the next block", { { true, 0 }, { true, 0 }, { true, 66 } }, Restart::full },
        { "from 0 to far away", { { true, 0 }, { true, 0 }, { true, 5000 } }, Restart::full },
        { "a position held while playing", { { true, 3000 }, { true, 3064 }, { true, 3064 } }, Restart::none },
        { "going on after a held position", { { true, 3000 }, { true, 3000 }, { true, 3064 } }, Restart::none },
        { "below the held position", { { true, 3000 }, { true, 3000 }, { true, 2990 } }, Restart::full },
    };

    for (const auto& c : cases)
        EXPECT_STREQ (nameOf (lastBlockRestart (c)), nameOf (c.restart)) << c.what;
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
        { "near the top, one block further", { { true, top - 200 }, { true, top - 136 } }, Restart::none },
        { "at the top, twice", { { true, top }, { true, top } }, Restart::none },
        { "from the bottom to the top", { { true, bottom }, { true, top } }, Restart::full },
        { "from the top to the bottom", { { true, top - 64 }, { true, bottom } }, Restart::full },
    };

    for (const auto& c : cases)
        EXPECT_STREQ (nameOf (lastBlockRestart (c)), nameOf (c.restart)) << c.what;
}

// A host's transport start or stop keeps the input the host has already delivered (a
// pre-roll before the play position, or audio flowing while stopped): at full speed the
// output stays the input delayed by the latency through any number of starts and stops, a
// tape stop right after a start sounds as it does when the transport had been running (the
// declick where a restart cuts a drag, a loop or the processed spectrum: RestartDeclickTest).
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tarnwick;

using testhost::Harness;

namespace
{
struct HostBlock
{
    bool playing;
    std::int64_t time; // the position the host reports for the block
    float speed;       // raw percent
};

/** A transport script in blocks of `size`: appended to, block by block. */
struct Script
{
    int size;
    std::vector<HostBlock> blocks;

    void stopped (int count, std::int64_t at, float speed = 100.0f)
    {
        for (int b = 0; b < count; ++b)
            blocks.push_back ({ false, at, speed });
    }

    /** Playing from `from` on, one block further each time. Returns the next position. */
    std::int64_t playing (int count, std::int64_t from, float speed = 100.0f)
    {
        for (int b = 0; b < count; ++b, from += size)
            blocks.push_back ({ true, from, speed });
        return from;
    }

    /** A host pre-rolling `length` samples before the timeline's start: the framework reports
        the negative times as 0. Returns the position of the block after the pre-roll. */
    std::int64_t preRoll (int length)
    {
        std::int64_t t = -length;
        for (; t < 0; t += size)
            blocks.push_back ({ true, 0, 100.0f });
        return t;
    }
};

void run (Harness& host, const Script& script)
{
    for (const auto& b : script.blocks)
    {
        host.playHead.playing = b.playing;
        host.playHead.timeInSamples = b.time;
        host.set ("speed", b.speed);
        host.block (script.size);
    }
}

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

const char* modeName (int mode) { return mode == 0 ? "Classic" : mode == 1 ? "Modern"
                                                                           : "Loop"; }
} // namespace

TEST (TransportPreRoll, AtFullSpeedTheOutputIsTheInputDelayedThroughStartsAndStops)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int size : { 256, 441 })
            for (int mode = 0; mode < 3; ++mode)
            {
                Harness host (rate, true);
                host.set ("mode", static_cast<float> (mode));
                const int latency = host.processor->getLatencySamples();

                Script script { size, {} };
                script.stopped (12, 0);                     // audio flowing, transport stopped
                auto next = script.preRoll (latency + 300); // start, held at 0, left inside a block
                next = script.playing (10, next);           //
                script.stopped (6, next);                   // stop
                next = script.playing (10, 200000);         // start somewhere else
                script.stopped (3, next);                   // stop
                script.playing (8, next);                   // start where it stopped

                const auto generation = host.processor->displayHistory.getGeneration();
                for (const auto& b : script.blocks)
                {
                    host.playHead.playing = b.playing;
                    host.playHead.timeInSamples = b.time;
                    host.block (size);
                    ASSERT_EQ (host.processor->getDeclickAmount(), 0.0f) << rate << " Hz, " << modeName (mode);
                }
                // Three starts and two stops, each a restart of the engines' motion.
                EXPECT_EQ (host.processor->displayHistory.getGeneration(), generation + 5);

                for (std::size_t i = 0; i < host.outLeft.size(); ++i)
                {
                    const auto at = static_cast<std::int64_t> (i);
                    ASSERT_TRUE (sameBits (host.outLeft[i], Harness::delayedInput (at, 0, latency)))
                        << rate << " Hz, blocks of " << size << ", " << modeName (mode) << ", sample " << i;
                    ASSERT_TRUE (sameBits (host.outRight[i], Harness::delayedInput (at, 1, latency)))
                        << rate << " Hz, blocks of " << size << ", " << modeName (mode) << ", sample " << i;
                }
            }
}

TEST (TransportPreRoll, ATapeStopRightAfterAStartSoundsAsWhenTheTransportHadBeenRunning)
{
    // The stop: down to 0 over six blocks, held, then back at 100 % (Loop re-arms, Classic
    // returns to live timing).
    const float stop[] = { 85.0f, 60.0f, 40.0f, 22.0f, 9.0f, 0.0f, 0.0f, 0.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f };
    constexpr int size = 512;
    constexpr int lead = 64; // blocks of input before the stop: longer than any slice plus the latency

    struct Start
    {
        const char* what;
        bool preRoll; // a host pre-rolling before the timeline's start, the stop on its first block
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (int mode = 0; mode < 3; ++mode)
            for (const auto start : { Start { "started on the block of the stop", false },
                                      Start { "pre-rolled from position 0", true } })
            {
                // Stopped (audio flowing), then started just before the stop.
                Script started { size, {} };
                Harness a (rate, true);
                a.set ("mode", static_cast<float> (mode));
                const int latency = a.processor->getLatencySamples();
                std::int64_t next = 0;

                if (start.preRoll)
                {
                    const int preRollBlocks = (latency + size - 1) / size;
                    started.stopped (lead - preRollBlocks, 0);
                    next = started.preRoll (latency);
                }
                else
                {
                    started.stopped (lead, 0);
                }
                for (const float speed : stop)
                    next = started.playing (1, next, speed);

                // The same input and speeds with the transport running all along.
                Script running { size, {} };
                for (const auto& b : started.blocks)
                    running.blocks.push_back ({ true, static_cast<std::int64_t> (running.blocks.size()) * size, b.speed });
                Harness b (rate, true);
                b.set ("mode", static_cast<float> (mode));

                run (a, started);
                run (b, running);

                // The measure: the two renders are the same, sample for sample, to the bit.
                ASSERT_EQ (a.outLeft.size(), b.outLeft.size());
                float heard = 0.0f; // how far the stop takes the output from the dry signal
                for (std::size_t i = 0; i < a.outLeft.size(); ++i)
                {
                    ASSERT_TRUE (sameBits (a.outLeft[i], b.outLeft[i]) && sameBits (a.outRight[i], b.outRight[i]))
                        << rate << " Hz, " << modeName (mode) << ", " << start.what << ", sample " << i << ": "
                        << a.outLeft[i] << " vs " << b.outLeft[i];
                    heard = std::max (heard, std::abs (a.outLeft[i] - Harness::delayedInput (static_cast<std::int64_t> (i), 0, latency)));
                }
                EXPECT_GT (heard, 0.1f) << rate << " Hz, " << modeName (mode) << ": the stop is heard";
            }
}

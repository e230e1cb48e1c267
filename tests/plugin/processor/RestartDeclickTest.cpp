// The 5 ms declick after an engine restart, for every cause (an accepted state, a jump of the
// play position, a transport start or stop): where the restart can cut a drag, a loop or the
// processed spectrum out of what is heard, the output starts on the last pair heard, stays
// between it and the restarted signal, and is the restarted signal exactly after 5 ms; where
// only the unchanged dry signal is heard, or nothing moves, it runs on without a fade.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace tarnwick;

using testhost::Harness;
using testhost::LockstepFrame;

namespace
{
enum class Cause { stateLoad,
                   jump,
                   transport };

struct HostBlock
{
    bool playing;
    float speed; // raw percent
};

struct Case
{
    const char* what;
    Cause cause;
    std::vector<HostBlock> blocks; // blocks of 256 at 48 kHz
    std::size_t restartBlock;      // the block the restart comes with
    bool declick[3];               // in Classic, Modern, Loop
    float mix = 100.0f;            // raw percent
    bool bypass = false;
};

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

const char* modeName (int mode) { return mode == 0 ? "Classic" : mode == 1 ? "Modern"
                                                                           : "Loop"; }

std::vector<Case> cases()
{
    std::vector<HostBlock> playingDrag, dragThenStop, dragWhileStopped, stopInTheReturn, stopBackAtRest, playingAtRest;
    for (int b = 0; b < 40; ++b)
    {
        const float drag = b < 10 ? 100.0f : 50.0f;
        const float dragAndBack = b >= 10 && b < 30 ? 50.0f : 100.0f; // Classic's return ends 240 + 961 samples after block 30
        playingDrag.push_back ({ true, drag });
        dragThenStop.push_back ({ b < 30, drag });
        dragWhileStopped.push_back ({ b >= 30, drag });
        stopInTheReturn.push_back ({ b < 32, dragAndBack });
        stopBackAtRest.push_back ({ b < 36, dragAndBack });
        playingAtRest.push_back ({ true, 100.0f });
    }
    return {
        { "a state load in the middle of a drag", Cause::stateLoad, playingDrag, 30, { true, true, true } },
        { "a state load at full speed", Cause::stateLoad, playingAtRest, 30, { true, true, true } }, // the histories empty
        { "a jump in the middle of a drag", Cause::jump, playingDrag, 30, { true, true, true } },
        { "a jump while bypassed", Cause::jump, playingDrag, 30, { true, true, true }, 100.0f, true }, // the dry signal empties too
        { "a stop in the middle of a drag", Cause::transport, dragThenStop, 30, { true, true, true } },
        { "a start while a drag runs on the audio flowing before it", Cause::transport, dragWhileStopped, 30, { true, true, true } },
        // Classic still returns and the loop fades out; Modern is back on its dry path.
        { "a stop during the return to live timing", Cause::transport, stopInTheReturn, 32, { true, false, true } },
        { "a stop once everything is back at full speed", Cause::transport, stopBackAtRest, 36, { false, false, false } },
        // Only the dry signal is heard, and it runs on.
        { "a stop in the middle of a drag while bypassed", Cause::transport, dragThenStop, 30, { false, false, false }, 100.0f, true },
        { "a stop in the middle of a drag at Mix 0", Cause::transport, dragThenStop, 30, { false, false, false }, 0.0f, false },
    };
}

class RestartDeclick : public ::testing::TestWithParam<int>
{};

TEST_P (RestartDeclick, FadesFromTheLastPairOver5msOnlyWhereTheOutputWouldJump)
{
    const int mode = GetParam();
    constexpr int size = 256;
    constexpr int declickLength = 240; // 5 ms at 48 kHz

    for (const auto& c : cases())
    {
        SCOPED_TRACE (testing::Message() << c.what << ", " << modeName (mode));
        Harness host (48000.0, true);
        LockstepFrame frame (48000.0); // the engine frame alone, restarted as the processor's is
        host.set ("mode", static_cast<float> (mode));
        host.set ("mix", c.mix);
        host.set ("bypass", c.bypass ? 1.0f : 0.0f);
        host.processor->prepareToPlay (48000.0, size); // the output ramps at rest on them
        const bool dryOnly = c.bypass || c.mix == 0.0f;
        std::int64_t position = 0;

        for (std::size_t block = 0; block < c.blocks.size(); ++block)
        {
            const auto& b = c.blocks[block];
            const bool restart = block == c.restartBlock;
            if (restart && c.cause == Cause::jump)
                position += 5000; // elsewhere in the song
            if (restart && c.cause == Cause::stateLoad)
            {
                juce::MemoryBlock state;
                host.processor->getStateInformation (state); // equal values: still a restart
                host.processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            }
            host.playHead.playing = b.playing;
            host.playHead.timeInSamples = position;
            if (b.playing)
                position += size;
            host.set ("speed", b.speed);

            const auto start = frame.wet.size();
            const float held[2] = { start > 0 ? host.outLeft.back() : 0.0f, start > 0 ? host.outRight.back() : 0.0f };
            if (restart)
            {
                if (c.cause == Cause::transport)
                    frame.frame->restartMotion();
                else
                    frame.frame->reset();
            }
            host.block (size);
            frame.block (size, host.processor->parameters.getRawParameterValue ("speed")->load(), 0.0f, mode);
            const bool fading = restart && c.declick[mode];

            for (auto i = start; i < frame.wet.size(); ++i)
            {
                const auto k = static_cast<int> (i - start);
                const float heard[2] = { dryOnly ? frame.dry[i].left : frame.wet[i].left, dryOnly ? frame.dry[i].right : frame.wet[i].right };
                const float out[2] = { host.outLeft[i], host.outRight[i] };

                for (int ch = 0; ch < 2; ++ch)
                {
                    if (fading && k == 0)
                    {
                        ASSERT_TRUE (sameBits (out[ch], held[ch])) << "the fade starts on the last pair heard: " << out[ch] << " vs " << held[ch];
                    }
                    else if (fading && k <= declickLength)
                    {
                        ASSERT_GE (out[ch], std::min (held[ch], heard[ch]) - 1e-6f) << "sample " << k << " of the fade";
                        ASSERT_LE (out[ch], std::max (held[ch], heard[ch]) + 1e-6f) << "sample " << k << " of the fade";
                    }
                    else
                    {
                        ASSERT_TRUE (sameBits (out[ch], heard[ch])) << "sample " << i << ": " << out[ch] << " vs " << heard[ch];
                    }
                }
            }
            if (fading)
            {
                EXPECT_EQ (host.processor->getDeclickAmount(), 0.0f);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Modes, RestartDeclick, ::testing::Values (0, 1, 2),
                          [] (const ::testing::TestParamInfo<int>& mode) { return std::string (modeName (mode.param)); });
} // namespace

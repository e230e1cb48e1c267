// The Modern engine's run-at-a-time path (processBlock, the engine frame's path) against
// processSample on a twin, bit for bit: outputs, frame counts, phase offsets and ramps,
// through full speed, glides, held slowdowns, the gain fade below 1/16, standstill, a motion
// restart, a reset and an absurdly loud burst, with runs of uneven lengths that start and end
// anywhere in those events, at every frame size.
#include "SpectralTestSignals.h"
#include "AudioThreadScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

using namespace tarnwick;
using namespace spectraltest;

namespace
{
constexpr int runLengths[] = { 1, 7, 64, 3, 100, 17, 512, 2, 256, 300, 63, 1024 };

/** The speed at sample i of a run of `length`: full speed, a glide down, held speeds (one
    below 1/16 and standstill among them), full speed again, jumps. */
float speedAt (std::size_t i, std::size_t length)
{
    static constexpr float held[] = { 1.0f, 0.5f, 0.5f, 0.73f, 0.03f, 0.0f, 1.0f, 1.0f, 0.35f, 0.9f, 1.0f, 0.2f };
    const std::size_t part = i * 12 / length;
    if (part == 2) // a glide: a new target at every run
    {
        const std::size_t partLength = length / 12;
        return 0.5f - 0.4f * static_cast<float> (i % partLength) / static_cast<float> (partLength);
    }
    return held[part];
}

bool sameBits (const double* a, const double* b, int count)
{
    return std::memcmp (a, b, static_cast<std::size_t> (count) * sizeof (double)) == 0;
}

class SpectralEngineRuns : public ::testing::TestWithParam<double>
{};
} // namespace

TEST_P (SpectralEngineRuns, MatchSampleBySampleBitForBit)
{
    const double rate = GetParam();
    SpectralEngine blockwise, samplewise;
    blockwise.prepare (rate);
    samplewise.prepare (rate);
    const int n = blockwise.getFftSize();

    const auto length = static_cast<std::size_t> (60 * n);
    auto in = noise (static_cast<int> (length), 0.3f, 77u);
    const auto tone = sine (static_cast<int> (length), 21.7, n, 0.4f);
    for (std::size_t i = 0; i < length; ++i)
    {
        in.left[i] += tone.left[i];
        in.right[i] -= 0.5f * tone.right[i];
    }
    // An absurdly loud burst (its spectrum overflows) in the middle of a held slowdown.
    for (std::size_t i = length * 9 / 24; i < length * 9 / 24 + 300; ++i)
        in.left[i] = i % 2 == 0 ? 3e37f : -3e37f;
    // Then, slowed down, a whisper and digital silence, long enough for the DC blockers to
    // decay through their flush to exact zeros.
    const std::size_t script = length;
    for (std::size_t i = 0; i < 3000; ++i)
    {
        in.left.push_back (1e-19f * tone.left[i]);
        in.right.push_back (-1e-19f * tone.right[i]);
    }
    const auto silence = static_cast<std::size_t> (100000.0 * rate / 48000.0);
    in.left.resize (script + silence, 0.0f);
    in.right.resize (script + silence, 0.0f);

    std::vector<float> outL (1024), outR (1024);
    std::size_t done = 0;
    uint64_t framesBeforeReset = 0;
    std::size_t resetAt = 0;
    for (int r = 0; done < in.left.size(); ++r)
    {
        const auto count = std::min (static_cast<std::size_t> (runLengths[r % 12]), in.left.size() - done);
        if (r == 150)
        {
            blockwise.restartMotion();
            samplewise.restartMotion();
        }
        if (framesBeforeReset == 0 && done >= length * 5 / 6)
        {
            framesBeforeReset = blockwise.getFramesDone();
            resetAt = done;
            blockwise.reset();
            samplewise.reset();
        }
        const float speed = done < script ? speedAt (done, length) : 0.5f;
        blockwise.setSpeed (speed);
        samplewise.setSpeed (speed);

        testsupport::onAudioThread ([&] {
            blockwise.processBlock (in.left.data() + done, in.right.data() + done, outL.data(), outR.data(), static_cast<int> (count));
            return 0;
        });
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto expected = testsupport::onAudioThread ([&] { return samplewise.processSample (in.left[done + i], in.right[done + i]); });
            ASSERT_EQ (outL[i], expected.left) << "sample " << done + i;
            ASSERT_EQ (outR[i], expected.right) << "sample " << done + i;
        }
        done += count;

        ASSERT_EQ (blockwise.getFramesDone(), samplewise.getFramesDone()) << done;
        ASSERT_TRUE (sameBits (blockwise.getPhaseOffsets(), samplewise.getPhaseOffsets(), blockwise.getNumBins())) << done;
        ASSERT_EQ (blockwise.getSpeedRamp().value, samplewise.getSpeedRamp().value) << done;
        ASSERT_EQ (blockwise.getMotionGain().value, samplewise.getMotionGain().value) << done;
        ASSERT_EQ (blockwise.getWetRamp().value, samplewise.getWetRamp().value) << done;
    }
    // The restart of the motion kept the frame schedule: one frame every hop from the first.
    EXPECT_EQ (framesBeforeReset, static_cast<uint64_t> ((resetAt - static_cast<std::size_t> (n)) / static_cast<std::size_t> (blockwise.getHopSize()) + 1));
    EXPECT_GT (framesBeforeReset, 150u);
    EXPECT_EQ (outL[0], 0.0f); // the blockers flushed to exact zeros
    EXPECT_EQ (outR[0], 0.0f);
}

TEST (SpectralEngineRuns, OutputsMayBeWrittenOverTheInputs)
{
    SpectralEngine inPlace, separate;
    inPlace.prepare (48000.0);
    separate.prepare (48000.0);
    const auto in = noise (20000, 0.5f, 5u);
    auto buffer = in;
    std::vector<float> outL (in.left.size()), outR (in.right.size());

    for (auto* e : { &inPlace, &separate })
        e->setSpeed (0.6f);
    for (std::size_t start = 0; start < in.left.size(); start += 500)
    {
        testsupport::onAudioThread ([&] {
            inPlace.processBlock (buffer.left.data() + start, buffer.right.data() + start, buffer.left.data() + start,
                                  buffer.right.data() + start, 500);
            separate.processBlock (in.left.data() + start, in.right.data() + start, outL.data() + start, outR.data() + start, 500);
            return 0;
        });
    }
    EXPECT_EQ (buffer.left, outL);
    EXPECT_EQ (buffer.right, outR);
}

INSTANTIATE_TEST_SUITE_P (Rates, SpectralEngineRuns, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0));

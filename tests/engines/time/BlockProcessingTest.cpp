// The run-at-a-time paths (processBlock of the Classic and Loop engines and of the engine
// frame) against processSample on a twin, bit for bit: outputs, dry pairs and rates, through
// sweeps, returns, re-anchors, captures, a reset and mode changes, with runs of uneven lengths
// that start and end anywhere in those events.
#include "TimeKernelSets.h"
#include "TimeReferenceScenarios.h"
#include "AudioThreadScope.h"
#include "engines/time/ClassicEngine.h"
#include "engines/time/LoopEngine.h"
#include "processor/TapeEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

using namespace tarnwick;

namespace
{
constexpr int runLengths[] = { 1, 7, 64, 3, 100, 17, 512, 2 };

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

/** Drives `blockwise` with processBlock and `samplewise` with processSample through every
    script; `setup` applies the block's speed (and mode) to an engine, `compare` runs one run
    through both and checks it. */
template <typename Engine, typename Prepare, typename SetSpeed, typename Compare>
void runScripts (double sampleRate, Prepare prepare, SetSpeed setSpeed, Compare compare, float gain = 1.0f,
                 timeref::Signal signal = timeref::Signal::noise)
{
    for (const auto& script : timeref::scripts())
    {
        SCOPED_TRACE (script.name);
        auto blockwise = std::make_unique<Engine>();
        auto samplewise = std::make_unique<Engine>();
        prepare (*blockwise, script);
        prepare (*samplewise, script);

        timeref::Source source { signal, sampleRate };
        const auto total = timeref::lengthOf (script, sampleRate);
        std::vector<float> inL, inR;
        std::int64_t done = 0;

        for (int r = 0; done < total; ++r)
        {
            const auto n = static_cast<int> (std::min<std::int64_t> (runLengths[r % 8], total - done));
            if (script.resetHalfway && r == 400)
            {
                blockwise->reset();
                samplewise->reset();
            }

            setSpeed (*blockwise, script, done);
            setSpeed (*samplewise, script, done);
            inL.resize (static_cast<size_t> (n));
            inR.resize (static_cast<size_t> (n));
            for (int i = 0; i < n; ++i)
            {
                source.next (inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)]);
                inL[static_cast<size_t> (i)] *= gain;
                inR[static_cast<size_t> (i)] *= gain;
            }

            compare (*blockwise, *samplewise, inL.data(), inR.data(), n, done);
            if (::testing::Test::HasFatalFailure())
                return;
            done += n;
        }
    }
}

/** The Classic engine's runs, with the batch sums on `sums`, against its samples at `gain` x
    the test signal. */
void classicRunsMatchSampleBySample (float gain, const classickernels::BatchSumKernels& sums)
{
    constexpr double rate = 48000.0;
    runScripts<ClassicEngine> (
        rate, [&sums] (ClassicEngine& e, const timeref::Script& s) { e.prepare (rate, s.maxSeconds, 1024, sums); },
        [] (ClassicEngine& e, const timeref::Script& s, std::int64_t i) { e.setSpeed (timeref::speedAt (s, i, rate)); },
        [] (ClassicEngine& a, ClassicEngine& b, const float* inL, const float* inR, int n, std::int64_t at) {
            float outL[512], outR[512], dryL[512], dryR[512], rates[512];
            testsupport::onAudioThread ([&] { return a.processBlock (inL, inR, outL, outR, dryL, dryR, rates, n); });

            for (int i = 0; i < n; ++i)
            {
                const auto out = testsupport::onAudioThread ([&] { return b.processSample (inL[i], inR[i]); });
                ASSERT_EQ (outL[i], out.left) << at + i;
                ASSERT_EQ (outR[i], out.right) << at + i;
                ASSERT_EQ (dryL[i], b.delayedInput (0)) << at + i;
                ASSERT_EQ (dryR[i], b.delayedInput (1)) << at + i;
                ASSERT_EQ (rates[i], static_cast<float> (b.currentRate())) << at + i;
            }

            ASSERT_EQ (a.delayedInput (0), b.delayedInput (0));
            ASSERT_EQ (a.currentRate(), b.currentRate());
            ASSERT_EQ (a.getReadPosition(), b.getReadPosition());
            ASSERT_EQ (a.getMotionGain(), b.getMotionGain());
            ASSERT_EQ (a.isDragging(), b.isDragging());
            ASSERT_EQ (a.isReanchoring(), b.isReanchoring());
        },
        gain);
}

/** The Classic runs on every batch-sum set this processor runs. */
class ClassicBlockProcessing : public ::testing::TestWithParam<int>
{
protected:
    static const classickernels::BatchSumKernels& sums() { return classickernels::runnableBatchSums (GetParam()); }
};

TEST_P (ClassicBlockProcessing, ClassicRunsMatchSampleBySample) { classicRunsMatchSampleBySample (1.0f, sums()); }

// A sum taken in another order differs in proportion to the level: at 8 x full scale it shows
// where a full-scale signal could still hide it.
TEST_P (ClassicBlockProcessing, ClassicRunsMatchSampleBySampleWhenHot) { classicRunsMatchSampleBySample (8.0f, sums()); }

INSTANTIATE_TEST_SUITE_P (InstructionSets, ClassicBlockProcessing, ::testing::Range (0, classickernels::runnableBatchSumCount()),
                          timetest::batchSumSetName);

/** The Loop engine's runs against its samples, `a` and `b` twins, one run of `n` samples. */
void expectLoopRunMatchesSamples (LoopEngine& a, LoopEngine& b, const float* inL, const float* inR, int n, std::int64_t at)
{
    float outL[512], outR[512];
    testsupport::onAudioThread ([&] { return a.processBlock (inL, inR, outL, outR, n); });

    for (int i = 0; i < n; ++i)
    {
        const auto out = testsupport::onAudioThread ([&] { return b.processSample (inL[i], inR[i]); });
        ASSERT_TRUE (sameBits (outL[i], out.left) && sameBits (outR[i], out.right))
            << at + i << ": " << outL[i] << " vs " << out.left << ", " << outR[i] << " vs " << out.right;
    }

    ASSERT_EQ (a.isPlaying(), b.isPlaying());
    ASSERT_EQ (a.getPlayPosition(), b.getPlayPosition());
    ASSERT_EQ (a.getMotionGain(), b.getMotionGain());
}

/** The Loop runs on every steady-lane set this processor runs. */
class LoopBlockProcessing : public ::testing::TestWithParam<int>
{
protected:
    static const loopkernels::SteadyLaneKernels& lanes() { return loopkernels::runnableSteadyLanes (GetParam()); }

    /** Two engines prepared alike on this set of lanes (latency 1024), then set up by `setUp`:
        the one to drive by runs and its sample-by-sample twin. */
    template <typename SetUp>
    static std::array<std::unique_ptr<LoopEngine>, 2> twins (double rate, SetUp setUp)
    {
        std::array<std::unique_ptr<LoopEngine>, 2> engines { std::make_unique<LoopEngine>(), std::make_unique<LoopEngine>() };
        for (auto& e : engines)
        {
            e->prepare (rate, 1024, lanes());
            setUp (*e);
        }
        return engines;
    }

    /** One run of `n` samples at `speed` through `blockwise` by runs and its twin sample by
        sample, compared. */
    static void expectTwinsRunAlike (LoopEngine& blockwise, LoopEngine& samplewise, float speed, const std::vector<float>& inL,
                                     const std::vector<float>& inR, int n, std::int64_t at)
    {
        blockwise.setSpeed (speed);
        samplewise.setSpeed (speed);
        expectLoopRunMatchesSamples (blockwise, samplewise, inL.data(), inR.data(), n, at);
    }
};

// The runs take the steady loop several samples at a time: groups that straddle the seam
// window's edge or the wrap, ramps that end inside a group and odd run lengths all come by;
// exact zeros (clicks) and hot levels show a sign or rounding the lanes would change.
TEST_P (LoopBlockProcessing, LoopRunsMatchSampleBySample)
{
    struct Case
    {
        double rate;
        int division;
        timeref::Signal signal;
        float gain;
    };

    for (const auto& c : { Case { 44100.0, 0, timeref::Signal::noise, 1.0f }, Case { 44100.0, 0, timeref::Signal::clicks, 1.0f },
                           Case { 96000.0, 1, timeref::Signal::sines, 8.0f }, Case { 48000.0, 0, timeref::Signal::clicks, 8.0f } })
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " Hz, division " << c.division << ", " << timeref::nameOf (c.signal)
                                           << " x " << c.gain);
        runScripts<LoopEngine> (
            c.rate,
            [&] (LoopEngine& e, const timeref::Script&) {
                e.prepare (c.rate, 1024, lanes());
                e.setDivision (c.division);
            },
            [&] (LoopEngine& e, const timeref::Script& s, std::int64_t i) { e.setSpeed (timeref::speedAt (s, i, c.rate)); },
            expectLoopRunMatchesSamples, c.gain, c.signal);
        if (HasFatalFailure())
            return;
    }
}

// A slice of a steady level: the loop's DC blocker decays through its flush threshold to an
// exact 0 while the runs play it.
TEST_P (LoopBlockProcessing, LoopRunsMatchSampleBySampleThroughTheBlockersFlush)
{
    constexpr double rate = 44100.0;
    const auto [blockwise, samplewise] = twins (rate, [] (LoopEngine& e) { e.setDivision (0); });

    std::vector<float> inL (512, 0.5f), inR (512, -0.25f);
    std::int64_t done = 0;
    bool silent = false;

    for (int r = 0; done < static_cast<std::int64_t> (3.0 * rate); ++r)
    {
        const int n = runLengths[r % 8];
        expectTwinsRunAlike (*blockwise, *samplewise, done < 8192 ? 1.0f : 0.5f, inL, inR, n, done);
        if (HasFatalFailure())
            return;
        done += n;

        float left = 1.0f, right = 1.0f;
        blockwise->processBlock (inL.data(), inR.data(), &left, &right, 1);
        const auto twin = samplewise->processSample (inL[0], inR[0]);
        ASSERT_TRUE (sameBits (left, twin.left) && sameBits (right, twin.right)) << done;
        silent = silent || (left == 0.0f && right == 0.0f && blockwise->isPlaying());
        ++done;
    }

    EXPECT_TRUE (silent); // the flush was reached
}

// Below 2 % the motion gain falls with the speed: steady runs of noise whose every sample
// has its own gain below 1, away from the seam and across it, at speeds that step inside runs.
TEST_P (LoopBlockProcessing, LoopRunsMatchSampleBySampleWhileTheGainFalls)
{
    constexpr double rate = 48000.0;
    const auto [blockwise, samplewise] = twins (rate, [] (LoopEngine& e) {
        e.setSyncToTempo (false);
        e.setFreeLength (30.0); // 1440 samples: the wrap comes by often
    });

    std::vector<float> inL (512), inR (512);
    std::uint32_t seed = 12345u;
    for (std::size_t k = 0; k < inL.size(); ++k)
    {
        seed = seed * 1664525u + 1013904223u;
        inL[k] = static_cast<float> (static_cast<std::int32_t> (seed)) * 0x1p-31f;
        inR[k] = -0.5f * inL[k];
    }

    const float slow[] = { 0.019f, 0.01f, 0.004f, 0.0f, 0.013f, 0.007f };
    std::int64_t done = 0;
    double lowestGain = 1.0;
    int slowInTheSeam = 0;

    for (int r = 0; done < static_cast<std::int64_t> (2.0 * rate); ++r)
    {
        const int n = runLengths[r % 8];
        // Slow in turn away from the seam and in it (within 180 samples of the slice's ends),
        // faster between.
        const double pos = blockwise->getPlayPosition();
        const bool inSeam = pos < 180.0 || pos > 1260.0;
        const bool slowNow = inSeam ? r % 3 != 0 : (done / 2400) % 2 == 1;
        const float speed = done < 4096 ? 1.0f : (slowNow ? slow[r % 6] : 0.6f);
        slowInTheSeam += inSeam && slowNow && blockwise->getMotionGain() < 1.0 ? 1 : 0;
        expectTwinsRunAlike (*blockwise, *samplewise, speed, inL, inR, n, done);
        if (HasFatalFailure())
            return;
        done += n;
        lowestGain = std::min (lowestGain, blockwise->getMotionGain());
    }

    EXPECT_LT (lowestGain, 0.5); // the gain did fall
    EXPECT_GT (slowInTheSeam, 20);
}

INSTANTIATE_TEST_SUITE_P (InstructionSets, LoopBlockProcessing, ::testing::Range (0, loopkernels::runnableSteadyLaneCount()),
                          timetest::steadyLaneSetName);

TEST (BlockProcessing, EngineFrameRunsMatchSampleBySampleThroughModeChanges)
{
    constexpr double rate = 48000.0;
    runScripts<TapeEngine> (
        rate, [] (TapeEngine& e, const timeref::Script&) { e.prepare (rate); },
        [] (TapeEngine& e, const timeref::Script& s, std::int64_t i) {
            const int modes[] = { 2, 0, 1, 2, 1, 0 };
            e.setMode (tarnwick::modeFromIndex (modes[static_cast<std::size_t> ((i * 10 / static_cast<std::int64_t> (3 * rate)) % 6)]));
            e.setSpeed (timeref::speedAt (s, i, rate));
        },
        [] (TapeEngine& a, TapeEngine& b, const float* inL, const float* inR, int n, std::int64_t at) {
            float outL[512], outR[512], dryL[512], dryR[512], rates[512];
            testsupport::onAudioThread ([&] { return a.processBlock (inL, inR, outL, outR, dryL, dryR, rates, n); });

            for (int i = 0; i < n; ++i)
            {
                const auto out = testsupport::onAudioThread ([&] { return b.processSample (inL[i], inR[i]); });
                ASSERT_EQ (outL[i], out.left) << at + i;
                ASSERT_EQ (outR[i], out.right) << at + i;
                ASSERT_EQ (dryL[i], b.classic.delayedInput (0)) << at + i;
                ASSERT_EQ (dryR[i], b.classic.delayedInput (1)) << at + i;
                ASSERT_EQ (rates[i], static_cast<float> (b.classic.currentRate())) << at + i;
            }
        });
}
} // namespace

// The run-at-a-time paths (processBlock of the Classic and Loop engines and of the engine
// frame) against processSample on a twin, bit for bit: outputs, dry pairs and rates, through
// sweeps, returns, re-anchors, captures, a reset and mode changes, with runs of uneven lengths
// that start and end anywhere in those events.
#include "TimeReferenceScenarios.h"
#include "AudioThreadScope.h"
#include "engines/time/ClassicEngine.h"
#include "engines/time/LoopEngine.h"
#include "processor/TapeEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace tarnwick;

namespace
{
constexpr int runLengths[] = { 1, 7, 64, 3, 100, 17, 512, 2 };

/** Drives `blockwise` with processBlock and `samplewise` with processSample through every
    script; `setup` applies the block's speed (and mode) to an engine, `compare` runs one run
    through both and checks it. */
template <typename Engine, typename Prepare, typename SetSpeed, typename Compare>
void runScripts (double sampleRate, Prepare prepare, SetSpeed setSpeed, Compare compare, float gain = 1.0f)
{
    for (const auto& script : timeref::scripts())
    {
        SCOPED_TRACE (script.name);
        auto blockwise = std::make_unique<Engine>();
        auto samplewise = std::make_unique<Engine>();
        prepare (*blockwise, script);
        prepare (*samplewise, script);

        timeref::Source source { timeref::Signal::noise, sampleRate };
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

/** The Classic engine's runs against its samples at `gain` x the test signal. */
void classicRunsMatchSampleBySample (float gain)
{
    constexpr double rate = 48000.0;
    runScripts<ClassicEngine> (
        rate, [] (ClassicEngine& e, const timeref::Script& s) { e.prepare (rate, s.maxSeconds, 1024); },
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

TEST (BlockProcessing, ClassicRunsMatchSampleBySample) { classicRunsMatchSampleBySample (1.0f); }

// A sum taken in another order differs in proportion to the level: at 8 x full scale it shows
// where a full-scale signal could still hide it.
TEST (BlockProcessing, ClassicRunsMatchSampleBySampleWhenHot) { classicRunsMatchSampleBySample (8.0f); }

TEST (BlockProcessing, LoopRunsMatchSampleBySample)
{
    constexpr double rate = 44100.0;
    runScripts<LoopEngine> (
        rate, [] (LoopEngine& e, const timeref::Script&) { e.prepare (rate, 1024); e.setDivision (0); },
        [] (LoopEngine& e, const timeref::Script& s, std::int64_t i) { e.setSpeed (timeref::speedAt (s, i, rate)); },
        [] (LoopEngine& a, LoopEngine& b, const float* inL, const float* inR, int n, std::int64_t at) {
            float outL[512], outR[512];
            testsupport::onAudioThread ([&] { return a.processBlock (inL, inR, outL, outR, n); });

            for (int i = 0; i < n; ++i)
            {
                const auto out = testsupport::onAudioThread ([&] { return b.processSample (inL[i], inR[i]); });
                ASSERT_EQ (outL[i], out.left) << at + i;
                ASSERT_EQ (outR[i], out.right) << at + i;
            }

            ASSERT_EQ (a.isPlaying(), b.isPlaying());
            ASSERT_EQ (a.getPlayPosition(), b.getPlayPosition());
        });
}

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

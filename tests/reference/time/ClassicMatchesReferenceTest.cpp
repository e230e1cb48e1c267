// The optimised ClassicEngine against the plain reference engine: same state transitions,
// the same dry signal bit for bit, and the output within 1e-6 on every sample of every
// script, signal and sample rate.
#include "ReferenceClassicEngine.h"
#include "AudioThreadScope.h"
#include "TimeReferenceScenarios.h"
#include "engines/time/ClassicEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <tuple>

namespace
{
using Params = std::tuple<double, timeref::Signal>;

// Each parameter pair is a sample rate and a test signal; the scripts are looped over inside the
// test.
class ClassicMatchesReference : public ::testing::TestWithParam<Params>
{};

TEST_P (ClassicMatchesReference, EveryScriptStaysWithin1e6)
{
    const double sampleRate = std::get<0> (GetParam());
    // These are the frame sizes that ReferenceSpectralEngine::prepare picks at the tested rates.
    const int latency = sampleRate > 50000.0 ? 2048 : 1024;

    for (const auto& script : timeref::scripts())
    {
        SCOPED_TRACE (script.name);
        // New engines for each script keep state from leaking into the next one.
        auto fast = std::make_unique<ClassicEngine>();
        auto plain = std::make_unique<reference::ReferenceClassicEngine>();
        fast->prepare (sampleRate, script.maxSeconds, latency);
        plain->prepare (sampleRate, script.maxSeconds, latency);
        // The reference decides when to re-anchor from its history size, so unequal buffers would
        // make the states part later.
        ASSERT_EQ (fast->getBufferSize(), plain->getBufferSize());

        timeref::Source source { std::get<1> (GetParam()), sampleRate };
        const auto total = timeref::lengthOf (script, sampleRate);
        double worst = 0.0;
        int reanchors = 0, returns = 0;

        for (std::int64_t i = 0; i < total; ++i)
        {
            if (i % script.blockSize == 0)
            {
                // Speed and reset act only at block starts, so the halfway point is rounded down
                // to one: for 1000 samples in blocks of 64, 500 / 64 = 7 gives sample 448.
                if (script.resetHalfway && i == (total / 2 / script.blockSize) * script.blockSize)
                {
                    fast->reset();
                    plain->reset();
                }
                const float speed = timeref::speedAt (script, i, sampleRate);
                fast->setSpeed (speed);
                plain->setSpeed (speed);
            }

            float l = 0.0f, r = 0.0f;
            source.next (l, r);
            // Read after a possible reset and before the sample is processed, so a later change to
            // false means a finished crossfade and not a reset.
            const bool wasReanchoring = plain->isReanchoring(), wasReturning = plain->isReturning();
            const auto a = testsupport::onAudioThread ([&] { return fast->processSample (l, r); });
            const auto b = plain->processSample (l, r);

            // States, rate and delayed input must agree exactly; only the output has a tolerance.
            // The first mismatch ends the whole test, remaining scripts included, and prints its
            // sample index.
            ASSERT_EQ (fast->isDragging(), plain->isDragging()) << i;
            ASSERT_EQ (fast->isReturning(), plain->isReturning()) << i;
            ASSERT_EQ (fast->isReanchoring(), plain->isReanchoring()) << i;
            ASSERT_EQ (fast->currentRate(), plain->currentRate()) << i;
            ASSERT_EQ (fast->delayedInput (0), plain->delayedInput (0)) << i;
            ASSERT_EQ (fast->delayedInput (1), plain->delayedInput (1)) << i;
            ASSERT_NEAR (static_cast<double> (a.left), static_cast<double> (b.left), 1e-6) << i;
            ASSERT_NEAR (static_cast<double> (a.right), static_cast<double> (b.right), 1e-6) << i;

            // Keeps the largest error of either channel over the script, for the recorded property
            // below.
            worst = std::max ({ worst, std::abs (static_cast<double> (a.left) - static_cast<double> (b.left)),
                                std::abs (static_cast<double> (a.right) - static_cast<double> (b.right)) });
            // Counts completed crossfades by the reference's flags, which the assertions above
            // have just matched to the optimised engine.
            reanchors += wasReanchoring && ! plain->isReanchoring() ? 1 : 0;
            returns += wasReturning && ! plain->isReturning() ? 1 : 0;
        }

        // The scripts reach the states they are meant to exercise.
        EXPECT_GE (returns, std::string (script.name) == "hold" ? 1 : 2);
        // Only this script has to re-anchor repeatedly; a missed count still lets the worst error
        // be recorded.
        if (std::string (script.name) == "hold")
        {
            EXPECT_GE (reanchors, 5);
        }
        // The script name in the key keeps one script's value from overwriting another's. The %.3g
        // format shows an error such as 2e-08, which std::to_string would print as 0.000000.
        RecordProperty (std::string ("worst_") + script.name, [&] { char text[32]; std::snprintf (text, sizeof (text), "%.3g", worst); return std::string (text); }());
    }
}

// Test names allow no dot, so the rate is cast to int first, giving names that begin with 44100
// and not 44100.000000.
std::string paramName (const ::testing::TestParamInfo<Params>& info)
{
    return std::to_string (static_cast<int> (std::get<0> (info.param))) + "_" + timeref::nameOf (std::get<1> (info.param));
}

// Three rates times three signals make nine tests, each running the full set of scripts.
INSTANTIATE_TEST_SUITE_P (RatesAndSignals, ClassicMatchesReference,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0),
                                              ::testing::Values (timeref::Signal::sines, timeref::Signal::noise,
                                                                 timeref::Signal::clicks)),
                          paramName);
} // namespace

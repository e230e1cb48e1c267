// The optimised LoopEngine against the plain reference engine: the same captures, slice
// lengths and copy progress, and the output within 1e-6 on every sample of every script,
// signal and sample rate, with the loop settings changing between captures.
#include "ReferenceLoopEngine.h"
#include "AudioThreadScope.h"
#include "TimeReferenceScenarios.h"
#include "engines/time/LoopEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <tuple>

namespace
{
using Params = std::tuple<double, timeref::Signal>;

// Takes a sample rate and a signal as parameters; the test body supplies the scripts and the
// changing loop settings.
class LoopMatchesReference : public ::testing::TestWithParam<Params>
{};

/** Settings a host might send, changing every few blocks: each capture meets another slice
    length (Sync divisions at several tempi, short and long Free lengths). */
template <typename Engine>
void applySettings (Engine& engine, std::int64_t block)
{
    // Settings hold for 23 blocks. Block 100 gives 100 / 23 = 4, so phase 4, division 4, sync on
    // and a tempo of 148. Phases repeat after 8 steps and divisions after 6, so the combination
    // repeats after 24.
    const auto phase = static_cast<int> ((block / 23) % 8);
    engine.setSyncToTempo (phase != 3 && phase != 6);
    engine.setDivision (static_cast<int> ((block / 23) % 6));
    // Phases 2 and 5 use the extreme tempi 20 and 400; the others run from 120 to 169.
    engine.setTempo (phase == 5 ? 400.0 : (phase == 2 ? 20.0 : 120.0 + 7.0 * phase));
    // Sync is off in phases 3 and 6, so the free lengths tried with it off are 20 and 333.3.
    engine.setFreeLength (phase == 3 ? 20.0 : 333.3);
}

TEST_P (LoopMatchesReference, EveryScriptStaysWithin1e6)
{
    const double sampleRate = std::get<0> (GetParam());
    const int latency = sampleRate > 50000.0 ? 2048 : 1024;

    for (const auto& script : timeref::scripts())
    {
        SCOPED_TRACE (script.name);
        // Both engines start fresh for each script and receive identical calls from here on, so
        // any difference comes from their own processing.
        auto fast = std::make_unique<LoopEngine>();
        auto plain = std::make_unique<reference::ReferenceLoopEngine>();
        fast->prepare (sampleRate, latency);
        plain->prepare (sampleRate, latency);

        timeref::Source source { std::get<1> (GetParam()), sampleRate };
        const auto total = timeref::lengthOf (script, sampleRate);
        double worst = 0.0;
        int captures = 0;

        for (std::int64_t i = 0; i < total; ++i)
        {
            if (i % script.blockSize == 0)
            {
                const auto block = i / script.blockSize;
                // Rounds the midpoint down to a block start; the plain half of total might never
                // be met inside this branch.
                if (script.resetHalfway && i == (total / 2 / script.blockSize) * script.blockSize)
                {
                    fast->reset();
                    plain->reset();
                }
                // Settings follow the reset, so both engines hold the same ones whatever a reset
                // does to them. They also precede the speed, so a slowdown in this block meets the
                // new values.
                applySettings (*fast, block);
                applySettings (*plain, block);
                const float speed = timeref::speedAt (script, i, sampleRate);
                fast->setSpeed (speed);
                plain->setSpeed (speed);
            }

            float l = 0.0f, r = 0.0f;
            source.next (l, r);
            // The state before the sample is needed to recognise a new capture below; reading it
            // after the reset keeps the reset itself from counting.
            const bool wasPlaying = plain->isPlaying();
            const auto before = plain->getCopiedCount();
            // Only the optimised engine runs inside onAudioThread; the reference is called
            // directly.
            const auto a = testsupport::onAudioThread ([&] { return fast->processSample (l, r); });
            const auto b = plain->processSample (l, r);

            // Play state, slice length and copy progress must match exactly. A slip of one sample
            // is thus reported at its source, before it shows up as an output error.
            ASSERT_EQ (fast->isPlaying(), plain->isPlaying()) << i;
            ASSERT_EQ (fast->getLoopLength(), plain->getLoopLength()) << i;
            ASSERT_EQ (fast->getCopiedCount(), plain->getCopiedCount()) << i;
            ASSERT_NEAR (static_cast<double> (a.left), static_cast<double> (b.left), 1e-6) << i;
            ASSERT_NEAR (static_cast<double> (a.right), static_cast<double> (b.right), 1e-6) << i;

            worst = std::max ({ worst, std::abs (static_cast<double> (a.left) - static_cast<double> (b.left)),
                                std::abs (static_cast<double> (a.right) - static_cast<double> (b.right)) });
            // A capture shows as playback starting, or as the copied count falling while playback
            // goes on: 500 followed by 1 is a new capture, 500 followed by 501 is the same one.
            captures += plain->isPlaying() && (! wasPlaying || plain->getCopiedCount() < before) ? 1 : 0;
        }

        EXPECT_GE (captures, 2); // every script captures, fades out, re-arms and captures again
        // One key per script keeps all the worst errors, formatted so that very small values stay
        // readable.
        RecordProperty (std::string ("worst_") + script.name, [&] { char text[32]; std::snprintf (text, sizeof (text), "%.3g", worst); return std::string (text); }());
    }
}

// Builds names from the whole-number rate and the signal, which keeps them free of dots and
// distinct for each combination.
std::string paramName (const ::testing::TestParamInfo<Params>& info)
{
    return std::to_string (static_cast<int> (std::get<0> (info.param))) + "_" + timeref::nameOf (std::get<1> (info.param));
}

// Covers every pairing of the three rates and three signals.
INSTANTIATE_TEST_SUITE_P (RatesAndSignals, LoopMatchesReference,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0),
                                              ::testing::Values (timeref::Signal::sines, timeref::Signal::noise,
                                                                 timeref::Signal::clicks)),
                          paramName);
} // namespace

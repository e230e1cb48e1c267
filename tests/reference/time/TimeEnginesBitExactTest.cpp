// The optimised Classic and Loop engines give exactly the bits of the plain step-by-step
// engines: every sum, product and conversion is defined down to its order, so nothing but
// equality is right. Hot signals (up to 8 times full scale) are included because a
// reordered single-precision sum differs in proportion to the level and can pass an absolute
// tolerance at full scale while failing above it.
#include "ReferenceClassicEngine.h"
#include "AudioThreadScope.h"
#include "ReferenceLoopEngine.h"
#include "TimeReferenceScenarios.h"
#include "engines/time/ClassicEngine.h"
#include "engines/time/LoopEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace
{
using Params = std::tuple<float, timeref::Signal>;

class TimeEnginesBitExact : public ::testing::TestWithParam<Params>
{};

/** Runs both engines of a pair through every script and counts the samples that differ. */
template <typename Fast, typename Plain, typename Prepare>
std::int64_t differingSamples (Prepare prepare, float gain, timeref::Signal signal)
{
    constexpr double sampleRate = 48000.0;
    std::int64_t differing = 0;

    for (const auto& script : timeref::scripts())
    {
        auto fast = std::make_unique<Fast>();
        auto plain = std::make_unique<Plain>();
        prepare (*fast, script);
        prepare (*plain, script);

        timeref::Source source { signal, sampleRate };
        const auto total = timeref::lengthOf (script, sampleRate);
        for (std::int64_t i = 0; i < total; ++i)
        {
            if (i % script.blockSize == 0)
            {
                const float speed = timeref::speedAt (script, i, sampleRate);
                fast->setSpeed (speed);
                plain->setSpeed (speed);
            }

            float l = 0.0f, r = 0.0f;
            source.next (l, r);
            const auto a = testsupport::onAudioThread ([&] { return fast->processSample (l * gain, r * gain); });
            const auto b = plain->processSample (l * gain, r * gain);
            differing += (a.left != b.left || a.right != b.right) ? 1 : 0;
        }
    }
    return differing;
}

TEST_P (TimeEnginesBitExact, ClassicEqualsTheStepByStepEngine)
{
    const auto prepare = [] (auto& engine, const timeref::Script& script) { engine.prepare (48000.0, script.maxSeconds, 1024); };
    EXPECT_EQ ((differingSamples<ClassicEngine, reference::ReferenceClassicEngine> (prepare, std::get<0> (GetParam()), std::get<1> (GetParam()))), 0);
}

TEST_P (TimeEnginesBitExact, LoopEqualsTheStepByStepEngine)
{
    const auto prepare = [] (auto& engine, const timeref::Script&) { engine.prepare (48000.0, 1024); };
    EXPECT_EQ ((differingSamples<LoopEngine, reference::ReferenceLoopEngine> (prepare, std::get<0> (GetParam()), std::get<1> (GetParam()))), 0);
}

INSTANTIATE_TEST_SUITE_P (GainsAndSignals, TimeEnginesBitExact,
                          ::testing::Combine (::testing::Values (1.0f, 8.0f),
                                              ::testing::Values (timeref::Signal::sines, timeref::Signal::noise)));
} // namespace

// The optimised Classic and Loop engines give exactly the bits of the plain step-by-step
// reference engines, and the same states on every sample: through every script (sweeps,
// steps, holds that re-anchor, returns, re-armed captures, a reset halfway, Loop settings
// changing between captures), at every sample rate, on every signal. Every sum, product and
// conversion is defined down to its order, so nothing but equality is right. Hot signals (8
// times full scale) are included because a reordered single-precision sum differs in
// proportion to the level and could hide under full scale.
#include "ReferenceClassicEngine.h"
#include "AudioThreadScope.h"
#include "ReferenceLoopEngine.h"
#include "TimeReferenceScenarios.h"
#include "engines/time/ClassicEngine.h"
#include "engines/time/LoopEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>

using namespace tarnwick;

namespace
{
enum class Engine { classic,
                    loop };

struct SignalCase
{
    timeref::Signal kind;
    float gain;
};

using Params = std::tuple<Engine, double, SignalCase>;

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

/** Settings a host might send, changing every few blocks: each capture meets another slice
    length (Sync divisions at several tempi, short and long Free lengths). */
template <typename Loop>
void applyLoopSettings (Loop& engine, std::int64_t block)
{
    const auto phase = static_cast<int> ((block / 23) % 8);
    engine.setSyncToTempo (phase != 3 && phase != 6);
    engine.setDivision (static_cast<int> ((block / 23) % 6));
    engine.setTempo (phase == 5 ? 400.0 : (phase == 2 ? 20.0 : 120.0 + 7.0 * phase));
    engine.setFreeLength (phase == 3 ? 20.0 : 333.3);
}

/** What the pair of engines went through in one script. */
struct Seen
{
    int reanchors = 0, returns = 0, captures = 0;
};

/** Classic: the states, the rate and the dry pair after every sample. */
void expectSameState (const ClassicEngine& fast, const reference::ReferenceClassicEngine& plain, Seen& seen, bool wasReanchoring,
                      bool wasReturning, std::int64_t i)
{
    ASSERT_EQ (fast.isDragging(), plain.isDragging()) << i;
    ASSERT_EQ (fast.isReturning(), plain.isReturning()) << i;
    ASSERT_EQ (fast.isReanchoring(), plain.isReanchoring()) << i;
    ASSERT_EQ (fast.currentRate(), plain.currentRate()) << i;
    ASSERT_TRUE (sameBits (fast.delayedInput (0), plain.delayedInput (0)) && sameBits (fast.delayedInput (1), plain.delayedInput (1))) << i;
    seen.reanchors += wasReanchoring && ! plain.isReanchoring() ? 1 : 0;
    seen.returns += wasReturning && ! plain.isReturning() ? 1 : 0;
}

/** Loop: the captures, slice lengths and copy progress after every sample. */
void expectSameState (const LoopEngine& fast, const reference::ReferenceLoopEngine& plain, Seen& seen, bool wasPlaying,
                      std::uint64_t copiedBefore, std::int64_t i)
{
    ASSERT_EQ (fast.isPlaying(), plain.isPlaying()) << i;
    ASSERT_EQ (fast.getLoopLength(), plain.getLoopLength()) << i;
    ASSERT_EQ (fast.getCopiedCount(), plain.getCopiedCount()) << i;
    seen.captures += plain.isPlaying() && (! wasPlaying || plain.getCopiedCount() < copiedBefore) ? 1 : 0;
}

template <typename Fast, typename Plain>
void runScript (const timeref::Script& script, double sampleRate, SignalCase signal, Seen& seen)
{
    const int latency = sampleRate > 50000.0 ? 2048 : 1024;
    auto fast = std::make_unique<Fast>();
    auto plain = std::make_unique<Plain>();
    constexpr bool isLoop = std::is_same_v<Fast, LoopEngine>;

    if constexpr (isLoop)
    {
        fast->prepare (sampleRate, latency);
        plain->prepare (sampleRate, latency);
    }
    else
    {
        fast->prepare (sampleRate, script.maxSeconds, latency);
        plain->prepare (sampleRate, script.maxSeconds, latency);
        ASSERT_EQ (fast->getBufferSize(), plain->getBufferSize());
    }

    timeref::Source source { signal.kind, sampleRate };
    const auto total = timeref::lengthOf (script, sampleRate);

    for (std::int64_t i = 0; i < total; ++i)
    {
        if (i % script.blockSize == 0)
        {
            if (script.resetHalfway && i == (total / 2 / script.blockSize) * script.blockSize)
            {
                fast->reset();
                plain->reset();
            }
            if constexpr (isLoop)
            {
                applyLoopSettings (*fast, i / script.blockSize);
                applyLoopSettings (*plain, i / script.blockSize);
            }
            const float speed = timeref::speedAt (script, i, sampleRate);
            fast->setSpeed (speed);
            plain->setSpeed (speed);
        }

        float l = 0.0f, r = 0.0f;
        source.next (l, r);
        l *= signal.gain;
        r *= signal.gain;

        if constexpr (isLoop)
        {
            const bool wasPlaying = plain->isPlaying();
            const auto copiedBefore = plain->getCopiedCount();
            const auto a = testsupport::onAudioThread ([&] { return fast->processSample (l, r); });
            const auto b = plain->processSample (l, r);
            ASSERT_TRUE (sameBits (a.left, b.left) && sameBits (a.right, b.right)) << i << ": " << a.left << " vs " << b.left;
            expectSameState (*fast, *plain, seen, wasPlaying, copiedBefore, i);
        }
        else
        {
            const bool wasReanchoring = plain->isReanchoring(), wasReturning = plain->isReturning();
            const auto a = testsupport::onAudioThread ([&] { return fast->processSample (l, r); });
            const auto b = plain->processSample (l, r);
            ASSERT_TRUE (sameBits (a.left, b.left) && sameBits (a.right, b.right)) << i << ": " << a.left << " vs " << b.left;
            expectSameState (*fast, *plain, seen, wasReanchoring, wasReturning, i);
        }
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

class TimeEnginesMatchReference : public ::testing::TestWithParam<Params>
{};

TEST_P (TimeEnginesMatchReference, EveryScriptGivesTheReferenceBits)
{
    const auto [engine, sampleRate, signal] = GetParam();

    for (const auto& script : timeref::scripts())
    {
        SCOPED_TRACE (script.name);
        Seen seen;

        if (engine == Engine::classic)
            runScript<ClassicEngine, reference::ReferenceClassicEngine> (script, sampleRate, signal, seen);
        else
            runScript<LoopEngine, reference::ReferenceLoopEngine> (script, sampleRate, signal, seen);

        if (HasFatalFailure())
            return;

        // The scripts reach the states they are meant to exercise.
        const bool hold = std::string (script.name) == "hold";
        if (engine == Engine::classic)
        {
            EXPECT_GE (seen.returns, hold ? 1 : 2);
            if (hold)
            {
                EXPECT_GE (seen.reanchors, 5);
            }
        }
        else
        {
            EXPECT_GE (seen.captures, 2); // every script captures, fades out, re-arms and captures again
        }
    }
}

std::string paramName (const ::testing::TestParamInfo<Params>& info)
{
    const auto [engine, rate, signal] = info.param;
    return std::string (engine == Engine::classic ? "Classic_" : "Loop_") + std::to_string (static_cast<int> (rate)) + "_"
           + timeref::nameOf (signal.kind) + (signal.gain != 1.0f ? "_hot" : "");
}

INSTANTIATE_TEST_SUITE_P (EnginesRatesAndSignals, TimeEnginesMatchReference,
                          ::testing::Combine (::testing::Values (Engine::classic, Engine::loop),
                                              ::testing::Values (44100.0, 48000.0, 96000.0),
                                              ::testing::Values (SignalCase { timeref::Signal::sines, 1.0f },
                                                                 SignalCase { timeref::Signal::noise, 1.0f },
                                                                 SignalCase { timeref::Signal::clicks, 1.0f },
                                                                 SignalCase { timeref::Signal::sines, 8.0f },
                                                                 SignalCase { timeref::Signal::noise, 8.0f })),
                          paramName);
} // namespace

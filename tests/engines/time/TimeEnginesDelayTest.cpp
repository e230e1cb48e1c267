// At a speed of exactly 1 both time engines are a pure delay by their latency, bit for bit,
// including across ring wraps and after a reset (old history must never leak out).
#include "TimeEngineSignals.h"
#include "AudioThreadScope.h"
#include "engines/time/ClassicEngine.h"
#include "engines/time/LoopEngine.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarnwick;

namespace
{
struct DelayCase
{
    double sampleRate;
    int latency;
};

const DelayCase delayCases[] = { { 44100.0, 1024 }, { 48000.0, 1024 }, { 96000.0, 2048 } };

/** Runs `count` samples at speed 1 (set once per 256-sample block, as the driver does) and
    checks output == input delayed by `latency`, with silence first. */
template <typename Engine, typename AfterSample>
void expectExactDelay (Engine& engine, int latency, std::int64_t count, timetest::Noise& noise, AfterSample afterSample)
{
    std::vector<float> inL (static_cast<std::size_t> (count)), inR (static_cast<std::size_t> (count));

    for (std::int64_t i = 0; i < count; ++i)
    {
        if (i % 256 == 0)
            engine.setSpeed (1.0f);

        const auto k = static_cast<std::size_t> (i);
        inL[k] = noise.next();
        inR[k] = noise.next();
        const auto out = testsupport::onAudioThread ([&] { return engine.processSample (inL[k], inR[k]); });
        const float expectedL = i < latency ? 0.0f : inL[k - static_cast<std::size_t> (latency)];
        const float expectedR = i < latency ? 0.0f : inR[k - static_cast<std::size_t> (latency)];

        if (out.left != expectedL || out.right != expectedR)
        {
            ADD_FAILURE() << "sample " << i << ": " << out.left << ", " << out.right
                          << " instead of " << expectedL << ", " << expectedR;
            return;
        }

        afterSample (expectedL, expectedR);
    }
}
} // namespace

TEST (TimeEnginesDelay, ClassicAtSpeedOneIsTheExactlyDelayedInput)
{
    for (const auto& c : delayCases)
    {
        SCOPED_TRACE (c.sampleRate);
        auto engine = std::make_unique<ClassicEngine>();
        engine->prepare (c.sampleRate, 0.25, c.latency); // short ring: the run wraps it often
        ASSERT_EQ (engine->getLatency(), c.latency);

        timetest::Noise noise;
        const auto count = static_cast<std::int64_t> (engine->getBufferSize()) * 3 + 17;
        auto checkDry = [&] (float l, float r) {
            ASSERT_EQ (engine->delayedInput (0), l);
            ASSERT_EQ (engine->delayedInput (1), r);
        };

        expectExactDelay (*engine, c.latency, count, noise, checkDry);
        engine->reset();
        expectExactDelay (*engine, c.latency, 3 * c.latency, noise, checkDry);
    }
}

TEST (TimeEnginesDelay, LoopAtSpeedOneIsTheExactlyDelayedInput)
{
    for (const auto& c : delayCases)
    {
        SCOPED_TRACE (c.sampleRate);
        auto engine = std::make_unique<LoopEngine>();
        engine->prepare (c.sampleRate, c.latency);

        timetest::Noise noise;
        // Past one full turn of the history (2 x 12 s + latency + 64 samples).
        const auto count = static_cast<std::int64_t> (2 * engine->getMaxLoopLength()) + c.latency + 5000;
        expectExactDelay (*engine, c.latency, count, noise, [] (float, float) {});
        EXPECT_FALSE (engine->isPlaying());
        engine->reset();
        expectExactDelay (*engine, c.latency, 3 * c.latency, noise, [] (float, float) {});
    }
}

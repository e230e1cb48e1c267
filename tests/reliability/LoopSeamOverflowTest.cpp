// The Loop engine holding a slice whose first and last samples are the largest floats: the
// mean of the slice's ends, formed in single precision, overflows, and the seam blend turns
// that into NaN on every sample (infinity times a zero weight). No state may keep it: the held
// loop is silent instead of NaN, and after the release the engine is plainly idle again.
#include "AudioThreadScope.h"
#include "engines/time/LoopEngine.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>

using namespace tarnwick;

namespace
{
constexpr int latency = 1024;
constexpr std::int64_t slice = 12000; // 1/8 at 120 BPM, 48 kHz
constexpr std::int64_t captureAt = 20000;

float input (std::int64_t i, int channel)
{
    // The capture at captureAt takes the slice captureAt - latency - slice .. captureAt - latency - 1.
    if (i == captureAt - latency - slice || i == captureAt - latency - 1)
        return FLT_MAX;

    return static_cast<float> ((channel == 0 ? 0.5 : -0.4) * std::sin (0.01 * static_cast<double> (i)));
}
} // namespace

TEST (LoopSeamOverflow, AHeldSliceWithOverflowingEndsStaysFiniteAndTheEngineRecovers)
{
    auto engine = std::make_unique<LoopEngine>();
    engine->prepare (48000.0, latency);
    std::int64_t i = 0;
    const auto run = [&] (std::int64_t until, bool checkIdle) {
        for (; i < until; ++i)
        {
            const auto out = testsupport::onAudioThread ([&] { return engine->processSample (input (i, 0), input (i, 1)); });
            ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right)) << i;

            if (checkIdle)
            {
                ASSERT_EQ (out.left, input (i - latency, 0)) << i;
                ASSERT_EQ (out.right, input (i - latency, 1)) << i;
            }
        }
    };

    run (captureAt, false);
    engine->setSpeed (0.5f);
    run (captureAt + 2 * slice, false); // the slice played once, held
    ASSERT_TRUE (engine->isPlaying());

    engine->setSpeed (1.0f);
    run (captureAt + 2 * slice + 960, false); // the 20 ms fade-out
    run (captureAt + 3 * slice, true);        // idle: the input delayed, bit for bit
}

/*
 * Checks the two steps that turn a knob percentage into a speed. percentFraction() limits the
 * percentage to a fraction from 0 to 1, and shapedSpeed() bends that fraction by the tension, from
 * a square root at -1 through a straight line at 0 to a square at 1.
 */
#include "processor/SpeedShaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarnwick;

TEST (SpeedShaper, CurveFollowsTensionTable)
{
    struct Case
    {
        float tension, fraction, shaped;
    };
    // The values follow fraction ^ (2 ^ tension): at tension -0.5 the exponent is 0.7071, so 0.5
    // becomes 0.6125.
    const Case cases[] = {
        { -1.0f, 0.9f, 0.9487f },
        { -1.0f, 0.75f, 0.8660f },
        { -1.0f, 0.25f, 0.5000f },
        { -1.0f, 0.1f, 0.3162f },
        { -0.5f, 0.9f, 0.9282f },
        { -0.5f, 0.5f, 0.6125f },
        { -0.5f, 0.1f, 0.1963f },
        { 0.0f, 0.9f, 0.9000f },
        { 0.0f, 0.5f, 0.5000f },
        { 0.0f, 0.1f, 0.1000f },
        { 0.5f, 0.9f, 0.8616f },
        { 0.5f, 0.5f, 0.3752f },
        { 0.5f, 0.1f, 0.0385f },
        { 1.0f, 0.9f, 0.8100f },
        { 1.0f, 0.5f, 0.2500f },
        { 1.0f, 0.25f, 0.0625f },
        { 1.0f, 0.1f, 0.0100f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (SpeedShaper::shapedSpeed (c.fraction, c.tension), c.shaped, 5e-5)
            << "tension " << c.tension << " fraction " << c.fraction;

    // The single-precision result at 50 % and full negative tension, to the bit.
    EXPECT_EQ (SpeedShaper::shapedSpeed (0.5f, -1.0f), 0.70710677f);
    EXPECT_EQ (SpeedShaper::shapedSpeed (0.5f, 0.0f), 0.5f);
    EXPECT_EQ (SpeedShaper::shapedSpeed (0.5f, 1.0f), 0.25f);
}

TEST (SpeedShaper, EndsAreFixedForEveryTensionAndOnlyTheEndStopIsNormalSpeed)
{
    // 0.125 is exact in binary, so the loop meets -1, 0 and 1 without drift.
    for (float t = -1.0f; t <= 1.0f; t += 0.125f)
    {
        EXPECT_EQ (SpeedShaper::shapedSpeed (1.0f, t), 1.0f) << t;
        EXPECT_EQ (SpeedShaper::shapedSpeed (0.0f, t), 0.0f) << t;
        // 99.999 on the knob's grid is never exactly normal speed, whatever the tension.
        EXPECT_LT (SpeedShaper::shapedSpeed (SpeedShaper::percentFraction (99.999f), t), 1.0f) << t;
    }

    struct Case
    {
        float percent, fraction;
    };
    const Case fractions[] = { { 100.0f, 1.0f }, { 250.0f, 1.0f }, { 0.0f, 0.0f }, { -3.0f, 0.0f }, { 50.0f, 0.5f } };
    for (const auto& c : fractions)
        EXPECT_EQ (SpeedShaper::percentFraction (c.percent), c.fraction) << c.percent;

    // NaN passes through the limits, unlike in OutputStage::mixFraction(), so a caller has to
    // handle it.
    EXPECT_TRUE (std::isnan (SpeedShaper::percentFraction (std::numeric_limits<float>::quiet_NaN())));
}

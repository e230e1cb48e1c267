/*
 * Steps LinearRamp by hand to check that it counts its samples, lands on the target itself and
 * restarts only for a different target.
 */
#include "processor/LinearRamp.h"

#include <gtest/gtest.h>

using namespace tarnwick;

TEST (LinearRamp, MovesInLengthStepsAndLandsExactly)
{
    LinearRamp ramp;
    ramp.length = 3;
    ramp.setAtRest (0.0f);
    ramp.setTarget (1.0f);

    EXPECT_FLOAT_EQ (ramp.next(), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (ramp.next(), 2.0f / 3.0f);
    EXPECT_EQ (ramp.next(), 1.0f); // exact, not 3 * (1/3)
    EXPECT_EQ (ramp.next(), 1.0f);
    EXPECT_EQ (ramp.countdown, 0);
}

TEST (LinearRamp, EqualTargetIsIgnoredAndNewTargetRestartsFromPresentValue)
{
    LinearRamp ramp;
    ramp.length = 4;
    ramp.setAtRest (0.0f);
    ramp.setTarget (1.0f);
    ramp.next();
    ramp.next(); // value 0.5

    // Two of four steps remain; a restart would put the countdown back to 4.
    ramp.setTarget (1.0f);
    EXPECT_EQ (ramp.countdown, 2);

    ramp.setTarget (0.0f); // a full length again, whatever the distance
    EXPECT_EQ (ramp.countdown, 4);
    // From 0.5 to 0 in four steps: -0.5 / 4.
    EXPECT_FLOAT_EQ (ramp.step, -0.125f);
    for (int i = 0; i < 4; ++i)
        ramp.next();
    EXPECT_EQ (ramp.value, 0.0f);
}

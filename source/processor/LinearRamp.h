// LinearRamp: the single-precision ramp used for the mode weights, the Mix, Output and
// Bypass ramps and inside the Loop and Modern engines. Audio thread only; no allocation.
#pragma once

#include <cstdint>

namespace tarnwick
{
struct LinearRamp
{
    float value = 0.0f;    // current value
    float target = 0.0f;   // value the ramp is heading for
    float step = 0.0f;     // amount added per sample while moving
    int32_t length = 1;    // samples of a full move (at least 1 once prepared)
    int32_t countdown = 0; // samples left; 0 at rest

    /** Starts a move from the present value that takes `length` samples, whatever the distance.
        A target equal to the current one is ignored, so re-sending it every block costs nothing. */
    void setTarget (float x) noexcept
    {
        if (x == target)
            return;

        target = x;
        countdown = length;
        step = (x - value) / static_cast<float> (length);
    }

    /** Advances one sample; the last step lands exactly on the target. */
    float next() noexcept
    {
        if (countdown > 0)
        {
            value += step;

            if (--countdown == 0)
                value = target;
        }

        return value;
    }

    /** Puts the ramp at rest on v. */
    void setAtRest (float v) noexcept
    {
        value = v;
        target = v;
        countdown = 0;
    }
};
} // namespace tarnwick

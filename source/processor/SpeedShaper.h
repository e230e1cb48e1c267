// The speed curve: turns the knob fraction and Tension into the one speed all engines follow.
// Evaluated once per block on the audio thread; keeps no state.
#pragma once

#include <cmath>

namespace tarnwick
{
namespace SpeedShaper
{
/** A 0..100 control as a fraction: value / 100, exactly 1 at 100 or more and exactly 0 at 0
    or less (the knob position of speed, the wet amount of mix). */
inline float percentFraction (float percent) noexcept
{
    if (percent >= 100.0f)
        return 1.0f;

    if (percent <= 0.0f)
        return 0.0f;

    return percent / 100.0f;
}

/** s ^ (2 ^ tension) in single precision. Both ends are fixed points: 1 stays exactly 1 (so only
    the knob's end stop counts as normal speed) and 0 stays 0. A non-finite result is passed on;
    every engine treats a non-finite speed as normal speed. */
inline float shapedSpeed (float fraction, float tension) noexcept
{
    const float exponent = powf (2.0f, tension);
    return powf (fraction, exponent);
}
} // namespace SpeedShaper
} // namespace tarnwick

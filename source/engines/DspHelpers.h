// Small numeric helpers shared by the mode engines. Header-only, audio-thread safe.
#pragma once

#include "engines/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
/** A time constant as a sample count, fixed once per preparation: max(1, trunc(seconds * rate)). */
inline int samplesFor (double seconds, double sampleRate) noexcept
{
    return std::max (1, static_cast<int> (seconds * sampleRate));
}

/** Pole of the one-pole DC blocker with its corner at 5 Hz. */
inline double dcBlockerCoefficient (double sampleRate) noexcept
{
    return std::exp (dcBlockerPoleExponent / sampleRate);
}

/** The value a DC blocker keeps as its state: tiny outputs become exact zeros (no denormals). */
inline double flushTiny (double y) noexcept
{
    return std::abs (y) < 1e-25 ? 0.0 : y;
}

/** One-pole DC blocker, y = x - x[n-1] + a * y[n-1], for one channel, in double precision.
    `process` returns the unflushed output; the stored output is flushed below 1e-25. */
struct DcBlocker
{
    double lastInput = 0.0;
    double lastOutput = 0.0;

    double process (double x, double coefficient) noexcept
    {
        const double y = x - lastInput + coefficient * lastOutput;
        lastInput = x;
        lastOutput = flushTiny (y);
        return y;
    }

    /** Makes the blocker continue from a steady signal v (input and output both v). */
    void settleOn (double v) noexcept
    {
        lastInput = v;
        lastOutput = v;
    }

    void clear() noexcept { settleOn (0.0); }
};
} // namespace tarnwick

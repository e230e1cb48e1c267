// BinMath: scalar helpers of the Modern engine's region pass (rounding of the shifts, the
// rotation of short regions), header-only but for the vector rotation of long regions (xsimd,
// the platform's baseline set). Plain functions on caller-owned arrays; audio thread, no
// allocation.
#pragma once

#include "Complex.h"

#include <cmath>

namespace spectral::binmath
{
/** rotateAddPair for runs of at least 8 bins, in vectors. */
void rotateAddPairLong (const Complex* inL, const Complex* inR, Complex* outL, Complex* outR, float c, float s, int count) noexcept;

/** out[k] += (c x - s y, c y + s x) for (x, y) = in[k], for the left and the right bins alike,
    k < count; in and out must not overlap. Inline: regions are often a few bins long. */
inline void rotateAddPair (const Complex* inL, const Complex* inR, Complex* outL, Complex* outR, float c, float s, int count) noexcept
{
    if (count >= 8)
    {
        rotateAddPairLong (inL, inR, outL, outR, c, s, count);
        return;
    }
    for (int k = 0; k < count; ++k)
    {
        outL[k].re += c * inL[k].re - s * inL[k].im;
        outL[k].im += c * inL[k].im + s * inL[k].re;
        outR[k].re += c * inR[k].re - s * inR[k].im;
        outR[k].im += c * inR[k].im + s * inR[k].re;
    }
}

/** std::round (halves away from zero), exactly, without the library call: below 2^52 adding
    and taking away 2^52 rounds to the nearest integer with halves to even, and a half that went
    down is stepped up; larger values, infinities and NaN are returned as they are. */
inline double roundHalfAway (double x) noexcept
{
    const double a = std::fabs (x);
    if (! (a < 4503599627370496.0))
        return x;
    double r = (a + 4503599627370496.0) - 4503599627370496.0;
    r += a - r == 0.5 ? 1.0 : 0.0;
    return std::copysign (r, x);
}
} // namespace spectral::binmath

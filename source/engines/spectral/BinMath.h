// BinMath: the per-bin passes of the Modern engine's frames, on xsimd's vector math (SSE2 on
// x86-64, NEON on ARM), single precision where the engine works in floats and double where
// it derives from phases. The functions are xsimd's; this file adds the cases its arc
// tangent and hypotenuse leave to the caller (0/0 and inf/inf for the arc tangent, parts
// whose squares leave the float range for the hypotenuse), so that every result is within a
// few units in the last place of the correctly rounded one for every float input, zeros,
// denormals, infinities and NaN included. Sums are taken in lanes, not in bin order.
// Plain functions on caller-owned arrays; audio thread, no allocation.
#pragma once

#include "Complex.h"

#include <cmath>

namespace spectral::binmath
{
/** out[k] = atan2 (y[k], x[k]) in single precision, k < count. */
void atan2Of (const float* y, const float* x, float* out, int count) noexcept;

/** phases[k] = atan2 (bins[k].im, bins[k].re) in single precision, stored as double, k < count. */
void phasesOf (const Complex* bins, double* phases, int count) noexcept;

/** out[k] = hypot (x[k], y[k]) in single precision, k < count. */
void hypotOf (const float* x, const float* y, float* out, int count) noexcept;

/** sines[k] = sin (angles[k]) and cosines[k] = cos (angles[k]) in single precision, k < count. */
void sinCosOf (const float* angles, float* sines, float* cosines, int count) noexcept;

/** The sums of a frame's magnitude pass. */
struct BinSums
{
    double leftEnergy = 0.0;  // sum of im * im + re * re of the left bins
    double rightEnergy = 0.0; // the same for the right bins
    double flux = 0.0;        // sum of max (magnitude - previous magnitude, 0)
    double total = 0.0;       // sum of the previous magnitudes
};

/** magnitude[k] = hypot (left[k]) + hypot (right[k]) with the sums of BinSums against
    previous[k], which then takes magnitude[k]; k < count. */
BinSums magnitudesOf (const Complex* left, const Complex* right, float* magnitude, float* previous, int count) noexcept;

/** Magnitudes alone, as magnitudesOf computes them, for a frame whose successor needs them. */
void magnitudesOnly (const Complex* left, const Complex* right, float* magnitude, int count) noexcept;

/** The exact floor of a double, as std::floor for every input, the way advanceBins takes it. */
double floorOf (double x) noexcept;

/** The frequency and offset pass, in double precision: for k < count, with
    wrap (x) = x - 2 pi floor ((x + pi) / 2 pi),
    d = wrap (phase[k] - previous[k] - expected[k]), binFrequency[k] = (d + expected[k]) / hop and
    phaseOffset[k] = wrap (r * binFrequency[k] * hop + phaseOffset[k]); hop is a power of two. */
void advanceBins (const double* phase, const double* previous, const double* expected, double r, double hop,
                  double* binFrequency, double* phaseOffset, int count) noexcept;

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

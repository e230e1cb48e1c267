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

/** The frequency and offset pass, in double precision: for k < count, with
    wrap (x) = x - 2 pi floor ((x + pi) / 2 pi),
    d = wrap (phase[k] - previous[k] - expected[k]), binFrequency[k] = (d + expected[k]) / hop and
    phaseOffset[k] = wrap (r * binFrequency[k] * hop + phaseOffset[k]). */
void advanceBins (const double* phase, const double* previous, const double* expected, double r, double hop,
                  double* binFrequency, double* phaseOffset, int count) noexcept;

/** out[k] += (c x - s y, c y + s x) for (x, y) = in[k], for the left and the right bins alike,
    k < count; in and out must not overlap. */
void rotateAddPair (const Complex* inL, const Complex* inR, Complex* outL, Complex* outR, float c, float s, int count) noexcept;
} // namespace spectral::binmath

// VectorMath: the per-bin transcendental functions of the Modern engine's frames, four or
// two bins at a time in SSE2 (baseline x86-64), so that a frame no longer waits on one math
// library call per bin. Internally in double precision, so every result is the float nearest
// to the exact value in practically every case, within 1 ULP of the standard library's
// single-precision functions; the hypotenuse is the standard library's own computation and
// equals it bit for bit. Plain functions on caller-owned arrays; audio thread, no allocation.
#pragma once

#include "Complex.h"

namespace spectral::vecmath
{
/** out[k] = hypot (bins[k].re, bins[k].im) in single precision for k < count, as
    sqrt ((double) re * re + (double) im * im) rounded to float (infinite when either part is,
    even if the other is NaN). */
void hypotOf (const Complex* bins, float* out, int count) noexcept;

/** phases[k] = atan2 (bins[k].im, bins[k].re) rounded to single precision, stored as double,
    for k < count, with the standard library's signed zeros, infinities and NaN. */
void atan2Of (const Complex* bins, double* phases, int count) noexcept;

/** sines[k] = sin (angles[k]) and cosines[k] = cos (angles[k]) in single precision for
    k < count; accurate for angles in [-pi, pi], which is all the engine passes. */
void sinCosOf (const float* angles, float* sines, float* cosines, int count) noexcept;

/** The frequency and offset pass of a frame, two bins at a time with the scalar operations and
    results: for k < count, with wrap (x) = x - 2 pi floor ((x + pi) / 2 pi),
    d = wrap (phase[k] - previous[k] - expected[k]),
    binFrequency[k] = (d + expected[k]) * perHop (perHop = 1 / hop, a power of two) and
    phaseOffset[k] = wrap (r * binFrequency[k] * hop + phaseOffset[k]). */
void advanceBins (const double* phase, const double* previous, const double* expected, double r, double hop,
                  double* binFrequency, double* phaseOffset, int count) noexcept;

/** The exact floor of a double, as std::floor, for every input. */
double floorOf (double x) noexcept;
} // namespace spectral::vecmath

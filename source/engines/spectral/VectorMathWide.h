// VectorMathWide: the AVX versions of VectorMath's arc tangent and frequency pass, four
// doubles at a time with exactly the operations of the SSE2 versions, so the same results.
// Called by VectorMath only, and only when the processor has AVX; audio thread, no allocation.
#pragma once

#include "Complex.h"

namespace spectral::vecmath::wide
{
/** As vecmath::atan2Of, for a count that is a multiple of 8. */
void atan2Of (const Complex* bins, double* phases, int count) noexcept;

/** As vecmath::advanceBins, for a count that is a multiple of 4. */
void advanceBins (const double* phase, const double* previous, const double* expected, double r, double hop,
                  double* binFrequency, double* phaseOffset, int count) noexcept;
} // namespace spectral::vecmath::wide

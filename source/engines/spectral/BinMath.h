// BinMath: the scalar rounding of the Modern engine's region shifts. Header-only; audio
// thread, no allocation.
#pragma once

#include <cmath>

namespace spectral::binmath
{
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

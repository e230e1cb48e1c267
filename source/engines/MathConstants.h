// Mathematical constants of the engines and their tests, each written once. Header-only,
// compile-time values; usable on any thread.
#pragma once

namespace tarnwick
{
/** The double nearest to pi. */
inline constexpr double pi = 3.141592653589793;

/** 2 pi: pi doubled, exactly. */
inline constexpr double twoPi = 2.0 * pi;

/** The corner of the engines' DC blockers, in Hz. */
inline constexpr double dcBlockerCornerHz = 5.0;

/** -2 pi times the DC blockers' corner (rad/s): their pole is exp of this over the sample rate. */
inline constexpr double dcBlockerPoleExponent = -2.0 * pi * dcBlockerCornerHz;
static_assert (dcBlockerPoleExponent == -31.41592653589793, "the pole's exponent, to the bit");

/** The angle of twiddle factor k of an n-point forward transform, -2 pi k / n, evaluated in that
    order (so every table built from it holds the same bits). */
constexpr double twiddleAngle (int k, int n) noexcept { return -2.0 * pi * k / n; }
} // namespace tarnwick

// The steady loop signal's arithmetic on a vector of doubles, shared by every set of the Loop
// engine's steady lanes (LoopSteadyLanes): the cubic through each lane's four neighbours and
// the seam's crossfade, operation for operation as the one-sample path does them. Each set
// includes it with its own vector type; audio thread only.
#pragma once

#include "engines/time/LoopSteadyLanes.h"

#include <xsimd/xsimd.hpp>

namespace tarnwick
{
namespace loopkernels
{
/** The four-point cubic through neighbours p[0] .. p[3] at fraction f. */
template <typename Doubles>
inline Doubles cubicThrough (const Doubles (&p)[4], const Doubles& f) noexcept
{
    const auto a1 = Doubles (0.5) * (p[2] - p[0]);
    const auto a2 = p[0] - Doubles (2.5) * p[1] + Doubles (2.0) * p[2] - Doubles (0.5) * p[3];
    const auto a3 = Doubles (1.5) * (p[1] - p[2]) + Doubles (0.5) * (p[3] - p[0]);
    return ((a3 * f + a2) * f + a1) * f + p[1];
}

/** The left and right loop signals of the lanes at positions x (toEnd = length - x) with
    gains `gain`; cubicOf (channel data) gives a channel's cubics at those positions. */
template <typename Doubles, typename CubicOf>
inline void loopSignals (const SteadySlice& s, const Doubles& x, const Doubles& toEnd, const Doubles& gain, CubicOf cubicOf,
                         Doubles& left, Doubles& right) noexcept
{
    const Doubles width (s.width);
    if (xsimd::all ((x >= width) & (toEnd >= width)))
    {
        // All outside the seam window: the weight is exactly 1, so the edge term is edge x 0
        // and the cubic's product with 1 is the cubic itself.
        left = gain * (Doubles (s.edgeOffL) + cubicOf (s.l)) + Doubles (s.offsetL);
        right = gain * (Doubles (s.edgeOffR) + cubicOf (s.r)) + Doubles (s.offsetR);
        return;
    }

    const Doubles zero (0.0), one (1.0);
    const auto dist = xsimd::select (toEnd < x, toEnd, x); // std::min (x, length - x)
    const auto q = dist / width;
    const auto u = xsimd::select (dist >= width, one, xsimd::select (q < zero, zero, xsimd::select (one < q, one, q)));
    const auto seam = u * u * (Doubles (3.0) - Doubles (2.0) * u);
    const auto keep = one - seam;
    left = gain * (Doubles (s.edgeL) * keep + cubicOf (s.l) * seam) + Doubles (s.offsetL);
    right = gain * (Doubles (s.edgeR) * keep + cubicOf (s.r) * seam) + Doubles (s.offsetR);
}
} // namespace loopkernels
} // namespace tarnwick

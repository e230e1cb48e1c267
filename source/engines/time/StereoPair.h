// StereoPair: a left and a right double that the time engines carry through their per-sample
// arithmetic side by side. On x86-64 both live in one SSE2 register, so each operation is one
// instruction for the two channels; every operation is the plain IEEE double operation on
// each lane, so the results are the same bits as two scalar computations. Header-only,
// audio-thread safe, no state.
#pragma once

#include "engines/Sse2.h"

#include <cmath>

namespace tarnwick
{
#if TARNWICK_SSE2
struct StereoPair
{
    __m128d v;

    static StereoPair of (double left, double right) noexcept { return { _mm_set_pd (right, left) }; }
    static StereoPair both (double x) noexcept { return { _mm_set1_pd (x) }; }
    static StereoPair load (const double* leftThenRight) noexcept { return { _mm_loadu_pd (leftThenRight) }; }
    static StereoPair fromFloats (float left, float right) noexcept
    {
        return { _mm_cvtps_pd (_mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right))) };
    }

    /** Samples i .. i + 3 of two channels (four floats each) as four pairs, in order. */
    static void fromWindows (const float* left, const float* right, StereoPair (&out)[4]) noexcept
    {
        const __m128 l = _mm_loadu_ps (left);
        const __m128 r = _mm_loadu_ps (right);
        const __m128 low = _mm_unpacklo_ps (l, r);  // l0 r0 l1 r1
        const __m128 high = _mm_unpackhi_ps (l, r); // l2 r2 l3 r3
        out[0] = { _mm_cvtps_pd (low) };
        out[1] = { _mm_cvtps_pd (_mm_movehl_ps (low, low)) };
        out[2] = { _mm_cvtps_pd (high) };
        out[3] = { _mm_cvtps_pd (_mm_movehl_ps (high, high)) };
    }

    void store (double* leftThenRight) const noexcept { _mm_storeu_pd (leftThenRight, v); }
    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    /** Both lanes rounded to float, as a static_cast of each would. */
    void toFloats (float& leftOut, float& rightOut) const noexcept
    {
        const __m128 f = _mm_cvtpd_ps (v);
        leftOut = _mm_cvtss_f32 (f);
        rightOut = _mm_cvtss_f32 (_mm_shuffle_ps (f, f, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    /** Each lane, or exactly 0 where its magnitude is below 1e-25 (no denormals in feedback state). */
    StereoPair flushedTiny() const noexcept
    {
        const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), v);
        return { _mm_andnot_pd (_mm_cmplt_pd (magnitude, _mm_set1_pd (1e-25)), v) };
    }

    /** Each lane, or exactly 0 where it is infinite or NaN: what a feedback state may keep, so
        that one overflow cannot stay in it for good. Finite lanes pass bit for bit. */
    StereoPair finiteOrZero() const noexcept
    {
        // x - x is 0 for every finite x, NaN for infinities and NaN.
        return { _mm_and_pd (_mm_cmpeq_pd (_mm_sub_pd (v, v), _mm_setzero_pd()), v) };
    }

    /** flushedTiny().finiteOrZero() in one step: each lane where its magnitude is at least
        1e-25 and finite, else exactly +0. The two comparisons run side by side, which keeps a
        feedback state's recurrence short. */
    StereoPair feedbackState() const noexcept { return whereFeedbackKept (*this); }

    /** `value` in the lanes that feedbackState() keeps, exactly +0 in the others. */
    StereoPair whereFeedbackKept (StereoPair value) const noexcept
    {
        const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), v);
        const __m128d largestFinite = _mm_set1_pd (1.7976931348623157e308);
        const __m128d kept = _mm_and_pd (_mm_cmpge_pd (magnitude, _mm_set1_pd (1e-25)), _mm_cmple_pd (magnitude, largestFinite));
        return { _mm_and_pd (kept, value.v) };
    }
};

inline StereoPair operator+ (StereoPair a, StereoPair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
inline StereoPair operator- (StereoPair a, StereoPair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
inline StereoPair operator* (StereoPair a, StereoPair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
#else
struct StereoPair
{
    double l, r;

    static StereoPair of (double left, double right) noexcept { return { left, right }; }
    static StereoPair both (double x) noexcept { return { x, x }; }
    static StereoPair load (const double* leftThenRight) noexcept { return { leftThenRight[0], leftThenRight[1] }; }
    static StereoPair fromFloats (float left, float right) noexcept
    {
        return { static_cast<double> (left), static_cast<double> (right) };
    }

    static void fromWindows (const float* left, const float* right, StereoPair (&out)[4]) noexcept
    {
        for (int k = 0; k < 4; ++k)
            out[k] = fromFloats (left[k], right[k]);
    }

    void store (double* leftThenRight) const noexcept
    {
        leftThenRight[0] = l;
        leftThenRight[1] = r;
    }
    double left() const noexcept { return l; }
    double right() const noexcept { return r; }

    void toFloats (float& leftOut, float& rightOut) const noexcept
    {
        leftOut = static_cast<float> (l);
        rightOut = static_cast<float> (r);
    }

    StereoPair flushedTiny() const noexcept
    {
        return { std::abs (l) < 1e-25 ? 0.0 : l, std::abs (r) < 1e-25 ? 0.0 : r };
    }

    StereoPair finiteOrZero() const noexcept
    {
        return { std::isfinite (l) ? l : 0.0, std::isfinite (r) ? r : 0.0 };
    }

    StereoPair feedbackState() const noexcept { return flushedTiny().finiteOrZero(); }

    StereoPair whereFeedbackKept (StereoPair value) const noexcept
    {
        const auto kept = [] (double x) noexcept { return std::isfinite (x) && std::abs (x) >= 1e-25; };
        return { kept (l) ? value.l : 0.0, kept (r) ? value.r : 0.0 };
    }
};

inline StereoPair operator+ (StereoPair a, StereoPair b) noexcept { return { a.l + b.l, a.r + b.r }; }
inline StereoPair operator- (StereoPair a, StereoPair b) noexcept { return { a.l - b.l, a.r - b.r }; }
inline StereoPair operator* (StereoPair a, StereoPair b) noexcept { return { a.l * b.l, a.r * b.r }; }
#endif

/** One step of the one-pole DC blocker on both channels, y = x - previous x + a x previous y:
    returns y as computed. The state keeps x and y, or 0 where either is non-finite (an
    overflow of an absurd input must not stay in the feedback), and y as exactly 0 below 1e-25
    in magnitude (no denormals in the feedback). */
inline StereoPair dcBlockerStep (StereoPair x, StereoPair coefficient, StereoPair& previousInput,
                                 StereoPair& previousOutput) noexcept
{
    const auto y = x - previousInput + coefficient * previousOutput;
    previousInput = x.finiteOrZero();
    previousOutput = y.feedbackState();
    return y;
}

/** dcBlockerStep with the pole's product with the stored output carried from step to step in
    `poleProduct` (start it at coefficient x previousOutput): taken from y as soon as y is known
    and masked where the state is flushed, the same number (a x +0 is +0, the pole being
    positive), with the multiplication beside the flush instead of on the recurrence's path. */
inline StereoPair dcBlockerStepCarried (StereoPair x, StereoPair coefficient, StereoPair& previousInput,
                                        StereoPair& previousOutput, StereoPair& poleProduct) noexcept
{
    const auto y = x - previousInput + poleProduct;
    previousInput = x.finiteOrZero();
    previousOutput = y.feedbackState();
    poleProduct = y.whereFeedbackKept (coefficient * y);
    return y;
}
} // namespace tarnwick

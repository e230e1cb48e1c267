// Inner kernels of the Classic engine's interpolated reads: weights, tap products and their
// sums in tap order (two chains side by side per register), and the steady dragging step.
// Shared by the per-sample and the run-by-run paths (whose batched reads of eight heads are
// ClassicBatchSums'); audio thread only, no allocation.
#pragma once

#include "engines/Sse2.h"
#include "engines/time/ClassicEngine.h"
#include "engines/time/StereoPair.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__GNUC__)
 #define TARNWICK_HOT_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
 #define TARNWICK_HOT_INLINE __forceinline
#else
 #define TARNWICK_HOT_INLINE inline
#endif

#if defined(__GNUC__)
 #define TARNWICK_OUT_OF_LINE __attribute__ ((noinline))
#elif defined(_MSC_VER)
 #define TARNWICK_OUT_OF_LINE __declspec(noinline)
#else
 #define TARNWICK_OUT_OF_LINE
#endif

namespace tarnwick
{
namespace classickernels
{
#if TARNWICK_SSE2
/** The 16 products weight x sample of each channel, taps 4j .. 4j + 3 in element j. */
struct TapLanes
{
    __m128 left[4], right[4];
};

/** Interpolation weights of taps 4k .. 4k + 3 in w[k]. */
struct Weights
{
    __m128 w[4];
};

/** The products, four taps at a time; each is rounded to single precision on its own, as in
    a plain tap-by-tap sum. */
TARNWICK_HOT_INLINE TapLanes accumulateTaps (const Weights& weights, const float* l, const float* r) noexcept
{
    const auto& w = weights.w;
    TapLanes a; // NOLINT(cppcoreguidelines-pro-type-member-init): every lane is set below
    for (int j = 0; j < 4; ++j)
    {
        a.left[j] = _mm_mul_ps (w[j], _mm_loadu_ps (l + 4 * j));
        a.right[j] = _mm_mul_ps (w[j], _mm_loadu_ps (r + 4 * j));
    }
    return a;
}

/** Both channels' sums, tap by tap from k = -7 up in single precision (the order is part of
    the result): left and right run as two chains side by side in lanes 0 and 1. */
TARNWICK_HOT_INLINE __m128 reduceToPair (const TapLanes& a) noexcept
{
    __m128 sums = _mm_setzero_ps();
    for (int j = 0; j < 4; ++j)
    {
        const __m128 low = _mm_unpacklo_ps (a.left[j], a.right[j]);  // l0 r0 l1 r1
        const __m128 high = _mm_unpackhi_ps (a.left[j], a.right[j]); // l2 r2 l3 r3
        sums = _mm_add_ps (sums, low);
        sums = _mm_add_ps (sums, _mm_movehl_ps (low, low));
        sums = _mm_add_ps (sums, high);
        sums = _mm_add_ps (sums, _mm_movehl_ps (high, high));
    }
    return sums;
}

/** The single-precision sums of one head as doubles. */
TARNWICK_HOT_INLINE StereoPair headSums (const TapLanes& a) noexcept
{
    return { _mm_cvtps_pd (reduceToPair (a)) };
}

/** The same for two heads (the re-anchor crossfade); the two chains of each run side by side. */
TARNWICK_HOT_INLINE void headSums (const TapLanes& a, const TapLanes& b, StereoPair& first, StereoPair& second) noexcept
{
    first = headSums (a);
    second = headSums (b);
}

TARNWICK_HOT_INLINE Weights interpolateWeights (const float* lower, const float* upper, float t) noexcept
{
    const __m128 tv = _mm_set1_ps (t);
    const auto weightAt = [lower, upper, tv] (int k) noexcept {
        const __m128 a = _mm_load_ps (lower + k);
        return _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (_mm_load_ps (upper + k), a), tv));
    };
    return { weightAt (0), weightAt (4), weightAt (8), weightAt (12) };
}
#else
/** Portable form: the 16 products of each channel. */
struct TapLanes
{
    float left[ClassicEngine::sincTaps], right[ClassicEngine::sincTaps];
};

struct Weights
{
    float w[ClassicEngine::sincTaps];
};

inline TapLanes accumulateTaps (const Weights& weights, const float* l, const float* r) noexcept
{
    const auto& w = weights.w;
    TapLanes a;
    for (int k = 0; k < ClassicEngine::sincTaps; ++k)
    {
        a.left[k] = w[k] * l[k];
        a.right[k] = w[k] * r[k];
    }
    return a;
}

/** Tap by tap from k = -7 up, in single precision, as on every platform. */
inline StereoPair headSums (const TapLanes& a) noexcept
{
    float left = 0.0f, right = 0.0f;
    for (int k = 0; k < ClassicEngine::sincTaps; ++k)
    {
        left += a.left[k];
        right += a.right[k];
    }
    return StereoPair::fromFloats (left, right);
}

inline void headSums (const TapLanes& a, const TapLanes& b, StereoPair& first, StereoPair& second) noexcept
{
    first = headSums (a);
    second = headSums (b);
}

inline Weights interpolateWeights (const float* lower, const float* upper, float t) noexcept
{
    Weights weights;
    for (int k = 0; k < ClassicEngine::sincTaps; ++k)
        weights.w[k] = lower[k] + (upper[k] - lower[k]) * t;
    return weights;
}
#endif

/** A window that wraps around the end of the ring, or reaches outside the history (just
    after a reset: those taps read as silence). Rare, so kept out of the hot path. */
inline TARNWICK_OUT_OF_LINE TapLanes accumulateEdgeTaps (const float* lower, const float* upper, float t,
                                                         const TapeHistory& history, std::int64_t first) noexcept
{
    float tapsL[ClassicEngine::sincTaps];
    float tapsR[ClassicEngine::sincTaps];

    history.readRun (first, ClassicEngine::sincTaps, tapsL, tapsR);
    return accumulateTaps (interpolateWeights (lower, upper, t), tapsL, tapsR);
}

/** Where a read at one position lands: the two table rows, the fraction between them and
    the absolute index of the first tap. */
struct ReadPoint
{
    const float* lower;
    const float* upper;
    float t;
    std::int64_t first;
};

TARNWICK_HOT_INLINE ReadPoint locate (const float (*sincTable)[ClassicEngine::sincTaps], double position) noexcept
{
    constexpr int sincPhases = ClassicEngine::sincPhases;

    // floor without a library call (generic x86-64 has no rounding instruction); the whole
    // part is kept as a double too, so the fraction needs no second conversion.
    auto whole = static_cast<std::int64_t> (position);
    auto wholeAsDouble = static_cast<double> (whole);
    if (wholeAsDouble > position)
    {
        --whole;
        wholeAsDouble -= 1.0;
    }

    const double q = (position - wholeAsDouble) * 1024.0;
    const int row = std::min (static_cast<int> (q), sincPhases - 1); // the fraction may round up to 1
    return { sincTable[row], sincTable[row + 1], static_cast<float> (q - row), whole + ClassicEngine::firstTap };
}

/** The 16 interpolation weights at `position` and the lane sums of both channels (the
    weights depend only on the position, so the channels share them). Each weight is
    lower + (upper - lower) x t in single precision, as the table rows define it. */
TARNWICK_HOT_INLINE TapLanes readLanes (const float (*sincTable)[ClassicEngine::sincTaps], const TapeHistory& history,
                                        double position) noexcept
{
    const auto point = locate (sincTable, position);
    const auto slot = history.contiguousRunSlot (point.first, ClassicEngine::sincTaps);

    if (slot < 0)
        return accumulateEdgeTaps (point.lower, point.upper, point.t, history, point.first);

    return accumulateTaps (interpolateWeights (point.lower, point.upper, point.t), history.channelData (0) + slot,
                           history.channelData (1) + slot);
}

} // namespace classickernels

/** Steps 5 to 9 of a steady dragging sample: entry fade, motion gain, DC blocker of both
    channels, the head moves on. A finished entry fade stays at exactly 0 and a full motion
    gain above 2 % stays at exactly 1, so those updates are skipped there. Returns the output
    pair before rounding to float. */
TARNWICK_HOT_INLINE StereoPair ClassicEngine::steadyStep (Motion& m, StereoPair& poleProduct, StereoPair sums,
                                                          StereoPair live) const noexcept
{
    if (m.entryFade != 0.0)
        m.entryFade = std::max (m.entryFade - gainStep, 0.0);

    if (! (m.motionGain == 1.0 && m.rate >= 0.02))
    {
        const double level = m.rate >= 0.02 ? 1.0 : m.rate / 0.02;
        m.motionGain += std::clamp (level - m.motionGain, -gainStep, gainStep);
    }

    // Classic hears y as computed, Loop the flushed state: they part only below 1e-25, and each
    // engine's output is held to the bit by its reference, so neither rule may move.
    const auto y = dcBlockerStepCarried (sums * StereoPair::both (m.motionGain), dcCoeffPair, m.dcInput, m.dcOutput, poleProduct);
    m.readPos += m.rate;
    return live * StereoPair::both (m.entryFade) + StereoPair::both (1.0 - m.entryFade) * y;
}
} // namespace tarnwick

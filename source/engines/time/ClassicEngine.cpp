// ClassicEngine: see the header. The per-sample engine arithmetic is double precision; the
// history, the table and the interpolation sums are single precision, in tap order.
#include "engines/time/ClassicEngine.h"

#include "engines/DspHelpers.h"
#include "engines/time/StereoPair.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #define TARNWICK_CLASSIC_SSE2 1
 #include <emmintrin.h>
#else
 #define TARNWICK_CLASSIC_SSE2 0
#endif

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
 #define TARNWICK_OUT_OF_LINE __declspec (noinline)
#else
 #define TARNWICK_OUT_OF_LINE
#endif

namespace
{
using timesimd::StereoPair;

constexpr double pi = 3.141592653589793;

#if TARNWICK_CLASSIC_SSE2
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
    TapLanes a;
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
    const auto weightAt = [lower, upper, tv] (int k) noexcept
    {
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
TARNWICK_OUT_OF_LINE TapLanes accumulateEdgeTaps (const float* lower, const float* upper, float t,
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

#if TARNWICK_CLASSIC_SSE2
/** One head read of a batch: its table rows, fraction and storage slot. */
struct BatchRead
{
    const float* lower; // the upper row follows it
    __m128 t;
    std::size_t offset; // of the first tap from the batch's first window
};

/** Taps 4j .. 4j + 3 of one read, weight x sample, left and right. */
TARNWICK_HOT_INLINE void tapProducts (const BatchRead& read, const float* l, const float* r, int j, __m128& left,
                                      __m128& right) noexcept
{
    const __m128 a = _mm_load_ps (read.lower + 4 * j);
    const __m128 upper = _mm_load_ps (read.lower + ClassicEngine::sincTaps + 4 * j);
    const __m128 w = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (upper, a), read.t));
    left = _mm_mul_ps (w, _mm_loadu_ps (l + read.offset + 4 * j));
    right = _mm_mul_ps (w, _mm_loadu_ps (r + read.offset + 4 * j));
}

/** Adds taps 4j .. 4j + 3 of two reads to their four chains (lanes: first left, first right,
    second left, second right), one tap at a time in tap order. */
TARNWICK_HOT_INLINE __m128 addTaps (__m128 sums, __m128 firstL, __m128 firstR, __m128 secondL, __m128 secondR) noexcept
{
    _MM_TRANSPOSE4_PS (firstL, firstR, secondL, secondR); // now one register per tap
    sums = _mm_add_ps (sums, firstL);
    sums = _mm_add_ps (sums, firstR);
    sums = _mm_add_ps (sums, secondL);
    return _mm_add_ps (sums, secondR);
}

/** The head sums of four reads. Each of the eight channel sums is still its own chain, tap
    by tap from k = -7 up in single precision, so it has the bits of a lone read; the chains
    only share registers (two reads per register), so the sums' latency is paid once for
    four samples. */
TARNWICK_HOT_INLINE void batchSums (const BatchRead* reads, const float* l, const float* r, StereoPair* sums) noexcept
{
    __m128 low = _mm_setzero_ps();  // reads 0 and 1
    __m128 high = _mm_setzero_ps(); // reads 2 and 3

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC unroll 4
#endif
    for (int j = 0; j < 4; ++j)
    {
        __m128 l0, r0, l1, r1, l2, r2, l3, r3;
        tapProducts (reads[0], l, r, j, l0, r0);
        tapProducts (reads[1], l, r, j, l1, r1);
        tapProducts (reads[2], l, r, j, l2, r2);
        tapProducts (reads[3], l, r, j, l3, r3);
        low = addTaps (low, l0, r0, l1, r1);
        high = addTaps (high, l2, r2, l3, r3);
    }

    sums[0] = { _mm_cvtps_pd (low) };
    sums[1] = { _mm_cvtps_pd (_mm_movehl_ps (low, low)) };
    sums[2] = { _mm_cvtps_pd (high) };
    sums[3] = { _mm_cvtps_pd (_mm_movehl_ps (high, high)) };
}
#endif

/** Steps 5 to 10 of a steady dragging sample (no crossfade running or starting, so e = 0),
    given the head's sums: entry fade, motion gain, DC blocker of both channels, the head
    moves on. A finished entry fade stays at exactly 0 and a full motion gain above 2 % stays
    at exactly 1, so those updates are skipped there. Returns the output pair before rounding
    to float. */
TARNWICK_HOT_INLINE StereoPair steadyStep (StereoPair sums, StereoPair live, double rate, double gainStep,
                                           StereoPair dcCoeff, double& readPos, double& motionGain, double& entryFade,
                                           StereoPair& dcInput, StereoPair& dcOutput) noexcept
{
    if (entryFade != 0.0)
        entryFade = std::max (entryFade - gainStep, 0.0);

    if (! (motionGain == 1.0 && rate >= 0.02))
    {
        const double level = rate >= 0.02 ? 1.0 : rate / 0.02;
        motionGain += std::clamp (level - motionGain, -gainStep, gainStep);
    }

    const auto x = sums * StereoPair::both (motionGain);
    const auto y = x - dcInput + dcCoeff * dcOutput;
    dcInput = x;
    dcOutput = y.flushedTiny();
    readPos += rate;
    return live * StereoPair::both (entryFade) + StereoPair::both (1.0 - entryFade) * y;
}
} // namespace

void ClassicEngine::prepare (double newSampleRate, double maxSeconds, int latencyHint)
{
    sampleRate = newSampleRate;
    latency = latencyHint > 0 ? std::max (32, latencyHint)
                              : std::max (32, static_cast<int> (std::round (0.032 * sampleRate)));

    // A non-finite or negative duration keeps no span beyond the latency (no undefined cast).
    const double span = std::ceil (maxSeconds * sampleRate);
    const auto spanSamples = span > 0.0 && std::isfinite (span) ? static_cast<std::uint64_t> (span) : 0u;
    const auto size = spanSamples + static_cast<std::uint64_t> (latency) + 64u;
    history.resize (size);

    rampLength = dsp::samplesFor (0.005, sampleRate);
    gainStep = 1.0 / rampLength;
    fadeLength = dsp::samplesFor (0.02, sampleRate);
    reanchorLag = static_cast<double> (static_cast<std::int64_t> (history.getBufferSize())) - fadeLength - 32.0;
    dcCoeff = dsp::dcBlockerCoefficient (sampleRate);
    dcCoeffPair[0] = dcCoeffPair[1] = dcCoeff;
    buildSincTable();
    reset();
}

void ClassicEngine::buildSincTable()
{
    for (int i = 0; i <= sincPhases; ++i)
    {
        float* row = sincTable[i];

        for (int tap = 0; tap < sincTaps; ++tap)
        {
            const double x = static_cast<double> (tap + firstTap) - i * 0.0009765625;
            const double px = pi * x;
            const double sinc = std::abs (x) < 1e-12 ? 1.0 : std::sin (px) / px;
            const double window = std::abs (x) >= 8.0 ? 0.0 : 0.5 + 0.5 * std::cos (px * 0.125);
            row[tap] = static_cast<float> (window * sinc);
        }

        // Unity gain at every phase, so a steady signal keeps its level through a drag.
        double sum = 0.0;
        for (int tap = 0; tap < sincTaps; ++tap)
            sum += static_cast<double> (row[tap]);

        for (int tap = 0; tap < sincTaps; ++tap)
            row[tap] = static_cast<float> (static_cast<double> (row[tap]) / sum);
    }
}

void ClassicEngine::reset() noexcept
{
    history.reset();
    readPos = 0.0;
    rate = rateTarget = 1.0;
    rateStep = 0.0;
    rampCountdown = 0;
    dragging = returning = reanchoring = false;
    motionGain = 1.0;
    fadeCounter = 0;
    entryFade = 0.0;
    dcFollowsLive = false;

    for (int c = 0; c < 2; ++c)
    {
        dcInput[c] = dcOutput[c] = 0.0;
        delayed[c] = 0.0f; // nothing written yet: the dry signal is silence
    }
}

void ClassicEngine::setSpeed (float speed) noexcept
{
    const double s = std::isfinite (speed) ? std::clamp (static_cast<double> (speed), 0.0, 1.0) : 1.0;

    if (s != rateTarget)
    {
        rateTarget = s;
        rampCountdown = rampLength;
        rateStep = (s - rate) / rampLength;
    }
}


void ClassicEngine::startDrag() noexcept
{
    const auto n = static_cast<std::int64_t> (history.getWriteCount()) - 1;
    readPos = static_cast<double> (n - latency);
    entryFade = 1.0;
    dragging = true;

    if (dcFollowsLive)
    {
        // The previous sample was idle: the DC blocker continues from its live pair.
        float left, right;
        history.readBehind (static_cast<std::uint64_t> (latency) + 1u, left, right);
        dcInput[0] = dcOutput[0] = left;
        dcInput[1] = dcOutput[1] = right;
        dcFollowsLive = false;
    }
}

StereoSample ClassicEngine::dragSample() noexcept
{
    // Most of a drag is steady: no crossfade running and none starting on this sample.
    if (! (returning || reanchoring || (rampCountdown == 0 && rateTarget == 1.0)
           || static_cast<double> (static_cast<std::int64_t> (history.getWriteCount()) - 1) - readPos > reanchorLag))
        return steadyDragSample();

    return crossfadeDragSample();
}

StereoSample ClassicEngine::steadyDragSample() noexcept
{
    auto dcIn = StereoPair::load (dcInput);
    auto dcOut = StereoPair::load (dcOutput);
    const auto out = steadyStep (headSums (readLanes (sincTable, history, readPos)),
                                 StereoPair::fromFloats (delayed[0], delayed[1]), rate, gainStep,
                                 StereoPair::load (dcCoeffPair), readPos, motionGain, entryFade, dcIn, dcOut);
    dcIn.store (dcInput);
    dcOut.store (dcOutput);

    float outL, outR;
    out.toFloats (outL, outR);
    return { outL, outR };
}

void ClassicEngine::processBlock (const float* inL, const float* inR, float* outL, float* outR, float* dryL, float* dryR,
                                  float* rates, int count) noexcept
{
    if (count <= 0)
        return;

    const auto liveBehind = static_cast<std::uint64_t> (latency);

    // Idle with no ramp running: the speed changes only between blocks, so the rate stays at
    // or above 1 and every sample of the block is the delayed input.
    if (! dragging && rampCountdown == 0 && ! (rate < 1.0))
    {
        float liveL = 0.0f, liveR = 0.0f;

        for (int i = 0; i < count; ++i)
        {
            history.write (inL[i], inR[i]);
            history.readBehind (liveBehind, liveL, liveR);
            outL[i] = dryL[i] = liveL;
            outR[i] = dryR[i] = liveR;
            rates[i] = static_cast<float> (rate);
        }

        delayed[0] = liveL;
        delayed[1] = liveR;
        dcFollowsLive = true;
        return;
    }

    // The drag state lives in registers through the steady samples and goes back to the
    // members around every other sample, which the per-sample code then handles.
    double pos = readPos, gain = motionGain, fade = entryFade, currentRate = rate;
    int countdown = rampCountdown;
    auto dcIn = StereoPair::load (dcInput);
    auto dcOut = StereoPair::load (dcOutput);
    const auto coeff = StereoPair::load (dcCoeffPair);
    const bool targetIsOne = rateTarget == 1.0; // fixed until the next setSpeed
    bool steadyState = dragging && ! returning && ! reanchoring;
    float liveL = 0.0f, liveR = 0.0f;

    const auto store = [&]
    {
        readPos = pos;
        motionGain = gain;
        entryFade = fade;
        rate = currentRate;
        rampCountdown = countdown;
        dcIn.store (dcInput);
        dcOut.store (dcOutput);
        delayed[0] = liveL;
        delayed[1] = liveR;
    };

    const auto load = [&]
    {
        pos = readPos;
        gain = motionGain;
        fade = entryFade;
        currentRate = rate;
        countdown = rampCountdown;
        dcIn = StereoPair::load (dcInput);
        dcOut = StereoPair::load (dcOutput);
        steadyState = dragging && ! returning && ! reanchoring;
    };

#if TARNWICK_CLASSIC_SSE2
    // Eight steady samples at once. The head positions do not depend on the output, so the
    // eight reads are placed first and summed four at a time; the rest of each sample follows in
    // turn, exactly as one at a time. Anything else (a crossfade starting, a window at the
    // ring's edge or outside the history) is left to the sample-by-sample code below.
    const auto bufferSize = static_cast<std::int64_t> (history.getBufferSize());
    constexpr int batchSize = 8;
    const auto steadyBatch = [&] (int i) noexcept
    {
        const auto n0 = static_cast<std::int64_t> (history.getWriteCount()); // index of sample i
        BatchRead reads[batchSize];
        std::int64_t first = 0, last = 0;
        double p = pos, r = currentRate;
        int c = countdown;

        for (int g = 0; g < batchSize; ++g)
        {
            if (c > 0)
            {
                r += rateStep;

                if (--c == 0)
                    r = rateTarget;
            }

            // A crossfade starts (sample by sample from here), or the head would step back
            // (the windows would no longer lie in order within one span).
            if ((c == 0 && targetIsOne) || static_cast<double> (n0 + g) - p > reanchorLag || ! (r >= 0.0))
                return false;

            const auto point = locate (sincTable, p);
            reads[g].lower = point.lower;
            reads[g].t = _mm_set1_ps (point.t);
            if (g == 0)
                first = point.first;
            last = point.first;
            reads[g].offset = static_cast<std::size_t> (point.first - first);
            p += r;
        }

        // One check for the span of all the batch's windows, made before its inputs are
        // written: valid and unwrapped now, and not overwritten by those writes.
        const auto span = last - first + sincTaps;
        if (span < sincTaps || span > batchSize * sincTaps || n0 + batchSize - first > bufferSize)
            return false;

        const auto slot = history.contiguousRunSlot (first, static_cast<int> (span));
        if (slot < 0)
            return false;

        // The batch's live samples lie `latency` behind, older than anything the batch writes.
        const auto liveSlot = history.contiguousRunSlot (n0 - latency, batchSize);
        if (liveSlot < 0)
            return false;

        history.writeRun (inL + i, inR + i, batchSize);

        const float* liveLs = history.channelData (0) + liveSlot;
        const float* liveRs = history.channelData (1) + liveSlot;
        StereoPair live[batchSize];
        for (int q = 0; q < batchSize; q += 4)
        {
            StereoPair quad[4];
            StereoPair::fromWindows (liveLs + q, liveRs + q, quad);
            std::copy (quad, quad + 4, live + q);
        }

        StereoPair sums[batchSize];
        for (int q = 0; q < batchSize; q += 4)
            batchSums (reads + q, history.channelData (0) + slot, history.channelData (1) + slot, sums + q);

        for (int g = 0; g < batchSize; ++g)
        {
            if (countdown > 0)
            {
                currentRate += rateStep;

                if (--countdown == 0)
                    currentRate = rateTarget;
            }

            const auto out = steadyStep (sums[g], live[g], currentRate, gainStep, coeff, pos, gain, fade, dcIn, dcOut);
            out.toFloats (outL[i + g], outR[i + g]);
            dryL[i + g] = liveLs[g];
            dryR[i + g] = liveRs[g];
            rates[i + g] = static_cast<float> (currentRate);
        }

        liveL = liveLs[batchSize - 1];
        liveR = liveRs[batchSize - 1];
        return true;
    };
#endif

    for (int i = 0; i < count; ++i)
    {
#if TARNWICK_CLASSIC_SSE2
        if (steadyState && i + batchSize <= count && steadyBatch (i))
        {
            i += batchSize - 1;
            continue;
        }
#endif

        history.write (inL[i], inR[i]);
        history.readBehind (liveBehind, liveL, liveR);

        if (countdown > 0)
        {
            currentRate += rateStep;

            if (--countdown == 0)
                currentRate = rateTarget;
        }

        const auto n = static_cast<std::int64_t> (history.getWriteCount()) - 1;

        if (steadyState && ! (countdown == 0 && targetIsOne) && ! (static_cast<double> (n) - pos > reanchorLag))
        {
            const auto out = steadyStep (headSums (readLanes (sincTable, history, pos)),
                                         StereoPair::fromFloats (liveL, liveR), currentRate, gainStep, coeff, pos, gain,
                                         fade, dcIn, dcOut);
            out.toFloats (outL[i], outR[i]);
        }
        else
        {
            store();
            StereoSample out;

            if (dragging)
            {
                out = crossfadeDragSample();
            }
            else if (! (rate < 1.0))
            {
                dcFollowsLive = true;
                out = { liveL, liveR };
            }
            else
            {
                startDrag();
                out = dragSample();
            }

            load();
            outL[i] = out.left;
            outR[i] = out.right;
        }

        dryL[i] = liveL;
        dryR[i] = liveR;
        rates[i] = static_cast<float> (currentRate);
    }

    store();
}

StereoSample ClassicEngine::crossfadeDragSample() noexcept
{
    if (! returning && ! reanchoring)
    {
        if (rateTarget == 1.0 && rampCountdown == 0)
        {
            returning = true;
            fadeCounter = 0;
        }
        else
        {
            const auto n = static_cast<std::int64_t> (history.getWriteCount()) - 1;

            if (static_cast<double> (n) - readPos > reanchorLag)
            {
                // The head is about to fall out of the ring: crossfade to a new head at live.
                reanchoring = true;
                anchorPos = static_cast<double> (n - latency);
                fadeCounter = 0;
            }
        }
    }

    const bool crossfading = returning || reanchoring;
    const double e = crossfading ? std::min (static_cast<double> (fadeCounter) / fadeLength, 1.0) : 0.0;

    // At 2 % and above the level target is exactly 1 (the division is monotonic), so the
    // division is only needed below.
    entryFade = std::max (entryFade - gainStep, 0.0);
    const double level = rate >= 0.02 ? 1.0 : rate / 0.02;
    motionGain += std::clamp (level - motionGain, -gainStep, gainStep);

    StereoPair s;

    if (reanchoring)
    {
        StereoPair head, anchor;
        headSums (readLanes (sincTable, history, readPos), readLanes (sincTable, history, anchorPos), head, anchor);
        s = StereoPair::both (e) * anchor + StereoPair::both (1.0 - e) * head;
    }
    else
    {
        s = headSums (readLanes (sincTable, history, readPos));
    }

    // DC blocker, entry fade and return crossfade of both channels at once.
    const auto x = s * StereoPair::both (motionGain);
    const auto y = x - StereoPair::load (dcInput) + StereoPair::load (dcCoeffPair) * StereoPair::load (dcOutput);
    x.store (dcInput);
    y.flushedTiny().store (dcOutput);

    const auto live = StereoPair::fromFloats (delayed[0], delayed[1]);
    auto out = live * StereoPair::both (entryFade) + StereoPair::both (1.0 - entryFade) * y;

    if (returning)
        out = live * StereoPair::both (e) + StereoPair::both (1.0 - e) * out;

    float outL, outR;
    out.toFloats (outL, outR);

    readPos += rate;
    if (reanchoring)
        anchorPos += rate;

    if (crossfading && ++fadeCounter > fadeLength)
    {
        if (reanchoring)
        {
            readPos = anchorPos; // the drag goes on from the new head
            reanchoring = false;
        }
        else
        {
            dragging = returning = false;
            dcInput[0] = dcOutput[0] = outL;
            dcInput[1] = dcOutput[1] = outR;
        }
    }

    return { outL, outR };
}

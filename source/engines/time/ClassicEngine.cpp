// ClassicEngine: see the header. The per-sample engine arithmetic is double precision; the
// history, the table and the interpolation sums are single precision, in tap order.
#include "engines/time/ClassicEngine.h"

#include "engines/DspHelpers.h"

#include <algorithm>
#include <cmath>

#if TARNWICK_CLASSIC_SSE2 || defined(_M_X64)
 #define TARNWICK_CLASSIC_SSE2 1
 #include <emmintrin.h>
#endif

#if defined(__GNUC__)
 #define TARNWICK_HOT_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
 #define TARNWICK_HOT_INLINE __forceinline
#else
 #define TARNWICK_HOT_INLINE inline
#endif

namespace
{
constexpr double pi = 3.141592653589793;

/** floor() without a library call (generic x86-64 has no rounding instruction); exact for
    every position a head can reach. */
inline std::int64_t floorToInt (double x) noexcept
{
    auto i = static_cast<std::int64_t> (x);
    if (static_cast<double> (i) > x)
        --i;
    return i;
}

/** Sums of weight x sample over the 16 taps for both channels, each strictly in tap order
    (the order is part of the result, so the sums are never reassociated). */
TARNWICK_HOT_INLINE void accumulateTaps (const float* weights, const float* left, const float* right,
                            float& leftOut, float& rightOut) noexcept
{
#if TARNWICK_CLASSIC_SSE2
    // Products four taps at a time; the running sums of left and right share one register
    // (lanes 0 and 1), so the two sequential chains advance together, one tap per add.
    __m128 sums = _mm_setzero_ps();
    const auto addFour = [&sums] (__m128 w, const float* l, const float* r) noexcept
    {
        const __m128 pl = _mm_mul_ps (w, _mm_loadu_ps (l));
        const __m128 pr = _mm_mul_ps (w, _mm_loadu_ps (r));
        const __m128 low = _mm_unpacklo_ps (pl, pr);   // l0 r0 l1 r1
        const __m128 high = _mm_unpackhi_ps (pl, pr);  // l2 r2 l3 r3
        sums = _mm_add_ps (sums, low);
        sums = _mm_add_ps (sums, _mm_movehl_ps (low, low));
        sums = _mm_add_ps (sums, high);
        sums = _mm_add_ps (sums, _mm_movehl_ps (high, high));
    };

    addFour (_mm_load_ps (weights), left, right);
    addFour (_mm_load_ps (weights + 4), left + 4, right + 4);
    addFour (_mm_load_ps (weights + 8), left + 8, right + 8);
    addFour (_mm_load_ps (weights + 12), left + 12, right + 12);

    leftOut = _mm_cvtss_f32 (sums);
    rightOut = _mm_cvtss_f32 (_mm_shuffle_ps (sums, sums, _MM_SHUFFLE (1, 1, 1, 1)));
#else
    float sumL = 0.0f;
    float sumR = 0.0f;

    for (int k = 0; k < ClassicEngine::sincTaps; ++k)
    {
        sumL += weights[k] * left[k];
        sumR += weights[k] * right[k];
    }

    leftOut = sumL;
    rightOut = sumR;
#endif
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
    fadeLength = dsp::samplesFor (0.02, sampleRate);
    dcCoeff = dsp::dcBlockerCoefficient (sampleRate);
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

    for (int c = 0; c < 2; ++c)
        dcInput[c] = dcOutput[c] = 0.0;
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

float ClassicEngine::delayedInput (int channel) const noexcept
{
    const auto newest = static_cast<std::int64_t> (history.getWriteCount()) - 1;
    return history.read (channel, newest - latency);
}

TARNWICK_HOT_INLINE void ClassicEngine::readInterpolated (double position, float& leftOut, float& rightOut) const noexcept
{
    const auto whole = floorToInt (position);
    const double frac = position - static_cast<double> (whole);
    const double q = frac * 1024.0;
    const int row = std::clamp (static_cast<int> (q), 0, sincPhases - 1); // frac may round up to 1
    const float t = static_cast<float> (q - row);

    const float* lower = sincTable[row];
    const float* upper = sincTable[row + 1];
    alignas (16) float weights[sincTaps];

#if TARNWICK_CLASSIC_SSE2
    const __m128 tv = _mm_set1_ps (t);
    const auto weightsAt = [&] (int k) noexcept
    {
        const __m128 a = _mm_load_ps (lower + k);
        const __m128 b = _mm_load_ps (upper + k);
        _mm_store_ps (weights + k, _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), tv)));
    };
    weightsAt (0);
    weightsAt (4);
    weightsAt (8);
    weightsAt (12);
#else
    for (int k = 0; k < sincTaps; ++k)
        weights[k] = lower[k] + (upper[k] - lower[k]) * t;
#endif

    const auto first = whole + firstTap;

    if (history.isRunValid (first, sincTaps))
    {
        const auto size = history.getBufferSize();
        const auto slot = history.slotOf (first);
        const float* dataL = history.channelData (0);
        const float* dataR = history.channelData (1);

        if (slot + sincTaps <= size)
        {
            accumulateTaps (weights, dataL + slot, dataR + slot, leftOut, rightOut);
            return;
        }

        float tapsL[sincTaps];
        float tapsR[sincTaps];

        for (int k = 0; k < sincTaps; ++k)
        {
            auto s = slot + static_cast<std::uint64_t> (k);
            if (s >= size)
                s -= size;

            tapsL[k] = dataL[s];
            tapsR[k] = dataR[s];
        }

        accumulateTaps (weights, tapsL, tapsR, leftOut, rightOut);
        return;
    }

    // Near the edges of the history (just after a reset): taps outside it read as silence.
    float tapsL[sincTaps];
    float tapsR[sincTaps];

    for (int k = 0; k < sincTaps; ++k)
    {
        tapsL[k] = history.read (0, first + k);
        tapsR[k] = history.read (1, first + k);
    }

    accumulateTaps (weights, tapsL, tapsR, leftOut, rightOut);
}

StereoSample ClassicEngine::processSample (float inL, float inR) noexcept
{
    history.write (inL, inR);
    const auto n = static_cast<std::int64_t> (history.getWriteCount()) - 1;
    const auto liveIndex = n - latency;
    float liveL, liveR;
    history.readPair (liveIndex, liveL, liveR);

    if (rampCountdown > 0)
    {
        rate += rateStep;

        if (--rampCountdown == 0)
            rate = rateTarget;
    }

    if (! dragging && rate < 1.0)
    {
        readPos = static_cast<double> (liveIndex);
        entryFade = 1.0;
        dragging = true;
    }

    if (! dragging)
    {
        dcInput[0] = dcOutput[0] = liveL; // a later drag starts from the current signal
        dcInput[1] = dcOutput[1] = liveR;
        return { liveL, liveR };
    }

    if (! returning && ! reanchoring)
    {
        if (rateTarget == 1.0 && rampCountdown == 0)
        {
            returning = true;
            fadeCounter = 0;
        }
        else if (static_cast<double> (n) - readPos
                 > static_cast<double> (static_cast<std::int64_t> (history.getBufferSize())) - fadeLength - 32.0)
        {
            // The head is about to fall out of the ring: crossfade to a new head at live.
            reanchoring = true;
            anchorPos = static_cast<double> (liveIndex);
            fadeCounter = 0;
        }
    }

    const bool crossfading = returning || reanchoring;
    const double e = crossfading ? std::min (static_cast<double> (fadeCounter) / fadeLength, 1.0) : 0.0;

    const double gainStep = 1.0 / rampLength;
    entryFade = std::max (entryFade - gainStep, 0.0);
    motionGain += std::clamp (std::min (rate / 0.02, 1.0) - motionGain, -gainStep, gainStep);

    float headL, headR;
    readInterpolated (readPos, headL, headR);
    double s[2] = { headL, headR };

    if (reanchoring)
    {
        float anchorL, anchorR;
        readInterpolated (anchorPos, anchorL, anchorR);
        s[0] = e * static_cast<double> (anchorL) + (1.0 - e) * s[0];
        s[1] = e * static_cast<double> (anchorR) + (1.0 - e) * s[1];
    }

    const double live[2] = { liveL, liveR };
    float out[2];

    for (int c = 0; c < 2; ++c)
    {
        const double x = s[c] * motionGain;
        const double y = x - dcInput[c] + dcCoeff * dcOutput[c];
        dcInput[c] = x;
        dcOutput[c] = dsp::flushTiny (y);

        const double d = live[c] * entryFade + (1.0 - entryFade) * y;
        out[c] = static_cast<float> (returning ? live[c] * e + (1.0 - e) * d : d);
    }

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

            for (int c = 0; c < 2; ++c)
                dcInput[c] = dcOutput[c] = out[c];
        }
    }

    return { out[0], out[1] };
}

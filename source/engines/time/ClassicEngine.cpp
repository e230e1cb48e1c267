// ClassicEngine: see the header. The per-sample engine arithmetic is double precision; the
// history, the table and the interpolation sums are single precision, in tap order.
#include "engines/time/ClassicEngine.h"

#include "engines/DspHelpers.h"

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

/** One head's interpolated pair. */
struct HeadPair
{
    float left, right;
};

/** weight x sample summed tap by tap from k = -7 up, in single precision: the order is part of
    the result, so the two channels run as two plain chains side by side. */
TARNWICK_HOT_INLINE HeadPair accumulateTaps (const float* w, const float* l, const float* r) noexcept
{
    float left = 0.0f, right = 0.0f;
    for (int k = 0; k < ClassicEngine::sincTaps; ++k)
    {
        left += w[k] * l[k];
        right += w[k] * r[k];
    }
    return { left, right };
}

/** The 16 interpolation weights at `position` and the sums of both channels (the weights
    depend only on the position, so the channels share them). Each weight is
    lower + (upper - lower) x t in single precision, as the table rows define it. */
TARNWICK_HOT_INLINE HeadPair readHead (const float (*sincTable)[ClassicEngine::sincTaps], const TapeHistory& history,
                                       double position) noexcept
{
    constexpr int sincPhases = ClassicEngine::sincPhases;
    constexpr int sincTaps = ClassicEngine::sincTaps;
    constexpr int firstTap = ClassicEngine::firstTap;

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
    for (int k = 0; k < sincTaps; k += 4)
    {
        const __m128 a = _mm_load_ps (lower + k);
        _mm_store_ps (weights + k, _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (_mm_load_ps (upper + k), a), tv)));
    }
#else
    for (int k = 0; k < sincTaps; ++k)
        weights[k] = lower[k] + (upper[k] - lower[k]) * t;
#endif

    const auto first = whole + firstTap;
    float tapsL[sincTaps];
    float tapsR[sincTaps];

    if (history.isRunValid (first, sincTaps))
    {
        const auto size = history.getBufferSize();
        const auto slot = history.slotOf (first);
        const float* dataL = history.channelData (0);
        const float* dataR = history.channelData (1);

        if (slot + sincTaps <= size)
            return accumulateTaps (weights, dataL + slot, dataR + slot);

        for (int k = 0; k < sincTaps; ++k) // the run wraps around the end of the ring
        {
            auto s = slot + static_cast<std::uint64_t> (k);
            if (s >= size)
                s -= size;

            tapsL[k] = dataL[s];
            tapsR[k] = dataR[s];
        }
    }
    else
    {
        // Near the edges of the history (just after a reset): taps outside it read as silence.
        for (int k = 0; k < sincTaps; ++k)
            history.readPair (first + k, tapsL[k], tapsR[k]);
    }

    return accumulateTaps (weights, tapsL, tapsR);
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


StereoSample ClassicEngine::processSample (float inL, float inR) noexcept
{
    history.write (inL, inR);
    const auto n = static_cast<std::int64_t> (history.getWriteCount()) - 1;
    const auto liveIndex = n - latency;
    history.readPair (liveIndex, delayed[0], delayed[1]);
    const float liveL = delayed[0];
    const float liveR = delayed[1];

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

    // At 2 % and above the level target is exactly 1 (the division is monotonic), so the
    // division is only needed below.
    entryFade = std::max (entryFade - gainStep, 0.0);
    const double level = rate >= 0.02 ? 1.0 : rate / 0.02;
    motionGain += std::clamp (level - motionGain, -gainStep, gainStep);

    const HeadPair reading = readHead (sincTable, history, readPos);
    double s[2] = { reading.left, reading.right };

    if (reanchoring)
    {
        const HeadPair anchor = readHead (sincTable, history, anchorPos);
        s[0] = e * static_cast<double> (anchor.left) + (1.0 - e) * s[0];
        s[1] = e * static_cast<double> (anchor.right) + (1.0 - e) * s[1];
    }

    // One channel's DC blocker, entry fade and return crossfade. The results stay in
    // registers: building them in a small array and reading it back as a pair would stall
    // on store forwarding.
    const auto channel = [&] (int c, double head, double live) noexcept
    {
        const double x = head * motionGain;
        const double y = x - dcInput[c] + dcCoeff * dcOutput[c];
        dcInput[c] = x;
        dcOutput[c] = dsp::flushTiny (y);

        const double d = live * entryFade + (1.0 - entryFade) * y;
        return static_cast<float> (returning ? live * e + (1.0 - e) * d : d);
    };

    const float outL = channel (0, s[0], static_cast<double> (liveL));
    const float outR = channel (1, s[1], static_cast<double> (liveR));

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

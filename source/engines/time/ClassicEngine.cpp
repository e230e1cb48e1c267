// ClassicEngine: see the header. The per-sample engine arithmetic is double precision; the
// history, the table and the interpolation sums are single precision, in tap order.
#include "engines/time/ClassicEngine.h"

#include "engines/DspHelpers.h"
#include "engines/MathConstants.h"
#include "engines/time/ClassicKernels.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
using namespace classickernels;

void ClassicEngine::prepare (double newSampleRate, double maxSeconds, int latencyHint)
{
    prepare (newSampleRate, maxSeconds, latencyHint, classickernels::batchSumsForThisProcessor());
}

void ClassicEngine::prepare (double newSampleRate, double maxSeconds, int latencyHint, const classickernels::BatchSumKernels& sums)
{
    batchKernels = &sums;
    sampleRate = newSampleRate;
    latency = latencyHint > 0 ? std::max (32, latencyHint)
                              : std::max (32, static_cast<int> (std::round (0.032 * sampleRate)));

    // A non-finite or negative duration keeps no span beyond the latency (no undefined cast).
    const double span = std::ceil (maxSeconds * sampleRate);
    const auto spanSamples = span > 0.0 && std::isfinite (span) ? static_cast<std::uint64_t> (span) : 0u;
    const auto size = spanSamples + static_cast<std::uint64_t> (latency) + 64u;
    history.resize (size);

    rampLength = samplesFor (0.005, sampleRate);
    gainStep = 1.0 / rampLength;
    fadeLength = samplesFor (0.02, sampleRate);
    reanchorLag = static_cast<double> (static_cast<std::int64_t> (history.getBufferSize())) - fadeLength - 32.0;
    dcCoeff = dcBlockerCoefficient (sampleRate);
    dcCoeffPair = StereoPair::both (dcCoeff);
    buildSincTable();
    reset();
}

void ClassicEngine::buildSincTable()
{
    constexpr double phaseStep = 1.0 / sincPhases; // exact: sincPhases is a power of two
    for (int i = 0; i <= sincPhases; ++i)
    {
        float* row = sincTable[i];

        for (int tap = 0; tap < sincTaps; ++tap)
        {
            const double x = static_cast<double> (tap + firstTap) - i * phaseStep;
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
    restartMotion();
    dcFollowsLive = false;
    delayed[0] = delayed[1] = 0.0f; // nothing written yet: the dry signal is silence
}

void ClassicEngine::restartMotion() noexcept
{
    motion = Motion {}; // rate 1, head at 0, full gain, no fades, DC blocker at 0
    rateTarget = 1.0;
    rateStep = 0.0;
    dragging = returning = reanchoring = false;
    fadeCounter = 0;

    // As after an idle sample: a drag starting next takes the blocker's state from the live
    // pair before it (silence while the history does not reach that far).
    dcFollowsLive = true;
}

void ClassicEngine::setSpeed (float speed) noexcept
{
    const double s = std::isfinite (speed) ? std::clamp (static_cast<double> (speed), 0.0, 1.0) : 1.0;

    if (s != rateTarget)
    {
        rateTarget = s;
        motion.rampCountdown = rampLength;
        rateStep = (s - motion.rate) / rampLength;
    }
}

void ClassicEngine::startDrag() noexcept
{
    const auto n = static_cast<std::int64_t> (history.getWriteCount()) - 1;
    motion.readPos = static_cast<double> (n - latency);
    motion.entryFade = 1.0;
    dragging = true;

    if (dcFollowsLive)
    {
        // The previous sample was idle: the DC blocker continues from its live pair.
        float left, right;
        history.readBehind (static_cast<std::uint64_t> (latency) + 1u, left, right);
        motion.dcInput = motion.dcOutput = StereoPair::fromFloats (left, right);
        dcFollowsLive = false;
    }
}

StereoSample ClassicEngine::dragSample (float liveL, float liveR) noexcept
{
    if (! dragging)
        startDrag();

    // Most of a drag is steady: no crossfade running and none starting on this sample.
    const auto n = static_cast<std::int64_t> (history.getWriteCount()) - 1;

    if (returning || reanchoring || returnDue (motion) || reanchorDue (motion, n))
        return crossfadeDragSample (liveL, liveR);

    float outL, outR;
    auto poleProduct = dcCoeffPair * motion.dcOutput;
    steadyStep (motion, poleProduct, headSums (readLanes (sincTable, history, motion.readPos)), StereoPair::fromFloats (liveL, liveR))
        .toFloats (outL, outR);
    return { outL, outR };
}

StereoSample ClassicEngine::crossfadeDragSample (float liveL, float liveR) noexcept
{
    auto& m = motion;

    if (! returning && ! reanchoring)
    {
        if (returnDue (m))
        {
            returning = true;
            fadeCounter = 0;
        }
        else
        {
            const auto n = static_cast<std::int64_t> (history.getWriteCount()) - 1;

            if (reanchorDue (m, n))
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
    m.entryFade = std::max (m.entryFade - gainStep, 0.0);
    const double level = m.rate >= 0.02 ? 1.0 : m.rate / 0.02;
    m.motionGain += std::clamp (level - m.motionGain, -gainStep, gainStep);

    StereoPair s; // NOLINT(cppcoreguidelines-pro-type-member-init): both branches set it; no zeroing per sample

    if (reanchoring)
    {
        StereoPair head, anchor; // NOLINT(cppcoreguidelines-pro-type-member-init): headSums sets both
        headSums (readLanes (sincTable, history, m.readPos), readLanes (sincTable, history, anchorPos), head, anchor);
        s = StereoPair::both (e) * anchor + StereoPair::both (1.0 - e) * head;
    }
    else
    {
        s = headSums (readLanes (sincTable, history, m.readPos));
    }

    // DC blocker (y as computed is heard, as in steadyStep), entry fade and return crossfade
    // of both channels at once.
    const auto y = dcBlockerStep (s * StereoPair::both (m.motionGain), dcCoeffPair, m.dcInput, m.dcOutput);
    const auto live = StereoPair::fromFloats (liveL, liveR);
    auto out = live * StereoPair::both (m.entryFade) + StereoPair::both (1.0 - m.entryFade) * y;

    if (returning)
        out = live * StereoPair::both (e) + StereoPair::both (1.0 - e) * out;

    float outL, outR;
    out.toFloats (outL, outR);

    m.readPos += m.rate;
    if (reanchoring)
        anchorPos += m.rate;

    if (crossfading && ++fadeCounter > fadeLength)
    {
        if (reanchoring)
        {
            m.readPos = anchorPos; // the drag goes on from the new head
            reanchoring = false;
        }
        else
        {
            dragging = returning = false;
            m.dcInput = m.dcOutput = StereoPair::fromFloats (std::isfinite (outL) ? outL : 0.0f, std::isfinite (outR) ? outR : 0.0f);
        }
    }

    return { outL, outR };
}
} // namespace tarnwick

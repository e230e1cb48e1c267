// LoopEngine: see the header. Per-sample engine arithmetic in double, audio in single.
#include "engines/time/LoopEngine.h"

#include "engines/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int copyPerSample = 16; // slice samples moved out of the history per call
}

void LoopEngine::prepare (double newSampleRate, int newLatency)
{
    sampleRate = newSampleRate;
    latency = newLatency;

    // Until both buffers exist no slice can be captured (maxLoopLength stays 0).
    maxLoopLength = 0;
    loopBuffer[0] = {};
    loopBuffer[1] = {};

    const double longest = std::ceil (12.0 * sampleRate);
    const auto longestSamples = longest > 0.0 && std::isfinite (longest) ? static_cast<std::uint64_t> (longest) : 0u;
    history.resize (2 * longestSamples + static_cast<std::uint64_t> (std::max (0, latency)) + 64u);
    loopBuffer[0].assign (static_cast<std::size_t> (longestSamples), 0.0f);
    loopBuffer[1].assign (static_cast<std::size_t> (longestSamples), 0.0f);
    maxLoopLength = longestSamples;

    const int rampLength = dsp::samplesFor (0.005, sampleRate);
    seamFadeLength = rampLength;
    gainStep = 1.0 / rampLength;
    dcCoeff = dsp::dcBlockerCoefficient (sampleRate);
    reset();
}

void LoopEngine::setRampsAtRest() noexcept
{
    speedRamp.length = dsp::samplesFor (0.005, sampleRate);
    speedRamp.setAtRest (1.0f);
    wetRamp.length = dsp::samplesFor (0.02, sampleRate);
    wetRamp.setAtRest (0.0f);
}

void LoopEngine::reset() noexcept
{
    history.reset();
    playing = captureRequested = false;
    lastSpeed = 1.0f;
    playPos = 0.0;
    loopLength = copiedCount = 0;
    captureStart = 0;
    setRampsAtRest();
    motionGain = 1.0;

    for (int c = 0; c < 2; ++c)
        dcInput[c] = dcOutput[c] = seamOffset[c] = 0.0;

    seamCounter = 0;
}

void LoopEngine::setSpeed (float speed) noexcept
{
    const float h = std::isfinite (speed) ? std::clamp (speed, 0.0f, 1.0f) : 1.0f;

    // Only leaving exactly 1 captures: moving between values below 1 keeps the slice.
    if (h < 1.0f && lastSpeed == 1.0f)
        captureRequested = true;
    if (h == 1.0f)
        captureRequested = false;

    lastSpeed = h;
    speedRamp.setTarget (h);

    if (h == 1.0f)
        wetRamp.setTarget (0.0f);
}

std::uint64_t LoopEngine::sliceLength() const noexcept
{
    const double beats = 0.125 * std::ldexp (1.0, divisionIndex);
    const double seconds = syncToTempo ? beats * 60.0 / tempoBpm : freeLengthMs * 0.001;
    double length = std::nearbyint (seconds * sampleRate); // ties to even

    if (! (length >= 8.0)) // also a NaN from unusable settings
        length = 8.0;

    return std::min (static_cast<std::uint64_t> (std::min (length, 1.0e18)), maxLoopLength);
}

float LoopEngine::loopSample (int channel, std::uint64_t r) const noexcept
{
    if (r < copiedCount)
        return loopBuffer[channel][static_cast<std::size_t> (r)];

    return history.read (channel, captureStart + static_cast<std::int64_t> (r));
}

void LoopEngine::copySome() noexcept
{
    const auto copyEnd = std::min (copiedCount + copyPerSample, loopLength);
    const auto first = captureStart + static_cast<std::int64_t> (copiedCount);
    const auto count = static_cast<int> (copyEnd - copiedCount);

    // Usually one contiguous run of the ring: copy it in one go.
    if (history.isRunValid (first, count))
    {
        const auto slot = history.slotOf (first);

        if (slot + static_cast<std::uint64_t> (count) <= history.getBufferSize())
        {
            for (int c = 0; c < 2; ++c)
                std::copy_n (history.channelData (c) + slot, count, loopBuffer[c].data() + copiedCount);

            copiedCount = copyEnd;
            return;
        }
    }

    for (; copiedCount < copyEnd; ++copiedCount)
        for (int c = 0; c < 2; ++c)
            loopBuffer[c][static_cast<std::size_t> (copiedCount)]
                = history.read (c, captureStart + static_cast<std::int64_t> (copiedCount));
}

StereoSample LoopEngine::processSample (float inL, float inR) noexcept
{
    history.write (inL, inR);
    const auto n = static_cast<std::int64_t> (history.getWriteCount()) - 1;
    float liveL, liveR;
    history.readPair (n - latency, liveL, liveR);
    bool captureSample = false;

    if (captureRequested)
    {
        captureRequested = false;

        if (maxLoopLength > 0) // never without a prepared slice buffer
        {
            loopLength = sliceLength();
            captureStart = n - latency - static_cast<std::int64_t> (loopLength);
            copiedCount = 0;
            playPos = 0.0;
            playing = true;
            wetRamp.setTarget (1.0f);
            captureSample = true;
        }
    }

    const float sp = speedRamp.next();
    float wetL = liveL, wetR = liveR;

    if (playing)
    {
        // Move the slice out of the history a little per sample, long before it is overwritten.
        if (copiedCount < loopLength)
            copySome();

        // Above 2 % the level target is exactly 1 (the division is monotonic).
        const double level = static_cast<double> (sp) >= 0.02 ? 1.0 : static_cast<double> (sp) / 0.02;
        motionGain += std::clamp (level - motionGain, -gainStep, gainStep);

        // Seam window: near the wrap the output leans toward the mean of the slice's ends.
        // Outside the window u is exactly 1, again without a division.
        const auto length = static_cast<double> (loopLength);
        const double dist = std::min (playPos, length - playPos);
        const double width = std::min (length * 0.125, 0.005 * sampleRate);
        const double u = dist >= width ? 1.0 : std::clamp (dist / width, 0.0, 1.0);
        const double seam = u * u * (3.0 - 2.0 * u);

        const auto i = static_cast<std::uint64_t> (playPos); // playPos >= 0: truncation is floor
        const double f = playPos - static_cast<double> (i);
        const auto last = loopLength - 1;
        const double k = captureSample ? 1.0
                                       : (seamCounter == 0 ? 0.0 : static_cast<double> (seamCounter) / seamFadeLength);

        // One channel's Catmull-Rom read, seam, capture offset and DC blocker, from four
        // neighbours and the slice's two ends.
        const auto channel = [&] (int c, float pm1f, float p0f, float p1f, float p2f, float lastf, float firstf) noexcept
        {
            const double pm1 = pm1f, p0 = p0f, p1 = p1f, p2 = p2f;
            const double edge = 0.5 * static_cast<double> (lastf + firstf);

            const double a1 = 0.5 * (p1 - pm1);
            const double a2 = pm1 - 2.5 * p0 + 2.0 * p1 - 0.5 * p2;
            const double a3 = 1.5 * (p0 - p1) + 0.5 * (p2 - pm1);
            const double cubic = ((a3 * f + a2) * f + a1) * f + p0;
            const double raw = motionGain * (edge * (1.0 - seam) + cubic * seam);

            // A capture jumps to new material: remove the jump, then let it shrink away.
            if (captureSample)
                seamOffset[c] = dcInput[c] - raw;

            const double x = raw + k * seamOffset[c];
            const double y = x - dcInput[c] + dcCoeff * dcOutput[c];
            dcInput[c] = x;
            dcOutput[c] = dsp::flushTiny (y);
            return static_cast<float> (dcOutput[c]);
        };

        if (copiedCount == loopLength && i >= 1 && i + 2 <= last)
        {
            // The whole slice is in the buffer and the four neighbours do not wrap.
            const float* l = loopBuffer[0].data();
            const float* r = loopBuffer[1].data();
            wetL = channel (0, l[i - 1], l[i], l[i + 1], l[i + 2], l[last], l[0]);
            wetR = channel (1, r[i - 1], r[i], r[i + 1], r[i + 2], r[last], r[0]);
        }
        else
        {
            const std::uint64_t before = i == 0 ? last : i - 1;
            const std::uint64_t after = i == last ? 0 : i + 1;
            const std::uint64_t afterNext = after == last ? 0 : after + 1;
            wetL = channel (0, loopSample (0, before), loopSample (0, i), loopSample (0, after),
                            loopSample (0, afterNext), loopSample (0, last), loopSample (0, 0));
            wetR = channel (1, loopSample (1, before), loopSample (1, i), loopSample (1, after),
                            loopSample (1, afterNext), loopSample (1, last), loopSample (1, 0));
        }

        if (captureSample)
            seamCounter = seamFadeLength;
        if (seamCounter > 0)
            --seamCounter;

        playPos += static_cast<double> (sp);
        if (playPos >= length)
            playPos -= length;
    }

    const float w = wetRamp.next();

    if (w == 0.0f)
    {
        if (lastSpeed == 1.0f)
        {
            // Idle and armed: the next capture starts from the current signal.
            playing = false;
            motionGain = 1.0;
            dcInput[0] = dcOutput[0] = liveL;
            dcInput[1] = dcOutput[1] = liveR;
        }

        return { liveL, liveR };
    }

    if (w == 1.0f)
        return { wetL, wetR };

    return { liveL + (wetL - liveL) * w, liveR + (wetR - liveR) * w };
}

// ReferenceLoopEngine: see the header. Each numbered comment is one step of the engine's
// definition; nothing is hoisted or cached.
#include "ReferenceLoopEngine.h"
#include "engines/MathConstants.h"

#include <algorithm>
#include <cmath>

using namespace tarnwick;

namespace reference
{
// Sizes everything from the sample rate, then calls reset() last because reset() derives its ramp
// lengths from the sampleRate set here. At 48 kHz a slice may hold up to 576000 samples.
void ReferenceLoopEngine::prepare (double newSampleRate, int newLatency)
{
    sampleRate = newSampleRate;
    latency = newLatency;
    maxLoopLength = static_cast<std::uint64_t> (std::ceil (12.0 * sampleRate));
    history.resize (2 * maxLoopLength + static_cast<std::uint64_t> (latency) + 64u);
    loopBuffer[0].assign (static_cast<std::size_t> (maxLoopLength), 0.0f);
    loopBuffer[1].assign (static_cast<std::size_t> (maxLoopLength), 0.0f);

    // At least one sample, because gainStep and the seam fade both divide by this length; 48 kHz
    // gives 240.
    const int rampLength = std::max (1, static_cast<int> (0.005 * sampleRate));
    seamFadeLength = rampLength;
    gainStep = 1.0 / rampLength;
    dcCoeff = std::exp (dcBlockerPoleExponent / sampleRate);
    reset();
}

void ReferenceLoopEngine::reset()
{
    history.reset();
    playing = captureRequested = false;
    lastSpeed = 1.0f;
    playPos = 0.0;
    // The slice buffers keep their old samples, but with copiedCount at 0 loopSample no longer
    // reads them.
    loopLength = copiedCount = 0;
    captureStart = 0;
    speedRamp.length = std::max (1, static_cast<int> (0.005 * sampleRate));
    speedRamp.setAtRest (1.0f);
    wetRamp.length = std::max (1, static_cast<int> (0.02 * sampleRate));
    wetRamp.setAtRest (0.0f);
    motionGain = 1.0;
    for (int c = 0; c < 2; ++c)
        dcInput[c] = dcOutput[c] = seamOffset[c] = 0.0;
    seamCounter = 0;
}

void ReferenceLoopEngine::setSpeed (float speed)
{
    // 1. clamp
    float h = std::min (std::max (speed, 0.0f), 1.0f);
    // The clamp lets NaN through and turns infinities into 0 or 1, so the test looks at the raw
    // speed; even minus infinity counts as 1.
    if (! std::isfinite (speed))
        h = 1.0f;

    // 2. capture request
    if (h < 1.0f && lastSpeed == 1.0f)
        captureRequested = true;
    // Returning to 1 before the next processSample cancels a capture that has not started yet.
    if (h == 1.0f)
        captureRequested = false;

    // 3.-5.
    lastSpeed = h;
    speedRamp.setTarget (h);
    if (h == 1.0f)
        wetRamp.setTarget (0.0f);
}

// Reads the slice as if it repeated endlessly, so the interpolation may ask for indices on either
// side of it: with length 12000, -1 gives 11999 and 12001 gives 1. loopLength must not be 0, which
// holds because only the playing branch calls this, after a capture has set at least 8.
float ReferenceLoopEngine::loopSample (int channel, std::int64_t i) const
{
    const auto length = static_cast<std::int64_t> (loopLength);
    auto r = i % length;
    if (r < 0)
        r += length;

    // Positions not copied yet come from the history, so playback can start on the capture sample
    // itself.
    if (static_cast<std::uint64_t> (r) < copiedCount)
        return loopBuffer[channel][static_cast<std::size_t> (r)];

    return history.read (channel, captureStart + r);
}

StereoSample ReferenceLoopEngine::processSample (float inL, float inR)
{
    // 1. write and live
    history.write (inL, inR);
    const std::int64_t n = history.newest();
    float live[2];
    for (int c = 0; c < 2; ++c)
        live[c] = history.read (c, n - latency);

    // 2. capture
    bool captureSample = false;
    if (captureRequested)
    {
        // Division 2 is 0.125 * 4 = 0.5 beat; at 120 bpm that is 0.25 s, or 12000 samples at 48
        // kHz.
        const double beats = 0.125 * std::pow (2.0, divisionIndex);
        const double seconds = syncToTempo ? beats * 60.0 / tempoBpm : freeLengthMs * 0.001;
        const double nearest = std::nearbyint (seconds * sampleRate);
        loopLength = std::min (static_cast<std::uint64_t> (std::max (nearest, 8.0)), maxLoopLength);
        // The slice ends at n - latency - 1, the sample just before the current live one.
        captureStart = n - latency - static_cast<std::int64_t> (loopLength);
        copiedCount = 0;
        playPos = 0.0;
        playing = true;
        captureRequested = false;
        wetRamp.setTarget (1.0f);
        captureSample = true;
    }

    // 3. playback rate
    const float sp = speedRamp.next();

    float wet[2] = { live[0], live[1] };
    if (playing)
    {
        // 4.1 copy
        const auto copyEnd = std::min (copiedCount + 16, loopLength);
        // Sixteen samples per call spread the copying out: a 12000-sample slice takes 750 calls.
        while (copiedCount < copyEnd)
        {
            for (int c = 0; c < 2; ++c)
                loopBuffer[c][static_cast<std::size_t> (copiedCount)] = history.read (c, captureStart + static_cast<std::int64_t> (copiedCount));
            ++copiedCount;
        }

        // 4.2 motion gain
        motionGain = motionGain + std::min (std::max (std::min (static_cast<double> (sp) / 0.02, 1.0) - motionGain, -gainStep), gainStep);

        // 4.3 seam window
        const double length = static_cast<double> (loopLength);
        const double dist = std::min (playPos, length - playPos);
        // At 48 kHz a 12000-sample slice gets a 240-sample window, and an 800-sample slice only
        // 100.
        const double width = std::min (length * 0.125, 0.005 * sampleRate);
        const double u = std::min (std::max (dist / width, 0.0), 1.0);
        const double H = u * u * (3.0 - 2.0 * u);

        // 4.4 position
        const double floorPos = std::floor (playPos);
        const auto i = static_cast<std::int64_t> (floorPos);
        const double f = playPos - floorPos;

        // 4.5 Catmull-Rom with the seam
        double raw[2];
        for (int c = 0; c < 2; ++c)
        {
            const double pm1 = static_cast<double> (loopSample (c, i - 1));
            const double p0 = static_cast<double> (loopSample (c, i));
            const double p1 = static_cast<double> (loopSample (c, i + 1));
            const double p2 = static_cast<double> (loopSample (c, i + 2));
            // Summed in float and widened afterwards; summing in double could change the result's
            // bits.
            const float edgeSum = loopSample (c, static_cast<std::int64_t> (loopLength) - 1) + loopSample (c, 0);
            const double edge = 0.5 * static_cast<double> (edgeSum);
            const double a1 = 0.5 * (p1 - pm1);
            const double a2 = pm1 - 2.5 * p0 + 2.0 * p1 - 0.5 * p2;
            const double a3 = 1.5 * (p0 - p1) + 0.5 * (p2 - pm1);
            const double cubic = ((a3 * f + a2) * f + a1) * f + p0;
            // At the wrap H is 0, so both ends of the slice meet at the mean of its last and first
            // samples.
            raw[c] = motionGain * (edge * (1.0 - H) + cubic * H);
        }

        // 4.6 capture sample
        if (captureSample)
        {
            // Together with k = 1 on this sample, the offset makes x continue from the previous
            // blocker input, so the jump into the slice is spread over the seam fade.
            for (int c = 0; c < 2; ++c)
                seamOffset[c] = dcInput[c] - raw[c];
            seamCounter = seamFadeLength;
        }

        // 4.7 seam offset and DC blocker
        const double k = static_cast<double> (seamCounter) / seamFadeLength;
        for (int c = 0; c < 2; ++c)
        {
            const double x = raw[c] + k * seamOffset[c];
            const double y = x - dcInput[c] + dcCoeff * dcOutput[c];
            dcInput[c] = x;
            dcOutput[c] = std::abs (y) < 1e-25 ? 0.0 : y;
            wet[c] = static_cast<float> (dcOutput[c]);
        }

        // 4.8 seam counter
        if (seamCounter > 0)
            --seamCounter;

        // 4.9 advance
        playPos = playPos + static_cast<double> (sp);
        // One subtraction is enough for steps up to 1, as a slice has at least 8 samples.
        if (playPos >= length)
            playPos -= length;
    }

    // 5.-6. loop weight and output
    const float w = wetRamp.next();
    float out[2];
    for (int c = 0; c < 2; ++c)
    {
        // The end weights pass a signal through untouched, where the blend formula could round it.
        if (w == 0.0f)
            out[c] = live[c];
        else if (w == 1.0f)
            out[c] = wet[c];
        else
            out[c] = live[c] + (wet[c] - live[c]) * w;
    }

    // 7. idle and armed
    if (w == 0.0f && lastSpeed == 1.0f)
    {
        // While the loop fades out the weight is above 0, so playback continues until the fade has
        // finished.
        playing = false;
        motionGain = 1.0;
        // Keeps the blocker primed with the live signal, so the next capture starts from the
        // current level.
        for (int c = 0; c < 2; ++c)
            dcInput[c] = dcOutput[c] = static_cast<double> (live[c]);
    }

    return { out[0], out[1] };
}
} // namespace reference

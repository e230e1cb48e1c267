// ReferenceClassicEngine: see the header. Each numbered comment is one step of the engine's
// definition; nothing is hoisted, cached or vectorised.
#include "ReferenceClassicEngine.h"
#include "engines/MathConstants.h"

#include <algorithm>
#include <cmath>

using namespace tarnwick;

namespace reference
{
void ReferenceClassicEngine::prepare (double newSampleRate, double maxSeconds, int latencyHint)
{
    sampleRate = newSampleRate;
    // Without a positive hint the latency is 32 ms, which is 1536 samples at 48 kHz. The minimum
    // of 32 keeps the 8 samples that interpolatedRead looks ahead of the live position already
    // written.
    latency = latencyHint > 0 ? std::max (32, latencyHint)
                              : std::max (32, static_cast<int> (std::round (0.032 * sampleRate)));
    history.resize (static_cast<std::uint64_t> (std::ceil (maxSeconds * sampleRate))
                    + static_cast<std::uint64_t> (latency) + 64u);
    rampLength = std::max (1, static_cast<int> (0.005 * sampleRate));
    fadeLength = std::max (1, static_cast<int> (0.02 * sampleRate));
    dcCoeff = std::exp (dcBlockerPoleExponent / sampleRate);
    // The loop includes row phases itself, because interpolatedRead blends row r with row r + 1.
    // Row i holds the kernel for a fraction of i / phases.
    for (int i = 0; i <= phases; ++i)
    {
        float* row = &sincTable[static_cast<std::size_t> (i * taps)];
        for (int k = -7; k <= 8; ++k)
        {
            const double x = k - i * (1.0 / phases);
            // The limit value 1 replaces 0 / 0 at the centre of the sinc.
            const double sinc = std::abs (x) < 1e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
            const double window = std::abs (x) >= 8.0 ? 0.0 : 0.5 + 0.5 * std::cos (pi * x * 0.125);
            row[k + 7] = static_cast<float> (window * sinc);
        }

        // Scaling each row to a sum of 1 gives a constant input the same level at every fractional
        // position.
        double sum = 0.0;
        for (int k = 0; k < taps; ++k)
            sum += static_cast<double> (row[k]);
        for (int k = 0; k < taps; ++k)
            row[k] = static_cast<float> (static_cast<double> (row[k]) / sum);
    }

    reset();
}

void ReferenceClassicEngine::reset()
{
    history.reset();
    readPos = 0.0;
    // Rate 1 with no drag puts processSample on its idle path. readPos and anchorPos need no valid
    // value here, as both are set when a drag or a re-anchor begins.
    rate = rateTarget = 1.0;
    rateStep = 0.0;
    rampCountdown = 0;
    dragging = returning = reanchoring = false;
    motionGain = 1.0;
    fadeCounter = 0;
    entryFade = 0.0;
    dcInput[0] = dcInput[1] = dcOutput[0] = dcOutput[1] = 0.0;
}

void ReferenceClassicEngine::setSpeed (float speed)
{
    double s = 1.0;
    if (std::isfinite (speed))
        s = std::min (std::max (static_cast<double> (speed), 0.0), 1.0);

    // Repeating the same target doesn't restart the ramp. A new one starts from the current rate,
    // so a change in mid-ramp makes no jump: from 1 to 0.4 over 240 samples the step is -0.0025.
    if (s != rateTarget)
    {
        rateTarget = s;
        rampCountdown = rampLength;
        rateStep = (s - rate) / rampLength;
    }
}

float ReferenceClassicEngine::interpolatedRead (int channel, double p) const
{
    // Unlike a cast, floor also rounds negative positions down, so f stays in [0, 1).
    const double m = std::floor (p);
    const double f = p - m;
    const double q = f * 1024.0;
    // For p = 100.25, q is 256, so r = 256 and t = 0. The upper bound keeps row r + 1 inside the
    // table.
    const int r = std::min (std::max (static_cast<int> (q), 0), phases - 1);
    const float t = static_cast<float> (q - r);

    float sum = 0.0f;
    for (int k = -7; k <= 8; ++k)
    {
        const float lower = sincTable[static_cast<std::size_t> (r * taps + k + 7)];
        const float upper = sincTable[static_cast<std::size_t> ((r + 1) * taps + k + 7)];
        const float weight = lower + (upper - lower) * t;
        // The kernel spans m - 7 to m + 8, so a read needs 7 older samples and 8 newer ones.
        sum += weight * history.read (channel, static_cast<std::int64_t> (m) + k);
    }
    return sum;
}

StereoSample ReferenceClassicEngine::processSample (float inL, float inR)
{
    // 1. write; n is the newest index, live the live position
    history.write (inL, inR);
    const std::int64_t n = history.newest();
    const double live = static_cast<double> (n - latency);

    // 2. rate ramp
    if (rampCountdown > 0)
    {
        // The last step assigns the target itself, since summed steps carry rounding errors and
        // the tests against 1.0 are exact.
        rate = rate + rateStep;
        --rampCountdown;
        if (rampCountdown == 0)
            rate = rateTarget;
    }

    // 3. drag start
    if (! dragging && rate < 1.0)
    {
        // The drag starts at the live position with the live signal almost at full weight, so the
        // interpolated and filtered path fades in without a click.
        readPos = live;
        entryFade = 1.0;
        dragging = true;
    }

    // 4. idle
    if (! dragging)
    {
        float out[2];
        for (int c = 0; c < 2; ++c)
        {
            out[c] = history.read (c, n - latency);
            // Priming the filter with the current output lets a drag continue from that level: a
            // steady 0.5 gives 0.5 - 0.5 + dcCoeff * 0.5, close to 0.5.
            dcInput[c] = dcOutput[c] = static_cast<double> (out[c]);
        }
        return { out[0], out[1] };
    }

    // 5. return or re-anchor
    if (! returning && ! reanchoring)
    {
        // Waiting for the ramp to finish means the read head runs at full rate when the fade
        // begins.
        if (rateTarget == 1.0 && rampCountdown == 0)
        {
            returning = true;
            fadeCounter = 0;
        }
        else if (static_cast<double> (n) - readPos
                 > static_cast<double> (history.size()) - fadeLength - 32)
        {
            // The head's lag grows by at most one sample per sample. Starting fadeLength + 32
            // before the history runs out leaves room for the whole crossfade and the kernel's
            // older samples.
            reanchoring = true;
            anchorPos = live;
            fadeCounter = 0;
        }
    }

    // 6. crossfade weight
    double e = 0.0;
    if (returning || reanchoring)
        e = std::min (static_cast<double> (fadeCounter) / fadeLength, 1.0);

    // 7. entry fade and motion gain
    entryFade = std::max (entryFade - 1.0 / rampLength, 0.0);
    const double limit = 1.0 / rampLength;
    // The gain target falls below 1 only under a rate of 0.02, with 0.01 giving 0.5. Limiting the
    // change per sample spreads a full fade over rampLength samples.
    motionGain = motionGain + std::min (std::max (std::min (rate / 0.02, 1.0) - motionGain, -limit), limit);

    // 8. both channels
    float out[2];
    for (int c = 0; c < 2; ++c)
    {
        double s = static_cast<double> (interpolatedRead (c, readPos));
        // Both heads are mixed before the gain and the DC filter, so a re-anchor needs just one
        // filter state per channel.
        if (reanchoring)
            s = e * static_cast<double> (interpolatedRead (c, anchorPos)) + (1.0 - e) * s;

        const double x = s * motionGain;
        const double y = x - dcInput[c] + dcCoeff * dcOutput[c];
        dcInput[c] = x;
        dcOutput[c] = std::abs (y) < 1e-25 ? 0.0 : y;

        const double liveSample = static_cast<double> (history.read (c, n - latency));
        const double d = liveSample * entryFade + (1.0 - entryFade) * y;
        // During a return the live sample gains weight e over the drag output; at e = 1 the result
        // is exactly what the idle path would give.
        out[c] = static_cast<float> (returning ? liveSample * e + (1.0 - e) * d : d);
    }

    // 9. heads move
    readPos += rate;
    // The new head moves at the same rate as the old one, so the pitch doesn't change across the
    // fade.
    if (reanchoring)
        anchorPos += rate;

    // 10. crossfade progress
    if (returning || reanchoring)
    {
        ++fadeCounter;
        // Comparing with > lets the counter reach fadeLength, so one sample is produced at e = 1
        // before the heads or paths switch.
        if (fadeCounter > fadeLength)
        {
            if (reanchoring)
            {
                readPos = anchorPos;
                reanchoring = false;
            }
            else
            {
                // If the speed dropped during the fade, the next call finds rate below 1 and
                // starts a new drag from the live position.
                dragging = returning = false;
                for (int c = 0; c < 2; ++c)
                    dcInput[c] = dcOutput[c] = static_cast<double> (out[c]);
            }
        }
    }

    return { out[0], out[1] };
}
} // namespace reference

// SpectralEngine, run by run: the engine frame's path. The per-sample work of processSample
// (rings, ramps, DC blockers, dry/wet mix) over runs that end at the next frame at the
// latest, with the same arithmetic on every sample, so a run gives the same bits as sample by
// sample.
#include "SpectralEngine.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
namespace
{
/** Both channels' DC blockers over a run: out[i] = mix (i, the blocked sample as float, dry[i]),
    with sideStep() once a sample (work whose own chain of steps runs beside the blockers').
    Each step is the blocker's own y = x - previous x + a * previous y; a times the stored
    (flushed) output is taken as soon as y is known, which is the same number and keeps the
    flush off the recurrence. */
template <typename Mix, typename Step>
void blockRun (DcBlocker* blockers, double a, const float* rawL, const float* rawR, const float* dryL,
               const float* dryR, float* outL, float* outR, int count, Mix mix, Step sideStep) noexcept
{
    double inputL = blockers[0].lastInput, inputR = blockers[1].lastInput;
    double outputL = blockers[0].lastOutput, outputR = blockers[1].lastOutput;
    double scaledL = a * outputL, scaledR = a * outputR;

    for (int i = 0; i < count; ++i)
    {
        const auto xL = static_cast<double> (rawL[i]);
        const auto xR = static_cast<double> (rawR[i]);
        const double yL = xL - inputL + scaledL;
        const double yR = xR - inputR + scaledR;
        inputL = xL;
        inputR = xR;
        outputL = yL;
        outputR = yR;
        scaledL = std::abs (yL) < 1e-25 ? 0.0 : a * yL;
        scaledR = std::abs (yR) < 1e-25 ? 0.0 : a * yR;
        outL[i] = mix (i, static_cast<float> (yL), dryL[i]);
        outR[i] = mix (i, static_cast<float> (yR), dryR[i]);
        sideStep();
    }

    blockers[0].lastInput = inputL;
    blockers[1].lastInput = inputR;
    blockers[0].lastOutput = flushTiny (outputL);
    blockers[1].lastOutput = flushTiny (outputR);
}

/** One channel's output from its blocked sample y: y scaled by the motion gain m, crossfaded
    with the dry sample by the wet ramp's value b, as processSample does it. */
inline float mixed (float y, float dry, float m, float b) noexcept
{
    const float processed = y * m;
    if (b == 0.0f)
        return dry;
    if (b == 1.0f)
        return processed;
    return (processed - dry) * b + dry;
}
} // namespace

void SpectralEngine::processBlock (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
{
    int done = 0;
    while (done < count)
    {
        const int n = std::min (count - done, frame.samplesLeftInHop());
        processRun (inL + done, inR + done, outL + done, outR + done, n);
        done += n;

        if (frame.advanceRun (n))
        {
            processFrame (speedSum / static_cast<double> (std::max (1, samplesSinceFrame)));
            speedSum = 0.0;
            samplesSinceFrame = 0;
        }
    }
}

void SpectralEngine::processRun (const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    // Within one hop the slots are contiguous; the inputs go in first, so the outputs may be
    // written over the caller's inputs.
    const float* dryL = frame.delayedRun (0);
    const float* dryR = frame.delayedRun (1);
    std::copy_n (inL, n, frame.inputRun (0));
    std::copy_n (inR, n, frame.inputRun (1));
    float* rawL = frame.outputRun (0);
    float* rawR = frame.outputRun (1);

    // Mostly the gains hold over a run: the wet ramp and the motion gain at rest, the latter at
    // the value the speed gives it throughout (a speed gliding above 1/16 gives 1 all along;
    // the margin keeps a glide's rounding off the 1/16).
    const bool speedAtRest = speedRamp.countdown == 0;
    const bool gainsHeld = wetRamp.countdown == 0 && motionGain.countdown == 0
                           && (speedAtRest ? motionGain.target == std::min (gainSlope * speedRamp.value, 1.0f)
                                           : motionGain.target == 1.0f && std::min (speedRamp.value, speedRamp.target) >= 0.0626f);

    if (gainsHeld)
    {
        const float m = motionGain.value;
        const float b = wetRamp.value;
        auto run = [&] (auto sideStep) {
            if (b == 0.0f)
                blockRun (
                    dcBlocker, dcCoeff, rawL, rawR, dryL, dryR, outL, outR, n, [] (int, float, float dry) { return dry; }, sideStep);
            else if (b == 1.0f)
                blockRun (
                    dcBlocker, dcCoeff, rawL, rawR, dryL, dryR, outL, outR, n, [m] (int, float y, float) { return y * m; }, sideStep);
            else
                blockRun (
                    dcBlocker, dcCoeff, rawL, rawR, dryL, dryR, outL, outR, n,
                    [m, b] (int, float y, float dry) { return (y * m - dry) * b + dry; }, sideStep);
        };

        if (speedAtRest)
        {
            // Every sample adds the same speed. Each is a float in [1/16, 1], a multiple of
            // 2^-27, and a frame's sum stays far below 2^26: every partial sum is exact, so one
            // product gives the bits of the sample-by-sample sum.
            speedSum += static_cast<double> (n) * static_cast<double> (std::max (speedFloor, speedRamp.value));
            run ([] {});
        }
        else
        {
            // The glide steps sample by sample beside the blockers, on a copy in registers;
            // every speed is above the floor.
            LinearRamp speed = speedRamp;
            double sum = speedSum;
            run ([&] { sum += static_cast<double> (speed.next()); });
            speedRamp = speed;
            speedSum = sum;
        }
        samplesSinceFrame += n;
    }
    else
    {
        // The ramps first, sample by sample (on copies held in registers), then the blockers
        // with each sample's gains.
        LinearRamp speed = speedRamp, gain = motionGain, wetness = wetRamp;
        double sum = speedSum;
        constexpr int chunk = 64;
        float motion[chunk], wet[chunk];
        for (int start = 0; start < n; start += chunk)
        {
            const int c = std::min (chunk, n - start);
            for (int i = 0; i < c; ++i)
            {
                const float v = speed.next();
                sum += static_cast<double> (std::max (speedFloor, v));
                gain.setTarget (std::min (gainSlope * v, 1.0f));
                motion[i] = gain.next();
                wet[i] = wetness.next();
            }

            blockRun (
                dcBlocker, dcCoeff, rawL + start, rawR + start, dryL + start, dryR + start, outL + start, outR + start, c,
                [&] (int i, float y, float dry) { return mixed (y, dry, motion[i], wet[i]); }, [] {});
        }
        speedRamp = speed;
        motionGain = gain;
        wetRamp = wetness;
        speedSum = sum;
        samplesSinceFrame += n;
    }

    std::fill_n (rawL, n, 0.0f);
    std::fill_n (rawR, n, 0.0f);
}
} // namespace tarnwick

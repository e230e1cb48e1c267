// ClassicEngine, run by run: the engine frame's path. Steady dragging stretches are read
// eight heads at a time (each head's taps still summed in tap order); everything else goes
// through the per-sample steps, so a run gives the same bits as sample by sample.
#include "engines/time/ClassicEngine.h"

#include "engines/DspHelpers.h"
#include "engines/time/ClassicKernels.h"

#include <algorithm>
#include <cmath>

using namespace classickernels;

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

    const auto store = [&] {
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

    const auto load = [&] {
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
    const auto steadyBatch = [&] (int i) noexcept {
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

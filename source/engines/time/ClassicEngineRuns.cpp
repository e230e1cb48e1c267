// ClassicEngine, run by run: the engine frame's path. Steady dragging stretches are read
// eight heads at a time (each head's taps still summed in tap order); every other sample
// goes through processSample, so a run gives the same bits as sample by sample.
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

    // Idle with no ramp running: the speed changes only between blocks, so the rate stays at
    // or above 1 and every sample of the block is the delayed input.
    if (! dragging && motion.rampCountdown == 0 && ! (motion.rate < 1.0))
    {
        const auto liveBehind = static_cast<std::uint64_t> (latency);
        float liveL = 0.0f, liveR = 0.0f;

        for (int i = 0; i < count; ++i)
        {
            history.write (inL[i], inR[i]);
            history.readBehind (liveBehind, liveL, liveR);
            outL[i] = dryL[i] = liveL;
            outR[i] = dryR[i] = liveR;
            rates[i] = static_cast<float> (motion.rate);
        }

        delayed[0] = liveL;
        delayed[1] = liveR;
        dcFollowsLive = true;
        return;
    }

#if TARNWICK_CLASSIC_SSE2
    // Eight steady samples at once, on a copy of the motion kept in registers. The head
    // positions do not depend on the output, so the eight reads are placed first and summed
    // four at a time; the rest of each sample follows in turn, exactly as one at a time.
    // Anything else (a crossfade starting, a window at the ring's edge or outside the history)
    // is left to processSample.
    const auto bufferSize = static_cast<std::int64_t> (history.getBufferSize());
    constexpr int batchSize = 8;
    const auto steadyBatch = [&] (Motion& m, int i) noexcept {
        const auto n0 = static_cast<std::int64_t> (history.getWriteCount()); // index of sample i
        BatchRead reads[batchSize];
        std::int64_t first = 0, last = 0;
        Motion ahead = m; // the head and the rate ramp, run ahead to place the reads

        for (int g = 0; g < batchSize; ++g)
        {
            ahead.stepRate (rateStep, rateTarget);

            // A crossfade starts (sample by sample from here), or the head would step back
            // (the windows would no longer lie in order within one span).
            if (returnDue (ahead) || reanchorDue (ahead, n0 + g) || ! (ahead.rate >= 0.0))
                return false;

            const auto point = locate (sincTable, ahead.readPos);
            reads[g].lower = point.lower;
            reads[g].t = _mm_set1_ps (point.t);
            if (g == 0)
                first = point.first;
            last = point.first;
            reads[g].offset = static_cast<std::size_t> (point.first - first);
            ahead.readPos += ahead.rate;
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
            m.stepRate (rateStep, rateTarget);
            steadyStep (m, sums[g], live[g]).toFloats (outL[i + g], outR[i + g]);
            dryL[i + g] = liveLs[g];
            dryR[i + g] = liveRs[g];
            rates[i + g] = static_cast<float> (m.rate);
        }

        delayed[0] = liveLs[batchSize - 1];
        delayed[1] = liveRs[batchSize - 1];
        return true;
    };

    // The speed changes only between blocks, so a run that starts with a steady drag keeps
    // batching until a crossfade is due.
    bool batching = dragging && ! returning && ! reanchoring;
#endif

    for (int i = 0; i < count; ++i)
    {
#if TARNWICK_CLASSIC_SSE2
        if (batching && i + batchSize <= count)
        {
            Motion m = motion; // in registers through the batch

            if (steadyBatch (m, i))
            {
                motion = m;
                i += batchSize - 1;
                continue;
            }
        }
#endif

        const auto out = processSample (inL[i], inR[i]);
        outL[i] = out.left;
        outR[i] = out.right;
        dryL[i] = delayed[0];
        dryR[i] = delayed[1];
        rates[i] = static_cast<float> (motion.rate);

#if TARNWICK_CLASSIC_SSE2
        batching = dragging && ! returning && ! reanchoring;
#endif
    }
}

// ClassicEngine, run by run: the engine frame's path. Steady dragging stretches are read
// eight heads at a time (each head's taps still summed in tap order); every other sample
// goes through processSample, so a run gives the same bits as sample by sample.
#include "engines/time/ClassicEngine.h"

#include "engines/DspHelpers.h"
#include "engines/time/ClassicBatchSums.h"
#include "engines/time/ClassicKernels.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
using namespace classickernels;

#if TARNWICK_SSE2
namespace
{
/** Positions below this in magnitude have their whole part found by rounding (x + 1.5 x 2^52
    - 1.5 x 2^52 is x rounded to a whole number there). */
constexpr double wholeRange = 2251799813685248.0; // 2^51

/** locate for the batch's heads, two at a time: the same rows and fractions (each step the
    same operation on the same numbers), their first taps counted from the first head's, which
    is returned. Positions lie within +-wholeRange and do not decrease. */
std::int64_t placeReads (const double* positions, BatchReads& reads) noexcept
{
    const __m128d rounder = _mm_set1_pd (6755399441055744.0); // 1.5 x 2^52
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d phases = _mm_set1_pd (static_cast<double> (ClassicEngine::sincPhases));
    const __m128d lastRow = _mm_set1_pd (static_cast<double> (ClassicEngine::sincPhases - 1));
    __m128d firstWhole = _mm_setzero_pd();

    for (int g = 0; g < batchReads; g += 2)
    {
        const __m128d p = _mm_loadu_pd (positions + g);
        const __m128d nearest = _mm_sub_pd (_mm_add_pd (p, rounder), rounder);
        const __m128d whole = _mm_sub_pd (nearest, _mm_and_pd (_mm_cmpgt_pd (nearest, p), one)); // floor (p)
        if (g == 0)
            firstWhole = _mm_unpacklo_pd (whole, whole);

        // The fraction may round up to 1: the last row then takes t = 1.
        const __m128d q = _mm_mul_pd (_mm_sub_pd (p, whole), phases);
        const __m128d row = _mm_min_pd (_mm_cvtepi32_pd (_mm_cvttpd_epi32 (q)), lastRow);
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (reads.t + g), _mm_castps_si128 (_mm_cvtpd_ps (_mm_sub_pd (q, row))));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (reads.row + g), _mm_cvttpd_epi32 (row));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (reads.offset + g), _mm_cvttpd_epi32 (_mm_sub_pd (whole, firstWhole)));
    }

    return static_cast<std::int64_t> (_mm_cvtsd_f64 (firstWhole)) + ClassicEngine::firstTap;
}
} // namespace
#endif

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

#if TARNWICK_SSE2
    // Eight steady samples at once, on a copy of the motion kept in registers. The head
    // positions do not depend on the output, so the eight heads are placed first (two at a
    // time) and their reads summed together by the processor's batch-sum set; the rest of
    // each sample follows in turn, exactly as one at a time.
    // Anything else (a crossfade starting, a window at the ring's edge or outside the history)
    // is left to processSample.
    const auto bufferSize = static_cast<std::int64_t> (history.getBufferSize());
    constexpr int batchSize = batchReads;
    const auto sumsOf = batchKernels->sumsOf;
    const auto steadyBatch = [&] (Motion& m, int i) noexcept {
        const auto n0 = static_cast<std::int64_t> (history.getWriteCount()); // index of sample i
        double positions[batchSize];
        Motion ahead = m; // the head and the rate ramp, run ahead to place the reads

        for (int g = 0; g < batchSize; ++g)
        {
            ahead.stepRate (rateStep, rateTarget);

            // A crossfade starts (sample by sample from here), or the head would step back
            // (the windows would no longer lie in order within one span).
            if (returnDue (ahead) || reanchorDue (ahead, n0 + g) || ! (ahead.rate >= 0.0))
                return false;

            positions[g] = ahead.readPos;
            ahead.readPos += ahead.rate;
        }

        // Heads this far out (centuries of input) are placed one at a time.
        if (! (positions[0] > -wholeRange && positions[batchSize - 1] < wholeRange))
            return false;

        BatchReads reads; // NOLINT(cppcoreguidelines-pro-type-member-init): placeReads sets every read
        reads.table = sincTable[0];
        const auto first = placeReads (positions, reads);
        const auto last = first + reads.offset[batchSize - 1];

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

        double sums[2 * batchSize];
        sumsOf (reads, history.channelData (0) + slot, history.channelData (1) + slot, sums);

        std::copy_n (liveLs, batchSize, dryL + i);
        std::copy_n (liveRs, batchSize, dryR + i);

        auto poleProduct = dcCoeffPair * m.dcOutput;
        for (int g = 0; g < batchSize; ++g)
        {
            m.stepRate (rateStep, rateTarget);
            steadyStep (m, poleProduct, StereoPair::load (sums + 2 * g), live[g]).toFloats (outL[i + g], outR[i + g]);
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
#if TARNWICK_SSE2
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

#if TARNWICK_SSE2
        batching = dragging && ! returning && ! reanchoring;
#endif
    }
}
} // namespace tarnwick

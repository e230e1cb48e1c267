#include "processor/TapeEngine.h"

#include "engines/DspHelpers.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>

namespace tarnwick
{
void TapeEngine::prepare (double sampleRate)
{
    modern.prepare (sampleRate);
    const int frameSize = modern.getFftSize();
    classic.prepare (sampleRate, 30.0, frameSize);
    loop.prepare (sampleRate, frameSize);

    const int fadeLength = samplesFor (0.02, sampleRate);

    for (auto* weight : { &classicWeight, &modernWeight, &loopWeight })
    {
        weight->length = fadeLength;
        weight->setAtRest (0.0f);
    }

    classicWeight.setAtRest (1.0f);
}

void TapeEngine::reset() noexcept
{
    classic.reset();
    modern.reset();
    loop.reset();
}

void TapeEngine::restartMotion() noexcept
{
    classic.restartMotion();
    modern.restartMotion();
    loop.restartMotion();
}

bool TapeEngine::isMotionHeard() const noexcept
{
    // An engine at rest puts out its delayed input, the same in all three: with a weight of
    // exactly 0 a moving engine added nothing to the output.
    return (classicWeight.value != 0.0f && classic.isDragging())
           || (modernWeight.value != 0.0f && modern.getWetRamp().value != 0.0f)
           || (loopWeight.value != 0.0f && loop.getWetWeight() != 0.0f);
}

void TapeEngine::setSpeed (float shapedSpeed) noexcept
{
    classic.setSpeed (shapedSpeed);
    modern.setSpeed (shapedSpeed);
    loop.setSpeed (shapedSpeed);
}

void TapeEngine::setMode (tarnwick::Mode mode) noexcept
{
    classicWeight.setTarget (mode == tarnwick::Mode::classic ? 1.0f : 0.0f);
    modernWeight.setTarget (mode == tarnwick::Mode::modern ? 1.0f : 0.0f);
    loopWeight.setTarget (mode == tarnwick::Mode::loop ? 1.0f : 0.0f);
}

void TapeEngine::finiteInputs (const float* in, float* out, int count) noexcept
{
    // Finite exactly where the magnitude is at most the largest float (false for NaN): the
    // sample is kept bit for bit there and is +0 elsewhere, as the scalar rule gives.
    using Floats = xsimd::batch<float>;
    constexpr int lanes = static_cast<int> (Floats::size);
    const Floats largest (std::numeric_limits<float>::max());
    int i = 0;
    for (; i + lanes <= count; i += lanes)
    {
        const auto x = Floats::load_unaligned (in + i);
        xsimd::select (xsimd::abs (x) <= largest, x, Floats (0.0f)).store_unaligned (out + i);
    }

    for (; i < count; ++i)
        out[i] = std::isfinite (in[i]) ? in[i] : 0.0f;
}

void TapeEngine::processBlock (const float* inL, const float* inR, float* outL, float* outR, float* dryL, float* dryR,
                               float* rates, int count) noexcept
{
    float classicL[maxBlockSize], classicR[maxBlockSize];
    float loopL[maxBlockSize], loopR[maxBlockSize];
    float modernL[maxBlockSize], modernR[maxBlockSize];

    for (int start = 0; start < count; start += maxBlockSize)
    {
        const int n = std::min (maxBlockSize, count - start);
        classic.processBlock (inL + start, inR + start, classicL, classicR, dryL + start, dryR + start, rates + start, n);
        loop.processBlock (inL + start, inR + start, loopL, loopR, n);
        modern.processBlock (inL + start, inR + start, modernL, modernR, n);

        // Full Classic at rest (the default mode): the weights stay as they are for the run
        // and every output is the Classic pair.
        if (classicWeight.countdown == 0 && classicWeight.value == 1.0f && modernWeight.countdown == 0
            && loopWeight.countdown == 0)
        {
            std::copy_n (classicL, n, outL + start);
            std::copy_n (classicR, n, outR + start);
            continue;
        }

        // Full Modern or full Loop at rest: each output is the Classic pair where the three
        // agree, else the chosen engine's pair; the weights do not move.
        const bool atRest = classicWeight.countdown == 0 && modernWeight.countdown == 0 && loopWeight.countdown == 0;

        if (atRest && (modernWeight.value == 1.0f || loopWeight.value == 1.0f))
        {
            const bool modernChosen = modernWeight.value == 1.0f;
            const float* chosenL = modernChosen ? modernL : loopL;
            const float* chosenR = modernChosen ? modernR : loopR;

            // In vectors, lane by lane the same comparisons and choice as below.
            using Floats = xsimd::batch<float>;
            constexpr int lanes = static_cast<int> (Floats::size);
            int i = 0;
            for (; i + lanes <= n; i += lanes)
            {
                const Floats cL = Floats::load_unaligned (classicL + i), cR = Floats::load_unaligned (classicR + i);
                const auto agree = cL == Floats::load_unaligned (modernL + i) && cL == Floats::load_unaligned (loopL + i)
                                   && cR == Floats::load_unaligned (modernR + i) && cR == Floats::load_unaligned (loopR + i);
                xsimd::select (agree, cL, Floats::load_unaligned (chosenL + i)).store_unaligned (outL + start + i);
                xsimd::select (agree, cR, Floats::load_unaligned (chosenR + i)).store_unaligned (outR + start + i);
            }

            for (; i < n; ++i)
            {
                const StereoSample m { modernL[i], modernR[i] };
                const StereoSample c { classicL[i], classicR[i] };
                const StereoSample l { loopL[i], loopR[i] };
                const bool agree = c.left == m.left && c.left == l.left && c.right == m.right && c.right == l.right;
                const auto out = agree ? c : (modernChosen ? m : l);
                outL[start + i] = out.left;
                outR[start + i] = out.right;
            }

            continue;
        }

        for (int i = 0; i < n; ++i)
        {
            const auto out = blend ({ classicL[i], classicR[i] }, { modernL[i], modernR[i] }, { loopL[i], loopR[i] });
            outL[start + i] = out.left;
            outR[start + i] = out.right;
        }
    }
}
} // namespace tarnwick

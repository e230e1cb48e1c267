#include "SpectralEngine.h"

#include "BinKernels.h"
#include "PeakRegions.h"
#include "engines/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnwick
{
namespace
{
constexpr double referenceBias = 1.001;
constexpr double fluxRatio = 0.75;
constexpr double silenceFloor = 1e-5;

/** Replaces the infinite and NaN entries by 0: what the frame-to-frame state may keep. */
template <typename Value>
void zeroNonFinite (Value* values, size_t count) noexcept
{
    for (size_t k = 0; k < count; ++k)
        if (! std::isfinite (values[k]))
            values[k] = 0;
}

void zeroNonFinite (spectral::Complex* bins, size_t count) noexcept
{
    for (size_t k = 0; k < count; ++k)
    {
        if (! std::isfinite (bins[k].re))
            bins[k].re = 0.0f;
        if (! std::isfinite (bins[k].im))
            bins[k].im = 0.0f;
    }
}

} // namespace

void SpectralEngine::prepare (double sampleRate)
{
    kernels = &spectral::binmath::kernelsForThisProcessor();
    frame.prepare (sampleRate);

    const auto bins = static_cast<size_t> (frame.getNumBins());
    for (int c = 0; c < 2; ++c)
    {
        phase[c].assign (bins, 0.0);
        previousPhase[c].assign (bins, 0.0);
        previousBins[c] = frame.makeSpectrum();
    }
    expectedAdvance.assign (bins, 0.0);
    for (size_t k = 0; k < bins; ++k)
        expectedAdvance[k] = static_cast<double> (k) * twoPi * frame.getHopSize() / frame.getFftSize();
    magnitude.assign (bins, 0.0f);
    previousMagnitude.assign (bins, 0.0f);
    binFrequency.assign (bins, 0.0);
    phaseOffset.assign (bins, 0.0);
    peakBins.assign (bins, 0);
    sinCosScratch[0].assign (bins, 0.0f);
    sinCosScratch[1].assign (bins, 0.0f);
    peakAngle.assign (bins, 0.0f);
    peakMove.assign (bins, 0);
    peakShift.assign (bins, 0.0);
    regions.prepare (frame.getNumBins());
    offsetSine.assign (bins, 0.0f);
    offsetCosine.assign (bins, 1.0f);

    rampLength = samplesFor (0.005, sampleRate);
    dcCoeff = dcBlockerCoefficient (sampleRate);

    reset();
}

void SpectralEngine::reset() noexcept
{
    frame.clear();
    framesDone = 0;

    for (int c = 0; c < 2; ++c)
    {
        std::fill (previousPhase[c].begin(), previousPhase[c].end(), 0.0);
        previousPhaseValid[c] = true;
    }
    previousInRing = false;
    std::fill (previousMagnitude.begin(), previousMagnitude.end(), 0.0f);
    std::fill (phaseOffset.begin(), phaseOffset.end(), 0.0);
    offsetsZero = true;
    offsetSinCosValid = false;

    speedSum = 0.0;
    samplesSinceFrame = 0;
    speedSetting = 1.0f;

    rampLength = samplesFor (0.005, frame.getSampleRate());
    for (auto* ramp : { &speedRamp, &wetRamp, &motionGain })
        ramp->length = rampLength;
    speedRamp.setAtRest (1.0f);
    wetRamp.setAtRest (0.0f);
    motionGain.setAtRest (1.0f);

    dcBlocker[0].clear();
    dcBlocker[1].clear();
}

void SpectralEngine::restartMotion() noexcept
{
    std::fill (phaseOffset.begin(), phaseOffset.end(), 0.0);
    offsetsZero = true; // so frames at full speed take their shortcut again
    offsetSinCosValid = false;

    // The samples since the last frame count as taken at full speed, as the ramps now say.
    speedSum = static_cast<double> (samplesSinceFrame);
    speedSetting = 1.0f;
    speedRamp.setAtRest (1.0f);
    wetRamp.setAtRest (0.0f);
    motionGain.setAtRest (1.0f);
}

void SpectralEngine::setSpeed (float speed) noexcept
{
    const float s = std::isfinite (speed) ? std::clamp (speed, 0.0f, 1.0f) : 1.0f;
    speedSetting = s;
    speedRamp.setTarget (s);
    wetRamp.setTarget (speedSetting == 1.0f ? 0.0f : 1.0f);
}

void SpectralEngine::processFrame (double averageSpeed) noexcept
{
    const double r = averageSpeed - 1.0;

    // At exactly full speed every shift is 0 and the phase offsets stay as they are; with all
    // of them zero too, the frame is resynthesised unchanged, which needs no transform.
    if (r == 0.0 && offsetsZero && frame.resynthesiseUnchanged())
    {
        previousInRing = true;
        ++framesDone;
        return;
    }

    frame.analyse();
    if (previousInRing)
        analysePreviousFrame();
    const bool transient = measureMagnitudes();

    // A frame whose bins overflowed (an absurd input) takes the full path, whose guards keep
    // its non-finite values out of the state.
    if (r == 0.0 && ! frameOverflowed)
        fullSpeedFrame (transient);
    else
        pitchFrame (r, transient);

    ++framesDone;
}

void SpectralEngine::analysePreviousFrame() noexcept
{
    // The previous frame was not transformed; its inputs are still in the rings.
    frame.analysePrevious (previousBins[0].data(), previousBins[1].data());
    kernels->magnitudesOnly (previousBins[0].data(), previousBins[1].data(), previousMagnitude.data(), frame.getNumBins());
    previousPhaseValid[0] = false;
    previousPhaseValid[1] = false;
    previousInRing = false;
}

bool SpectralEngine::measureMagnitudes() noexcept
{
    const auto sums = kernels->magnitudesOf (frame.getAnalysis (0), frame.getAnalysis (1), magnitude.data(),
                                             previousMagnitude.data(), frame.getNumBins());

    // Bins that overflowed (an absurd input) show in the energies, which are sums of squares.
    // Nothing of such a frame may stay in the state that the next frames build on: its
    // magnitudes, phases and phase offsets are kept only where they are finite.
    frameOverflowed = ! (std::isfinite (sums.leftEnergy) && std::isfinite (sums.rightEnergy));
    if (frameOverflowed)
        zeroNonFinite (previousMagnitude.data(), previousMagnitude.size());

    referenceChannel = sums.rightEnergy > referenceBias * sums.leftEnergy ? 1 : 0;
    return sums.total > silenceFloor && sums.flux > fluxRatio * sums.total;
}

void SpectralEngine::pitchFrame (double r, bool transient) noexcept
{
    takeReferencePhases();

    const int ref = referenceChannel;
    kernels->advanceBins (phase[ref].data(), previousPhase[ref].data(), expectedAdvance.data(), r,
                          static_cast<double> (frame.getHopSize()), binFrequency.data(), phaseOffset.data(),
                          frame.getNumBins());
    if (frameOverflowed)
        zeroNonFinite (phaseOffset.data(), phaseOffset.size());

    // The first frame after reset, and a sudden jump out of a passage that was not silent,
    // are resynthesised with their own analysis phases.
    offsetsZero = framesDone == 0 || transient;
    if (offsetsZero)
        std::fill (phaseOffset.begin(), phaseOffset.end(), 0.0);
    offsetSinCosValid = false;

    numPeaks = kernels->findPeaks (magnitude.data(), frame.getNumBins(), peakBins.data());
    shiftRegions (r);
    frame.resynthesise();

    // Only such a frame can leave a non-finite sample in the accumulators (bins whose squares
    // stay finite cannot overflow the transform), so the DC blockers after them never take one.
    if (frameOverflowed)
        frame.clearNonFiniteOutput();

    // The reference channel's phases are kept; the other channel keeps its bins.
    std::swap (previousPhase[ref], phase[ref]);
    previousPhaseValid[ref] = true;
    if (frameOverflowed)
        zeroNonFinite (previousPhase[ref].data(), previousPhase[ref].size());
    keepBins (1 - ref);
}

void SpectralEngine::fullSpeedFrame (bool transient) noexcept
{
    // r = 0: every shift is 0 and every offset stays as it is, unless this frame clears them.
    if (framesDone == 0 || transient)
    {
        if (! offsetsZero)
            std::fill (phaseOffset.begin(), phaseOffset.end(), 0.0);
        offsetsZero = true;
        offsetSinCosValid = false;
    }

    if (offsetsZero)
    {
        const int bins = frame.getNumBins();
        for (int c = 0; c < 2; ++c)
        {
            spectral::Complex* synthesis = frame.getSynthesis (c);
            const spectral::Complex* analysis = frame.getAnalysis (c);
            synthesis[0] = {};
            synthesis[bins - 1] = {};
            std::copy (analysis + 1, analysis + bins - 1, synthesis + 1);
        }
    }
    else
    {
        rotateRegionsInPlace();
    }

    frame.resynthesise();

    // No phases are taken: both channels keep their bins for the frame that needs them.
    keepBins (0);
    keepBins (1);
}

void SpectralEngine::takeReferencePhases() noexcept
{
    const int ref = referenceChannel;
    const int bins = frame.getNumBins();

    // The previous frame kept this channel's bins rather than its phases.
    if (! previousPhaseValid[ref])
    {
        kernels->phasesOf (previousBins[ref].data(), previousPhase[ref].data(), bins);
        previousPhaseValid[ref] = true;
    }
    kernels->phasesOf (frame.getAnalysis (ref), phase[ref].data(), bins);
}

void SpectralEngine::keepBins (int channel) noexcept
{
    frame.swapAnalysis (channel, previousBins[channel]);
    previousPhaseValid[channel] = false;
    if (frameOverflowed)
        zeroNonFinite (previousBins[channel].data(), previousBins[channel].size());
}

void SpectralEngine::shiftRegions (double r) noexcept
{
    const auto n = static_cast<double> (frame.getFftSize());

    // Every bin of a region moves and turns like its peak, so each peak's move and rotation is
    // worked out once. Nothing wraps around, and a non-finite shift (from a non-finite input)
    // drops the whole region.
    kernels->peakMoves (peakBins.data(), numPeaks, binFrequency.data(), phaseOffset.data(), r, n, frame.getNumBins(),
                        spectral::RegionShift::dropped, peakShift.data(), peakMove.data(), peakAngle.data());

    float* sines = sinCosScratch[0].data();
    float* cosines = sinCosScratch[1].data();
    kernels->sinCosOf (peakAngle.data(), sines, cosines, numPeaks);

    regions.setRegions (peakBins.data(), numPeaks, cosines, sines, peakMove.data());
    regions.shift (*kernels, frame.getAnalysis (0), frame.getAnalysis (1), frame.getSynthesis (0), frame.getSynthesis (1));
}

void SpectralEngine::rotateRegionsInPlace() noexcept
{
    // Full speed with offsets left from a pitched passage: each region turns by its peak's
    // offset and stays where it is. The offsets have not changed since their sines and
    // cosines were last taken, unless a pitching frame has run since.
    const int bins = frame.getNumBins();
    if (! offsetSinCosValid)
    {
        for (size_t k = 0; k < phaseOffset.size(); ++k)
            peakAngle[k] = static_cast<float> (phaseOffset[k]);
        kernels->sinCosOf (peakAngle.data(), offsetSine.data(), offsetCosine.data(), bins);
        offsetSinCosValid = true;
    }

    numPeaks = kernels->findPeaks (magnitude.data(), bins, peakBins.data());

    float* sines = sinCosScratch[0].data();
    float* cosines = sinCosScratch[1].data();
    for (int j = 0; j < numPeaks; ++j)
    {
        const auto u = static_cast<size_t> (j);
        const auto p = static_cast<size_t> (peakBins[u]);
        sines[u] = offsetSine[p];
        cosines[u] = offsetCosine[p];
        peakMove[u] = 0;
    }

    regions.setRegions (peakBins.data(), numPeaks, cosines, sines, peakMove.data());
    regions.turnInPlace (*kernels, frame.getAnalysis (0), frame.getAnalysis (1), frame.getSynthesis (0), frame.getSynthesis (1));
}
} // namespace tarnwick

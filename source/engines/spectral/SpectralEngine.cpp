#include "SpectralEngine.h"

#include "PeakRegions.h"
#include "VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;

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
    frame.prepare (sampleRate);

    const auto bins = static_cast<size_t> (frame.getNumBins());
    for (int c = 0; c < 2; ++c)
    {
        phase[c].assign (bins, 0.0);
        previousPhase[c].assign (bins, 0.0);
        previousBins[c].assign (bins, spectral::Complex {});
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
    peakShift.assign (bins, 0.0);

    rampLength = dsp::samplesFor (0.005, sampleRate);
    dcCoeff = dsp::dcBlockerCoefficient (sampleRate);

    reset();
}

void SpectralEngine::reset() noexcept
{
    frame.clear();
    framesDone = 0;

    for (int c = 0; c < 2; ++c)
    {
        std::fill (previousPhase[c].begin(), previousPhase[c].end(), 0.0);
        std::fill (previousBins[c].begin(), previousBins[c].end(), spectral::Complex {});
        previousPhaseValid[c] = true;
    }
    std::fill (previousMagnitude.begin(), previousMagnitude.end(), 0.0f);
    std::fill (phaseOffset.begin(), phaseOffset.end(), 0.0);

    speedSum = 0.0;
    samplesSinceFrame = 0;
    speedSetting = 1.0f;

    rampLength = dsp::samplesFor (0.005, frame.getSampleRate());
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

    frame.analyse();
    const bool transient = measureMagnitudes();
    updatePhases();
    measureFrequencies (r);

    if (frameOverflowed)
        zeroNonFinite (phaseOffset.data(), phaseOffset.size());

    // The first frame after reset, and a sudden jump out of a passage that was not silent,
    // are resynthesised with their own analysis phases.
    if (framesDone == 0 || transient)
        std::fill (phaseOffset.begin(), phaseOffset.end(), 0.0);

    numPeaks = spectral::findPeaks (magnitude.data(), frame.getNumBins(), peakBins.data());

    shiftRegions (r);

    frame.resynthesise();

    // Only such a frame can leave a non-finite sample in the accumulators (bins whose squares
    // stay finite cannot overflow the transform), so the DC blockers after them never take one.
    if (frameOverflowed)
        frame.clearNonFiniteOutput();

    keepPhaseHistory();

    ++framesDone;
}

void SpectralEngine::takePhases (const spectral::Complex* bins, double* phases) const noexcept
{
    spectral::vecmath::atan2Of (bins, phases, frame.getNumBins());
}

void SpectralEngine::updatePhases() noexcept
{
    const int ref = referenceChannel;
    takePhases (frame.getAnalysis (ref), phase[ref].data());

    // The reference was the other channel last frame: its previous phases come from its bins.
    if (! previousPhaseValid[ref])
        takePhases (previousBins[ref].data(), previousPhase[ref].data());

    const int other = 1 - ref;
    if (phasesOfBothChannels)
    {
        if (! previousPhaseValid[other])
            takePhases (previousBins[other].data(), previousPhase[other].data());
        takePhases (frame.getAnalysis (other), phase[other].data());
    }
}

void SpectralEngine::keepPhaseHistory() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        if (c == referenceChannel || phasesOfBothChannels)
        {
            std::swap (previousPhase[c], phase[c]);
            previousPhaseValid[c] = true;

            if (frameOverflowed)
                zeroNonFinite (previousPhase[c].data(), previousPhase[c].size());
        }
        else
        {
            // No phases were taken for this channel: keep its bins, so its previous phases can
            // be taken from them when it becomes the reference.
            const spectral::Complex* bins = frame.getAnalysis (c);
            std::copy (bins, bins + frame.getNumBins(), previousBins[c].begin());
            previousPhaseValid[c] = false;

            if (frameOverflowed)
                zeroNonFinite (previousBins[c].data(), previousBins[c].size());
        }
    }
}

bool SpectralEngine::measureMagnitudes() noexcept
{
    const auto sums = spectral::vecmath::magnitudesOf (frame.getAnalysis (0), frame.getAnalysis (1), magnitude.data(),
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

void SpectralEngine::measureFrequencies (double r) noexcept
{
    spectral::vecmath::advanceBins (phase[referenceChannel].data(), previousPhase[referenceChannel].data(),
                                    expectedAdvance.data(), r, static_cast<double> (frame.getHopSize()),
                                    binFrequency.data(), phaseOffset.data(), frame.getNumBins());
}

void SpectralEngine::shiftRegions (double r) noexcept
{
    const int bins = frame.getNumBins();
    const auto n = static_cast<double> (frame.getFftSize());

    // Every bin of a region moves and turns like its peak, so each peak's shift and rotation
    // is worked out once.
    for (int j = 0; j < numPeaks; ++j)
    {
        const auto p = static_cast<size_t> (peakBins[static_cast<size_t> (j)]);
        const double shift = r * binFrequency[p] * n / twoPi;
        peakShift[static_cast<size_t> (j)] = spectral::vecmath::roundHalfAway (shift);
        peakAngle[static_cast<size_t> (j)] = static_cast<float> (phaseOffset[p]);
    }

    float* sines = sinCosScratch[0].data();
    float* cosines = sinCosScratch[1].data();
    spectral::vecmath::sinCosOf (peakAngle.data(), sines, cosines, numPeaks);

    // Bins 0 .. numBins-1 are all the resynthesis reads; the mirror half is rebuilt from them.
    for (int c = 0; c < 2; ++c)
    {
        std::memset (static_cast<void*> (frame.getSynthesis (c)), 0, static_cast<size_t> (bins) * sizeof (spectral::Complex));
    }

    // Region by region in ascending bin order, so every target bin sums its sources in the
    // order of their bins. Within a region the shift is one integer, so the targets of the
    // kept bins form one run that nothing else in the region touches.
    const spectral::Complex* analysisL = frame.getAnalysis (0);
    const spectral::Complex* analysisR = frame.getAnalysis (1);
    spectral::Complex* synthesisL = frame.getSynthesis (0);
    spectral::Complex* synthesisR = frame.getSynthesis (1);
    int first = 0;
    for (int j = 0; j < numPeaks; ++j)
    {
        const int last = spectral::regionEnd (peakBins.data(), numPeaks, bins, j);
        const double shift = peakShift[static_cast<size_t> (j)];
        const int regionFirst = first;
        first = last + 1;

        // Nothing wraps around: moves onto DC, onto Nyquist or outside are dropped (a
        // non-finite shift from a non-finite input drops the whole region).
        if (! std::isfinite (shift))
            continue;
        const double lowest = std::max ({ static_cast<double> (regionFirst), 1.0, 1.0 - shift });
        const double highest = std::min ({ static_cast<double> (last), static_cast<double> (bins - 2), bins - 2 - shift });
        if (lowest > highest)
            continue;

        const auto from = static_cast<int> (lowest);
        const auto to = static_cast<int> (highest);
        const auto offset = static_cast<int> (shift);
        spectral::vecmath::rotateAddPair (analysisL + from, analysisR + from, synthesisL + from + offset, synthesisR + from + offset,
                                          cosines[j], sines[j], to - from + 1);
    }
}

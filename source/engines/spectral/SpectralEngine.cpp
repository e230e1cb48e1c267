#include "SpectralEngine.h"

#include "PeakRegions.h"
#include "VectorMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;

constexpr double referenceBias = 1.001;
constexpr double fluxRatio = 0.75;
constexpr double silenceFloor = 1e-5;

// The vectorised arc tangent is within 1 ULP of the library's, which moves a shift by less
// than 1e-5 bins and a wrapped phase difference by less than 1e-6 turns. Decisions closer to
// their edge than these margins are taken again on the library's own phases.
constexpr double shiftMargin = 1e-3;
constexpr double wrapMargin = 1e-4;

/** x wrapped into [-pi, pi). */
double wrapPhase (double x) noexcept
{
    return x - twoPi * std::floor ((x + pi) / twoPi);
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
    peakCos.assign (bins, 0.0f);
    peakSin.assign (bins, 0.0f);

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

    // The first frame after reset, and a sudden jump out of a passage that was not silent,
    // are resynthesised with their own analysis phases.
    if (framesDone == 0 || transient)
        std::fill (phaseOffset.begin(), phaseOffset.end(), 0.0);

    numPeaks = spectral::findPeaks (magnitude.data(), frame.getNumBins(), peakBins.data());

    shiftRegions (r);

    frame.resynthesise();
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
        // Both channels' bins are kept: the other channel's for its phases when it becomes the
        // reference, the reference's for decisions that are taken again on exact phases.
        const spectral::Complex* bins = frame.getAnalysis (c);
        std::copy (bins, bins + frame.getNumBins(), previousBins[c].begin());

        if (c == referenceChannel || phasesOfBothChannels)
        {
            std::swap (previousPhase[c], phase[c]);
            previousPhaseValid[c] = true;
        }
        else
        {
            previousPhaseValid[c] = false;
        }
    }
}

bool SpectralEngine::measureMagnitudes() noexcept
{
    const auto sums = spectral::vecmath::magnitudesOf (frame.getAnalysis (0), frame.getAnalysis (1), magnitude.data(),
                                                       previousMagnitude.data(), frame.getNumBins());

    referenceChannel = sums.rightEnergy > referenceBias * sums.leftEnergy ? 1 : 0;
    return sums.total > silenceFloor && sums.flux > fluxRatio * sums.total;
}

void SpectralEngine::measureFrequencies (double r) noexcept
{
    spectral::vecmath::advanceBins (phase[referenceChannel].data(), previousPhase[referenceChannel].data(),
                                    expectedAdvance.data(), r, static_cast<double> (frame.getHopSize()),
                                    binFrequency.data(), phaseOffset.data(), frame.getNumBins());
}

double SpectralEngine::exactFrequency (int bin) const noexcept
{
    const auto k = static_cast<size_t> (bin);
    const spectral::Complex& now = frame.getAnalysis (referenceChannel)[k];
    const spectral::Complex& before = previousBins[referenceChannel][k];
    const double expected = expectedAdvance[k];
    const double d = wrapPhase (static_cast<double> (std::atan2 (now.im, now.re)) - static_cast<double> (std::atan2 (before.im, before.re)) - expected);
    return (d + expected) * (1.0 / static_cast<double> (frame.getHopSize()));
}

bool SpectralEngine::nearAnEdge (int bin, double shift) const noexcept
{
    const auto k = static_cast<size_t> (bin);
    const double fraction = shift - std::floor (shift);
    const double turns = (phase[referenceChannel][k] - previousPhase[referenceChannel][k] - expectedAdvance[k] + pi) / twoPi;
    return std::abs (fraction - 0.5) < shiftMargin || std::abs (turns - std::round (turns)) < wrapMargin;
}

void SpectralEngine::shiftRegions (double r) noexcept
{
    const int bins = frame.getNumBins();
    const auto n = static_cast<double> (frame.getFftSize());

    // Every bin of a region moves and turns like its peak, so each peak's shift and rotation
    // is worked out once. A shift that lies within a hair of half a bin, or a frequency whose
    // phase difference sat on the wrap, is measured again on the library's phases, so that
    // the vectorised arc tangent never tips a rounding.
    for (int j = 0; j < numPeaks; ++j)
    {
        const int peak = peakBins[static_cast<size_t> (j)];
        const auto p = static_cast<size_t> (peak);
        double shift = r * binFrequency[p] * n / twoPi;
        if (nearAnEdge (peak, shift))
        {
            binFrequency[p] = exactFrequency (peak);
            shift = r * binFrequency[p] * n / twoPi;
            ++exactRemeasures;
        }
        peakShift[p] = std::round (shift);
        peakAngle[static_cast<size_t> (j)] = static_cast<float> (phaseOffset[p]);
    }

    float* sines = sinCosScratch[0].data();
    float* cosines = sinCosScratch[1].data();
    spectral::vecmath::sinCosOf (peakAngle.data(), sines, cosines, numPeaks);
    for (int j = 0; j < numPeaks; ++j)
    {
        const auto p = static_cast<size_t> (peakBins[static_cast<size_t> (j)]);
        peakCos[p] = cosines[j];
        peakSin[p] = sines[j];
    }

    // Bins 0 .. numBins-1 are all the resynthesis reads; the mirror half is rebuilt from them.
    for (int c = 0; c < 2; ++c)
    {
        spectral::Complex* out = frame.getSynthesis (c);
        std::fill (out, out + bins, spectral::Complex {});
    }

    // Region by region in ascending bin order, so every target bin sums its sources in the
    // order of their bins. Within a region the shift is one integer, so the targets of the
    // kept bins form one run that nothing else in the region touches.
    int first = 0;
    for (int j = 0; j < numPeaks; ++j)
    {
        const int last = spectral::regionEnd (peakBins.data(), numPeaks, bins, j);
        const auto p = static_cast<size_t> (peakBins[static_cast<size_t> (j)]);
        const double shift = peakShift[p];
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
        for (int ch = 0; ch < 2; ++ch)
            spectral::vecmath::rotateAdd (frame.getAnalysis (ch) + from, frame.getSynthesis (ch) + from + offset,
                                          peakCos[p], peakSin[p], to - from + 1);
    }
}

#include "SpectralEngine.h"

#include "PeakRegions.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;

// Below 1/16 of full speed the pitch stops falling and the output fades instead.
constexpr float speedFloor = 0.0625f;
constexpr float gainSlope = 16.0f;
constexpr double referenceBias = 1.001;
constexpr double fluxRatio = 0.75;
constexpr double silenceFloor = 1e-5;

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
    regionPeak.assign (bins, 0);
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

StereoSample SpectralEngine::processSample (float inL, float inR) noexcept
{
    const StereoSample dry = frame.inputStep (inL, inR);

    const float v = speedRamp.next();
    ++samplesSinceFrame;
    speedSum += static_cast<double> (std::max (speedFloor, v));

    motionGain.setTarget (std::min (gainSlope * v, 1.0f));
    const float m = motionGain.next();
    const float b = wetRamp.next();

    const StereoSample raw = frame.outputStep();
    const float dryIn[2] = { dry.left, dry.right };
    const float rawIn[2] = { raw.left, raw.right };
    float out[2];

    for (int c = 0; c < 2; ++c)
    {
        const double y = dcBlocker[c].process (static_cast<double> (rawIn[c]), dcCoeff);
        const float wet = static_cast<float> (y) * m;

        if (b == 0.0f)
            out[c] = dryIn[c];
        else if (b == 1.0f)
            out[c] = wet;
        else
            out[c] = (wet - dryIn[c]) * b + dryIn[c];
    }

    if (frame.scheduleStep())
    {
        processFrame (speedSum / static_cast<double> (std::max (1, samplesSinceFrame)));
        speedSum = 0.0;
        samplesSinceFrame = 0;
    }

    return { out[0], out[1] };
}

void SpectralEngine::processFrame (double averageSpeed) noexcept
{
    const double r = averageSpeed - 1.0;

    frame.analyse();
    const double leftEnergy = energyOf (0);
    const double rightEnergy = energyOf (1);
    referenceChannel = rightEnergy > referenceBias * leftEnergy ? 1 : 0;
    updatePhases();

    const bool transient = measureBins (r);

    // The first frame after reset, and a sudden jump out of a passage that was not silent,
    // are resynthesised with their own analysis phases.
    if (framesDone == 0 || transient)
        std::fill (phaseOffset.begin(), phaseOffset.end(), 0.0);

    numPeaks = spectral::findPeaks (magnitude.data(), frame.getNumBins(), peakBins.data());
    spectral::assignRegions (peakBins.data(), numPeaks, frame.getNumBins(), regionPeak.data());

    shiftRegions (r);

    frame.resynthesise();
    keepPhaseHistory();

    ++framesDone;
}

double SpectralEngine::energyOf (int channel) const noexcept
{
    const spectral::Complex* bins = frame.getAnalysis (channel);
    double energy = 0.0;

    for (int k = 0; k < frame.getNumBins(); ++k)
        energy += static_cast<double> (bins[k].im * bins[k].im + bins[k].re * bins[k].re);

    return energy;
}

void SpectralEngine::takePhases (const spectral::Complex* bins, double* phases) const noexcept
{
    for (int k = 0; k < frame.getNumBins(); ++k)
        phases[k] = static_cast<double> (std::atan2 (bins[k].im, bins[k].re));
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
        }
        else
        {
            const spectral::Complex* bins = frame.getAnalysis (c);
            std::copy (bins, bins + frame.getNumBins(), previousBins[c].begin());
            previousPhaseValid[c] = false;
        }
    }
}

bool SpectralEngine::measureBins (double r) noexcept
{
    const spectral::Complex* left = frame.getAnalysis (0);
    const spectral::Complex* right = frame.getAnalysis (1);
    const double* refPhase = phase[referenceChannel].data();
    const double* refPrevious = previousPhase[referenceChannel].data();
    const auto hop = static_cast<double> (frame.getHopSize());
    // The hop is a power of two, so multiplying by its reciprocal is the exact division.
    const double perHop = 1.0 / hop;

    double flux = 0.0;
    double total = 0.0;

    for (int k = 0; k < frame.getNumBins(); ++k)
    {
        magnitude[k] = std::hypot (left[k].re, left[k].im) + std::hypot (right[k].re, right[k].im);
        flux += static_cast<double> (std::max (magnitude[k] - previousMagnitude[k], 0.0f));
        total += static_cast<double> (previousMagnitude[k]);
        previousMagnitude[k] = magnitude[k];
    }

    // A separate pass: each bin's frequency and offset depend on nothing else, and the short
    // loop lets the processor overlap the divisions of neighbouring bins.
    for (int k = 0; k < frame.getNumBins(); ++k)
    {
        const double expected = expectedAdvance[static_cast<size_t> (k)];
        const double d = wrapPhase (refPhase[k] - refPrevious[k] - expected);
        binFrequency[k] = (d + expected) * perHop;
        phaseOffset[k] = wrapPhase (r * binFrequency[k] * hop + phaseOffset[k]);
    }

    return total > silenceFloor && flux > fluxRatio * total;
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
        peakShift[p] = std::round (r * binFrequency[p] * n / twoPi);
        const auto theta = static_cast<float> (phaseOffset[p]);
        peakCos[p] = std::cos (theta);
        peakSin[p] = std::sin (theta);
    }

    // Bins 0 .. numBins-1 are all the resynthesis reads; the mirror half is rebuilt from them.
    for (int c = 0; c < 2; ++c)
    {
        spectral::Complex* out = frame.getSynthesis (c);
        std::fill (out, out + bins, spectral::Complex {});
    }

    const spectral::Complex* in[2] = { frame.getAnalysis (0), frame.getAnalysis (1) };
    spectral::Complex* out[2] = { frame.getSynthesis (0), frame.getSynthesis (1) };

    for (int k = 1; k <= bins - 2; ++k)
    {
        const auto p = static_cast<size_t> (regionPeak[static_cast<size_t> (k)]);
        const double t = k + peakShift[p];

        // Nothing wraps around: moves onto DC, onto Nyquist or outside are dropped (a
        // non-finite shift from a non-finite input, too).
        if (! (t >= 1.0 && t <= bins - 2))
            continue;

        const auto target = static_cast<size_t> (t);
        const float cs = peakCos[p];
        const float sn = peakSin[p];

        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = in[ch][k].re;
            const float y = in[ch][k].im;
            out[ch][target].re += cs * x - sn * y;
            out[ch][target].im += cs * y + sn * x;
        }
    }
}

/*
 * Lowers the pitch of a stereo stream without changing its timing: each spectral peak moves to
 * roughly its own frequency times the speed. processSample stores the input, reads the
 * overlap-added output and mixes it with an equally delayed dry signal; every quarter frame it
 * hands the mean speed to processFrame. That analyses both channels, derives bin frequencies from
 * phase advances, groups bins around peaks, then shifts and rotates each group before resynthesise
 * adds it to the output ring. Both rings are indexed by writePosition through power-of-two masks,
 * so prepare has to size them before the first sample.
 */
#include "ReferenceSpectralEngine.h"
#include "engines/MathConstants.h"

#include <algorithm>
#include <cmath>

using namespace tarnwick;

namespace reference
{
namespace
{
} // namespace

void ReferenceSpectralEngine::prepare (double rate)
{
    sampleRate = rate;
    fftSize = 1024;
    // Doubling stops once a frame lasts at least 20 ms: 48 kHz keeps 1024 (21.3 ms), 96 kHz goes
    // to 2048. The size stays a power of two, which the ring masks rely on.
    while (fftSize / sampleRate < 0.02)
        fftSize *= 2;
    hopSize = fftSize / 4;
    numBins = fftSize / 2 + 1;
    inputMask = static_cast<uint64_t> (fftSize) - 1;
    outputMask = 4 * static_cast<uint64_t> (fftSize) - 1;

    const auto n = static_cast<size_t> (fftSize);
    const auto bins = static_cast<size_t> (numBins);
    for (int c = 0; c < 2; ++c)
    {
        inputRing[c].assign (n, 0.0f);
        outputRing[c].assign (4 * n, 0.0f);
        analysisSpectrum[c].assign (n, {});
        synthesisSpectrum[c].assign (n, {});
        phase[c].assign (bins, 0.0);
        previousPhase[c].assign (bins, 0.0);
    }
    window.assign (n, 0.0f);
    for (size_t j = 0; j < n; ++j)
        window[j] = static_cast<float> (0.5 - 0.5 * std::cos (twoPi * static_cast<double> (j) / fftSize));
    fft.prepare (fftSize);

    magnitude.assign (bins, 0.0f);
    previousMagnitude.assign (bins, 0.0f);
    binFrequency.assign (bins, 0.0);
    phaseOffset.assign (bins, 0.0);
    peakBins.assign (bins, 0);
    regionPeak.assign (bins, 0);

    rampLength = std::max (1, static_cast<int> (0.005 * sampleRate));
    // Dividing the exponent by the rate gives the filter the same decay per second at each sample
    // rate.
    dcCoeff = std::exp (dcBlockerPoleExponent / sampleRate);
    reset();
}

void ReferenceSpectralEngine::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (inputRing[c].begin(), inputRing[c].end(), 0.0f);
        std::fill (outputRing[c].begin(), outputRing[c].end(), 0.0f);
        std::fill (previousPhase[c].begin(), previousPhase[c].end(), 0.0);
        dcInput[c] = 0.0;
        dcOutput[c] = 0.0;
    }
    writePosition = 0;
    // A count of zero makes the first frame discard the offsets it derives from the zeroed
    // previous phases.
    framesDone = 0;
    std::fill (previousMagnitude.begin(), previousMagnitude.end(), 0.0f);
    std::fill (phaseOffset.begin(), phaseOffset.end(), 0.0);
    speedSum = 0.0;
    samplesSinceFrame = 0;
    speedSetting = 1.0f;

    rampLength = std::max (1, static_cast<int> (0.005 * sampleRate));
    for (auto* ramp : { &speedRamp, &wetRamp, &motionGain })
        ramp->length = rampLength;
    speedRamp.setAtRest (1.0f);
    wetRamp.setAtRest (0.0f);
    motionGain.setAtRest (1.0f);
}

void ReferenceSpectralEngine::setSpeed (float x) noexcept
{
    // The finite test comes first because clamp would pass a NaN through.
    const float s = std::isfinite (x) ? std::clamp (x, 0.0f, 1.0f) : 1.0f;
    speedSetting = s;
    speedRamp.setTarget (s);
    wetRamp.setTarget (speedSetting == 1.0f ? 0.0f : 1.0f);
}

StereoSample ReferenceSpectralEngine::processSample (float inL, float inR) noexcept
{
    const auto i = static_cast<size_t> (writePosition & inputMask);
    // This slot was written fftSize samples ago, so it must be read before the new input replaces
    // it. The wet path has the same delay, which keeps the two aligned in the mix.
    const float dry[2] = { inputRing[0][i], inputRing[1][i] };
    inputRing[0][i] = inL;
    inputRing[1][i] = inR;

    const float v = speedRamp.next();
    samplesSinceFrame += 1;
    // The shift never uses a speed below 1/16; under that, motionGain fades the wet signal
    // instead. A speed of 1/32 gives a gain target of 0.5, and a speed of 0 gives silence.
    speedSum += static_cast<double> (std::max (0.0625f, v));
    motionGain.setTarget (std::min (16.0f * v, 1.0f));
    const float m = motionGain.next();
    const float b = wetRamp.next();

    float out[2];
    for (int c = 0; c < 2; ++c)
    {
        const auto o = static_cast<size_t> (writePosition & outputMask);
        const float r = outputRing[c][o];
        // Clearing the slot after reading leaves it empty for the frames that add into it on the
        // next lap.
        outputRing[c][o] = 0.0f;

        const double y = static_cast<double> (r) - dcInput[c] + dcCoeff * dcOutput[c];
        dcInput[c] = static_cast<double> (r);
        // Tiny feedback values are flushed to zero so that a silent tail doesn't decay into
        // denormals.
        dcOutput[c] = std::abs (y) < 1e-25 ? 0.0 : y;
        const float wet = static_cast<float> (y) * m;

        // The exact comparisons pass the pure dry or wet value through without blend rounding.
        if (b == 0.0f)
            out[c] = dry[c];
        else if (b == 1.0f)
            out[c] = wet;
        else
            out[c] = (wet - dry[c]) * b + dry[c];
    }

    ++writePosition;
    const auto n = static_cast<uint64_t> (fftSize);
    // Frames start once a full frame of input exists and then follow every hop, in the dry state
    // too, so the phase history is current when the wet path fades in.
    if (writePosition >= n && (writePosition - n) % static_cast<uint64_t> (hopSize) == 0)
    {
        // The first frame averages over fftSize samples and later ones over hopSize, hence the
        // counter as divisor.
        processFrame (speedSum / static_cast<double> (std::max (1, samplesSinceFrame)));
        speedSum = 0.0;
        samplesSinceFrame = 0;
    }

    return { out[0], out[1] };
}

void ReferenceSpectralEngine::analyse (int c) noexcept
{
    auto& spectrum = analysisSpectrum[c];
    // After the increment in processSample, writePosition points at the oldest input, so the frame
    // is read in time order.
    for (int i = 0; i < fftSize; ++i)
        spectrum[static_cast<size_t> (i)] = { inputRing[c][(writePosition + static_cast<uint64_t> (i)) & inputMask] * window[static_cast<size_t> (i)], 0.0f };
    fft.perform (spectrum.data(), false);
}

void ReferenceSpectralEngine::resynthesise (int c) noexcept
{
    auto& spectrum = synthesisSpectrum[c];
    // The negative frequencies are filled with complex conjugates, which makes the inverse
    // transform real. Bins 0 and fftSize / 2 stay zero.
    for (int l = 1; l <= numBins - 2; ++l)
        spectrum[static_cast<size_t> (fftSize - l)] = { spectrum[static_cast<size_t> (l)].re, -spectrum[static_cast<size_t> (l)].im };
    fft.perform (spectrum.data(), true);
    // The Hann window is applied in analysis and again here. Its squares at four overlapping hops
    // sum to 1.5, which the factor 2/3 cancels.
    for (int i = 0; i < fftSize; ++i)
        outputRing[c][(writePosition + static_cast<uint64_t> (i)) & outputMask] += window[static_cast<size_t> (i)] * spectrum[static_cast<size_t> (i)].re * 0.6666667f;
}

void ReferenceSpectralEngine::processFrame (double a) noexcept
{
    const double r = a - 1.0;
    double energy[2] = {};

    for (int c = 0; c < 2; ++c)
    {
        analyse (c);
        for (int k = 0; k < numBins; ++k)
        {
            const auto& x = analysisSpectrum[c][static_cast<size_t> (k)];
            // The correctly rounded single-precision arc tangent: the last bits are the math
            // library's to choose, and glibc's atan2f misses the nearest float for about one
            // input in six.
            phase[c][static_cast<size_t> (k)] = static_cast<double> (
                static_cast<float> (std::atan2 (static_cast<double> (x.im), static_cast<double> (x.re))));
            energy[c] += static_cast<double> (x.im * x.im + x.re * x.re);
        }
    }

    // The right channel supplies the phases only when it is over 0.1 % stronger; near-equal
    // channels stay with the left, so rounding can't make the choice flicker.
    const int ref = energy[1] > 1.001 * energy[0] ? 1 : 0;
    double flux = 0.0, total = 0.0;

    for (int k = 0; k < numBins; ++k)
    {
        const auto u = static_cast<size_t> (k);
        const auto& x = analysisSpectrum[0][u];
        const auto& y = analysisSpectrum[1][u];
        magnitude[u] = std::hypot (x.re, x.im) + std::hypot (y.re, y.im);
        flux += static_cast<double> (std::max (magnitude[u] - previousMagnitude[u], 0.0f));
        total += static_cast<double> (previousMagnitude[u]);

        const double expected = k * twoPi * hopSize / fftSize;
        double d = phase[ref][u] - previousPhase[ref][u] - expected;
        // Wraps the deviation from the bin centre's advance into [-pi, pi): 3.5 becomes 3.5 -
        // 6.283 = -2.783. Adding expected back gives the true advance per hop.
        d = d - twoPi * std::floor ((d + pi) / twoPi);
        binFrequency[u] = (d + expected) / hopSize;
        // The offset gathers the extra phase that the shifted frequency gains per hop. With r =
        // -0.5, 0.2 rad per sample and a hop of 256, it changes by -25.6, which wraps to -0.467.
        const double q = r * binFrequency[u] * hopSize + phaseOffset[u];
        phaseOffset[u] = q - twoPi * std::floor ((q + pi) / twoPi);
        previousMagnitude[u] = magnitude[u];
    }

    // A rise above 75 % of the previous frame's total magnitude counts as an onset. Zero offsets
    // then let the bins keep their input phases, so the attack stays sharp.
    if (framesDone == 0 || (total > 1e-5 && flux > 0.75 * total))
        std::fill (phaseOffset.begin(), phaseOffset.end(), 0.0);

    int numPeaks = 0;
    for (int k = 1; k <= numBins - 2; ++k)
    {
        const auto u = static_cast<size_t> (k);
        // The mixed >= and > pick just the last bin of a plateau: 1, 2, 2, 1 gives one peak.
        if (magnitude[u] >= magnitude[u - 1] && magnitude[u] > magnitude[u + 1])
            peakBins[static_cast<size_t> (numPeaks++)] = k;
    }
    // Silence has no peak, yet the region loop needs at least one entry.
    if (numPeaks == 0)
        peakBins[static_cast<size_t> (numPeaks++)] = 1;

    int j = 0;
    for (int k = 0; k < numBins; ++k)
    {
        // Regions meet halfway between peaks: with peaks at 10 and 15, bins up to 12 belong to 10
        // and bin 13 starts the next region.
        while (j + 1 < numPeaks && k > (peakBins[static_cast<size_t> (j)] + peakBins[static_cast<size_t> (j + 1)]) / 2)
            ++j;
        regionPeak[static_cast<size_t> (k)] = peakBins[static_cast<size_t> (j)];
    }

    for (int c = 0; c < 2; ++c)
        std::fill (synthesisSpectrum[c].begin(), synthesisSpectrum[c].end(), spectral::Complex {});

    for (int k = 1; k <= numBins - 2; ++k)
    {
        const auto p = static_cast<size_t> (regionPeak[static_cast<size_t> (k)]);
        // The whole region moves by its peak's shift in whole bins. At half speed a peak centred
        // on bin 40 shifts by -20, so bin 41 lands on 21.
        const double shift = std::round (r * binFrequency[p] * fftSize / twoPi);
        const double t = k + shift;
        // Bins leaving the range are dropped. The negated test also drops a NaN, which must not
        // reach the index cast.
        if (! (t >= 1.0 && t <= numBins - 2))
            continue;

        const auto theta = static_cast<float> (phaseOffset[p]);
        const float cs = std::cos (theta);
        const float sn = std::sin (theta);
        for (int c = 0; c < 2; ++c)
        {
            const auto& x = analysisSpectrum[c][static_cast<size_t> (k)];
            auto& out = synthesisSpectrum[c][static_cast<size_t> (t)];
            // Regions can overlap after the shift, so bins are added, not assigned. Using one
            // angle for both channels preserves their phase difference.
            out.re += cs * x.re - sn * x.im;
            out.im += cs * x.im + sn * x.re;
        }
    }

    resynthesise (0);
    // Both histories are kept because the reference channel can change from one frame to the next.
    previousPhase[0] = phase[0];
    resynthesise (1);
    previousPhase[1] = phase[1];
    ++framesDone;
}
} // namespace reference

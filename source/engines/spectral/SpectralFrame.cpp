#include "SpectralFrame.h"

#include "engines/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
namespace spectral
{
namespace
{
/** Loudest windowed frame (sum of squared samples) resynthesised without the transforms: its
    bins stay below 1e16 in magnitude, so neither their squares nor any sum over a frame can
    leave the float range. */
constexpr float unchangedEnergyLimit = 1e24f;

} // namespace

int SpectralFrame::fftSizeFor (double rate) noexcept
{
    // A rate that is not positive would never reach 20 ms; it keeps the smallest frame instead
    // of doubling without end.
    int n = 1024;
    while (rate > 0.0 && n / rate < 0.02 && n < maxFftSize)
        n *= 2;
    return n;
}

void SpectralFrame::prepare (double rate)
{
    kernels = &binmath::kernelsForThisProcessor();
    sampleRate = rate;
    fftSize = fftSizeFor (rate);
    hopSize = fftSize / 4;
    numBins = fftSize / 2 + 1;
    inputMask = 2 * static_cast<uint64_t> (fftSize) - 1;
    outputMask = 4 * static_cast<uint64_t> (fftSize) - 1;
    hopMask = static_cast<uint64_t> (hopSize) - 1;

    const auto n = static_cast<size_t> (fftSize);
    const auto bins = static_cast<size_t> (numBins);
    for (int c = 0; c < 2; ++c)
    {
        inputRing[c].assign (2 * n, 0.0f);
        outputRing[c].assign (4 * n, 0.0f);
        analysisSpectrum[c].assign (bins, Complex {});
        synthesisSpectrum[c].assign (bins, Complex {});
        frameScratch[c].assign (n, 0.0f);
    }

    // Periodic Hann: zero at the start only, so shifted copies tile exactly.
    window.assign (n, 0.0f);
    synthesisWindow.assign (n, 0.0f);
    const float inverseScale = 1.0f / static_cast<float> (fftSize); // a power of two: exact
    for (size_t j = 0; j < n; ++j)
    {
        window[j] = static_cast<float> (0.5 - 0.5 * std::cos (twoPi * static_cast<double> (j) / fftSize));
        synthesisWindow[j] = window[j] * inverseScale;
    }

    transform.prepare (fftSize);

    clear();
}

void SpectralFrame::clear() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (inputRing[c].begin(), inputRing[c].end(), 0.0f);
        std::fill (outputRing[c].begin(), outputRing[c].end(), 0.0f);
    }
    writePosition = 0;
}

void SpectralFrame::clearNonFiniteOutput() noexcept
{
    for (auto& ring : outputRing)
        for (auto& sample : ring)
            if (! std::isfinite (sample))
                sample = 0.0f;
}

void SpectralFrame::windowChannel (int channel, int samplesBack, float* out) const noexcept
{
    // Position 0 is the oldest sample of the frame, fftSize - 1 the newest; the ring is read
    // in at most two runs, oldest part first, so the loops need no masking.
    const float* ring = inputRing[channel].data();
    const auto ringLength = static_cast<size_t> (inputMask) + 1;
    const auto start = static_cast<size_t> ((writePosition - static_cast<uint64_t> (samplesBack) - static_cast<uint64_t> (fftSize)) & inputMask);
    const auto n = static_cast<size_t> (fftSize);
    const size_t firstRun = std::min (n, ringLength - start);
    kernels->windowed (ring + start, window.data(), out, static_cast<int> (firstRun));
    kernels->windowed (ring, window.data() + firstRun, out + firstRun, static_cast<int> (n - firstRun));
}

void SpectralFrame::analyseInto (int samplesBack, Complex* left, Complex* right) noexcept
{
    Complex* spectra[2] = { left, right };
    for (int c = 0; c < 2; ++c)
    {
        windowChannel (c, samplesBack, frameScratch[c].data());
        transform.forward (frameScratch[c].data(), spectra[c]);
    }
}

void SpectralFrame::overlapAdd (int channel, const float* frame, const float* gains, float even, float odd) noexcept
{
    // The accumulator in at most two runs from the current position, so the loops need no
    // masking. Frames start on a hop, so the second run starts at an even position of the
    // frame and the offsets keep their parity.
    float* ring = outputRing[channel].data();
    const auto n = static_cast<size_t> (fftSize);
    const auto start = static_cast<size_t> (writePosition & outputMask);
    const size_t firstRun = std::min (n, static_cast<size_t> (outputMask) + 1 - start);
    kernels->overlapAdd (ring + start, gains, frame, even, odd, overlapGain, static_cast<int> (firstRun));
    kernels->overlapAdd (ring, gains + firstRun, frame + firstRun, even, odd, overlapGain, static_cast<int> (n - firstRun));
}

void SpectralFrame::resynthesise() noexcept
{
    // The inverse transform gives fftSize times the frame; the synthesis window carries the
    // exact 1/fftSize.
    for (int c = 0; c < 2; ++c)
    {
        transform.inverseTimesSize (synthesisSpectrum[c].data(), frameScratch[c].data());
        overlapAdd (c, frameScratch[c].data(), synthesisWindow.data(), 0.0f, 0.0f);
    }
}

bool SpectralFrame::resynthesiseUnchanged() noexcept
{
    // With the spectrum unchanged but for its emptied DC and Nyquist bins, the inverse
    // transform gives back the windowed frame t less (X[0] + (-1)^i X[N/2]) / N, where
    // X[0] = sum t[i] and X[N/2] = sum (-1)^i t[i].
    float evenOffset[2] = {}, oddOffset[2] = {};
    for (int c = 0; c < 2; ++c)
    {
        float* t = frameScratch[c].data();
        windowChannel (c, 0, t);
        const auto sums = kernels->frameSums (t, fftSize);
        if (! (sums.energy < unchangedEnergyLimit))
            return false;

        const auto dc = static_cast<double> (sums.sum);
        const auto nyquist = static_cast<double> (sums.alternating);
        evenOffset[c] = static_cast<float> ((dc + nyquist) / static_cast<double> (fftSize));
        oddOffset[c] = static_cast<float> ((dc - nyquist) / static_cast<double> (fftSize));
    }

    for (int c = 0; c < 2; ++c)
        overlapAdd (c, frameScratch[c].data(), window.data(), evenOffset[c], oddOffset[c]);
    return true;
}
} // namespace spectral
} // namespace tarnwick

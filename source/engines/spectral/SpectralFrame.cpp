#include "SpectralFrame.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>

namespace spectral
{
namespace
{
using Floats = xsimd::batch<float>;
constexpr auto lanes = Floats::size;

/** Loudest windowed frame (sum of squared samples) resynthesised without the transforms: its
    bins stay below 1e16 in magnitude, so neither their squares nor any sum over a frame can
    leave the float range. */
constexpr float unchangedEnergyLimit = 1e24f;

/** out[i] = from[i] * w[i] for i < count. */
void multiply (const float* from, const float* w, float* out, size_t count) noexcept
{
    size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        (Floats::load_unaligned (from + i) * Floats::load_aligned (w + i)).store_aligned (out + i);
    for (; i < count; ++i)
        out[i] = from[i] * w[i];
}

/** ring[i] += (gains[i] * frame[i]) * overlapGain for i < count. */
void accumulate (float* ring, const float* gains, const float* frame, size_t count) noexcept
{
    const Floats g (SpectralFrame::overlapGain);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        (Floats::load_unaligned (ring + i) + (Floats::load_unaligned (gains + i) * Floats::load_unaligned (frame + i)) * g).store_unaligned (ring + i);
    for (; i < count; ++i)
        ring[i] += gains[i] * frame[i] * SpectralFrame::overlapGain;
}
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
        window[j] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * 3.141592653589793 * static_cast<double> (j) / fftSize));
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
    multiply (ring + start, window.data(), out, firstRun);
    multiply (ring, window.data() + firstRun, out + firstRun, n - firstRun);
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

void SpectralFrame::overlapAdd (int channel, const float* frame, const float* gains) noexcept
{
    // The accumulator in at most two runs from the current position, so the loops need no
    // masking.
    float* ring = outputRing[channel].data();
    const auto n = static_cast<size_t> (fftSize);
    const auto start = static_cast<size_t> (writePosition & outputMask);
    const size_t firstRun = std::min (n, static_cast<size_t> (outputMask) + 1 - start);
    accumulate (ring + start, gains, frame, firstRun);
    accumulate (ring, gains + firstRun, frame + firstRun, n - firstRun);
}

void SpectralFrame::resynthesise() noexcept
{
    // The inverse transform gives fftSize times the frame; the synthesis window carries the
    // exact 1/fftSize.
    for (int c = 0; c < 2; ++c)
    {
        transform.inverseTimesSize (synthesisSpectrum[c].data(), frameScratch[c].data());
        overlapAdd (c, frameScratch[c].data(), synthesisWindow.data());
    }
}

bool SpectralFrame::resynthesiseUnchanged() noexcept
{
    // With the spectrum unchanged but for its emptied DC and Nyquist bins, the inverse
    // transform gives back the windowed frame t less (X[0] + (-1)^i X[N/2]) / N, where
    // X[0] = sum t[i] and X[N/2] = sum (-1)^i t[i]. Lanes alternate even and odd positions.
    alignas (64) float alternating[lanes];
    for (size_t l = 0; l < lanes; ++l)
        alternating[l] = l % 2 == 0 ? 1.0f : -1.0f;
    const Floats sign = Floats::load_aligned (alternating);
    const auto n = static_cast<size_t> (fftSize);

    float evenOffset[2] = {}, oddOffset[2] = {};
    for (int c = 0; c < 2; ++c)
    {
        float* t = frameScratch[c].data();
        windowChannel (c, 0, t);

        Floats sum (0.0f), alternatingSum (0.0f), energy (0.0f);
        for (size_t i = 0; i < n; i += lanes)
        {
            const Floats v = Floats::load_aligned (t + i);
            sum += v;
            alternatingSum += v * sign;
            energy += v * v;
        }
        if (! (xsimd::hadd (energy) < unchangedEnergyLimit))
            return false;

        const double dc = static_cast<double> (xsimd::hadd (sum));
        const double nyquist = static_cast<double> (xsimd::hadd (alternatingSum));
        evenOffset[c] = static_cast<float> ((dc + nyquist) / static_cast<double> (fftSize));
        oddOffset[c] = static_cast<float> ((dc - nyquist) / static_cast<double> (fftSize));
    }

    for (int c = 0; c < 2; ++c)
    {
        float* t = frameScratch[c].data();
        for (size_t l = 0; l < lanes; ++l)
            alternating[l] = l % 2 == 0 ? evenOffset[c] : oddOffset[c];
        const Floats offsets = Floats::load_aligned (alternating);
        for (size_t i = 0; i < n; i += lanes)
            (Floats::load_aligned (t + i) - offsets).store_aligned (t + i);
        overlapAdd (c, t, window.data());
    }
    return true;
}
} // namespace spectral

#include "SpectralFrame.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace spectral
{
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
    inputMask = static_cast<uint64_t> (fftSize) - 1;
    outputMask = 4 * static_cast<uint64_t> (fftSize) - 1;
    hopMask = static_cast<uint64_t> (hopSize) - 1;

    const auto n = static_cast<size_t> (fftSize);
    for (int c = 0; c < 2; ++c)
    {
        inputRing[c].assign (n, 0.0f);
        outputRing[c].assign (4 * n, 0.0f);
        analysisSpectrum[c].assign (n, Complex {});
        synthesisSpectrum[c].assign (n, Complex {});
    }
    frameScratch.assign (n, 0.0f);
    windowed[0].assign (n, 0.0f);
    windowed[1].assign (n, 0.0f);

    // Periodic Hann: zero at the start only, so shifted copies tile exactly.
    window.assign (n, 0.0f);
    for (size_t j = 0; j < n; ++j)
        window[j] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * 3.141592653589793 * static_cast<double> (j) / fftSize));

    fft.prepare (fftSize);
    pairFft.prepare (fftSize, window.data());
    pairInverseFft.prepare (fftSize);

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

void SpectralFrame::analyse() noexcept
{
    if (referenceTransform)
    {
        for (int c = 0; c < 2; ++c)
        {
            const float* ring = inputRing[c].data();
            Complex* spectrum = analysisSpectrum[c].data();
            for (int i = 0; i < fftSize; ++i)
                spectrum[i] = { ring[(writePosition + static_cast<uint64_t> (i)) & inputMask] * window[static_cast<size_t> (i)], 0.0f };

            fft.perform (spectrum, false);
        }
        return;
    }

    // Both channels' transforms run together and give the plain transform's bits, so the
    // magnitudes, and with them the peaks and regions, are exactly those of the reference.
    // Frames start on a hop, so the transform reads the rings and applies the window itself.
    const float* rings[2] = { inputRing[0].data(), inputRing[1].data() };
    Complex* bins[2] = { analysisSpectrum[0].data(), analysisSpectrum[1].data() };
    if (pairFft.forwardWindowed (rings, static_cast<int> (writePosition & inputMask), bins))
        return;

    windowChannel (0);
    windowChannel (1);
    const float* frames[2] = { windowed[0].data(), windowed[1].data() };
    pairFft.forward (frames, bins);
}

void SpectralFrame::resynthesise() noexcept
{
    if (referenceTransform)
    {
        resynthesiseChannel (0);
        resynthesiseChannel (1);
        return;
    }

    // Both channels' inverse transforms run together, the window and gain applied as their
    // last stage writes into the accumulators; each channel's sums are those of the plain
    // per-channel path.
    const Complex* bins[2] = { synthesisSpectrum[0].data(), synthesisSpectrum[1].data() };
    const PairInverseFft::OverlapAdd target { { outputRing[0].data(), outputRing[1].data() }, writePosition & outputMask, outputMask, window.data(), overlapGain };
    pairInverseFft.inverseAdd (bins, target);
}

void SpectralFrame::windowChannel (int channel) noexcept
{
    // Position 0 is the oldest sample in the ring, fftSize - 1 the newest; the ring is read in
    // two runs, oldest part first, so the loops need no masking.
    const float* ring = inputRing[channel].data();
    const float* w = window.data();
    float* out = windowed[channel].data();
    const auto start = static_cast<int> (writePosition & inputMask);
    const int firstRun = fftSize - start;
    // Four points at a time; the runs are multiples of the hop, so of four.
    auto multiply = [&] (const float* from, int first, int last) {
        int i = first;
        for (; i + 4 <= last; i += 4)
            _mm_storeu_ps (out + i, _mm_mul_ps (_mm_loadu_ps (from + i - first), _mm_loadu_ps (w + i)));
        for (; i < last; ++i)
            out[i] = from[i - first] * w[i];
    };
    multiply (ring + start, 0, firstRun);
    multiply (ring, firstRun, fftSize);
}

void SpectralFrame::resynthesiseChannel (int channel) noexcept
{
    // The plain path: Hermitian completion, so the inverse of the full spectrum is real.
    Complex* spectrum = synthesisSpectrum[channel].data();
    float* frame = frameScratch.data();
    for (int l = 1; l <= numBins - 2; ++l)
        spectrum[fftSize - l] = { spectrum[l].re, -spectrum[l].im };

    fft.perform (spectrum, true);

    for (int i = 0; i < fftSize; ++i)
        frame[i] = spectrum[i].re;

    // The accumulator in at most two runs from the current position, so the loop needs no
    // masking; four points at a time with the scalar expression's operations.
    float* ring = outputRing[channel].data();
    const float* w = window.data();
    const auto start = static_cast<int> (writePosition & outputMask);
    const int firstRun = std::min (fftSize, static_cast<int> (outputMask) + 1 - start);
    const __m128 gain = _mm_set1_ps (overlapGain);
    auto overlapAdd = [&] (float* out, int from, int to) {
        int i = from;
        for (; i + 4 <= to; i += 4)
        {
            const __m128 v = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (w + i), _mm_loadu_ps (frame + i)), gain);
            _mm_storeu_ps (out + i - from, _mm_add_ps (_mm_loadu_ps (out + i - from), v));
        }
        for (; i < to; ++i)
            out[i - from] += w[i] * frame[i] * overlapGain;
    };
    overlapAdd (ring + start, 0, firstRun);
    overlapAdd (ring, firstRun, fftSize);
}
} // namespace spectral

// Signals, runners and spectrum measurements shared by the Modern engine's tests.
#pragma once

#include "engines/spectral/SpectralEngine.h"
#include "AudioThreadScope.h"
#include "engines/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

namespace spectraltest
{
using tarnwick::twoPi;

// Both channels are meant to have equal length: `run` takes its sample count from `left` and reads
// `right` at the same index.
struct Signal
{
    std::vector<float> left, right;
};

// `bins` counts cycles per `fftSize` samples and may be fractional: 10 bins of 2048 give a period
// of 204.8 samples. Both channels carry the same wave, starting at phase 0.
inline Signal sine (int length, double bins, int fftSize, float amplitude = 0.5f)
{
    Signal s;
    for (int i = 0; i < length; ++i)
    {
        const auto v = amplitude * static_cast<float> (std::sin (twoPi * bins * i / fftSize));
        s.left.push_back (v);
        s.right.push_back (v);
    }
    return s;
}

// Left and right draw in turn from one generator, so the channels differ, yet the same seed
// repeats the same signal.
inline Signal noise (int length, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    Signal s;
    for (int i = 0; i < length; ++i)
    {
        s.left.push_back (dist (rng));
        s.right.push_back (dist (rng));
    }
    return s;
}

// The engine keeps its state between calls, so consecutive ranges continue one stream. Element 0
// of the result belongs to input sample `from`, and `to` is clamped to the input's end.
inline Signal run (tarnwick::SpectralEngine& engine, const Signal& in, size_t from = 0, size_t to = std::numeric_limits<size_t>::max())
{
    Signal out;
    for (size_t i = from; i < std::min (to, in.left.size()); ++i)
    {
        const auto o = testsupport::onAudioThread ([&] { return engine.processSample (in.left[i], in.right[i]); });
        out.left.push_back (o.left);
        out.right.push_back (o.right);
    }
    return out;
}

/** Hann-windowed DFT magnitude of x at `bins` cycles per fftSize samples, as a sine amplitude. */
inline double amplitudeAt (const std::vector<float>& x, double bins, int fftSize)
{
    double re = 0.0, im = 0.0, weight = 0.0;
    const auto n = x.size();
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * static_cast<double> (i) / static_cast<double> (n));
        const double angle = twoPi * bins * static_cast<double> (i) / fftSize;
        re += w * static_cast<double> (x[i]) * std::cos (angle);
        im += w * static_cast<double> (x[i]) * std::sin (angle);
        weight += w;
    }
    // A sine of amplitude A at the probed frequency sums to about A * weight / 2, hence the factor
    // 2.
    return 2.0 * std::hypot (re, im) / weight;
}

/** Frequency (in bins of fftSize) of the strongest component of x between lo and hi bins. */
inline double strongestBin (const std::vector<float>& x, double lo, double hi, int fftSize)
{
    double best = lo, bestAmplitude = -1.0;
    // The 0.02-bin step limits the resolution. Starting at -1 lets even silence yield `lo`, and
    // ties keep the lower frequency.
    for (double f = lo; f <= hi; f += 0.02)
    {
        const double a = amplitudeAt (x, f, fftSize);
        if (a > bestAmplitude)
        {
            bestAmplitude = a;
            best = f;
        }
    }
    return best;
}

// `count` must not exceed the size of x.
inline std::vector<float> tail (const std::vector<float>& x, size_t count)
{
    return { x.end() - static_cast<std::ptrdiff_t> (count), x.end() };
}

// A negative zero passes as zero; a NaN does not.
inline bool allZero (const double* values, int count)
{
    for (int k = 0; k < count; ++k)
        if (values[k] != 0.0)
            return false;
    return true;
}
} // namespace spectraltest

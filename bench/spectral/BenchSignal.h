// Test material shared by the spectral benchmarks: one stereo programme signal for the cost
// comparisons and a SINAD measurement for the pitch-shift quality figure. Benchmark only.
#pragma once

#include "engines/MathConstants.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace bench
{
struct StereoBuffer
{
    std::vector<float> left, right;
};

/** A second of two tones with a little noise, different per channel, at the given rate. */
inline StereoBuffer programmeSignal (double sampleRate, int length)
{
    StereoBuffer s;
    std::mt19937 rng (1234u);
    std::uniform_real_distribution<float> noise (-0.02f, 0.02f);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        s.left.push_back (static_cast<float> (0.3 * std::sin (tarnwick::twoPi * 440.0 * t) + 0.15 * std::sin (tarnwick::twoPi * 1250.0 * t)) + noise (rng));
        s.right.push_back (static_cast<float> (0.3 * std::sin (tarnwick::twoPi * 330.0 * t) + 0.15 * std::sin (tarnwick::twoPi * 2100.0 * t)) + noise (rng));
    }
    return s;
}

/** Pure sine of `hz` at `amplitude`, `length` samples. */
inline std::vector<float> sineSignal (double hz, double sampleRate, int length, float amplitude)
{
    std::vector<float> s;
    s.reserve (static_cast<std::size_t> (length));
    for (int i = 0; i < length; ++i)
        s.push_back (amplitude * static_cast<float> (std::sin (tarnwick::twoPi * hz * i / sampleRate)));
    return s;
}

/** Signal to noise-and-distortion ratio in dB of x against a sine at `hz`: the least-squares
    sine at that frequency is the signal; SINAD is total power over the residue, which is
    everything else (noise, distortion, DC, leftovers of
    other frequencies) is the residue. */
inline double sinadDb (const std::vector<float>& x, double hz, double sampleRate)
{
    double cc = 0.0, ss = 0.0, cs = 0.0, xc = 0.0, xs = 0.0, total = 0.0;
    const double w = tarnwick::twoPi * hz / sampleRate;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double c = std::cos (w * static_cast<double> (i));
        const double s = std::sin (w * static_cast<double> (i));
        const auto v = static_cast<double> (x[i]);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += v * c;
        xs += v * s;
        total += v * v;
    }
    const double det = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / det;
    const double b = (xs * cc - xc * cs) / det;

    double residue = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double f = a * std::cos (w * static_cast<double> (i)) + b * std::sin (w * static_cast<double> (i));
        residue += (static_cast<double> (x[i]) - f) * (static_cast<double> (x[i]) - f);
    }
    return 10.0 * std::log10 (total / residue);
}
} // namespace bench

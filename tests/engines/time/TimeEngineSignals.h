// Test signals and measurements shared by the time-engine tests.
#pragma once

#include "engines/MathConstants.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace timetest
{
/** Reproducible white noise in [-0.5, 0.5): every sample differs, so any misplaced or
    altered sample shows in a bit-exact comparison. */
struct Noise
{
    std::uint32_t state = 12345u;

    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state >> 8) / 16777216.0f - 0.5f;
    }
};

inline float sine (double frequency, double sampleRate, std::int64_t index, float amplitude = 0.5f)
{
    return amplitude * static_cast<float> (std::sin (2.0 * tarnwick::pi * frequency * static_cast<double> (index) / sampleRate));
}

/** Sign changes in values[begin, end). */
inline int zeroCrossings (const std::vector<float>& values, std::size_t begin, std::size_t end)
{
    int count = 0;
    for (std::size_t i = begin + 1; i < end; ++i)
        if ((values[i - 1] < 0.0f) != (values[i] < 0.0f))
            ++count;
    return count;
}

inline float peak (const std::vector<float>& values, std::size_t begin, std::size_t end)
{
    float p = 0.0f;
    for (std::size_t i = begin; i < end; ++i)
        p = std::max (p, std::abs (values[i]));
    return p;
}

/** Largest change between neighbouring samples in values[begin, end). */
inline float largestStep (const std::vector<float>& values, std::size_t begin, std::size_t end)
{
    float s = 0.0f;
    for (std::size_t i = begin + 1; i < end; ++i)
        s = std::max (s, std::abs (values[i] - values[i - 1]));
    return s;
}
} // namespace timetest

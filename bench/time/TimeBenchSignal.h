// The stereo test signal of the time-engine benchmarks: two detuned sines with a little
// noise, one block, built once.
#pragma once

#include "engines/MathConstants.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace timebench
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 4096;

struct StereoSignal
{
    std::vector<float> left, right; // blockSize each; the peers use it interleaved too
    std::vector<float> interleaved;
};

inline const StereoSignal& signal()
{
    static const StereoSignal s = [] {
        StereoSignal r;
        std::uint32_t noise = 1u;
        for (int i = 0; i < blockSize; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const float n = static_cast<float> (noise >> 8) / 16777216.0f - 0.5f;
            const double t = i / sampleRate;
            r.left.push_back (0.4f * static_cast<float> (std::sin (2.0 * tarnwick::pi * 440.0 * t)) + 0.01f * n);
            r.right.push_back (0.4f * static_cast<float> (std::sin (2.0 * tarnwick::pi * 443.0 * t)) - 0.01f * n);
            r.interleaved.push_back (r.left.back());
            r.interleaved.push_back (r.right.back());
        }
        return r;
    }();
    return s;
}
} // namespace timebench

// Signals and speed scripts shared by the tests that compare the optimised time engines with
// the reference engines: sines, noise and click trains, driven through sweeps, steps, long
// holds (re-anchoring), returns to exactly 1 and re-armed captures.
#pragma once

#include "engines/MathConstants.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace timeref
{
enum class Signal { sines,
                    noise,
                    clicks };

inline const char* nameOf (Signal s)
{
    return s == Signal::sines ? "sines" : (s == Signal::noise ? "noise" : "clicks");
}

/** A reproducible stereo source; left and right differ, so crossed channels show. */
struct Source
{
    Signal kind = Signal::sines;
    double sampleRate = 48000.0;
    std::int64_t index = 0;
    std::uint32_t state = 987654321u;

    float noise()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state >> 8) / 16777216.0f - 0.5f;
    }

    void next (float& left, float& right)
    {
        const double t = static_cast<double> (index) / sampleRate;

        switch (kind)
        {
            case Signal::sines:
                left = static_cast<float> (0.45 * std::sin (tarnwick::twoPi * 441.0 * t) + 0.3 * std::sin (tarnwick::twoPi * 5003.0 * t));
                right = static_cast<float> (0.5 * std::sin (tarnwick::twoPi * 97.0 * t + 1.0) + 0.25 * std::sin (tarnwick::twoPi * 12007.0 * t));
                break;
            case Signal::noise:
                left = noise();
                right = 0.9f * noise();
                break;
            case Signal::clicks:
                // Short full-scale pulses of alternating sign at an irregular spacing.
                left = (index % 1201) < 3 ? ((index / 1201) % 2 == 0 ? 0.9f : -0.9f) : 0.0f;
                right = (index % 577) == 0 ? -0.8f : 0.0f;
                break;
        }
        ++index;
    }
};

/** One step of a speed script: over `seconds` the speed moves linearly from `from` to `to`
    (taken once per block, as a host's automation arrives). */
struct Segment
{
    double seconds;
    float from;
    float to;
};

struct Script
{
    const char* name;
    double maxSeconds; // Classic ring span: short ones re-anchor often
    int blockSize;
    std::vector<Segment> segments;
    bool resetHalfway = false; // a transport restart in the middle
};

inline std::vector<Script> scripts()
{
    return {
        // 1 -> 0.2 -> 1 twice, each ending exactly on 1 (return, re-arm), then a drop again.
        { "sweep", 2.0, 64, { { 0.1, 1.0f, 1.0f }, { 0.5, 1.0f, 0.2f }, { 0.5, 0.2f, 1.0f }, { 0.15, 1.0f, 1.0f }, { 0.3, 0.9f, 0.2f }, { 0.3, 0.2f, 1.0f }, { 0.05, 1.0f, 1.0f }, { 0.2, 0.6f, 0.6f } } },
        // Steps, a halt at 0, the 2 % level corner, a resume, a return and a drop during the return.
        { "steps", 2.0, 128, { { 0.05, 1.0f, 1.0f }, { 0.2, 0.5f, 0.5f }, { 0.1, 0.93f, 0.93f }, { 0.15, 0.0f, 0.0f }, { 0.03, 0.02f, 0.02f }, { 0.03, 0.01f, 0.01f }, { 0.1, 0.7f, 0.7f }, { 0.012, 1.0f, 1.0f }, { 0.2, 0.3f, 0.3f }, { 0.1, 1.0f, 1.0f }, { 0.005, 1.0f, 1.0f }, { 0.1, 0.45f, 0.45f } }, true },
        // A long hold on a 0.1 s ring: the head is re-anchored again and again; a return
        // requested during a re-anchor waits for it.
        { "hold", 0.1, 512, { { 0.05, 1.0f, 1.0f }, { 1.2, 0.5f, 0.5f }, { 0.3, 0.25f, 0.05f }, { 0.2, 1.0f, 1.0f }, { 0.3, 0.8f, 0.8f } } },
    };
}

/** The speed of `script` for the block starting at sample `i` (linear within a segment, the
    value at the block's start); past the end, the last segment's end value. */
inline float speedAt (const Script& script, std::int64_t i, double sampleRate)
{
    double start = 0.0;
    for (const auto& s : script.segments)
    {
        const double length = std::floor (s.seconds * sampleRate);
        if (static_cast<double> (i) < start + length)
        {
            const double a = (static_cast<double> (i) - start) / length;
            return static_cast<float> (static_cast<double> (s.from) + static_cast<double> (s.to - s.from) * a);
        }
        start += length;
    }
    return script.segments.back().to;
}

inline std::int64_t lengthOf (const Script& script, double sampleRate)
{
    double total = 0.0;
    for (const auto& s : script.segments)
        total += std::floor (s.seconds * sampleRate);
    return static_cast<std::int64_t> (total);
}
} // namespace timeref

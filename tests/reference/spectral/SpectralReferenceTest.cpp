// The optimised Modern engine against its plain scalar reference: sines, noise and click
// trains through speed sweeps and steps, at 44.1, 48 and 96 kHz. The engines may differ only
// in the last bits of the math library's functions, which must stay far below audibility.
#include "ReferenceSpectralEngine.h"
#include "AudioThreadScope.h"

#include "engines/spectral/SpectralEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr int blockSize = 64;

struct Stereo
{
    std::vector<float> left, right;
};

Stereo sines (double rate, int length)
{
    Stereo s;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        s.left.push_back (static_cast<float> (0.4 * std::sin (twoPi * 440.0 * t) + 0.2 * std::sin (twoPi * 1873.0 * t)));
        s.right.push_back (static_cast<float> (0.3 * std::sin (twoPi * 261.6 * t) + 0.25 * std::sin (twoPi * 5217.0 * t)));
    }
    return s;
}

Stereo noise (double, int length)
{
    std::mt19937 rng (4711u);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    Stereo s;
    for (int i = 0; i < length; ++i)
    {
        s.left.push_back (dist (rng));
        s.right.push_back (dist (rng));
    }
    return s;
}

/** Clicks every 97 ms (left) and 131 ms (right), each a short decaying burst. */
Stereo clicks (double rate, int length)
{
    Stereo s { std::vector<float> (static_cast<size_t> (length)), std::vector<float> (static_cast<size_t> (length)) };
    const auto periodL = static_cast<int> (0.097 * rate);
    const auto periodR = static_cast<int> (0.131 * rate);
    for (int i = 0; i < length; ++i)
    {
        const int phaseL = i % periodL;
        const int phaseR = i % periodR;
        s.left[static_cast<size_t> (i)] = phaseL < 32 ? 0.8f * std::exp (-0.15f * static_cast<float> (phaseL)) * (phaseL % 2 == 0 ? 1.0f : -1.0f) : 0.0f;
        s.right[static_cast<size_t> (i)] = phaseR < 48 ? 0.6f * std::exp (-0.1f * static_cast<float> (phaseR)) : 0.0f;
    }
    return s;
}

/** Speed for the block starting at sample i of `length`. */
using SpeedProfile = float (*) (int i, int length);

/** 1 -> 0.2 -> 1, linearly, over the whole signal. */
float sweep (int i, int length)
{
    const double x = static_cast<double> (i) / length;
    return static_cast<float> (x < 0.5 ? 1.0 - 1.6 * x : 0.2 + 1.6 * (x - 0.5));
}

/** Jumps between held speeds, including full speed and standstill. */
float steps (int i, int length)
{
    static constexpr float held[] = { 1.0f, 0.5f, 0.73f, 1.0f, 0.2f, 0.0f, 0.35f, 1.0f };
    const int slot = i * 8 / length;
    return held[slot];
}

struct ReferenceCase
{
    const char* signalName;
    Stereo (*make) (double, int);
    const char* profileName;
    SpeedProfile profile;
    double rate;
};

std::ostream& operator<< (std::ostream& os, const ReferenceCase& c)
{
    return os << c.signalName << " " << c.profileName << " " << c.rate;
}

class OptimisedAgainstReference : public ::testing::TestWithParam<ReferenceCase>
{};

TEST_P (OptimisedAgainstReference, MatchesWithinOneHundredThousandth)
{
    const auto& c = GetParam();
    const int length = static_cast<int> (2.0 * c.rate);
    const auto in = c.make (c.rate, length);

    SpectralEngine fast;
    reference::ReferenceSpectralEngine plain;
    fast.prepare (c.rate);
    plain.prepare (c.rate);
    ASSERT_EQ (fast.getFftSize(), plain.getFftSize());

    double maxDiff = 0.0;
    double maxLevel = 0.0;
    for (int start = 0; start < length; start += blockSize)
    {
        const float speed = c.profile (start, length);
        fast.setSpeed (speed);
        plain.setSpeed (speed);
        for (int i = start; i < std::min (length, start + blockSize); ++i)
        {
            const auto u = static_cast<size_t> (i);
            const auto x = testsupport::onAudioThread ([&] { return fast.processSample (in.left[u], in.right[u]); });
            const auto y = plain.processSample (in.left[u], in.right[u]);
            maxDiff = std::max ({ maxDiff, std::abs (static_cast<double> (x.left - y.left)), std::abs (static_cast<double> (x.right - y.right)) });
            maxLevel = std::max ({ maxLevel, std::abs (static_cast<double> (y.left)), std::abs (static_cast<double> (y.right)) });
        }
    }

    std::printf ("[ reference ] %s %s %.0f Hz: max |difference| %.3g (peak level %.3g)\n",
                 c.signalName, c.profileName, c.rate, maxDiff, maxLevel);
    EXPECT_GT (maxLevel, 0.05);
    EXPECT_EQ (fast.getFramesDone(), plain.getFramesDone());
    EXPECT_LE (maxDiff, 1e-5);
}

std::vector<ReferenceCase> allCases()
{
    std::vector<ReferenceCase> cases;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        cases.push_back ({ "sines", sines, "sweep", sweep, rate });
        cases.push_back ({ "sines", sines, "steps", steps, rate });
        cases.push_back ({ "noise", noise, "sweep", sweep, rate });
        cases.push_back ({ "noise", noise, "steps", steps, rate });
        cases.push_back ({ "clicks", clicks, "sweep", sweep, rate });
        cases.push_back ({ "clicks", clicks, "steps", steps, rate });
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P (SignalsSpeedsRates, OptimisedAgainstReference, ::testing::ValuesIn (allCases()));

// A long held slowdown without transients: the phase offsets accumulate frame after frame, so
// any difference in the per-bin phases would grow here where a short run hides it.
TEST (OptimisedAgainstReferenceLongRun, HeldSlowdownOnNoiseDoesNotDrift)
{
    const double rate = 48000.0;
    const int length = static_cast<int> (45.0 * rate);
    const auto in = noise (rate, length);

    SpectralEngine fast;
    reference::ReferenceSpectralEngine plain;
    fast.prepare (rate);
    plain.prepare (rate);
    fast.setSpeed (0.3f);
    plain.setSpeed (0.3f);

    double maxDiff = 0.0;
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        const auto x = testsupport::onAudioThread ([&] { return fast.processSample (in.left[i], in.right[i]); });
        const auto y = plain.processSample (in.left[i], in.right[i]);
        maxDiff = std::max ({ maxDiff, std::abs (static_cast<double> (x.left - y.left)), std::abs (static_cast<double> (x.right - y.right)) });
    }

    std::printf ("[ reference ] noise held at 0.3 for 45 s: max |difference| %.3g\n", maxDiff);
    EXPECT_LE (maxDiff, 1e-6);
}
} // namespace

// The Modern engine's shortcuts while the speed is exactly 1 (frames resynthesised without
// transforms while every phase offset is zero, phases taken only when a pitching frame needs
// them, the offsets' sines and cosines kept): at full speed the output is the input delayed by
// one frame, bit for bit, and once the speed leaves full speed it is what the full computation
// of every frame (the reference) gives, within 1e-4 on signals whose decisions are robust.
#include "ReferenceSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

using namespace tarnwick;
using namespace reference::signals;

namespace
{
struct ShortcutCase
{
    const char* name;
    SpeedProfile profile;
    bool clickAtFullSpeed; // a loud onset while held at full speed: a transient reset there
};

std::ostream& operator<< (std::ostream& os, const ShortcutCase& c)
{
    return os << c.name;
}

/** 1 for the first 40 %, then down to 0.4 and back to 0.8. */
float leaveAfterALongFullSpeed (int i, int length)
{
    const double x = static_cast<double> (i) / length;
    if (x < 0.4)
        return 1.0f;
    return static_cast<float> (x < 0.7 ? 1.0 - 2.0 * (x - 0.4) : 0.4 + 1.33 * (x - 0.7));
}

/** A stop to 0.5 and back to exactly 1, held there (the offsets stay), then down again. */
float returnHoldAndLeaveAgain (int i, int length)
{
    const double x = static_cast<double> (i) / length;
    if (x < 0.1)
        return 1.0f;
    if (x < 0.3)
        return static_cast<float> (1.0 - 2.5 * (x - 0.1));
    if (x < 0.7)
        return 1.0f;
    return static_cast<float> (1.0 - 1.5 * (x - 0.7));
}

/** Back and forth between exactly 1 and a slowdown, every 0.16 of the run. */
float toggling (int i, int length)
{
    return (i * 25 / length) % 4 == 1 ? 0.62f : 1.0f;
}

class FullSpeedShortcuts : public ::testing::TestWithParam<std::tuple<ShortcutCase, double>>
{};
} // namespace

TEST_P (FullSpeedShortcuts, GiveTheFullComputationsOutput)
{
    const auto [c, rate] = GetParam();
    const int length = static_cast<int> (3.0 * rate);
    const int n = spectral::SpectralFrame::fftSizeFor (rate);
    for (Maker make : { chord, formantTones })
    {
        auto in = make (rate, length);
        if (c.clickAtFullSpeed)
        {
            // A burst in the middle of the full-speed stretch, loud enough to reset the offsets.
            const auto at = static_cast<size_t> (0.5 * length);
            for (size_t j = 0; j < 200; ++j)
            {
                in.left[at + j] += static_cast<float> (0.9 * std::exp (-0.02 * static_cast<double> (j)) * std::sin (0.7 * static_cast<double> (j)));
                in.right[at + j] -= static_cast<float> (0.9 * std::exp (-0.02 * static_cast<double> (j)) * std::sin (0.5 * static_cast<double> (j)));
            }
        }
        const auto out = render (in, c.profile, rate);

        // Where the speed has been exactly 1 for a whole frame and its ramp, the output is the
        // delayed input to the bit.
        const int ramp = static_cast<int> (0.005 * rate);
        int fullSince = -1;
        size_t dryChecked = 0;
        for (int i = 0; i < length; ++i)
        {
            const bool full = c.profile (i - i % 64, length) == 1.0f;
            fullSince = full ? (fullSince < 0 ? i : fullSince) : -1;
            if (fullSince >= 0 && i - fullSince > ramp && i >= n)
            {
                const auto u = static_cast<size_t> (i);
                ASSERT_EQ (out.product.left[u], in.left[u - static_cast<size_t> (n)]) << i;
                ASSERT_EQ (out.product.right[u], in.right[u - static_cast<size_t> (n)]) << i;
                ++dryChecked;
            }
        }
        EXPECT_GT (dryChecked, static_cast<size_t> (length / 4));

        const double diff = maxDifference (out.product, out.reference);
        std::printf ("[ shortcuts ] %s, %s, %.0f Hz: max |difference| %.3g\n", c.name, make == chord ? "chord" : "formants", rate, diff);
        EXPECT_EQ (out.productFrames, out.referenceFrames);
        EXPECT_LE (diff, 1e-4) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Profiles, FullSpeedShortcuts,
                          ::testing::Combine (::testing::Values (ShortcutCase { "leave after a long full speed", leaveAfterALongFullSpeed, false },
                                                                 ShortcutCase { "return, hold and leave again", returnHoldAndLeaveAgain, false },
                                                                 ShortcutCase { "return, an onset at full speed, leave again", returnHoldAndLeaveAgain, true },
                                                                 ShortcutCase { "toggling", toggling, false }),
                                              ::testing::Values (44100.0, 48000.0, 96000.0)));

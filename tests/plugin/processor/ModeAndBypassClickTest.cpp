// No click when the mode or Bypass changes in the middle of a drag: the 20 ms mode crossfade
// and the 5 ms Bypass ramp move between live signals, so the output never steps between two
// samples by more than a stated level above what the signal itself does.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace tarnwick;

using testhost::Harness;

namespace
{
float largestStep (const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    float s = 0.0f;
    for (std::size_t i = begin + 1; i < end; ++i)
        s = std::max (s, std::abs (x[i] - x[i - 1]));
    return s;
}
} // namespace

TEST (ModeAndBypassClick, AChangeInTheMiddleOfADragStepsNoMoreThanTheSignal)
{
    struct Change
    {
        const char* what;
        int fromMode;
        const char* id; // the parameter changed
        float to;
    };
    const Change changes[] = {
        { "Classic to Modern", 0, "mode", 1.0f },
        { "Classic to Loop", 0, "mode", 2.0f },
        { "Modern to Classic", 1, "mode", 0.0f },
        { "Loop to Modern", 2, "mode", 1.0f },
        { "Bypass on in Classic", 0, "bypass", 1.0f },
        { "Bypass on in Modern", 1, "bypass", 1.0f },
        { "Bypass on in Loop", 2, "bypass", 1.0f },
    };
    // The dry test signal moves by up to 0.0126 per sample, a drag of it at 60 % by 0.0075;
    // today a change steps by no more than the dry signal does. Above 0.02 it clicks.
    constexpr float clickLevel = 0.02f;

    for (const float speed : { 60.0f, 25.0f })
        for (const auto& c : changes)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << speed << " %");
            Harness host;
            host.set ("mode", static_cast<float> (c.fromMode));
            host.blocks (40);
            host.set ("speed", speed); // the drag (and the loop's capture) begins
            host.blocks (60);

            const auto at = host.outLeft.size();
            const float before = std::max (largestStep (host.outLeft, at - 24000, at), largestStep (host.outRight, at - 24000, at));
            host.set (c.id, c.to);
            host.blocks (10);
            const float across = std::max (largestStep (host.outLeft, at - 1, at + 4800), largestStep (host.outRight, at - 1, at + 4800));

            std::printf ("[ click ] %s at %g %%: largest step %.4f across the change, %.4f before it\n", c.what,
                         static_cast<double> (speed), static_cast<double> (across), static_cast<double> (before));
            EXPECT_LT (across, clickLevel);
        }
}

// The time engines' feedback state rules, in the one-step forms the runs use, against the
// plain two-step rules, bit for bit, over the values where they could part: zeros of both
// signs, the flush threshold, denormals, the largest finites, infinities and NaN.
#include "engines/time/StereoPair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using tarnwick::StereoPair;

std::vector<double> edgeValues()
{
    const double largest = std::numeric_limits<double>::max();
    const double tiny = 1e-25;
    std::vector<double> values { 0.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                                 std::nextafter (tiny, 0.0), tiny, std::nextafter (tiny, 1.0), 0.5, 1.0, 3.0e300,
                                 std::nextafter (largest, 0.0), largest, std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN() };
    const auto count = values.size();
    for (std::size_t i = 0; i < count; ++i)
        values.push_back (-values[i]);
    return values;
}

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

/** The plain rule: flushed below 1e-25 first, then 0 where not finite. */
double twoStepState (double y)
{
    const double flushed = std::abs (y) < 1e-25 ? 0.0 : y;
    return std::isfinite (flushed) ? flushed : 0.0;
}
} // namespace

TEST (StereoPair, FeedbackStateIsTheFlushThenTheFiniteRuleInEveryLane)
{
    for (const double left : edgeValues())
        for (const double right : { 0.25, -0.0, std::numeric_limits<double>::quiet_NaN(), 1e-30 })
        {
            const auto pair = StereoPair::of (left, right);
            const auto state = pair.feedbackState();
            const auto twoStep = pair.flushedTiny().finiteOrZero();
            EXPECT_TRUE (sameBits (state.left(), twoStepState (left))) << left;
            EXPECT_TRUE (sameBits (state.right(), twoStepState (right))) << right;
            EXPECT_TRUE (sameBits (state.left(), twoStep.left())) << left;
            EXPECT_TRUE (sameBits (state.right(), twoStep.right())) << right;
        }
}

// The Loop engine's runs carry a x (stored output), taken from y before the flush and masked
// where the state is flushed; outputs and states must be those of dcBlockerStep step by step,
// whatever passes through.
TEST (StereoPair, CarriedPoleProductGivesTheBitsOfDcBlockerStep)
{
    const auto pole = StereoPair::both (std::exp (-31.41592653589793 / 48000.0));
    auto input = StereoPair::both (0.0), output = StereoPair::both (0.0);
    auto runInput = input, runOutput = output;
    auto scaled = pole * runOutput;

    const auto values = edgeValues();
    for (std::size_t i = 0; i < 4 * values.size(); ++i)
    {
        // Edge values mixed with ordinary ones, so that states of every kind meet every input.
        const double a = values[i % values.size()];
        const double b = (i % 3 == 0) ? values[(i * 7) % values.size()] : 1e-26 * static_cast<double> (i % 5);
        const auto x = StereoPair::of (a, b);

        const auto expected = tarnwick::dcBlockerStep (x, pole, input, output);
        const auto y = x - runInput + scaled;
        runInput = x.finiteOrZero();
        runOutput = y.feedbackState();
        scaled = y.whereFeedbackKept (pole * y);

        for (const auto& [got, want] : { std::pair { y, expected }, std::pair { runInput, input }, std::pair { runOutput, output } })
        {
            EXPECT_TRUE (sameBits (got.left(), want.left())) << "step " << i;
            EXPECT_TRUE (sameBits (got.right(), want.right())) << "step " << i;
        }
    }
}

// The Classic engine's batch sums, every set this processor runs, against the plain chain of
// each read (tap by tap in single precision, each weight and product rounded on its own): the
// reads' lanes, offsets and fractions must not mix, whatever the spacing of the heads, and
// the order of the sums shows where the signal overflows, vanishes or carries non-finite taps.
#include "TimeEngineSignals.h"
#include "TimeKernelSets.h"
#include "engines/time/ClassicEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace tarnwick;
using classickernels::BatchReads;

namespace
{
constexpr int spanRoom = classickernels::batchReads * classickernels::batchTaps;

/** The sum of read g, as the per-sample path takes it. */
float plainSum (const BatchReads& reads, int g, const float* x)
{
    const float* lower = reads.table + classickernels::batchTaps * reads.row[g];
    const float* upper = lower + classickernels::batchTaps;
    float sum = 0.0f;
    for (int k = 0; k < classickernels::batchTaps; ++k)
    {
        const float w = lower[k] + (upper[k] - lower[k]) * reads.t[g];
        sum += w * x[reads.offset[g] + k];
    }
    return sum;
}

bool sameResult (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0 || (std::isnan (a) && std::isnan (b));
}

enum class Signal { noise,
                    hot,
                    tiny,
                    nonFinite };

/** `count` samples of a kind: noise, noise near the float limit (sums overflow), noise near
    the subnormal range (products vanish), or noise with infinities and NaN among it. */
std::vector<float> samples (Signal kind, int count, std::uint32_t seed)
{
    timetest::Noise noise;
    noise.state = seed;
    std::vector<float> out (static_cast<std::size_t> (count));
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const float x = noise.next();
        switch (kind)
        {
            case Signal::noise: out[i] = x; break;
            case Signal::hot: out[i] = x * 3.0e38f; break;
            case Signal::tiny: out[i] = x * 1.0e-37f; break;
            case Signal::nonFinite:
                out[i] = i % 37 == 5 ? std::numeric_limits<float>::infinity()
                                     : (i % 53 == 11 ? std::numeric_limits<float>::quiet_NaN() : (i % 7 == 0 ? -0.0f : x));
                break;
        }
    }
    return out;
}

class ClassicBatchSums : public ::testing::TestWithParam<int>
{};

TEST_P (ClassicBatchSums, EveryReadHasTheBitsOfItsOwnChain)
{
    const auto& set = classickernels::runnableBatchSums (GetParam());
    auto engine = std::make_unique<ClassicEngine>();
    engine->prepare (48000.0, 1.0, 1024);

    // Head spacings from a standstill to the widest span a batch may take (rates 0 .. 1 and
    // the span's limit), each from several starting phases, including whole positions.
    for (const double step : { 0.0, 0.0004, 0.37, 0.5, 1.0, 1.999, 15.5 })
        for (const double start : { 0.0, 0.25, 0.9990234375, 0.7183 })
            for (const auto kind : { Signal::noise, Signal::hot, Signal::tiny, Signal::nonFinite })
            {
                SCOPED_TRACE (testing::Message() << "step " << step << ", start " << start << ", signal " << static_cast<int> (kind));
                const auto l = samples (kind, spanRoom, 7u + static_cast<std::uint32_t> (1000.0 * (step + start)));
                const auto r = samples (kind, spanRoom, 99u + static_cast<std::uint32_t> (1000.0 * (step + start)));
                BatchReads reads {};
                reads.table = engine->getSincRow (0);

                for (int g = 0; g < classickernels::batchReads; ++g)
                {
                    const double position = start + step * g;
                    const double whole = std::floor (position);
                    const double q = (position - whole) * ClassicEngine::sincPhases;
                    const int row = std::min (static_cast<int> (q), ClassicEngine::sincPhases - 1);
                    reads.row[g] = row;
                    reads.t[g] = static_cast<float> (q - row);
                    reads.offset[g] = static_cast<int> (whole);
                }

                double sums[2 * classickernels::batchReads];
                set.sumsOf (reads, l.data(), r.data(), sums);

                for (int g = 0; g < classickernels::batchReads; ++g)
                {
                    EXPECT_TRUE (sameResult (sums[2 * g], static_cast<double> (plainSum (reads, g, l.data())))) << "read " << g << " left";
                    EXPECT_TRUE (sameResult (sums[2 * g + 1], static_cast<double> (plainSum (reads, g, r.data())))) << "read " << g << " right";
                }
            }
}

INSTANTIATE_TEST_SUITE_P (InstructionSets, ClassicBatchSums, ::testing::Range (0, classickernels::runnableBatchSumCount()),
                          timetest::batchSumSetName);
} // namespace

// LoopSteadyLanes: the baseline set (two lanes of the platform's vector of doubles, SSE2 on
// x86 and NEON on ARM) and the choice of the set for this processor.
#include "engines/time/LoopSteadyLanes.h"

#include "engines/time/LoopSignalLanes.h"

#include "engines/ProcessorFeatures.h"
#include "engines/Sse2.h"
#include "engines/time/StereoPair.h"

#include <xsimd/xsimd.hpp>

namespace tarnwick
{
namespace loopkernels
{
#if TARNWICK_LOOP_AVX2
const SteadyLaneKernels& avx2SteadyLanes() noexcept;
#endif

namespace
{
using Doubles = xsimd::batch<double>;

/** The whole part of each lane, for lanes in 0 .. 2^31 - 1: the same as a truncation to a
    64-bit integer and back. */
inline Doubles wholePart (Doubles x) noexcept
{
#if TARNWICK_SSE2
    return Doubles (_mm_cvtepi32_pd (_mm_cvttpd_epi32 (x)));
#else
    return xsimd::trunc (x);
#endif
}

/** A pair of doubles as the two lanes of a batch (lane 0 the pair's left). */
inline Doubles lanesOf (StereoPair p) noexcept
{
#if TARNWICK_SSE2
    return Doubles (p.v);
#else
    double both[2];
    p.store (both);
    return Doubles::load_unaligned (both);
#endif
}

/** The loop signals of the samples at `at` with gains `gains`, or false when a sample's four
    neighbours wrap around the slice's end. */
inline bool rawsOfTwo (const SteadySlice& s, const double* at, const double* gains, double* out) noexcept
{
    const auto a = static_cast<std::uint64_t> (static_cast<std::int64_t> (at[0]));
    const auto b = static_cast<std::uint64_t> (static_cast<std::int64_t> (at[1]));

    // 1 <= index <= last - 2 for both (an index of 0 turns into the largest value).
    if (a - 1 > s.last - 3 || b - 1 > s.last - 3)
        return false;

    const auto x = Doubles::load_unaligned (at);
    const Doubles length (s.length);
    const auto toEnd = length - x;
    const auto f = x - wholePart (x);
    const auto gain = Doubles::load_unaligned (gains);

    const auto cubicOf = [&] (const float* data) noexcept {
        StereoPair w[4];
        StereoPair::fromWindows (data + (a - 1), data + (b - 1), w);
        const Doubles p[4] = { lanesOf (w[0]), lanesOf (w[1]), lanesOf (w[2]), lanesOf (w[3]) };
        return cubicThrough (p, f);
    };

    Doubles left, right;
    loopSignals (s, x, toEnd, gain, cubicOf, left, right);

    xsimd::zip_lo (left, right).store_unaligned (out);
    xsimd::zip_hi (left, right).store_unaligned (out + 2);
    return true;
}

std::uint32_t rawsInPairs (const SteadySlice& s, const double* at, const double* gains, int count, double* raws) noexcept
{
    std::uint32_t rest = 0;
    int i = 0;

    if (Doubles::size == 2)
        for (; i + 2 <= count; i += 2)
            if (! rawsOfTwo (s, at + i, gains + i, raws + 2 * i))
                rest |= 3u << i;

    for (; i < count; ++i)
        rest |= 1u << i;

    return rest;
}

#if TARNWICK_SSE2
constexpr SteadyLaneKernels baseline { "SSE2", &rawsInPairs };
#else
constexpr SteadyLaneKernels baseline { "NEON", &rawsInPairs };
#endif

const RunnableSets<SteadyLaneKernels>& sets() noexcept
{
#if TARNWICK_LOOP_AVX2
    static const RunnableSets<SteadyLaneKernels> runnable (baseline, &avx2SteadyLanes);
#else
    static const RunnableSets<SteadyLaneKernels> runnable (baseline, nullptr);
#endif
    return runnable;
}
} // namespace

const SteadyLaneKernels& steadyLanesForThisProcessor() noexcept { return sets().chosen(); }

int runnableSteadyLaneCount() noexcept { return sets().count(); }

const SteadyLaneKernels& runnableSteadyLanes (int index) noexcept { return sets().at (index); }
} // namespace loopkernels
} // namespace tarnwick

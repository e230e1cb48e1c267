// LoopSteadyLanes: the steady loop signal of the Loop engine's run path, several samples at a
// time in vector lanes, built once per instruction set (two lanes of SSE2 or NEON as the
// baseline, four of AVX2 where the processor runs it) and chosen at run time. Lane by lane
// every set does the operations of the one-sample path in its order, in double, without
// contraction, so each value has the bits that path gives it; the sets differ only in how
// many samples share a register. Audio thread, no allocation.
#pragma once

#include <cstdint>

namespace tarnwick
{
namespace loopkernels
{
/** Samples per call at most (one chunk of the run path). */
constexpr int maxSamples = 16;

/** What the loop signal of a steady run reads: the slice (all in its buffer) and the values
    that stay the same over the run. */
struct SteadySlice
{
    double length;             // loopLength, >= 4 and < 2^31
    double width;              // the seam window
    double edgeL, edgeR;       // the slice's edge mean
    double edgeOffL, edgeOffR; // the edge mean x (1 - 1)
    double offsetL, offsetR;   // the seam offset x 0
    const float* l;
    const float* r;
    std::uint64_t last; // loopLength - 1
};

struct SteadyLaneKernels
{
    /** The instruction set, as shown in test and benchmark names: "SSE2", "NEON", "AVX2". */
    const char* name;

    /** raws[2 i] and raws[2 i + 1] = the left and right loop signals of sample i < count
        (<= maxSamples) at position at[i] (0 <= at[i] < length) with motion gain gains[i], for
        the samples the lanes can take; returns the others as bits (bit i for sample i): those
        whose four neighbours wrap around the slice's end, or that do not fill a register. */
    std::uint32_t (*rawsOf) (const SteadySlice& slice, const double* at, const double* gains, int count,
                             double* raws) noexcept;
};

/** The widest set this processor runs. Chosen on the first call (make it in a preparation
    call, not on the audio thread); the same set on every later call. */
const SteadyLaneKernels& steadyLanesForThisProcessor() noexcept;

/** The sets this processor can run, the baseline first: for tests and benchmarks. */
int runnableSteadyLaneCount() noexcept;
const SteadyLaneKernels& runnableSteadyLanes (int index) noexcept;
} // namespace loopkernels
} // namespace tarnwick

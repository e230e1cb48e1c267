// ClassicBatchSums: the head sums of a batch of eight reads of the Classic engine's steady
// drag, built once per instruction set (SSE2 everywhere on x86, AVX2 where the processor runs
// it, plain code elsewhere) and chosen at run time. Every set gives the bits of eight lone
// reads: each channel sum is its own chain, tap by tap from k = -7 up in single precision,
// each weight lower + (upper - lower) x t and each product rounded on its own; the sets only
// share registers among the chains differently. Audio thread, no allocation.
#pragma once

#include <cstddef>

namespace tarnwick
{
namespace classickernels
{
/** Reads per batch, and taps per read. */
constexpr int batchReads = 8;
constexpr int batchTaps = 16;

/** The head reads of a batch: each one's table row (its upper row follows it), fraction and
    first tap, counted from the batch's first window. */
struct BatchReads
{
    const float* table; // rows of 16 weights, 16-byte aligned
    int row[batchReads];
    float t[batchReads];
    int offset[batchReads];
};

struct BatchSumKernels
{
    /** The instruction set, as shown in test and benchmark names: "SSE2", "AVX2", "portable". */
    const char* name;

    /** sums[2 g] and sums[2 g + 1] = the left and right sums of read g < batchReads, over the
        taps l + reads.offset[g] .. + 15 and the same of r, as doubles. */
    void (*sumsOf) (const BatchReads& reads, const float* l, const float* r, double* sums) noexcept;
};

/** The widest set this processor runs. Chosen on the first call (make it in a preparation
    call, not on the audio thread); the same set on every later call. */
const BatchSumKernels& batchSumsForThisProcessor() noexcept;

/** The sets this processor can run, the baseline first: for tests and benchmarks. */
int runnableBatchSumCount() noexcept;
const BatchSumKernels& runnableBatchSums (int index) noexcept;
} // namespace classickernels
} // namespace tarnwick

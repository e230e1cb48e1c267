// What the processor in use can run beyond the platform's baseline, for the DSP kernels that
// are built a second time for a wider instruction set and chosen at run time. Asked once in a
// preparation call (it reads the processor's identification); any thread.
#pragma once

namespace tarnwick
{
/** True on x86 where the processor has AVX2 and the system keeps the wide registers across
    task switches (without that the first wide instruction faults); false elsewhere. */
bool processorRunsAvx2() noexcept;

/** The sets of one kernel family this processor runs: the baseline, and the AVX2 set where
    one is built and the processor runs it. Make it once, in a preparation call. */
template <typename Set>
class RunnableSets
{
public:
    /** `avx2` gives the AVX2 set (null where none is built). It is called only where the
        processor runs AVX2: its code is AVX2 code. */
    RunnableSets (const Set& baselineSet, const Set& (*avx2)() noexcept) noexcept
        : baseline (baselineSet), wide (avx2 != nullptr && processorRunsAvx2() ? &avx2() : nullptr)
    {
    }

    /** The widest set. */
    const Set& chosen() const noexcept { return wide != nullptr ? *wide : baseline; }

    /** How many sets run here, and each of them, the baseline first: for tests and benchmarks. */
    int count() const noexcept { return wide != nullptr ? 2 : 1; }
    const Set& at (int index) const noexcept { return index == 1 ? chosen() : baseline; }

private:
    const Set& baseline;
    const Set* wide;
};
} // namespace tarnwick

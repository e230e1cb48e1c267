// The choice of the per-bin kernels: the baseline set everywhere, and on x86 the AVX2 set
// where the processor has AVX2 (xsimd's dispatch, from the processor's identification) and
// the system saves the wide registers across task switches (which xsimd's identification
// leaves out: without it the first wide instruction faults).
#include "BinKernels.h"

#include <xsimd/xsimd.hpp>

#if TARNWICK_SPECTRAL_AVX2
 #if defined(_MSC_VER) && ! defined(__clang__)
  #include <intrin.h>
 #else
  #include <cpuid.h>
 #endif
#endif

namespace tarnwick
{
namespace spectral::binmath
{
const Kernels& baselineKernels() noexcept;

#if TARNWICK_SPECTRAL_AVX2
const Kernels& avx2Kernels() noexcept;

namespace
{
/** The system has enabled the SSE and AVX register state (XCR0 bits 1 and 2), as it must
    before any AVX instruction runs. */
bool systemKeepsWideRegisters() noexcept
{
 #if defined(_MSC_VER) && ! defined(__clang__)
    int registers[4] = {};
    __cpuid (registers, 1);
    if ((registers[2] & (1 << 27)) == 0) // OSXSAVE
        return false;
    return (_xgetbv (0) & 6u) == 6u;
 #else
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid (1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & (1u << 27)) == 0) // OSXSAVE
        return false;
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv"
                     : "=a"(low), "=d"(high)
                     : "c"(0u));
    return (low & 6u) == 6u;
 #endif
}

struct TableOf
{
    const Kernels* operator() (xsimd::avx2) const noexcept { return &avx2Kernels(); }
    const Kernels* operator() (xsimd::sse2) const noexcept { return &baselineKernels(); }
};

const Kernels& chooseKernels() noexcept
{
    if (! systemKeepsWideRegisters())
        return baselineKernels();
    return *xsimd::dispatch<xsimd::arch_list<xsimd::avx2, xsimd::sse2>> (TableOf {})();
}
} // namespace

const Kernels& kernelsForThisProcessor() noexcept
{
    static const Kernels& chosen = chooseKernels();
    return chosen;
}

// avx2Kernels is not even called where AVX2 cannot run: its code is AVX2 code.
int runnableKernelCount() noexcept { return &kernelsForThisProcessor() == &baselineKernels() ? 1 : 2; }

const Kernels& runnableKernels (int index) noexcept { return index == 1 ? kernelsForThisProcessor() : baselineKernels(); }

#else

const Kernels& kernelsForThisProcessor() noexcept
{
    return baselineKernels();
}

int runnableKernelCount() noexcept { return 1; }

const Kernels& runnableKernels (int) noexcept { return baselineKernels(); }

#endif
} // namespace spectral::binmath
} // namespace tarnwick

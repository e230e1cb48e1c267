// processorRunsAvx2: xsimd's identification of the processor, and the check of the register
// state that it leaves out.
#include "engines/ProcessorFeatures.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
 #define TARNWICK_X86 1
 #include <xsimd/xsimd.hpp>
 #if defined(_MSC_VER) && ! defined(__clang__)
  #include <intrin.h>
 #else
  #include <cpuid.h>
 #endif
#else
 #define TARNWICK_X86 0
#endif

namespace tarnwick
{
#if TARNWICK_X86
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
} // namespace

bool processorRunsAvx2() noexcept
{
    return systemKeepsWideRegisters() && xsimd::available_architectures().avx2 != 0;
}
#else
bool processorRunsAvx2() noexcept
{
    return false;
}
#endif
} // namespace tarnwick

// The per-bin passes for the instruction set every processor of the platform has: SSE2 on
// x86-64, NEON on ARM (xsimd's default for the generic target).
#include "BinKernelsImpl.h"

namespace tarnwick
{
namespace spectral::binmath
{
const Kernels& baselineKernels() noexcept
{
    static constexpr Kernels kernels = ArchKernels<xsimd::default_arch>::table (xsimd::default_arch::name());
    return kernels;
}
} // namespace spectral::binmath
} // namespace tarnwick

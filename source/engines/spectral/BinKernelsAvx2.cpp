// The per-bin passes in AVX2 (eight floats, four doubles a batch). Compiled for AVX2 on x86
// only, and run only where BinKernels.cpp has found that the processor and the system have it.
// xsimd's argument reduction for huge angles is two plain inline functions (no template on
// the instruction set), whose AVX2 copies the linker could keep for the baseline set's calls
// too, which would then fault on a processor without AVX2: in this file they get names of
// their own. The symbol check of the tests holds this file's object to such names.
#define __ieee754_rem_pio2 __ieee754_rem_pio2_avx2 // xsimd's own names, before it is included
#define __kernel_rem_pio2 __kernel_rem_pio2_avx2
#include "BinKernelsImpl.h"

#if ! XSIMD_WITH_AVX2
 #error "this file must be compiled for AVX2"
#endif

namespace tarnwick
{
namespace spectral::binmath
{
const Kernels& baselineKernels() noexcept;

const Kernels& avx2Kernels() noexcept
{
    static const Kernels kernels = ArchKernels<xsimd::avx2>::table (xsimd::avx2::name());
    return kernels;
}
} // namespace spectral::binmath
} // namespace tarnwick

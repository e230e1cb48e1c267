// The per-bin passes in AVX2 (eight floats, four doubles a batch). Compiled for AVX2 on x86
// only, and run only where BinKernels.cpp has found that the processor and the system have it.
// The sines and cosines are the baseline set's: xsimd's argument reduction for them brings in
// plain inline functions (no template on the instruction set), whose AVX2 copies the linker
// could keep for the baseline set's calls too, which would then fault on a processor without
// AVX2. The symbol check of the tests holds this file's object to names of its own.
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
    static const Kernels kernels = ArchKernels<xsimd::avx2>::table (xsimd::avx2::name(), baselineKernels().sinCosOf);
    return kernels;
}
} // namespace spectral::binmath
} // namespace tarnwick

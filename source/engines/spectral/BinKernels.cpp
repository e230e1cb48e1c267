// The choice of the per-bin kernels: the baseline set everywhere, and on x86 the AVX2 set
// where the processor runs it (engines/ProcessorFeatures.h).
#include "BinKernels.h"

#include "engines/ProcessorFeatures.h"

namespace tarnwick
{
namespace spectral::binmath
{
const Kernels& baselineKernels() noexcept;

#if TARNWICK_SPECTRAL_AVX2
const Kernels& avx2Kernels() noexcept;
#endif

namespace
{
const RunnableSets<Kernels>& sets() noexcept
{
#if TARNWICK_SPECTRAL_AVX2
    static const RunnableSets<Kernels> runnable (baselineKernels(), &avx2Kernels);
#else
    static const RunnableSets<Kernels> runnable (baselineKernels(), nullptr);
#endif
    return runnable;
}
} // namespace

const Kernels& kernelsForThisProcessor() noexcept { return sets().chosen(); }

int runnableKernelCount() noexcept { return sets().count(); }

const Kernels& runnableKernels (int index) noexcept { return sets().at (index); }
} // namespace spectral::binmath
} // namespace tarnwick

#include "PeakRegions.h"

namespace tarnwick
{
namespace spectral
{
int findPeaks (const float* magnitude, int numBins, int32_t* peakBins) noexcept
{
    int count = 0;

    // Written every time and kept only when it is a peak: no branch to mispredict on noise.
    for (int k = 1; k <= numBins - 2; ++k)
    {
        peakBins[count] = k;
        count += ((magnitude[k] >= magnitude[k - 1]) & (magnitude[k] > magnitude[k + 1])) ? 1 : 0;
    }

    if (count == 0)
        peakBins[count++] = 1;

    return count;
}
} // namespace spectral
} // namespace tarnwick

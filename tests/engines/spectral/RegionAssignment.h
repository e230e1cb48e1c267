// The region rule of the Modern engine's peak-locked shift stated bin by bin, for the tests:
// the engine walks regions by their ends (spectral::regionEnd); the tests hold its passes to
// this plain per-bin assignment.
#pragma once

#include <cstdint>

namespace spectraltest
{
/** For every bin 0 .. numBins-1, the peak whose region it lies in: regions meet at the integer
    midpoint between neighbouring peaks, and a bin exactly on it belongs to the lower peak. */
inline void assignRegions (const int32_t* peakBins, int numPeaks, int numBins, int32_t* regionPeak) noexcept
{
    int j = 0;

    for (int k = 0; k < numBins; ++k)
    {
        while (j + 1 < numPeaks && k > (peakBins[j] + peakBins[j + 1]) / 2)
            ++j;

        regionPeak[k] = peakBins[j];
    }
}
} // namespace spectraltest

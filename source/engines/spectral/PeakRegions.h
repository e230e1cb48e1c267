// Peak picking and region assignment of the Modern engine's peak-locked pitch shift: every
// bin follows the nearest spectral peak of the summed magnitude. Plain functions on
// caller-owned arrays (the engine's per-bin state), audio thread, no allocation.
#pragma once

#include <cstdint>

namespace spectral
{
/** Writes the peaks of bins 1 .. numBins-2 in ascending order into peakBins (numBins entries)
    and returns their count. A bin is a peak when it is not below its lower neighbour and above
    its upper one, so on a flat top the last bin of the plateau counts. Without any peak the
    single peak is bin 1. */
int findPeaks (const float* magnitude, int numBins, int32_t* peakBins) noexcept;

/** For every bin 0 .. numBins-1, the peak whose region it lies in: regions meet at the integer
    midpoint between neighbouring peaks, and a bin exactly on it belongs to the lower peak. */
void assignRegions (const int32_t* peakBins, int numPeaks, int numBins, int32_t* regionPeak) noexcept;
} // namespace spectral

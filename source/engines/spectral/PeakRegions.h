// Peak picking and the regions of the Modern engine's peak-locked pitch shift: every
// bin follows the nearest spectral peak of the summed magnitude. Plain functions on
// caller-owned arrays (the engine's per-bin state), audio thread, no allocation.
#pragma once

#include <cstdint>

namespace tarnwick
{
namespace spectral
{
/** Writes the peaks of bins 1 .. numBins-2 in ascending order into peakBins (numBins entries)
    and returns their count. A bin is a peak when it is not below its lower neighbour and above
    its upper one, so on a flat top the last bin of the plateau counts. Without any peak the
    single peak is bin 1. */
int findPeaks (const float* magnitude, int numBins, int32_t* peakBins) noexcept;

/** Last bin of the region of peak j (of numPeaks): the integer midpoint to the next peak, or
    numBins-1 for the last peak. Region j runs from the end of region j-1 plus one (bin 0 for
    the first) to here: every bin follows its nearest peak, and a bin exactly on the midpoint
    between two follows the lower one. */
inline int regionEnd (const int32_t* peakBins, int numPeaks, int numBins, int j) noexcept
{
    return j + 1 < numPeaks ? (peakBins[j] + peakBins[j + 1]) / 2 : numBins - 1;
}
} // namespace spectral
} // namespace tarnwick

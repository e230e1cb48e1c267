// RegionShift: the last step of the Modern engine's peak-locked pitch shift. Every bin lies in
// the region of its nearest peak and moves and turns as that peak does: it is rotated by the
// peak's phase offset and added, `move` bins away, into the synthesis spectrum of its channel.
// The regions are spread into per-bin turns and moves once per frame (without a branch on the
// regions' lengths; each turn a (cosine, sine) pair, so one store a bin), the rotations then
// run over all bins in vectors (BinKernels), and the rotated bins are added to their targets
// in ascending bin order, so that bins landing on one target add up in the order of their
// bins. Owned by SpectralEngine; prepare in the host's preparation call, the rest on the audio
// thread without allocating.
#pragma once

#include "AlignedBuffer.h"
#include "BinKernels.h"
#include "Complex.h"

#include <cstdint>

namespace tarnwick
{
namespace spectral
{
class RegionShift
{
public:
    /** A move that drops its region (the shift of a non-finite frequency). */
    static constexpr int32_t dropped = INT32_MAX / 2;

    /** Sizes the per-bin tables for numBins bins. */
    void prepare (int numBins);

    /** The regions of the frame's peaks (ascending, numPeaks of them; see PeakRegions) with
        each peak's turn (cosines[j], sines[j]) and move in bins (or `dropped`). */
    void setRegions (const int32_t* peakBins, int numPeaks, const float* cosines, const float* sines, const int32_t* moves) noexcept;

    /** Both channels' synthesis spectra (numBins bins each) from their analysis spectra: cleared,
        then for k = 1 .. numBins-2 the turned bin k added at k + move where that is within
        1 .. numBins-2 (the rest is dropped: nothing wraps around). */
    void shift (const binmath::Kernels& kernels, const Complex* analysisL, const Complex* analysisR, Complex* synthesisL,
                Complex* synthesisR) noexcept;

    /** The same with every move 0: synthesis bin k is analysis bin k turned, bins 0 and
        numBins-1 empty. */
    void turnInPlace (const binmath::Kernels& kernels, const Complex* analysisL, const Complex* analysisR, Complex* synthesisL,
                      Complex* synthesisR) noexcept;

private:
    int numBins = 0;
    AlignedBuffer<Complex> peakTurns; // per peak, (cosine, sine)
    AlignedBuffer<Complex> binTurns;  // per bin, its region's
    AlignedBuffer<int32_t> binMoves;
    AlignedBuffer<uint8_t> regionStarts; // 1 at the first bin of every region but the first
    AlignedBuffer<Complex> turned[2];    // the turned bins of each channel; one spare slot at the end
};
} // namespace spectral
} // namespace tarnwick

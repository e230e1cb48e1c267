#include "RegionShift.h"

#include "PeakRegions.h"

#include <cstring>

namespace tarnwick
{
namespace spectral
{
void RegionShift::prepare (int bins)
{
    numBins = bins;
    const auto size = static_cast<size_t> (bins);
    peakTurns.assign (size, Complex {});
    binTurns.assign (size, Complex {});
    binMoves.assign (size, 0);
    regionStarts.assign (size, 0);
    for (auto& t : turned)
        t.assign (static_cast<size_t> (bins + 1), Complex {});
}

void RegionShift::setRegions (const int32_t* peakBins, int numPeaks, const float* cosines, const float* sines,
                              const int32_t* moves) noexcept
{
    // Each region's first bin is marked, and the bins then count the marks as they go: every
    // bin finds its region without a branch that depends on the regions' lengths.
    uint8_t* starts = regionStarts.data();
    std::memset (starts, 0, static_cast<size_t> (numBins));
    for (int j = 0; j + 1 < numPeaks; ++j)
        starts[regionEnd (peakBins, numPeaks, numBins, j) + 1] = 1;

    Complex* turns = peakTurns.data();
    for (int j = 0; j < numPeaks; ++j)
        turns[j] = { cosines[j], sines[j] };

    Complex* t = binTurns.data();
    int32_t* m = binMoves.data();
    int j = 0;
    for (int k = 0; k < numBins; ++k)
    {
        j += starts[k];
        t[k] = turns[j];
        m[k] = moves[j];
    }
}

void RegionShift::shift (const binmath::Kernels& kernels, const Complex* analysisL, const Complex* analysisR, Complex* synthesisL,
                         Complex* synthesisR) noexcept
{
    kernels.turnBins (analysisL, binTurns.data(), turned[0].data(), numBins);
    kernels.turnBins (analysisR, binTurns.data(), turned[1].data(), numBins);

    std::memset (static_cast<void*> (synthesisL), 0, static_cast<size_t> (numBins) * sizeof (Complex));
    std::memset (static_cast<void*> (synthesisR), 0, static_cast<size_t> (numBins) * sizeof (Complex));

    // In ascending bin order, without a branch on the target: a bin whose target lies outside
    // 1 .. numBins-2 is added to the spare slot of the turned bins instead, which nothing reads.
    const Complex* fromL = turned[0].data();
    const Complex* fromR = turned[1].data();
    Complex* spare = turned[0].data() + numBins;
    *spare = {};
    const auto kept = static_cast<uint32_t> (numBins - 2);
    for (int k = 1; k <= numBins - 2; ++k)
    {
        const int target = k + binMoves[static_cast<size_t> (k)];
        const bool inside = static_cast<uint32_t> (target - 1) < kept;
        Complex& toL = inside ? synthesisL[target] : spare[0];
        Complex& toR = inside ? synthesisR[target] : spare[0];
        toL.re += fromL[k].re;
        toL.im += fromL[k].im;
        toR.re += fromR[k].re;
        toR.im += fromR[k].im;
    }
}

void RegionShift::turnInPlace (const binmath::Kernels& kernels, const Complex* analysisL, const Complex* analysisR,
                               Complex* synthesisL, Complex* synthesisR) noexcept
{
    kernels.turnBins (analysisL, binTurns.data(), synthesisL, numBins);
    kernels.turnBins (analysisR, binTurns.data(), synthesisR, numBins);
    synthesisL[0] = synthesisR[0] = {};
    synthesisL[numBins - 1] = synthesisR[numBins - 1] = {};
}
} // namespace spectral
} // namespace tarnwick

/*
 * Measures how far apart two renderings of one channel sound, as a spectral distance and a level
 * difference, both in dB. Each signal is cut into windowed, overlapping frames and turned into
 * power spectra, which are then compared cell by cell at the same frame and bin. Cells are first
 * averaged within a frame and the frames afterwards, so a frame with few audible cells weighs as
 * much as a full one.
 */
#include "ListenerMeasure.h"

#include "ReferenceFft.h"
#include "engines/MathConstants.h"

#include <algorithm>
#include <cmath>

using namespace tarnwick;

namespace reference
{
namespace
{
constexpr int stftSize = 2048;
constexpr int stftHop = 512;
constexpr double dynamicRange = 1e-6; // 60 dB in power

/** Power of bins 0 .. N/2 of every STFT frame of x from `from` on. */
std::vector<std::vector<double>> powerSpectra (const std::vector<float>& x, size_t from)
{
    ReferenceFft fft;
    fft.prepare (stftSize);
    std::vector<Complex> frame (stftSize);
    std::vector<std::vector<double>> spectra;
    // Only whole frames are taken: 3000 samples from 0 give frames at 0 and 512, and a signal
    // shorter than one frame gives none.
    for (size_t start = from; start + stftSize <= x.size(); start += stftHop)
    {
        for (int i = 0; i < stftSize; ++i)
        {
            // Dividing by the frame size, not by one less, makes the window periodic.
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * i / stftSize);
            frame[static_cast<size_t> (i)] = { static_cast<float> (w * static_cast<double> (x[start + static_cast<size_t> (i)])), 0.0f };
        }
        fft.perform (frame.data(), false);
        std::vector<double> power (stftSize / 2 + 1);
        for (size_t k = 0; k < power.size(); ++k)
        {
            const auto re = static_cast<double> (frame[k].re);
            const auto im = static_cast<double> (frame[k].im);
            power[k] = re * re + im * im;
        }
        spectra.push_back (std::move (power));
    }
    return spectra;
}

double energy (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double> (x[i]) * static_cast<double> (x[i]);
    return sum;
}
} // namespace

// The frame count of the candidate drives the loops and indexes both spectra, so the reference
// must be at least as long.
ChannelDistance listenerDistance (const std::vector<float>& candidate, const std::vector<float>& reference, size_t from)
{
    const auto a = powerSpectra (candidate, from);
    const auto b = powerSpectra (reference, from);

    double loudest = 0.0;
    for (size_t t = 0; t < a.size(); ++t)
        for (size_t k = 0; k < a[t].size(); ++k)
            loudest = std::max ({ loudest, a[t][k], b[t][k] });

    // Cells quieter than 60 dB below the loudest in both renderings are left out; a floor
    // 100 dB down keeps a cell that one rendering leaves empty at a finite distance.
    const double threshold = loudest * dynamicRange;
    // A cell at the loudest level against an empty one thus comes to about 100 dB instead of
    // infinity.
    const double floor = loudest * 1e-10;
    double sumOfFrames = 0.0;
    int frames = 0;
    for (size_t t = 0; t < a.size(); ++t)
    {
        double sumSquares = 0.0;
        int cells = 0;
        for (size_t k = 0; k < a[t].size(); ++k)
        {
            if (std::max (a[t][k], b[t][k]) < threshold)
                continue;
            const double d = 10.0 * std::log10 ((a[t][k] + floor) / (b[t][k] + floor));
            sumSquares += d * d;
            ++cells;
        }
        // A frame with no cell above the threshold is left out of the mean rather than counted as
        // a perfect match.
        if (cells > 0)
        {
            sumOfFrames += std::sqrt (sumSquares / cells);
            ++frames;
        }
    }

    ChannelDistance result;
    result.logSpectralDb = frames > 0 ? sumOfFrames / frames : 0.0;
    // Energy goes with the square of amplitude, so a candidate of twice the amplitude gives about
    // +6 dB.
    result.levelDb = 10.0 * std::log10 (energy (candidate, from) / energy (reference, from));
    return result;
}
} // namespace reference

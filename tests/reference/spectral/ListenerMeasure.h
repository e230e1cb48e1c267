// A listener's measure of how far one stereo rendering is from another: per channel, the mean
// log-spectral distance of their short-time spectra (STFT of 2048 points every 512, periodic
// Hann, over the cells within 60 dB of the loudest cell of either rendering; per frame the
// RMS of the cells' level differences in dB, then the mean over frames) and the difference of
// their overall levels in dB. Used where two correct spectral engines part for good on
// near-tie decisions while sounding the same. Test code only.
#pragma once

#include <cstddef>
#include <vector>

namespace reference
{
struct ChannelDistance
{
    double logSpectralDb = 0.0; // mean log-spectral distance
    double levelDb = 0.0;       // level of `candidate` over that of `reference`
};

/** The measure of one channel of `candidate` against the same channel of `reference` (equal
    lengths), from sample `from` on. */
ChannelDistance listenerDistance (const std::vector<float>& candidate, const std::vector<float>& reference, std::size_t from = 0);
} // namespace reference

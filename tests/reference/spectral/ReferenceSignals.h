// Test material for holding the product's Modern engine to its scalar reference: stereo
// signals whose frame decisions (peaks, regions, reference channel, transient resets) stay
// away from every threshold (sines, chords, frequency sweeps, formant-like tones), signals
// full of near-ties (click trains, noise, drums, a stereo image that keeps changing sides),
// speed profiles, and a runner that renders both engines side by side. Test code only.
#pragma once

#include "ReferenceSpectralEngine.h"
#include "AudioThreadScope.h"

#include "engines/spectral/SpectralEngine.h"
#include "engines/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace reference::signals
{
using tarnwick::twoPi;

struct Stereo
{
    std::vector<float> left, right;
};

using Maker = Stereo (*) (double rate, int length);

/** Three steady sines in both channels (each well away from a midpoint between two bins), at other levels and phases on the right. (Every peak
    must be in the channel that measures the frequencies: a tone in one channel alone takes its
    phases from the other channel's rounding noise, which any two transforms make differently.) */
inline Stereo sines (double rate, int length)
{
    Stereo s;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        s.left.push_back (static_cast<float> (0.4 * std::sin (twoPi * 440.0 * t) + 0.2 * std::sin (twoPi * 1901.0 * t) + 0.1 * std::sin (twoPi * 5217.0 * t)));
        s.right.push_back (static_cast<float> (0.3 * std::sin (twoPi * 440.0 * t + 1.0) + 0.25 * std::sin (twoPi * 1901.0 * t + 2.0) + 0.2 * std::sin (twoPi * 5217.0 * t + 0.5)));
    }
    return s;
}

/** A minor triad with its octave, a little louder on the left. */
inline Stereo chord (double rate, int length)
{
    Stereo s;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double v = 0.2 * std::sin (twoPi * 220.0 * t) + 0.15 * std::sin (twoPi * 261.63 * t + 1.0)
                         + 0.15 * std::sin (twoPi * 329.63 * t + 2.0) + 0.1 * std::sin (twoPi * 440.0 * t + 0.5);
        s.left.push_back (static_cast<float> (v));
        s.right.push_back (static_cast<float> (0.8 * v));
    }
    return s;
}

/** Exponential frequency sweeps, 200 Hz -> 3 kHz on the left and 5 kHz -> 400 Hz on the right.
    A tone that moves into new bins while the pitch is lowered takes on the phase offsets those
    bins gathered from rounding noise, which any two transforms make differently: the
    waveforms part, the sound does not. */
inline Stereo frequencySweeps (double rate, int length)
{
    Stereo s;
    const double seconds = length / rate;
    double phaseL = 0.0, phaseR = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double x = i / rate / seconds;
        phaseL += twoPi * 200.0 * std::pow (15.0, x) / rate;
        phaseR += twoPi * 5000.0 * std::pow (0.08, x) / rate;
        s.left.push_back (static_cast<float> (0.5 * std::sin (phaseL)));
        s.right.push_back (static_cast<float> (0.35 * std::sin (phaseR)));
    }
    return s;
}

/** A sung vowel: the harmonics of 135.4 Hz up to 40 (none within 0.028 bins of a midpoint
    between two bins at 44.1 or 48 kHz, where two bins' magnitudes would tie), under formants at 700, 1200 and 2600 Hz on
    the left and at 500, 1500 and 2400 Hz on the right, each with a slow swell. */
inline Stereo formantTones (double rate, int length)
{
    auto bump = [] (double f, double centre, double width, double gain) { return gain / (1.0 + ((f - centre) / width) * ((f - centre) / width)); };
    auto vowelA = [&] (double f) { return bump (f, 700.0, 120.0, 1.0) + bump (f, 1200.0, 150.0, 0.5) + bump (f, 2600.0, 250.0, 0.25); };
    auto vowelO = [&] (double f) { return bump (f, 500.0, 100.0, 1.0) + bump (f, 1500.0, 200.0, 0.4) + bump (f, 2400.0, 250.0, 0.2); };
    Stereo s;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        double l = 0.0, r = 0.0;
        for (int h = 1; h <= 40; ++h)
        {
            const double f = 135.4 * h;
            l += vowelA (f) * std::sin (twoPi * f * t + 0.3 * h);
            r += vowelO (f) * std::sin (twoPi * f * t + 0.7 * h);
        }
        s.left.push_back (static_cast<float> (0.12 * (0.6 + 0.4 * std::sin (twoPi * 0.5 * t)) * l));
        s.right.push_back (static_cast<float> (0.12 * (0.6 + 0.4 * std::cos (twoPi * 0.3 * t)) * r));
    }
    return s;
}

inline Stereo noise (double, int length)
{
    std::mt19937 rng (4711u);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    Stereo s;
    for (int i = 0; i < length; ++i)
    {
        s.left.push_back (dist (rng));
        s.right.push_back (dist (rng));
    }
    return s;
}

/** Clicks every 97 ms (left) and 131 ms (right), each a short decaying burst. */
inline Stereo clicks (double rate, int length)
{
    Stereo s { std::vector<float> (static_cast<size_t> (length)), std::vector<float> (static_cast<size_t> (length)) };
    const auto periodL = static_cast<int> (0.097 * rate);
    const auto periodR = static_cast<int> (0.131 * rate);
    for (int i = 0; i < length; ++i)
    {
        const int phaseL = i % periodL;
        const int phaseR = i % periodR;
        s.left[static_cast<size_t> (i)] = phaseL < 32 ? 0.8f * std::exp (-0.15f * static_cast<float> (phaseL)) * (phaseL % 2 == 0 ? 1.0f : -1.0f) : 0.0f;
        s.right[static_cast<size_t> (i)] = phaseR < 48 ? 0.6f * std::exp (-0.1f * static_cast<float> (phaseR)) : 0.0f;
    }
    return s;
}

/** A drum pattern at 120 bpm: kick (a falling sine) on every beat, snare (noise and a tone) on
    two and four, closed hi-hats (bright noise) on every eighth, panned apart. */
inline Stereo drums (double rate, int length)
{
    std::mt19937 rng (99u);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    Stereo s { std::vector<float> (static_cast<size_t> (length)), std::vector<float> (static_cast<size_t> (length)) };
    const auto eighth = static_cast<int> (0.25 * rate);
    double previousNoise = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const int step = i / eighth;
        const double t = (i % eighth) / rate; // time since this eighth began
        const double beatTime = (i % (2 * eighth)) / rate;
        const double kick = step % 2 == 0 ? 0.9 * std::exp (-beatTime * 18.0) * std::sin (twoPi * (45.0 * beatTime + 60.0 * (1.0 - std::exp (-beatTime * 30.0)) / 30.0)) : 0.0;
        const double white = dist (rng);
        const double bright = white - previousNoise; // a first difference: hi-hat colour
        previousNoise = white;
        const double snare = step % 4 == 2 ? std::exp (-t * 25.0) * (0.5 * white + 0.3 * std::sin (twoPi * 190.0 * t)) : 0.0;
        const double hat = 0.15 * std::exp (-t * 90.0) * bright;
        s.left[static_cast<size_t> (i)] = static_cast<float> (kick + 0.8 * snare + 1.2 * hat);
        s.right[static_cast<size_t> (i)] = static_cast<float> (kick + 1.0 * snare + 0.5 * hat);
    }
    return s;
}

/** Two tones in noise whose louder channel changes every 700 samples, so the reference
    channel keeps switching between frames. */
inline Stereo alternatingStereo (double rate, int length)
{
    Stereo s = noise (rate, length);
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        const bool leftLouder = (i / 700) % 2 == 0;
        const double t = static_cast<double> (i) / rate;
        s.left[i] = (0.1f * s.left[i] + static_cast<float> (0.4 * std::sin (twoPi * 1425.0 * t))) * (leftLouder ? 1.0f : 0.5f);
        s.right[i] = (0.1f * s.right[i] + static_cast<float> (0.3 * std::sin (twoPi * 3370.0 * t))) * (leftLouder ? 0.5f : 1.0f);
    }
    return s;
}

/** Speed for the block starting at sample i of `length`. */
using SpeedProfile = float (*) (int i, int length);

/** 1 -> 0.2 -> 1, linearly, over the whole signal. */
inline float sweep (int i, int length)
{
    const double x = static_cast<double> (i) / length;
    return static_cast<float> (x < 0.5 ? 1.0 - 1.6 * x : 0.2 + 1.6 * (x - 0.5));
}

/** Jumps between held speeds, including full speed and standstill. */
inline float steps (int i, int length)
{
    static constexpr float held[] = { 1.0f, 0.5f, 0.73f, 1.0f, 0.2f, 0.0f, 0.35f, 1.0f };
    return held[i * 8 / length];
}

struct Renderings
{
    Stereo product, reference;
    uint64_t productFrames = 0, referenceFrames = 0;
};

/** Both engines through the same input and speed profile, in blocks of 64 (the product on the
    audio-thread guard). */
inline Renderings render (const Stereo& in, SpeedProfile profile, double rate)
{
    tarnwick::SpectralEngine product;
    ReferenceSpectralEngine plain;
    product.prepare (rate);
    plain.prepare (rate);

    Renderings out;
    const auto length = static_cast<int> (in.left.size());
    constexpr int blockSize = 64;
    for (int start = 0; start < length; start += blockSize)
    {
        const float speed = profile (start, length);
        product.setSpeed (speed);
        plain.setSpeed (speed);
        const int end = std::min (length, start + blockSize);
        tarnwick::StereoSample block[blockSize];
        testsupport::onAudioThread ([&] {
            for (int i = start; i < end; ++i)
                block[i - start] = product.processSample (in.left[static_cast<size_t> (i)], in.right[static_cast<size_t> (i)]);
            return 0;
        });
        for (int i = start; i < end; ++i)
        {
            out.product.left.push_back (block[i - start].left);
            out.product.right.push_back (block[i - start].right);
        }
        for (int i = start; i < end; ++i)
        {
            const auto u = static_cast<size_t> (i);
            const auto y = plain.processSample (in.left[u], in.right[u]);
            out.reference.left.push_back (y.left);
            out.reference.right.push_back (y.right);
        }
    }
    out.productFrames = product.getFramesDone();
    out.referenceFrames = plain.getFramesDone();
    return out;
}

inline double maxDifference (const Stereo& a, const Stereo& b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.left.size(); ++i)
        d = std::max ({ d, std::abs (static_cast<double> (a.left[i] - b.left[i])), std::abs (static_cast<double> (a.right[i] - b.right[i])) });
    return d;
}

inline double peakLevel (const Stereo& a)
{
    double p = 0.0;
    for (size_t i = 0; i < a.left.size(); ++i)
        p = std::max ({ p, std::abs (static_cast<double> (a.left[i])), std::abs (static_cast<double> (a.right[i])) });
    return p;
}
} // namespace reference::signals

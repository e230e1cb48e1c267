/*
 * Synthesises a stereo buffer by adding short voices onto silence and scaling the sum at the end.
 * make() walks four bars of four beats, and the helpers turn a start in seconds into a sample
 * index and stop at the end of the buffer. They add rather than overwrite, so voices may overlap.
 * One Noise object runs through the noise hits, so changing their order or length changes the
 * numbers later hits receive.
 */
#include "DemoSignal.h"
#include "engines/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tarnwick
{
namespace
{

// Twelve steps double the frequency, counted from 440 Hz at note 69: note 57 gives 220 Hz and 45
// gives 110 Hz.
double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

/** A small fixed noise source, the same numbers on every machine. */
struct Noise
{
    std::uint32_t state = 0x1234567u;
    double next()
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits run from 0 to 16777215, which maps to -1 up to just below 1. The low
        // bits are dropped because they repeat quickly in this kind of generator.
        return static_cast<double> (state >> 8) / 8388608.0 - 1.0;
    }
};

void addKick (juce::AudioBuffer<float>& out, double rate, double start)
{
    const auto first = static_cast<int> (start * rate);
    double phase = 0.0;
    for (int i = first; i < std::min (out.getNumSamples(), first + static_cast<int> (0.4 * rate)); ++i)
    {
        const auto t = (i - first) / rate;
        const auto hz = 45.0 + 75.0 * std::exp (-t / 0.03);
        // The pitch falls from 120 Hz toward 45 Hz, so phase is summed sample by sample; computing
        // it as hz times t would bend the sweep.
        phase += twoPi * hz / rate;
        const auto click = t < 0.002 ? 0.4 * (1.0 - t / 0.002) : 0.0;
        const auto x = static_cast<float> (0.75 * std::sin (phase) * std::exp (-t / 0.12) + click);
        out.addSample (0, i, x);
        out.addSample (1, i, x);
    }
}

void addNoiseHit (juce::AudioBuffer<float>& out, double rate, double start, double decay, double level,
                  double tone, double pan, bool bright, Noise& noise)
{
    const auto first = static_cast<int> (start * rate);
    double previous = 0.0;
    // After eight decay times the noise has fallen to exp(-8), about 0.0003 of its start.
    for (int i = first; i < std::min (out.getNumSamples(), first + static_cast<int> (decay * 8.0 * rate)); ++i)
    {
        const auto t = (i - first) / rate;
        const auto white = noise.next();
        const auto n = bright ? white - previous : white; // a first difference tilts toward the highs
        previous = white;
        const auto body = tone > 0.0 ? 0.5 * std::sin (twoPi * tone * t) * std::exp (-t / (decay * 0.8)) : 0.0;
        const auto x = level * (n * std::exp (-t / decay) + body);
        out.addSample (0, i, static_cast<float> (x * (1.0 - pan)));
        out.addSample (1, i, static_cast<float> (x * (1.0 + pan)));
    }
}

void addChord (juce::AudioBuffer<float>& out, double rate, double start, double length, const int* notes, int count)
{
    const auto first = static_cast<int> (start * rate);
    const auto frames = static_cast<int> (length * rate);
    for (int v = 0; v < count; ++v)
    {
        const auto hz = midiToHz (notes[v]);
        for (int i = first; i < std::min (out.getNumSamples(), first + frames); ++i)
        {
            const auto t = (i - first) / rate;
            // Rises over 10 ms and falls to zero over the last 50 ms, so a chord has no hard edge
            // at either end.
            const auto envelope = std::min (1.0, t / 0.01) * std::min (1.0, (length - t) / 0.05) * std::exp (-t / 3.0);
            double left = 0.0, right = 0.0;
            for (int k = 1; k <= 6; ++k) // a soft sawtooth; the right side slightly detuned
            {
                left += std::sin (twoPi * hz * k * t) / (k * k * 0.6 + 0.4);
                right += std::sin (twoPi * hz * 1.003 * k * t) / (k * k * 0.6 + 0.4);
            }
            out.addSample (0, i, static_cast<float> (0.07 * envelope * left));
            out.addSample (1, i, static_cast<float> (0.07 * envelope * right));
        }
    }
}
} // namespace

namespace DemoSignal
{
juce::AudioBuffer<float> make (double rate)
{
    juce::AudioBuffer<float> out (2, static_cast<int> (lengthSeconds * rate));
    // A new AudioBuffer holds undefined samples, and the voices only add to it.
    out.clear();

    const auto beat = 60.0 / beatsPerMinute;
    const int chords[4][4] = { { 45, 57, 60, 64 }, { 41, 57, 60, 65 }, { 48, 55, 60, 64 }, { 43, 55, 59, 62 } };
    Noise noise;

    for (int bar = 0; bar < 4; ++bar)
    {
        const auto barStart = bar * 4 * beat;
        addChord (out, rate, barStart, 4 * beat, chords[bar], 4);
        for (int b = 0; b < 4; ++b)
        {
            const auto t = barStart + b * beat;
            if (b % 2 == 0)
                addKick (out, rate, t);
            else
                addNoiseHit (out, rate, t, 0.06, 0.35, 185.0, 0.0, false, noise);
            addNoiseHit (out, rate, t + 0.5 * beat, 0.015, 0.18, 0.0, 0.3, true, noise);
        }
    }

    const auto peak = out.getMagnitude (0, out.getNumSamples());
    // One gain for both channels keeps the stereo balance; a silent buffer is left alone to avoid
    // dividing by zero.
    if (peak > 0.0f)
        out.applyGain (0.8f / peak);
    return out;
}
} // namespace DemoSignal
} // namespace tarnwick

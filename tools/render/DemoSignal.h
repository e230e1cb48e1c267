// DemoSignal: the renderer's own short piece of music, made in code so the demo needs no
// input file: four bars at 120 BPM of drum-like clicks (kick, snare, hats) over a chord
// progression, in stereo. Deterministic to the bit. Main thread.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tarnwick
{
namespace DemoSignal
{
inline constexpr double beatsPerMinute = 120.0;
inline constexpr double lengthSeconds = 8.0;

/** The signal at this sample rate: lengthSeconds long, peaking at 0.8 (-1.9 dBFS). */
juce::AudioBuffer<float> make (double sampleRate);
} // namespace DemoSignal
} // namespace tarnwick

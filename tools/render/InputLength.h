// InputLength: how much audio an input file really holds, against what its header promises. A
// file cut short (an interrupted copy or download) would otherwise be read as whole, the
// missing part as digital silence. Free functions, main thread.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace tarnwick
{
namespace InputLength
{
/** The frames `file` holds, for a reader opened on it whose header promised
    reader.lengthInSamples frames: for WAV and AIFF the whole frames of sample data the file
    contains, for FLAC the frames that decode. Empty when the format gives no way to tell. */
std::optional<juce::int64> framesHeld (const juce::File& file, const juce::AudioFormatReader& reader);
} // namespace InputLength
} // namespace tarnwick

/*
 * Finds how many sample frames a file really contains, which can be fewer than its header promises
 * when it was cut short. framesHeld() picks the method by the reader's format name: WAV and AIFF
 * are measured by memory-mapping, FLAC by seeking to the last promised frame and, if that fails,
 * decoding from the start. An empty result means no answer could be given, which differs from 0,
 * where no frames were found.
 */
#include "InputLength.h"

#include <FLAC/stream_decoder.h>

#include <memory>

namespace tarnwick
{
namespace
{
std::optional<juce::int64> uncompressedFramesHeld (juce::AudioFormat& format, const juce::File& file,
                                                   const juce::AudioFormatReader& reader)
{
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));

    if (mapped == nullptr)
        return {};

    // Mapping the promised frames maps as many of them as the file contains.
    if (mapped->mapEntireFile())
        return mapped->getMappedSection().getEnd();

    // Nothing maps when not one byte of sample data is there.
    const auto promisedBytes = reader.lengthInSamples * static_cast<juce::int64> (reader.numChannels)
                               * static_cast<juce::int64> (reader.bitsPerSample / 8);
    // For 48000 stereo frames of 24 bits the promise is 288000 bytes. A file at least that large
    // failed to map for some other reason, so the count stays unknown.
    if (file.getSize() < promisedBytes)
        return juce::int64 { 0 };

    return {};
}

struct FlacCount
{
    juce::int64 frames = 0;
};

FLAC__StreamDecoderWriteStatus countFrames (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* data)
{
    // blocksize counts samples per channel, so a stereo block of 4096 adds 4096.
    static_cast<FlacCount*> (data)->frames += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC requires an error callback; after a damaged frame it looks for the next one, so counting
// goes on.
void ignoreError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

struct DecoderDeleter
{
    void operator() (FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete (decoder); }
};
using Decoder = std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter>;

// The decoder keeps the address of count, which therefore has to outlive it.
Decoder openFlac (const juce::File& file, FlacCount& count)
{
    Decoder decoder (FLAC__stream_decoder_new());

    if (decoder == nullptr
        || FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), countFrames, nullptr,
                                           ignoreError, &count)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK
        || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get()))
        return nullptr;

    return decoder;
}

std::optional<juce::int64> flacFramesHeld (const juce::File& file)
{
    FlacCount count;
    auto decoder = openFlac (file, count);

    if (decoder == nullptr)
        return {};

    const auto promised = static_cast<juce::int64> (FLAC__stream_decoder_get_total_samples (decoder.get()));

    // No length in the header: the framework counted the frames itself, so nothing was promised.
    if (promised <= 0)
        return {};

    // The last promised frame decodes: the file is whole. Otherwise count what does decode.
    if (FLAC__stream_decoder_seek_absolute (decoder.get(), static_cast<FLAC__uint64> (promised - 1)))
        return promised;

    // A failed seek leaves the decoder unusable until it is flushed or reset, so a fresh one
    // starts again at the beginning.
    decoder = openFlac (file, count);

    if (decoder == nullptr)
        return {};

    // The seek may already have passed blocks to countFrames(), and those must not be counted
    // twice.
    count.frames = 0;
    FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    return std::min (count.frames, promised);
}
} // namespace

std::optional<juce::int64> InputLength::framesHeld (const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto& formatName = reader.getFormatName();

    if (formatName == juce::WavAudioFormat().getFormatName())
    {
        juce::WavAudioFormat wav;
        return uncompressedFramesHeld (wav, file, reader);
    }

    if (formatName == juce::AiffAudioFormat().getFormatName())
    {
        juce::AiffAudioFormat aiff;
        return uncompressedFramesHeld (aiff, file, reader);
    }

    if (formatName == juce::FlacAudioFormat().getFormatName())
        return flacFramesHeld (file);

    return {};
}
} // namespace tarnwick

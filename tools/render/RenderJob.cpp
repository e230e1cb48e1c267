#include "RenderJob.h"

#include "OfflineRender.h"
#include "ParameterControl.h"
#include "ProgressBar.h"
#include "RenderPaths.h"
#include "RenderPicture.h"
#include "SafeOutputFile.h"
#include "processor/TarnwickProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iomanip>
#include <sstream>

namespace
{
constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 384000.0;

juce::File resolved (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

struct Failure
{
    int code;
    std::string message;
};

std::unique_ptr<juce::AudioFormatReader> openInput (const std::string& path, Failure& failure)
{
    const auto file = resolved (path);
    failure = { RenderExit::failed, {} };

    if (! file.exists())
        failure.message = "IN " + path + ": no such file";
    else if (file.isDirectory())
        failure.message = "IN " + path + ": is a directory";
    else if (! juce::FileInputStream (file).openedOk())
        failure.message = "IN " + path + ": cannot be opened for reading";

    if (! failure.message.empty())
        return nullptr;

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        failure.message = "IN " + path + ": not a WAV, AIFF or FLAC file that can be read";
    else if (reader->numChannels < 1 || reader->numChannels > 2)
        failure.message = "IN " + path + ": has " + std::to_string (reader->numChannels)
                          + " channels; only mono and stereo can be rendered";
    else if (! (reader->sampleRate >= lowestSampleRate && reader->sampleRate <= highestSampleRate))
        failure.message = "IN " + path + ": sample rate " + juce::String (reader->sampleRate).toStdString()
                          + " Hz is not supported (8000 to 384000 Hz)";

    return failure.message.empty() ? std::move (reader) : nullptr;
}

/** The bit depth OUT gets: the input's, or the next one up that the output format stores. */
int outputBitDepth (const RenderOptions& options, const juce::AudioFormatReader& reader, Failure& failure)
{
    if (options.floatOutput)
        return 32;

    const auto flac = RenderPaths::isFlac (options.outputPath);
    const auto bits = static_cast<int> (reader.bitsPerSample);
    for (const auto depth : flac ? juce::Array<int> { 16, 24 } : juce::Array<int> { 8, 16, 24, 32 })
        if (depth >= bits && ! (flac && reader.usesFloatingPointData))
            return depth;

    failure = { RenderExit::usage, "OUT " + options.outputPath + ": FLAC stores at most 24-bit integer samples and IN has "
                                       + std::to_string (bits) + (reader.usesFloatingPointData ? "-bit float" : "-bit")
                                       + " samples; use a .wav OUT" };
    return 0;
}

bool loadState (TarnwickProcessor& processor, const std::string& path, Failure& failure)
{
    const auto file = resolved (path);
    juce::MemoryBlock data;
    failure = { RenderExit::failed, {} };

    if (! file.existsAsFile())
        failure.message = "--state " + path + ": no such file";
    else if (! file.loadFileAsData (data) || data.getSize() > static_cast<size_t> (std::numeric_limits<int>::max()))
        failure.message = "--state " + path + ": cannot be read";
    else
    {
        processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
        // The processor ignores foreign blocks silently; an accepted one leaves a reset pending.
        if (! processor.isResetPending())
            failure.message = "--state " + path + ": not an Orvane Tarnwick state this version can load";
    }
    return failure.message.empty();
}

bool writeState (const juce::MemoryBlock& data, SafeOutputFile& file)
{
    auto stream = file.createStream();
    if (stream == nullptr || ! stream->write (data.getData(), data.getSize()))
        return false;
    stream->flush();
    return stream->getStatus().wasOk();
}

/** A temporary file for one output, or null with a failure when it cannot be created. */
std::unique_ptr<SafeOutputFile> prepareOutput (const std::string& what, const std::string& path, Failure& failure)
{
    if (path.empty())
        return nullptr;
    auto file = std::make_unique<SafeOutputFile> (resolved (path));
    if (! file->isReady())
    {
        failure = { RenderExit::failed, what + " " + path + ": cannot be written (no such directory, or no access)" };
        return nullptr;
    }
    return file;
}

std::string decibels (float peak)
{
    if (peak <= 0.0f)
        return "-inf dBFS";
    std::ostringstream text;
    text << std::fixed << std::setprecision (1) << std::showpos << 20.0 * std::log10 (static_cast<double> (peak)) << " dBFS";
    return text.str();
}

int fail (const RendererConsole& console, const Failure& failure)
{
    console.err << "tarnwick-render: " << failure.message << "\n";
    return failure.code;
}
} // namespace

int renderFile (const RenderOptions& options, const RendererConsole& console)
{
    Failure failure { RenderExit::usage, {} };
    if (! RenderPaths::check (options, failure.message))
        return fail (console, failure);

    auto reader = openInput (options.inputPath, failure);
    if (reader == nullptr)
        return fail (console, failure);

    const auto bits = outputBitDepth (options, *reader, failure);
    if (bits == 0)
        return fail (console, failure);

    auto processor = std::make_unique<TarnwickProcessor>();
    if (! options.stateFile.empty() && ! loadState (*processor, options.stateFile, failure))
        return fail (console, failure);
    ParameterControl::applyOptions (processor->parameters, options);

    const auto sampleRate = reader->sampleRate;
    OfflineRender::Settings settings;
    settings.sampleRate = sampleRate;
    settings.blockSize = options.blockSize;
    settings.inputFrames = reader->lengthInSamples;
    settings.tailFrames = static_cast<juce::int64> (std::llround (options.tailSeconds * sampleRate));
    settings.compensateLatency = options.compensateLatency;
    settings.beatsPerMinute = options.beatsPerMinute;
    settings.timeSignatureNumerator = options.timeSignatureNumerator;
    settings.timeSignatureDenominator = options.timeSignatureDenominator;
    settings.speed = options.speed && ! options.speed->isConstant() ? &*options.speed : nullptr;

    // Every output gets its temporary file before the work starts; all are renamed into
    // place together once everything is written.
    const auto outFile = resolved (options.outputPath);
    failure = {};
    auto output = prepareOutput ("OUT", options.outputPath, failure);
    auto picture = prepareOutput ("--picture", options.picturePath, failure);
    auto savedState = prepareOutput ("--save-state", options.saveStateFile, failure);
    if (! failure.message.empty())
        return fail (console, failure);

    auto stream = output->createStream();
    std::unique_ptr<juce::AudioFormat> format;
    if (RenderPaths::isFlac (options.outputPath))
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (stream != nullptr)
        writer.reset (format->createWriterFor (stream.get(), sampleRate, 2, bits, {}, RenderPaths::isFlac (options.outputPath) ? 5 : 0));
    if (writer == nullptr)
        return fail (console, { RenderExit::failed, "OUT " + options.outputPath + ": cannot be written" });
    static_cast<void> (stream.release()); // the writer owns it now

    // The state the render starts from (a speed curve at its first value).
    juce::MemoryBlock startState;
    processor->getStateInformation (startState);

    OfflineRender render (*processor, settings);
    ProgressBar bar (console.err, console.showProgress && ! options.quiet, outFile.getFileName().toStdString());

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const bool rendered = render.run (
        [&reader] (juce::AudioBuffer<float>& block, juce::int64 position, int frames) { return reader->read (&block, 0, frames, position, true, true); },
        [&writer] (const juce::AudioBuffer<float>& block, int start, int frames) { return writer->writeFromAudioSampleBuffer (block, start, frames); },
        [&bar] (double fraction) { bar.update (fraction); });
    writer.reset(); // finishes the file (headers, the FLAC stream's end)
    const auto finished = output->getTemporaryFile().getSize() > 0;
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    bar.finish();

    if (! rendered || ! finished)
        return fail (console, { RenderExit::failed, rendered ? "OUT " + options.outputPath + ": writing failed"
                                                             : "IN " + options.inputPath + ": reading failed" });

    const auto& trace = render.getTrace();
    if (picture != nullptr && ! RenderPicture::write (trace, outFile.getFileName(), *picture))
        return fail (console, { RenderExit::failed, "--picture " + options.picturePath + ": writing failed" });
    if (savedState != nullptr && ! writeState (startState, *savedState))
        return fail (console, { RenderExit::failed, "--save-state " + options.saveStateFile + ": writing failed" });

    std::string error;
    for (auto* file : { picture.get(), savedState.get(), output.get() })
        if (file != nullptr && ! file->commit (error))
            return fail (console, { RenderExit::failed, error });

    const auto duration = static_cast<double> (render.getOutputFrames()) / sampleRate;
    if (trace.getPeak() > 1.0f)
        console.err << "tarnwick-render: warning: " << options.outputPath << " peaks at " << decibels (trace.getPeak())
                    << ", above 0 dBFS (" << trace.getClippedSamples() << " samples"
                    << (bits == 32 ? " beyond full scale)" : " clipped)") << "\n";

    if (! options.quiet)
    {
        std::ostringstream summary;
        summary << std::fixed << std::setprecision (2) << options.outputPath << ": " << duration << " s, "
                << juce::String (sampleRate).toStdString() << " Hz, " << bits << (bits == 32 ? "-bit float" : "-bit")
                << ", peak " << decibels (trace.getPeak()) << ", " << std::setprecision (1)
                << (seconds > 0.0 ? duration / seconds : 0.0) << "x real time";
        console.out << summary.str() << "\n";
    }
    return RenderExit::success;
}

/*
 * Carries out one render from checked options to finished files and returns the program's exit
 * code. The input, the bit depth and the state are settled first, then each requested output gets
 * a temporary file. OfflineRender pulls frames from the reader and pushes the result to the writer
 * through callbacks, and its trace supplies the picture, the warnings and the summary. The
 * temporary files are renamed into place after all of them have been written, so a failure before
 * that point leaves existing outputs as they were.
 */
#include "RenderJob.h"

#include "InputLength.h"
#include "Interruption.h"
#include "OfflineRender.h"
#include "ParameterControl.h"
#include "ProgressBar.h"
#include "RenderPaths.h"
#include "RenderPicture.h"
#include "RenderWarnings.h"
#include "SafeOutputFile.h"
#include "processor/ParameterLayout.h"
#include "processor/TarnwickProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace tarnwick
{
namespace
{
// The refusal message in openInput spells out both limits as text, so a change here needs one
// there.
constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 384000.0;

juce::File resolved (const std::string& path)
{
    // An absolute path comes back as it is; a relative one starts at the working directory.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// The exit code and the text of an error. An empty message means that nothing has failed, whatever
// the code says.
struct Failure
{
    int code;
    std::string message;
};

/** "8.00 s" */
std::string durationText (juce::int64 frames, double sampleRate)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision (2) << static_cast<double> (frames) / sampleRate << " s";
    return text.str();
}

/** " (reason)" for an error number, nothing for 0. */
std::string because (int errorNumber)
{
    return errorNumber != 0 ? " (" + SafeOutputFile::reason (errorNumber) + ")" : std::string();
}

// Returns a reader that has passed every check, or null with the reason in failure. The checks run
// from the file itself to its contents, so the message names the first thing wrong. Later steps
// rely on them: one or two channels, a positive length and a sample rate within the limits.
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
    // The manager takes ownership of the formats.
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
    else if (reader->lengthInSamples <= 0)
        failure.message = "IN " + path + ": holds no audio frames";
    else if (const auto held = InputLength::framesHeld (file, *reader); held && *held < reader->lengthInSamples)
        failure.message = "IN " + path + " is truncated: its header promises " + durationText (reader->lengthInSamples, reader->sampleRate)
                          + ", the file holds " + durationText (*held, reader->sampleRate);

    // A reader that exists but failed a check is closed here on return.
    return failure.message.empty() ? std::move (reader) : nullptr;
}

/** The bit depth OUT gets: the one asked for, else the input's, or the next one up that the
    output format stores. */
int outputBitDepth (const RenderOptions& options, const juce::AudioFormatReader& reader, Failure& failure)
{
    // An explicit choice is returned without a look at the output format.
    if (options.bits)
        return *options.bits;

    if (options.floatOutput)
        return 32;

    const auto flac = RenderPaths::isFlac (options.outputPath);
    const auto bits = static_cast<int> (reader.bitsPerSample);
    // The depths rise, so the first match is the smallest that holds the input: 20 bits become 24,
    // 12 bits become 16 in FLAC. Floating-point input matches no FLAC depth, and neither does
    // 32-bit integer input.
    for (const auto depth : flac ? juce::Array<int> { 16, 24 } : juce::Array<int> { 8, 16, 24, 32 })
        if (depth >= bits && ! (flac && reader.usesFloatingPointData))
            return depth;

    failure = { RenderExit::usage, "OUT " + options.outputPath + ": FLAC stores at most 24-bit integer samples and IN has "
                                       + std::to_string (bits) + (reader.usesFloatingPointData ? "-bit float" : "-bit")
                                       + " samples; use a .wav OUT" };
    // No real depth is 0, so renderFile takes it as the sign of failure.
    return 0;
}

// Expects a processor without a pending reset, such as a newly made one: a reset left from before
// would make a refused state look accepted.
bool loadState (TarnwickProcessor& processor, const std::string& path, Failure& failure)
{
    const auto file = resolved (path);
    juce::MemoryBlock data;
    failure = { RenderExit::failed, {} };

    // The size limit comes from setStateInformation, which takes the length as an int.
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
    // Flushed before the error is asked for, so that a failure to write out buffered data counts
    // as well.
    stream->flush();
    return file.getWriteError() == 0;
}

/** A temporary file for one output, or null with a failure when it cannot be created (the
    first failure is the one reported: nothing more is prepared after it). */
std::unique_ptr<SafeOutputFile> prepareOutput (const std::string& what, const std::string& path, Failure& failure)
{
    // An empty path means the output was not asked for, so null alone is no failure; the caller
    // has to look at the message.
    if (path.empty() || ! failure.message.empty())
        return nullptr;
    auto file = std::make_unique<SafeOutputFile> (resolved (path));
    if (! file->isReady())
    {
        failure = { RenderExit::failed, what + " " + path + ": cannot be written" + because (file->getCreateError()) };
        return nullptr;
    }
    return file;
}

/** One output of a render, with the name its messages use. */
struct NamedOutput
{
    std::string what;
    std::string path;
    // Borrowed; null for an output that was not asked for.
    SafeOutputFile* file;
};

std::string decibels (float peak)
{
    // The logarithm of 0 has no finite value. Otherwise a peak of 0.5 reads "-6.0 dBFS" and 1.0
    // reads "+0.0 dBFS".
    if (peak <= 0.0f)
        return "-inf dBFS";
    std::ostringstream text;
    text << std::fixed << std::setprecision (1) << std::showpos << 20.0 * std::log10 (static_cast<double> (peak)) << " dBFS";
    return text.str();
}

// Prints the message and hands back the code, so that a caller can report and leave in one
// statement.
int fail (const RendererConsole& console, const Failure& failure)
{
    console.err << "tarnwick-render: " << failure.message << "\n";
    return failure.code;
}
} // namespace

int renderFile (const RenderOptions& options, const RendererConsole& console)
{
    // A refusal by the path check counts as a usage error; openInput replaces the code with its
    // own.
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
    // The state goes in before the options, so that an option on the command line overrides the
    // saved value.
    if (! options.stateFile.empty() && ! loadState (*processor, options.stateFile, failure))
        return fail (console, failure);
    ParameterControl::applyOptions (processor->parameters, options);

    // Asked once the state and the options are both in place, as the warnings depend on the
    // resulting parameters.
    for (const auto& warning : RenderWarnings::optionsWithoutEffect (options, processor->parameters))
        console.err << "tarnwick-render: warning: " << warning << "\n";

    // Kept for the silence warning at the end: by then a speed curve has moved the parameter.
    const auto startSpeed = ParameterControl::plainValue (processor->parameters, ParameterIds::speed);
    const auto sampleRate = reader->sampleRate;
    OfflineRender::Settings settings;
    settings.sampleRate = sampleRate;
    settings.blockSize = options.blockSize;
    settings.inputFrames = reader->lengthInSamples;
    // Rounded to whole frames: 0.5 s at 44100 Hz gives 22050.
    settings.tailFrames = static_cast<juce::int64> (std::llround (options.tailSeconds * sampleRate));
    settings.compensateLatency = options.compensateLatency;
    settings.beatsPerMinute = options.beatsPerMinute;
    settings.timeSignatureNumerator = options.timeSignatureNumerator;
    settings.timeSignatureDenominator = options.timeSignatureDenominator;
    // A constant curve needs no automation, since applyOptions has already set its value. The
    // pointer refers into options, which must outlive the render.
    settings.speed = options.speed && ! options.speed->isConstant() ? &*options.speed : nullptr;

    // Every output gets its temporary file before the work starts; all are renamed into
    // place together once everything is written.
    const auto outFile = resolved (options.outputPath);
    // prepareOutput does nothing while a message is set, so the three calls start from an empty
    // one and a single test after them covers all.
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
    // OUT has two channels even for mono input. The stream stays owned here until a writer exists,
    // so it is freed if none can be made.
    if (stream != nullptr)
        writer.reset (format->createWriterFor (stream.get(), sampleRate, 2, bits, {}, RenderPaths::isFlac (options.outputPath) ? 5 : 0));
    if (writer == nullptr)
        return fail (console, { RenderExit::failed, "OUT " + options.outputPath + ": cannot be written" + because (output->getWriteError()) });
    static_cast<void> (stream.release()); // the writer owns it now

    // The state the render starts from (a speed curve at its first value).
    juce::MemoryBlock startState;
    // Taken before the render, because a speed curve would leave its last value in the parameter.
    // It is written out only after the audio has succeeded.
    processor->getStateInformation (startState);

    OfflineRender render (*processor, settings);
    ProgressBar bar (console.err, console.showProgress && ! options.quiet, outFile.getFileName().toStdString(), console.columns);

    // The clock starts after all preparation of files, so the reported speed covers the render and
    // the closing of the audio file.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = [started] { return (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0; };
    bool readFailed = false, writeFailed = false;
    float inputPeak = 0.0f;

    // run returns a plain false for either side, so the callbacks note which of them failed and
    // the right file is named.
    const bool rendered = render.run (
        [&] (juce::AudioBuffer<float>& block, juce::int64 position, int frames) {
            // With a mono reader JUCE copies its channel to the second one, so the processor gets
            // the same signal on both sides.
            readFailed = ! reader->read (&block, 0, frames, position, true, true);
            // The input's peak is collected on the way, as the silence warning needs it and the
            // file is read just once.
            for (int ch = 0; ch < block.getNumChannels() && ! readFailed; ++ch)
                inputPeak = std::max (inputPeak, block.getMagnitude (ch, 0, frames));
            return ! readFailed;
        },
        [&] (const juce::AudioBuffer<float>& block, int start, int frames) {
            // start skips the part of the block that belongs to the dropped latency.
            writeFailed = ! writer->writeFromAudioSampleBuffer (block, start, frames);
            return ! writeFailed;
        },
        [&] (double fraction) { bar.update (fraction, elapsed()); });
    writer.reset(); // finishes the file (headers, the FLAC stream's end)
    const auto seconds = elapsed();
    bar.finish();

    // Asked after the writer is gone, because closing the file still writes to it and can fail, on
    // a full disk for instance.
    const auto writeError = output->getWriteError();
    // Tested first: a failed read makes run return false too and would otherwise be blamed on OUT.
    if (readFailed)
        return fail (console, { RenderExit::failed, "IN " + options.inputPath + ": reading failed" });
    if (! rendered || writeFailed || writeError != 0)
        return fail (console, { RenderExit::failed, "OUT " + options.outputPath + ": writing failed" + because (writeError) });

    const auto& trace = render.getTrace();
    // The picture and the state go to their temporary files while OUT is still under its temporary
    // name, so a failure here leaves an existing OUT untouched.
    if (picture != nullptr && ! RenderPicture::write (trace, outFile.getFileName(), *picture))
        return fail (console, { RenderExit::failed, "--picture " + options.picturePath + ": writing failed" + because (picture->getWriteError()) });
    if (savedState != nullptr && ! writeState (startState, *savedState))
        return fail (console, { RenderExit::failed, "--save-state " + options.saveStateFile + ": writing failed" + because (savedState->getWriteError()) });

    {
        // All outputs land, or none: an interruption waits until the renames are done.
        const Interruption::Deferral deferral;

        // OUT comes last, so once it is in place, the picture and the state that were asked for
        // are too.
        for (const auto& named : { NamedOutput { "--picture", options.picturePath, picture.get() },
                                   NamedOutput { "--save-state", options.saveStateFile, savedState.get() },
                                   NamedOutput { "OUT", options.outputPath, output.get() } })
        {
            int errorNumber = 0;
            // The message is printed before the Deferral ends, so a signal held back meanwhile
            // acts after it.
            if (named.file != nullptr && ! named.file->commit (errorNumber))
                return fail (console, { RenderExit::failed, named.what + " " + named.path + ": cannot be written" + because (errorNumber) });
        }
    }

    // OUT's own length, input plus tail; the latency frames processed on top don't count.
    const auto duration = static_cast<double> (render.getOutputFrames()) / sampleRate;
    // Full scale is 1.0. A 32-bit OUT is described as float, which can hold higher values, hence
    // the different wording; at lower depths such samples are cut off.
    if (trace.getPeak() > 1.0f)
        console.err << "tarnwick-render: warning: " << options.outputPath << " peaks at " << decibels (trace.getPeak())
                    << ", above 0 dBFS (" << trace.getClippedSamples() << " samples"
                    << (bits == 32 ? " beyond full scale)" : " clipped)") << "\n";

    // The peak is compared with exact zero, so a very quiet OUT gives no warning, and neither does
    // a silent input.
    if (trace.getPeak() == 0.0f && inputPeak > 0.0f)
        console.err << "tarnwick-render: warning: " << options.outputPath << " is digitally silent, though IN is not"
                    << RenderWarnings::whySilent (options, processor->parameters, startSpeed) << "\n";

    if (! options.quiet)
    {
        // A stream of its own keeps the fixed notation and the precision from sticking to the
        // console's stream.
        std::ostringstream summary;
        summary << std::fixed << std::setprecision (2) << options.outputPath << ": " << duration << " s, "
                << juce::String (sampleRate).toStdString() << " Hz, " << bits << (bits == 32 ? "-bit float" : "-bit")
                << ", peak " << decibels (trace.getPeak()) << ", " << std::setprecision (1)
                << (seconds > 0.0 ? duration / seconds : 0.0) << "x real time";
        // The summary goes to the normal output, while warnings and errors go to the error stream.
        // 60 s of OUT made in 2 s reads "30.0x real time".
        console.out << summary.str() << "\n";
    }
    return RenderExit::success;
}
} // namespace tarnwick

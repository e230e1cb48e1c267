/*
 * Writes a generated test signal to disk as a WAV and then renders it once per mode, with a
 * picture beside each result. runDemo() first checks that the target names may be replaced, then
 * creates the directory, writes the input and passes one RenderOptions per mode to renderFile().
 * The order matters, since the renders read the input file just written. The first failure ends
 * the run with its exit code, and files finished before it are not removed here.
 */
#include "DemoJob.h"

#include "DemoSignal.h"
#include "RenderJob.h"
#include "RenderPaths.h"
#include "SafeOutputFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace tarnwick
{
namespace
{
constexpr double demoSampleRate = 48000.0;
// The position in this list is also the index given to modeFromIndex(), and the text becomes part
// of the file names, so the order here has to match that function.
const char* const modes[] = { "classic", "modern", "loop" };

// Plays two bars, runs down to a stop over two seconds, rests, spins back up to full speed.
const char* const demoSpeed = "0s:100,2s:100,4s:0,5s:0,5.5s:100";

bool writeInput (const juce::File& file, std::string& error)
{
    const auto signal = DemoSignal::make (demoSampleRate);
    SafeOutputFile output (file);
    auto stream = output.createStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (stream != nullptr)
        writer.reset (wav.createWriterFor (stream.get(), demoSampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
    {
        error = file.getFullPathName().toStdString() + ": cannot be written"
                + (output.isReady() ? std::string() : " (" + SafeOutputFile::reason (output.getCreateError()) + ")");
        return false;
    }
    static_cast<void> (stream.release()); // the writer owns it now

    const auto written = writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    writer.reset(); // finishes the file
    // Read only after the writer is gone, because destroying it flushes the last bytes and that
    // can still fail. commit() is then reached only when nothing has failed so far.
    int errorNumber = output.getWriteError();

    if (! written || errorNumber != 0 || ! output.commit (errorNumber))
    {
        error = file.getFullPathName().toStdString() + ": writing failed"
                + (errorNumber != 0 ? " (" + SafeOutputFile::reason (errorNumber) + ")" : std::string());
        return false;
    }
    return true;
}
} // namespace

std::vector<std::string> demoFileNames()
{
    std::vector<std::string> names { "demo-input.wav" };
    for (const auto* mode : modes)
    {
        names.push_back (std::string ("tape-stop-") + mode + ".wav");
        names.push_back (std::string ("tape-stop-") + mode + ".png");
    }
    return names;
}

int runDemo (const RenderOptions& options, const RendererConsole& console)
{
    // An absolute path is taken as it is; a relative one starts at the working directory.
    const auto directory = juce::File::getCurrentWorkingDirectory().getChildFile (*options.demoDirectory);
    const auto path = [&directory] (const std::string& name) { return directory.getChildFile (name).getFullPathName().toStdString(); };

    std::string error;
    // Checking the seven names before the first write means a refusal leaves the directory as it
    // was.
    for (const auto& name : demoFileNames())
    {
        if (! RenderPaths::checkReplaceable ("--demo", path (name), options.force, error))
        {
            console.err << "tarnwick-render: " << error << "\n";
            return RenderExit::usage;
        }
    }

    if (! directory.isDirectory() && ! directory.createDirectory().wasOk())
    {
        console.err << "tarnwick-render: --demo " << *options.demoDirectory << ": cannot create the directory\n";
        return RenderExit::failed;
    }

    if (! writeInput (directory.getChildFile ("demo-input.wav"), error))
    {
        console.err << "tarnwick-render: " << error << "\n";
        return RenderExit::failed;
    }

    for (int mode = 0; mode < 3; ++mode)
    {
        RenderOptions render;
        render.inputPath = path ("demo-input.wav");
        render.outputPath = path (std::string ("tape-stop-") + modes[mode] + ".wav");
        render.picturePath = path (std::string ("tape-stop-") + modes[mode] + ".png");
        render.mode = tarnwick::modeFromIndex (mode);
        render.beatsPerMinute = DemoSignal::beatsPerMinute;
        render.force = true; // checked above
        render.quiet = options.quiet;

        AutomationCurve curve;
        AutomationCurve::parse (demoSpeed, curve, error);
        // demoSpeed is written in seconds, so the tempo changes nothing here.
        curve.resolve (render.beatsPerMinute, 0.0, 100.0, {}, error);
        render.speed = curve;

        if (const auto code = renderFile (render, console); code != RenderExit::success)
            return code;
    }

    if (! options.quiet)
    {
        console.out << "\nDemo files in " << directory.getFullPathName() << ":\n"
                    << "  demo-input.wav              the test signal: 4 bars of drums and chords at 120 BPM\n";
        for (const auto* mode : modes)
        {
            const auto names = std::string ("tape-stop-") + mode + ".wav/.png";
            // Pads names to 28 columns to line up with the demo-input.wav row:
            // tape-stop-classic.wav/.png has 26 characters and gets 2 spaces. A name longer than
            // 28 would wrap the unsigned subtraction.
            console.out << "  " << names << std::string (28 - names.size(), ' ') << mode
                        << " mode, a tape stop at 2 s: --speed " << demoSpeed << "\n";
        }
    }
    return RenderExit::success;
}
} // namespace tarnwick

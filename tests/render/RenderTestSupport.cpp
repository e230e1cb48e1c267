/*
 * Gives the render tests a scratch directory, test audio in and out of files, and two ways to run
 * the renderer. It can be called in this process with string streams in place of the console, or
 * started as a separate program whose output goes to a file. A ScratchDirectory changes the
 * working directory of the whole process, so it has to exist before a run that uses relative
 * names. Both kinds of run then find the same files, because a child process inherits that
 * directory. The last helpers ask a fresh processor for its latency and whether it changes audio.
 */
#include "RenderTestSupport.h"
#include "AudioThreadScope.h"

#include "RendererMain.h"
#include "processor/TarnwickProcessor.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarnwick;

// Has to be declared by the program itself; spawnProgram passes it on so that the child gets the
// same environment.
extern char** environ;

namespace rendertest
{
namespace
{
// ctest runs the tests as parallel processes: each process gets its own names.
juce::File newScratchDirectory()
{
    // Tells apart several directories made by one process, while the process id tells apart the
    // processes.
    static int counter = 0;
    const auto name = "tarnwick-render-test-" + juce::String (static_cast<int> (::getpid())) + "-" + juce::String (++counter);
    // Picks another name if this one is taken, for instance by a directory left from an earlier
    // process with the same id.
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, {}, false);
}
} // namespace

ScratchDirectory::ScratchDirectory()
    : directory (newScratchDirectory()),
      previousWorkingDirectory (juce::File::getCurrentWorkingDirectory())
{
    directory.createDirectory();
    directory.setAsCurrentWorkingDirectory();
}

ScratchDirectory::~ScratchDirectory()
{
    // Must come before the deletion, or the process would be left in a directory that no longer
    // exists.
    previousWorkingDirectory.setAsCurrentWorkingDirectory();
    directory.deleteRecursively();
}

std::vector<std::string> ScratchDirectory::listing() const
{
    std::vector<std::string> names;
    // Hidden files included: a render's temporary files are hidden.
    for (const auto& entry : juce::RangedDirectoryIterator (directory, false, "*", juce::File::findFilesAndDirectories))
        names.push_back (entry.getFile().getFileName().toStdString());
    // Directory iteration promises no order, and tests compare whole listings with each other.
    std::sort (names.begin(), names.end());
    return names;
}

juce::AudioBuffer<float> testSignal (int channels, int frames, unsigned seed)
{
    juce::AudioBuffer<float> audio (channels, frames);
    // Unsigned arithmetic wraps around by definition, so a seed gives the same samples on each
    // platform's integers. The state runs on from channel to channel, which gives each its own
    // noise.
    auto state = seed * 2654435761u + 12345u;
    for (int ch = 0; ch < channels; ++ch)
    {
        for (int i = 0; i < frames; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // Drops the 9 lowest bits, the least random ones of such a generator. The remaining 23
            // fit into a float exactly.
            const auto noise = static_cast<float> (state >> 9) / 8388608.0f - 1.0f;
            const auto tone = std::sin (0.0371f * static_cast<float> (i) * static_cast<float> (ch + 1));
            // The weights of 0.3 and 0.5 keep the samples within 0.8, below full scale.
            audio.setSample (ch, i, 0.3f * noise + 0.5f * tone);
        }
    }
    return audio;
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    std::unique_ptr<juce::AudioFormat> format;
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (ext == ".aif" || ext == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    // A FileOutputStream on an existing file appends to it, so the old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, static_cast<unsigned> (audio.getNumChannels()), bits, {}, 0));
    jassert (writer != nullptr);
    static_cast<void> (stream.release()); // the writer owns it now
    // The file is complete only when the writer is destroyed at the end of this function.
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

AudioFile readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // Returned without any samples when the file is missing or in an unknown format, which shows
    // in the caller's checks.
    AudioFile result;
    if (reader == nullptr)
        return result;

    result.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&result.audio, 0, result.audio.getNumSamples(), 0, true, true);
    result.sampleRate = reader->sampleRate;
    result.bits = static_cast<int> (reader->bitsPerSample);
    result.floatingPoint = reader->usesFloatingPointData;
    return result;
}

RunResult run (const std::vector<std::string>& args, bool terminal)
{
    std::ostringstream out, err;
    RunResult result;
    // The width is passed as a function; here it reports 80 columns.
    result.code = runRenderer (args, { out, err, terminal, [] { return 80; } });
    result.out = out.str();
    result.err = err.str();
    return result;
}

RunResult runOnTerminal (const std::vector<std::string>& args, int columns)
{
    std::ostringstream out, err;
    RunResult result;
    result.code = runRenderer (args, { out, err, true, [columns] { return columns; } });
    result.out = out.str();
    result.err = err.str();
    return result;
}

pid_t spawnProgram (const std::vector<std::string>& args, const std::string& outputFile)
{
    // A copy, because argv needs pointers to writable characters and args is const.
    auto all = args;
    std::vector<char*> argv;
    argv.reserve (all.size() + 1);
    for (auto& a : all)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Shares the opened file between both streams, with one write position, so they do not
    // overwrite each other.
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

int waitForExit (pid_t pid)
{
    int status = 0;
    // Without the check a failed start, -1, would make waitpid wait for any child.
    if (pid <= 0 || waitpid (pid, &status, 0) != pid)
        return -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

RunResult runProgram (const std::vector<std::string>& argv)
{
    const auto log = juce::File::createTempFile (".log");
    RunResult result;
    result.code = waitForExit (spawnProgram (argv, log.getFullPathName().toStdString()));
    // Holds both streams of the program, since they went to one file; err stays empty.
    result.out = log.loadFileAsString().toStdString();
    log.deleteFile();
    return result;
}

int reportedLatency (double sampleRate)
{
    TarnwickProcessor processor;
    // The rate must be set before the latency is asked for.
    processor.prepareToPlay (sampleRate, 512);
    return processor.getLatencySamples();
}

bool processorProcessesAudio()
{
    TarnwickProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, 256);
    juce::MidiBuffer midi;
    testsupport::onAudioThread ([&] { return processor.processBlock (block, midi); });
    // The input is 1.0 throughout, so a first sample that is still 1.0 counts as not processed.
    return block.getSample (0, 0) != 1.0f;
}
} // namespace rendertest

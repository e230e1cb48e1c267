// Helpers of the renderer tests: a scratch directory that is also the working directory,
// audio files written and read back through the framework, deterministic test signals, and
// runRenderer with captured streams. Test thread only.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace rendertest
{
/** A fresh directory, made the working directory for the object's lifetime, then removed. */
class ScratchDirectory
{
public:
    ScratchDirectory();
    ~ScratchDirectory();

    juce::File file (const std::string& name) const { return directory.getChildFile (name); }
    std::string path (const std::string& name) const { return file (name).getFullPathName().toStdString(); }

    /** Names of every file in the directory, hidden ones included, sorted. */
    std::vector<std::string> listing() const;

private:
    juce::File directory;
    juce::File previousWorkingDirectory;
};

/** Deterministic noise and tones, `channels` x `frames`, peak below 0.9. */
juce::AudioBuffer<float> testSignal (int channels, int frames, unsigned seed = 1);

/** Writes `audio` with the format chosen by the file's extension (.wav, .aif/.aiff, .flac). */
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits);

struct AudioFile
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bits = 0;
    bool floatingPoint = false;
};

/** Reads a WAV, AIFF or FLAC file; an empty AudioFile (sampleRate 0) when it cannot. */
AudioFile readAudio (const juce::File& file);

struct RunResult
{
    int code = -1;
    std::string out;
    std::string err;
};

/** Runs the renderer with this command line; progress shown as on a terminal when asked. */
RunResult run (const std::vector<std::string>& args, bool terminal = false);

/** Runs the renderer with this command line and a terminal of `columns` columns. */
RunResult runOnTerminal (const std::vector<std::string>& args, int columns);

/** Starts a program (argv[0] is its path) with stdout and stderr into `outputFile`. */
pid_t spawnProgram (const std::vector<std::string>& argv, const std::string& outputFile);

/** Waits for a started program; its exit code, or -1 when a signal ended it. */
int waitForExit (pid_t pid);

/** Runs a program to its end and returns its exit code and everything it printed. */
RunResult runProgram (const std::vector<std::string>& argv);

/** The processor's latency at this sample rate, as it reports it after preparation. */
int reportedLatency (double sampleRate);

/** True once the processor's block driver changes audio: a fresh processor at speed 100
    delays its input by the latency, so the first output sample of a block of ones is 0. */
bool processorProcessesAudio();
} // namespace rendertest

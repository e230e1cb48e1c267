// The test host's audio and state checks: the plug-in processes a stereo tone at 48 kHz,
// first at full speed (where it gives back the dry signal, delayed by its latency), then with
// the speed automated to 50 % (where it must give the effect: neither silence nor the dry
// signal); its state is then saved and restored as a host does when it reopens a project.
#include "HostChecks.h"
#include "HostObjects.h"

#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testhost
{
namespace
{
using namespace Steinberg;

constexpr double sampleRate = 48000.0;
constexpr int32 blockSize = 480;
constexpr double twoPi = 6.283185307179586;

/** The stereo tone the host plays: 220 Hz left, 330 Hz right, at half scale. */
float dry (int channel, long long sample)
{
    const double frequency = channel == 0 ? 220.0 : 330.0;
    return static_cast<float> (0.5 * std::sin (twoPi * frequency * static_cast<double> (sample) / sampleRate));
}

/** Runs the processor over consecutive blocks and keeps what it writes. */
class AudioRun
{
public:
    explicit AudioRun (Vst::IAudioProcessor& processorToUse) : processor (processorToUse) {}

    /** Processes the given number of blocks, the first one carrying the given changes. */
    bool process (int blocks, ParameterChanges* changes)
    {
        std::vector<float> in[2] { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        std::vector<float> out[2] { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        float* inPointers[2] { in[0].data(), in[1].data() };
        float* outPointers[2] { out[0].data(), out[1].data() };

        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int32 i = 0; i < blockSize; ++i)
                    in[c][static_cast<size_t> (i)] = dry (c, position + i);

            Vst::AudioBusBuffers input {};
            input.numChannels = 2;
            input.channelBuffers32 = inPointers;
            Vst::AudioBusBuffers output {};
            output.numChannels = 2;
            output.channelBuffers32 = outPointers;

            Vst::ProcessContext context {};
            context.state = Vst::ProcessContext::kTempoValid;
            context.sampleRate = sampleRate;
            context.tempo = 120.0;
            context.projectTimeSamples = position;

            ParameterChanges none;
            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = blockSize;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &input;
            data.outputs = &output;
            data.inputParameterChanges = b == 0 && changes != nullptr ? changes : &none;
            data.processContext = &context;

            if (processor.process (data) != kResultOk)
                return false;

            for (int c = 0; c < 2; ++c)
                written[c].insert (written[c].end(), out[c].begin(), out[c].end());
            position += blockSize;
        }

        return true;
    }

    /** Root-mean-square of the output and of its difference from the dry signal delayed by
        the latency, over the given range of samples. */
    void measure (long long from, long long to, long long latency, double& level, double& distance) const
    {
        double sum = 0.0;
        double difference = 0.0;
        for (int c = 0; c < 2; ++c)
        {
            for (auto i = from; i < to; ++i)
            {
                const double y = written[c][static_cast<size_t> (i)];
                const double x = dry (c, i - latency);
                sum += y * y;
                difference += (y - x) * (y - x);
            }
        }

        const auto count = static_cast<double> (2 * (to - from));
        level = std::sqrt (sum / count);
        distance = std::sqrt (difference / count);
    }

    /** True when every sample written so far is a finite number. */
    bool allFinite() const
    {
        for (const auto& channel : written)
            for (const auto sample : channel)
                if (! std::isfinite (sample))
                    return false;
        return true;
    }

    long long position = 0;

private:
    Vst::IAudioProcessor& processor;
    std::vector<float> written[2];
};

std::string number (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.6g", value);
    return text;
}
} // namespace

void checkAudio (CheckLog& log, PluginInstance& plugin)
{
    auto& processor = *plugin.processor;
    auto& component = *plugin.component;

    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    log.check (processor.setBusArrangements (&stereo, 1, &stereo, 1) == kResultTrue, "stereo in, stereo out accepted");
    component.activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component.activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    log.check (processor.setupProcessing (setup) == kResultOk, "set up for 48 kHz");
    log.check (component.setActive (true) == kResultOk, "the component activates");
    processor.setProcessing (true);

    const auto latency = static_cast<long long> (processor.getLatencySamples());
    log.check (latency == 1024, "latency of 1024 samples at 48 kHz", std::to_string (latency));

    const auto speed = findParameter (*plugin.controller, "Pitch / Speed");
    if (! log.check (speed >= 0, "the speed parameter is found"))
        return;

    // One second at full speed: after the start, the dry signal comes back, delayed.
    AudioRun run (processor);
    log.check (run.process (100, nullptr), "one second processed at full speed");
    double level = 0.0;
    double distance = 0.0;
    run.measure (24000, 48000, latency, level, distance);
    log.check (level > 0.3 && distance < 1.0e-3 * level, "at 100 % the output is the dry signal, delayed by the latency",
               "level " + number (level) + ", distance " + number (distance));

    // The host's automation takes the speed to 50 % at the start of a block.
    // The speed's range is linear from 0 to 100: 50 % is the normalised middle, as its text shows.
    const Vst::ParamValue half = 0.5;
    Vst::String128 shown {};
    plugin.controller->getParamStringByValue (static_cast<Vst::ParamID> (speed), half, shown);
    log.check (fromUtf16 (shown) == "50.000", "the normalised middle of the speed reads 50.000", fromUtf16 (shown));
    ParameterChanges changes;
    changes.set (static_cast<Vst::ParamID> (speed), 0, half);
    log.check (run.process (100, &changes), "one second processed with the speed automated to 50 %");
    run.measure (72000, 96000, latency, level, distance);
    log.check (run.allFinite(), "every output sample is finite");
    log.check (level > 0.05, "at 50 % the output is not silent", "level " + number (level));
    log.check (distance > 0.5 * level, "at 50 % the output is not the dry signal",
               "level " + number (level) + ", distance " + number (distance));

    processor.setProcessing (false);
    log.check (component.setActive (false) == kResultOk, "the component deactivates");
}

void checkState (CheckLog& log, PluginInstance& plugin, IPluginFactory& factory, const TUID processorId, FUnknown* host)
{
    MemoryStream saved;
    log.check (plugin.component->getState (&saved) == kResultOk, "the component saves its state");
    const auto& bytes = saved.bytes();
    const std::string text (bytes.begin(), bytes.end());
    log.check (text.compare (0, 4, "VC2!") == 0, "the state is the framework's XML-in-binary block");
    log.check (text.find ("<TarnwickState") != std::string::npos && text.find ("schemaVersion=\"3\"") != std::string::npos,
               "the state holds a schema 3 TarnwickState");
    const auto speedAt = text.find ("<PARAM id=\"speed\"");
    const auto speedEntry = speedAt == std::string::npos ? std::string() : text.substr (speedAt, text.find ('>', speedAt) + 1 - speedAt);
    // The value is the parameter's float, snapped to its interval of 0.001 (a float itself).
    const auto valueAt = speedEntry.find ("value=\"");
    const auto saved50 = valueAt == std::string::npos ? -1.0 : std::atof (speedEntry.c_str() + valueAt + 7);
    log.check (std::abs (saved50 - 50.0) < 1.0e-4, "the state holds the automated speed of 50", speedEntry);

    // A second instance restored from it saves the same state.
    void* object = nullptr;
    factory.createInstance (processorId, INLINE_UID_OF (Vst::IComponent), &object);
    auto* second = static_cast<Vst::IComponent*> (object);
    if (log.check (second != nullptr, "a second component is created"))
    {
        second->initialize (host);
        saved.rewind();
        log.check (second->setState (&saved) == kResultOk, "the second component restores the state");
        MemoryStream again;
        second->getState (&again);
        log.check (again.bytes() == bytes, "and saves it back unchanged", std::to_string (again.bytes().size()) + " bytes");
        second->terminate();
        second->release();
    }

    // Moved away and then restored, as when a host reopens a project: the component takes
    // the state, then the controller is given it and shows the restored values.
    const auto speed = findParameter (*plugin.controller, "Pitch / Speed");
    plugin.controller->setParamNormalized (static_cast<Vst::ParamID> (speed), 1.0);
    saved.rewind();
    log.check (plugin.component->setState (&saved) == kResultOk, "the component restores its saved state");
    saved.rewind();
    // The framework's controller takes the values from its processor and then answers as the
    // SDK's base class does (not implemented), which hosts accept: only the values count.
    plugin.controller->setComponentState (&saved);
    const auto restored = plugin.controller->getParamNormalized (static_cast<Vst::ParamID> (speed));
    log.check (std::abs (restored - 0.5) < 1.0e-6, "the controller shows the restored speed of 50", number (restored));
}
} // namespace testhost

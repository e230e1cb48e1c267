// OfflineRender: drives one TarnwickProcessor through a whole render the way a DAW's offline
// bounce does: prepares it, shows it a playing transport, feeds it blocks of the host block
// size, moves the speed automation once per block and lines the output up with the input by
// dropping the reported latency and flushing as many samples of silence at the end.
// Created per render on the rendering thread; borrows the processor.
#pragma once

#include "AutomationCurve.h"
#include "RenderPlayHead.h"
#include "RenderTrace.h"
#include "processor/TarnwickProcessor.h"

#include <functional>

namespace tarnwick
{
class OfflineRender
{
public:
    struct Settings
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        juce::int64 inputFrames = 0; // frames the source provides
        juce::int64 tailFrames = 0;  // extra frames of silence rendered after the input
        bool compensateLatency = true;
        double beatsPerMinute = 120.0;
        int timeSignatureNumerator = 4;
        int timeSignatureDenominator = 4;
        const AutomationCurve* speed = nullptr; // percent over OUT's time; null: left alone
    };

    /** Fills `numFrames` frames (two channels, from frame 0) with input from `position` on. */
    using Source = std::function<bool (juce::AudioBuffer<float>& block, juce::int64 position, int numFrames)>;

    /** Takes `numFrames` output frames from `block`, starting at frame `start`, in file order. */
    using Sink = std::function<bool (const juce::AudioBuffer<float>& block, int start, int numFrames)>;

    /** Told the fraction done (0..1) after every block. */
    using Progress = std::function<void (double fraction)>;

    OfflineRender (TarnwickProcessor& processor, const Settings& settings);

    /** Frames of OUT: input plus tail. */
    juce::int64 getOutputFrames() const noexcept { return settings.inputFrames + settings.tailFrames; }

    /** Renders everything. False as soon as the source or the sink fails. */
    bool run (const Source& source, const Sink& sink, const Progress& progress = {});

    /** The latency the processor reported in preparation (valid after run). */
    int getReportedLatency() const noexcept { return reportedLatency; }

    /** Speed, peaks and running rate over OUT's time (valid after run). */
    const RenderTrace& getTrace() const noexcept { return trace; }

    /** The speed percentage that applies to the block whose first OUT frame is `frame` (may be
        negative within the dropped latency): the curve at that time. */
    double speedForBlockAt (juce::int64 frame) const noexcept;

private:
    void collectRunningRates();
    void applyRunningRates (juce::int64 droppedFrames);

    TarnwickProcessor& processor;
    Settings settings;
    RenderPlayHead playHead;
    RenderTrace trace;
    std::vector<float> runningRates; // the processor's display feed, one value per slot
    int reportedLatency = 0;
};
} // namespace tarnwick

/*
 * Runs a processor block by block from a source to a sink. Each turn of the loop reads input or
 * silence, sets the speed, processes, collects the display feed and passes on what lies past the
 * dropped latency. Positions count from the processor's first sample, and OUT's time starts the
 * dropped frames later. The running rates gathered on the way go into the trace after the last
 * block.
 */
#include "OfflineRender.h"

#include "ParameterControl.h"
#include "processor/ParameterLayout.h"
#include "processor/SpeedShaper.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
OfflineRender::OfflineRender (TarnwickProcessor& p, const Settings& s)
    : processor (p), settings (s),
      playHead (s.sampleRate, s.beatsPerMinute, s.timeSignatureNumerator, s.timeSignatureDenominator)
{
}

double OfflineRender::speedForBlockAt (juce::int64 frame) const noexcept
{
    // Needs a speed curve: run calls this only when settings.speed is set.
    return settings.speed->valueAt (static_cast<double> (frame) / settings.sampleRate);
}

bool OfflineRender::run (const Source& source, const Sink& sink, const Progress& progress)
{
    auto& parameters = processor.parameters;

    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    processor.prepareToPlay (settings.sampleRate, settings.blockSize);
    reportedLatency = processor.getLatencySamples();

    // The display feed, as an open editor would see it: it gives the picture the rate the
    // effect actually ran at.
    processor.displayHistory.discardUnread();
    processor.displayHistory.enabled.store (1);
    runningRates.clear();

    // With 48000 frames of OUT and a latency of 700, the loop processes 48700 frames and leaves
    // out the first 700.
    const juce::int64 dropped = settings.compensateLatency ? reportedLatency : 0;
    const auto outputFrames = getOutputFrames();
    const auto totalFrames = outputFrames + dropped;

    trace.start (processor.displayHistory.getSamplesPerSlot(), settings.sampleRate);

    juce::AudioBuffer<float> buffer (2, settings.blockSize);
    juce::MidiBuffer midi;
    bool ok = true;

    for (juce::int64 position = 0; position < totalFrames && ok; position += settings.blockSize)
    {
        const auto frames = static_cast<int> (std::min<juce::int64> (settings.blockSize, totalFrames - position));
        // Refers to the buffer's memory, so the shorter last block needs no allocation.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, frames);
        block.clear();

        if (position < settings.inputFrames)
        {
            const auto fromInput = static_cast<int> (std::min<juce::int64> (frames, settings.inputFrames - position));
            ok = source (block, position, fromInput);
            // Leaves the loop rather than the method, so that the processor is still released and
            // loses the play head, which belongs to this object.
            if (! ok)
                break;
            for (int ch = 0; ch < 2; ++ch)
                block.clear (ch, fromInput, frames - fromInput);
        }

        // Automation follows OUT's time, so a change at 1.5 s is heard at 1.5 s of OUT.
        const auto outStart = position - dropped;
        if (settings.speed != nullptr)
            ParameterControl::setPlainValue (parameters, ParameterIds::speed,
                                             static_cast<float> (speedForBlockAt (outStart)));

        // Read back from the parameter, so the trace gets the value as the parameter holds it, and
        // also has one when there is no curve.
        const auto fraction = SpeedShaper::percentFraction (ParameterControl::plainValue (parameters, ParameterIds::speed));
        const auto shaped = SpeedShaper::shapedSpeed (fraction, ParameterControl::plainValue (parameters, ParameterIds::tension));

        playHead.setPosition (position);
        processor.processBlock (block, midi);
        collectRunningRates();

        // Latency 700 and blocks of 512: the first block has outStart -700 and skips all 512
        // frames, the second has -188, skips 188 and delivers 324.
        const auto skip = static_cast<int> (std::clamp<juce::int64> (-outStart, 0, frames));
        if (skip < frames)
        {
            trace.add (block.getReadPointer (0, skip), block.getReadPointer (1, skip), frames - skip, fraction,
                       std::isfinite (shaped) ? shaped : 1.0f);
            ok = sink (block, skip, frames - skip);
        }

        if (progress)
            progress (static_cast<double> (position + frames) / static_cast<double> (totalFrames));
    }

    processor.displayHistory.enabled.store (0);
    processor.releaseResources();
    processor.setPlayHead (nullptr);

    applyRunningRates (dropped);
    return ok;
}

void OfflineRender::collectRunningRates()
{
    // Emptied after each block, so the feed holds no more than one block's slots at a time.
    DisplaySlot slot;
    while (processor.displayHistory.pop (slot))
        runningRates.push_back (slot.smoothedSpeed);
}

void OfflineRender::applyRunningRates (juce::int64 droppedFrames)
{
    // The feed's slots count from the processor's first sample; OUT starts `droppedFrames`
    // later. Until the processor feeds the display, the trace keeps the shaped knob speed.
    const auto perSlot = static_cast<juce::int64> (trace.getFramesPerSlot());
    // Rounded to the nearest slot: 700 dropped frames at 256 per slot give (700 + 128) / 256 = 3.
    const auto offset = static_cast<std::size_t> ((droppedFrames + perSlot / 2) / perSlot);

    for (std::size_t i = 0; i < trace.getSlots().size() && i + offset < runningRates.size(); ++i)
        trace.setRunningSpeed (i, runningRates[i + offset]);
}
} // namespace tarnwick

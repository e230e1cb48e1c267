// What a render does to the audio: the same numbers as the processor driven directly by a
// host, the latency taken out exactly, the speed automation reaching the processor block by
// block at the value its curve has there, and the peak warning.
#include "OfflineRender.h"
#include "AudioThreadScope.h"
#include "RenderOptions.h"
#include "RenderTestSupport.h"
#include "processor/ParameterLayout.h"
#include "processor/TarnwickProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace
{
using rendertest::ScratchDirectory;

/** A host's transport, written here independently of the renderer's. */
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    explicit HostPlayHead (double beatsPerMinute) : bpm (beatsPerMinute) {}
    // In samples since the start of playback. The driving loop sets it before each block, as
    // nothing in here moves it on.
    juce::int64 position = 0;

    // Reports only that it is playing, the tempo and the time in samples. Other fields stay unset,
    // so a processor that asks for them finds them empty.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (bpm);
        info.setTimeInSamples (position);
        return info;
    }

private:
    double bpm;
};

// Takes the value in the parameter's own units; the conversion to 0 to 1 also snaps it to the
// parameter's step, as happens to values from a host.
void setPlain (TarnwickProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** The speed curve 0s:100,0.3s:100,0.6s:20,0.8s:100 at a time in seconds. */
double speedAt (double t)
{
    if (t < 0.3)
        return 100.0;
    // Falls in a straight line from 100 to 20: halfway, at 0.45 s, it gives 100 - 80 * 0.5 = 60.
    if (t < 0.6)
        return 100.0 + (20.0 - 100.0) * ((t - 0.3) / (0.6 - 0.3));
    // Rises back in a straight line: at 0.7 s it gives 20 + 80 * 0.5 = 60.
    if (t < 0.8)
        return 20.0 + (100.0 - 20.0) * ((t - 0.6) / (0.8 - 0.6));
    return 100.0;
}

/** A host bouncing `input` through a processor set up as the command line below asks. */
juce::AudioBuffer<float> driveDirectly (const juce::AudioBuffer<float>& input, double rate, int block,
                                        int tailFrames, bool compensate)
{
    // These settings repeat the options of the test below in the processor's terms: mode 1 is
    // modern and loop timing 1 is free. A change on one side needs the same change on the other.
    TarnwickProcessor processor;
    setPlain (processor, ParameterIds::mode, 1.0f);
    setPlain (processor, ParameterIds::mix, 80.0f);
    setPlain (processor, ParameterIds::tension, 0.3f);
    setPlain (processor, ParameterIds::output, -3.0f);
    setPlain (processor, ParameterIds::loopTiming, 1.0f);
    setPlain (processor, ParameterIds::loopMs, 120.0f);
    setPlain (processor, ParameterIds::speed, 100.0f);

    HostPlayHead head (90.0);
    // The processor keeps a pointer to the play head, which therefore lives in this function as
    // long as the processing does.
    processor.setPlayHead (&head);
    processor.prepareToPlay (rate, block);
    // Read after prepareToPlay, since the latency may depend on the sample rate. Without
    // compensation it counts as 0, which turns off both the time shift and the cut below.
    const auto latency = compensate ? processor.getLatencySamples() : 0;

    const auto outFrames = input.getNumSamples() + tailFrames;
    // Runs on for the length of the latency, so the end of the wanted output has come out of the
    // processor before the loop stops.
    const auto total = outFrames + latency;
    juce::AudioBuffer<float> all (2, total);
    // A new AudioBuffer holds undefined samples. Clearing it makes the tail and the latency flush
    // read silence.
    all.clear();
    for (int ch = 0; ch < 2; ++ch)
        all.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

    juce::MidiBuffer midi;
    for (int position = 0; position < total; position += block)
    {
        // The last block is shorter when the total is no multiple of the block size.
        const auto n = std::min (block, total - position);
        // What enters at position leaves the output file latency samples earlier, so the speed is
        // taken at the time of the block in the output. In the first blocks that time can be
        // negative, where the curve holds 100.
        setPlain (processor, ParameterIds::speed, static_cast<float> (speedAt ((position - latency) / rate)));
        // The transport counts the frames fed in and is not shifted by the latency, unlike the
        // time used for the speed.
        head.position = position;
        // Refers to the samples of all without copying them, so the processor works in place and
        // its result stays there for the cut below.
        juce::AudioBuffer<float> view (all.getArrayOfWritePointers(), 2, position, n);
        testsupport::onAudioThread ([&] { return processor.processBlock (view, midi); });
    }

    // Leaves out the first latency frames, which brings the output back in line with the input.
    juce::AudioBuffer<float> out (2, outFrames);
    for (int ch = 0; ch < 2; ++ch)
        out.copyFrom (ch, 0, all, ch, latency, outFrames);
    return out;
}

/** Number of samples that differ in bits (or in count). */
int differences (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int offsetInB = 0, int frames = -1)
{
    // Without a frame count the buffers must have the same shape, and -1 reports that they do not,
    // which fails a comparison with 0. With a count the shapes are not compared, and the caller
    // has to choose a range that lies inside both buffers.
    if (frames < 0)
    {
        if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
            return -1;
        frames = a.getNumSamples();
    }
    int count = 0;
    // Comparing the bytes is stricter than comparing the numbers: 0.0 and -0.0 count as different,
    // while a NaN equals itself when its bits agree.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < frames; ++i)
            if (std::memcmp (a.getReadPointer (ch, i), b.getReadPointer (ch, i + offsetInB), sizeof (float)) != 0)
                ++count;
    return count;
}
} // namespace

TEST (RenderProcessing, OutputEqualsTheProcessorDrivenDirectlyByAHost)
{
    ScratchDirectory dir;
    const double rate = 44100.0;
    const auto input = rendertest::testSignal (2, 44100, 7);
    // JUCE writes 32-bit WAV files as floats, so the renderer reads exactly the samples that
    // driveDirectly gets from memory.
    rendertest::writeAudio (dir.file ("in.wav"), input, rate, 32);

    for (const bool compensate : { true, false })
    {
        SCOPED_TRACE (compensate ? "compensated" : "not compensated");
        // Block size, tempo and curve are the same as in driveDirectly. A tail of 0.1 s at 44100
        // Hz gives the 4410 frames passed there, for 48510 frames in all.
        std::vector<std::string> args { "in.wav", "out.wav", "--float", "--force", "--mode", "modern",
                                        "--speed", "0s:100,0.3s:100,0.6s:20,0.8s:100", "--mix", "80",
                                        "--tension", "0.3", "--output-db", "-3", "--loop-timing", "free",
                                        "--loop-ms", "120", "--bpm", "90", "--block", "300", "--tail", "0.1" };
        if (! compensate)
            args.push_back ("--no-compensation");
        ASSERT_EQ (rendertest::run (args).code, 0);

        const auto rendered = rendertest::readAudio (dir.file ("out.wav"));
        const auto direct = driveDirectly (input, rate, 300, 4410, compensate);
        // Both runs must agree to the last bit, which also requires equal block boundaries, as the
        // speed changes from block to block.
        EXPECT_EQ (differences (rendered.audio, direct), 0);
    }
}

TEST (RenderProcessing, CompensationDropsExactlyTheReportedLatencyAndFlushesIt)
{
    ScratchDirectory dir;
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto input = rendertest::testSignal (2, 20000, 3);
        rendertest::writeAudio (dir.file ("in.wav"), input, rate, 32);
        // Two renders of the same input that differ only in the compensation, so any other
        // difference in the output would be the renderer's doing.
        ASSERT_EQ (rendertest::run ({ "in.wav", "on.wav", "--float", "--force", "--mode", "loop", "--block", "333" }).code, 0);
        ASSERT_EQ (rendertest::run ({ "in.wav", "off.wav", "--float", "--force", "--mode", "loop", "--block", "333",
                                      "--no-compensation" })
                       .code,
                   0);

        const auto on = rendertest::readAudio (dir.file ("on.wav"));
        const auto off = rendertest::readAudio (dir.file ("off.wav"));
        const auto latency = rendertest::reportedLatency (rate);
        // The compensated file has the full length too: its last frames came from the flush and
        // have no counterpart in the other file.
        ASSERT_EQ (on.audio.getNumSamples(), 20000);
        ASSERT_EQ (off.audio.getNumSamples(), 20000);
        // Frame i with compensation must equal frame i + latency without it. Only 20000 - latency
        // frames can be compared, because the uncompensated file ends there.
        EXPECT_EQ (differences (on.audio, off.audio, latency, 20000 - latency), 0);
    }
}

TEST (RenderProcessing, AtSpeed100OutputEqualsInputBitForBitInEveryMode)
{
    // A processor that hands its input through untouched would pass this test without proving
    // anything, so that is ruled out first.
    ASSERT_TRUE (rendertest::processorProcessesAudio());

    ScratchDirectory dir;
    for (const double rate : { 44100.0, 96000.0 })
    {
        const auto input = rendertest::testSignal (2, 30000, 11);
        rendertest::writeAudio (dir.file ("in.wav"), input, rate, 32);
        for (const auto* mode : { "classic", "modern", "loop" })
        {
            SCOPED_TRACE (std::string (mode) + " at " + std::to_string (rate));
            ASSERT_EQ (rendertest::run ({ "in.wav", "out.wav", "--float", "--force", "--mode", mode, "--block", "500" }).code, 0);
            // Called without a frame count, so an output of another length or channel count fails
            // as well.
            EXPECT_EQ (differences (rendertest::readAudio (dir.file ("out.wav")).audio, input), 0);
        }
    }
}

TEST (RenderProcessing, SpeedAutomationReachesEachBlockAtTheCurvesValue)
{
    struct Case
    {
        bool compensate;
        int block;
    };
    // 480 frames are 10 ms at 48 kHz, so the corners of the curve fall on block starts. With 77
    // they fall inside blocks, and the last block is shorter.
    for (const auto c : { Case { false, 480 }, Case { true, 480 }, Case { true, 77 } })
    {
        SCOPED_TRACE (std::to_string (c.compensate) + " block " + std::to_string (c.block));
        AutomationCurve curve;
        std::string error;
        // Times in seconds and beats (120 BPM: 4b = 2 s), and a step at 2 s.
        ASSERT_TRUE (AutomationCurve::parse ("0s:100,0.5:100,3b:0,4b:0,2s:100", curve, error)) << error;
        // Turns the beats into seconds: at 120 BPM a beat lasts 0.5 s, so 3b is at 1.5 s. There
        // the fall to 0 ends, and the curve stays at 0 until the step.
        ASSERT_TRUE (curve.resolve (120.0, 0.0, 100.0, "range", error)) << error;

        TarnwickProcessor processor;
        OfflineRender::Settings settings;
        settings.blockSize = c.block;
        // Three seconds, one more than the curve's last point, so blocks after the step are seen
        // too. At 480 frames this makes 300 blocks of input.
        settings.inputFrames = 48000 * 3;
        settings.compensateLatency = c.compensate;
        // Only the address is stored, so the curve has to outlive the render.
        settings.speed = &curve;
        OfflineRender render (processor, settings);

        // Starts one block before 0, so that stepping on by a block leads to 0 even if the first
        // block had not asked for input.
        juce::int64 blockPosition = -c.block;
        bool sourceAsked = false;                   // the last blocks (the latency flush) read no input
        std::vector<std::pair<double, float>> seen; // block start in OUT's seconds, speed during the block
        const auto latency = c.compensate ? rendertest::reportedLatency (48000.0) : 0;
        // Points at the processor's live value. The sink reads it after each block, while it still
        // holds the speed used for that block.
        const auto* speed = processor.parameters.getRawParameterValue (ParameterIds::speed);
        TarnwickProcessor reference; // set by hand, the way a host's automation does
        auto* referenceSpeed = reference.parameters.getParameter (ParameterIds::speed);

        // Notes where the block starts and leaves the buffer as it is, since this test looks at
        // the speed and not at the sound.
        const auto source = [&] (juce::AudioBuffer<float>&, juce::int64 position, int) {
            blockPosition = position;
            sourceAsked = true;
            return true;
        };
        // When the source was not asked for this block, the position is moved on here by one
        // block. Subtracting the latency then gives the block's time in the output.
        const auto sink = [&] (const juce::AudioBuffer<float>&, int, int) {
            if (! sourceAsked)
                blockPosition += c.block;
            sourceAsked = false;
            seen.push_back ({ static_cast<double> (blockPosition - latency) / 48000.0, speed->load() });
            return true;
        };
        ASSERT_TRUE (render.run (source, sink));
        // Makes sure that the loop below has enough blocks to look at and cannot pass on an empty
        // list.
        ASSERT_GT (seen.size(), 100u);

        for (const auto& [t, value] : seen)
        {
            // The curve once more, by hand: 100 up to 0.5 s, then 100 less per second, so 50 at
            // 1.0 s, then 0 from 1.5 s until the step at 2 s.
            const auto expected = t < 0.5 ? 100.0 : t < 1.5 ? 100.0 - (t - 0.5) * 100.0
                                                : t < 2.0   ? 0.0
                                                            : 100.0;
            // The tolerance leaves room for the snapping to the parameter's step. The check after
            // it is exact and compares with a parameter that snaps in the same way.
            ASSERT_NEAR (value, expected, 0.0006) << "block at " << t << " s";
            // Exactly what a host's automation stores: the curve's value, snapped by the parameter.
            referenceSpeed->setValueNotifyingHost (referenceSpeed->convertTo0to1 (static_cast<float> (curve.valueAt (t))));
            ASSERT_EQ (value, reference.parameters.getRawParameterValue (ParameterIds::speed)->load()) << "block at " << t << " s";
        }

        if (! c.compensate) // blocks on 10 ms boundaries: round values (as exact as the parameter's step)
        {
            // The index times 10 ms is the time of the block: 75 is 0.75 s and gives 75. Block 199
            // still has 0 and block 200, which starts at 2 s, has 100, so the step takes effect in
            // the block that begins on it.
            for (const auto& [index, expected] : std::vector<std::pair<int, float>> {
                     { 0, 100.0f }, { 50, 100.0f }, { 75, 75.0f }, { 100, 50.0f }, { 150, 0.0f }, { 199, 0.0f }, { 200, 100.0f } })
                EXPECT_NEAR (seen[static_cast<std::size_t> (index)].second, expected, 1e-4) << "block " << index;
        }
    }
}

TEST (RenderProcessing, WarnsWhenTheOutputGoesAboveFullScale)
{
    ScratchDirectory dir;
    auto loud = rendertest::testSignal (2, 48000, 5);
    // testSignal stays within 0.8, so doubling it can bring it to 1.6, well above full scale.
    loud.applyGain (2.0f);
    // Floats keep samples beyond 1.0, which a file with 16-bit integers would have cut off before
    // the renderer saw them.
    rendertest::writeAudio (dir.file ("loud.wav"), loud, 48000.0, 32);
    rendertest::writeAudio (dir.file ("soft.wav"), rendertest::testSignal (2, 48000, 5), 48000.0, 32);

    const auto clipped = rendertest::run ({ "loud.wav", "loud-out.wav" });
    // Too high a peak is a warning only: the render still counts as a success.
    EXPECT_EQ (clipped.code, 0);
    EXPECT_NE (clipped.err.find ("warning: loud-out.wav peaks at +"), std::string::npos) << clipped.err;
    EXPECT_NE (clipped.err.find ("above 0 dBFS"), std::string::npos) << clipped.err;

    const auto clean = rendertest::run ({ "soft.wav", "soft-out.wav" });
    EXPECT_EQ (clean.code, 0);
    // The same signal without the gain must not print anything on the error stream, and its peak
    // shows as a negative number of decibels.
    EXPECT_EQ (clean.err, "");
    EXPECT_NE (clean.out.find ("peak -"), std::string::npos) << clean.out;
}

TEST (RenderProcessing, CommandLineRangesAreTheProcessorsParameterRanges)
{
    TarnwickProcessor processor;
    // The limits that the command line checks are written down apart from those of the processor.
    // This fails when one of them changes without the other.
    for (const auto& option : floatParameterOptions())
    {
        SCOPED_TRACE (option.flag);
        const auto range = processor.parameters.getParameterRange (option.parameterId);
        // The parameter's range is held in floats, so the option's limit is converted before the
        // two are compared exactly.
        EXPECT_EQ (static_cast<float> (option.minimum), range.start);
        EXPECT_EQ (static_cast<float> (option.maximum), range.end);
    }
}

// Renders that succeed but do nothing useful, and say so: an output that is digitally silent
// although the input is not (with the reason where the settings tell it), and options that the
// settings in force ignore. The render itself goes ahead (exit 0).
#include "RenderTestSupport.h"
#include "processor/ParameterLayout.h"
#include "processor/TarnwickProcessor.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace
{
using rendertest::ScratchDirectory;

// Shared by both Loop cases that expect silence; each prepends the output's name, so the test
// checks the whole sentence after the warning prefix.
const std::string silentLoop = "is digitally silent, though IN is not: Loop mode captures its slice when Speed leaves 100 %";
} // namespace

// Each case runs the renderer once on the same prepared files. The number of warnings and their
// texts are checked separately, so a surplus warning fails as surely as a lacking one.
TEST (RenderWarnings, SilentOutputsAndOptionsWithoutEffectAreNamed)
{
    // Must precede the writes and the runs: it becomes the working directory, which lets the
    // command lines below use bare names such as in.wav.
    ScratchDirectory dir;
    // 14400 frames at 48000 Hz last 0.3 s, so the speed points at 0.05, 0.1 and 0.2 s fall inside
    // the audio and 0.3 s is its end.
    rendertest::writeAudio (dir.file ("in.wav"), rendertest::testSignal (2, 14400), 48000.0, 16);
    juce::AudioBuffer<float> silence (2, 14400);
    // JUCE leaves a new buffer's samples undefined, so without this the file might not be silent.
    silence.clear();
    rendertest::writeAudio (dir.file ("silence.wav"), silence, 48000.0, 16);

    // A state with Loop mode and Loop Timing free, as the standalone saves it.
    {
        TarnwickProcessor processor;
        for (const auto& [id, value] : { std::pair<const char*, float> { ParameterIds::mode, 2.0f },
                                         std::pair<const char*, float> { ParameterIds::loopTiming, 1.0f } })
        {
            // The pairs hold plain parameter values, while the setter takes a normalised 0 to 1,
            // hence the conversion.
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        // A failed write ends the test here, before the cases that load this state could fail for
        // a misleading reason.
        ASSERT_TRUE (dir.file ("loop-free.state").replaceWithData (state.getData(), state.getSize()));
    }

    struct Case
    {
        std::vector<std::string> args;
        // An empty list demands a run without any warning.
        std::vector<std::string> warnings; // each must appear once, after "tarnwick-render: warning: "
    };
    // The list pairs warnings with close neighbours that must stay quiet. With
    // 0s:100,0.05s:100,0.1s:50 Speed starts at 100 and then leaves it, whereas 0s:80,0.2s:0 never
    // has a point at 100.
    const std::vector<Case> cases {
        // Silent output.
        { { "in.wav", "out.wav", "--mode", "loop", "--speed", "50" }, { "out.wav " + silentLoop } },
        { { "in.wav", "out.wav", "--mode", "loop", "--speed", "0s:80,0.2s:0" }, { "out.wav " + silentLoop } },
        { { "in.wav", "out.wav", "--speed", "0" }, { "out.wav is digitally silent, though IN is not: Speed stays at 0 %" } },
        { { "in.wav", "out.wav", "--mode", "modern", "--speed", "0s:0,0.3s:0" }, { "out.wav is digitally silent, though IN is not: Speed stays at 0 %" } },
        { { "silence.wav", "out.wav", "--mode", "loop", "--speed", "50" }, {} },
        { { "in.wav", "out.wav", "--mode", "loop", "--speed", "0s:100,0.05s:100,0.1s:50" }, {} },
        { { "in.wav", "out.wav", "--mix", "50", "--mode", "loop", "--speed", "50" }, {} },
        // Options that have no effect.
        { { "in.wav", "out.wav", "--loop-ms", "100" }, { "--loop-ms has no effect outside Loop mode (add --mode loop)" } },
        { { "in.wav", "out.wav", "--mode", "modern", "--division", "1/4", "--loop-timing", "free" },
          { "--loop-timing has no effect outside Loop mode", "--division has no effect outside Loop mode" } },
        { { "in.wav", "out.wav", "--mode", "loop", "--loop-ms", "100" }, { "--loop-ms has no effect while Loop Timing is sync (add --loop-timing free)" } },
        { { "in.wav", "out.wav", "--mode", "loop", "--loop-timing", "free", "--division", "1/4" },
          { "--division has no effect while Loop Timing is free (add --loop-timing sync)" } },
        { { "in.wav", "out.wav", "--state", "loop-free.state", "--division", "1/2" }, { "--division has no effect while Loop Timing is free" } },
        { { "in.wav", "out.wav", "--mode", "loop", "--loop-timing", "free", "--loop-ms", "100" }, {} },
        { { "in.wav", "out.wav", "--mode", "loop", "--division", "1/4" }, {} },
        { { "in.wav", "out.wav", "--state", "loop-free.state", "--loop-ms", "100" }, {} },
        { { "in.wav", "out.wav", "--mode", "loop", "--loop-timing", "sync" }, {} },
    };

    for (const auto& c : cases)
    {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        // Names the failing command line; the flag added below is not part of it.
        SCOPED_TRACE ("tarnwick-render " + line);

        auto args = c.args;
        // All cases write the same out.wav, so from the second one on the output already exists.
        args.emplace_back ("--force");
        const auto result = rendertest::run (args);
        EXPECT_EQ (result.code, 0) << result.err;

        std::size_t count = 0;
        // Searching on from one past the last hit finds the next prefix; two warnings give a count
        // of 2.
        for (auto at = result.err.find ("tarnwick-render: warning: "); at != std::string::npos; at = result.err.find ("tarnwick-render: warning: ", at + 1))
            ++count;
        EXPECT_EQ (count, c.warnings.size()) << result.err;

        // A substring search, so an expected text may stop before the end of the printed message,
        // and the order of warnings does not matter.
        for (const auto& warning : c.warnings)
            EXPECT_NE (result.err.find ("tarnwick-render: warning: " + warning), std::string::npos) << result.err;
    }
}

// The renderer's command line: what each command line answers (exit code and message) and
// which files it leaves, for good and bad input alike.
#include "RenderTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using rendertest::ScratchDirectory;

/** The inputs every case can name, made fresh in each case's own directory. */
void makeInputs (const ScratchDirectory& dir)
{
    // 4800 frames at 48000 Hz last 0.10 s, the length that the summaries of the successful renders
    // are matched against. The same signal is stored at several bit depths, so a case can tell
    // whether OUT took its format from IN or from an option.
    const auto stereo = rendertest::testSignal (2, 4800);
    rendertest::writeAudio (dir.file ("in.wav"), stereo, 48000.0, 16);
    rendertest::writeAudio (dir.file ("in.aiff"), stereo, 48000.0, 24);
    rendertest::writeAudio (dir.file ("in.flac"), stereo, 48000.0, 16);
    // At 32 bits the WAV holds floating point samples. FLAC cannot store those, so this input is
    // refused for a .flac OUT unless --bits picks an integer depth.
    rendertest::writeAudio (dir.file ("float.wav"), stereo, 48000.0, 32);
    // 4410 frames at 44100 Hz are also 0.10 s. The different rate and channel count show that the
    // rate follows IN while the output becomes stereo.
    rendertest::writeAudio (dir.file ("mono.wav"), rendertest::testSignal (1, 4410), 44100.0, 24);
    rendertest::writeAudio (dir.file ("quad.wav"), rendertest::testSignal (4, 4800), 48000.0, 16);
    // The two rates lie just outside the accepted 8000 to 384000 Hz, one on each side. Both files
    // are otherwise valid audio, so the rate is the only ground for refusing them.
    rendertest::writeAudio (dir.file ("slow.wav"), rendertest::testSignal (2, 400), 4000.0, 16);
    rendertest::writeAudio (dir.file ("fast.wav"), rendertest::testSignal (2, 4000), 400000.0, 16);
    // The name has an accepted extension but the content is plain text, so the refusal has to come
    // from reading the file.
    dir.file ("notaudio.wav").replaceWithText ("this is not a sound file");
    // The text doubles as a marker: after a run that fails it is read back to show that an OUT
    // already there was not touched, even with --force.
    dir.file ("existing.wav").replaceWithText ("keep me");
    dir.file ("foreign.state").replaceWithText ("random bytes, not a state");
    // Named as IN, as OUT with --force, and inside the path ./folder/../in.wav, which must be
    // recognised as the input although it is spelled differently.
    dir.file ("folder").createDirectory();

    // A well-formed JUCE state block whose root tag belongs to another plug-in. Unlike
    // foreign.state it can be unpacked to XML, so it is refused only if the root tag is checked
    // too.
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherPluginState"), other);
    dir.file ("other.state").replaceWithData (other.getData(), other.getSize());
}

// One row of the table: a command line and everything it must answer. File names are relative to
// the case's scratch directory, and a row that leaves both file lists empty still gets the general
// checks made after each run.
struct Case
{
    // The arguments after the program name, one string each, so no shell splitting or quoting
    // takes part.
    std::vector<std::string> args;
    // 0 for success, 1 for a render that failed, 2 for a usage error. It also decides which stream
    // is searched for the message and whether the directory must be unchanged.
    int code;
    std::string message;              // part of the error text (err), or of out when code is 0
    std::vector<std::string> created; // files that must exist afterwards
    std::vector<std::string> absent;  // files that must not exist afterwards
};
} // namespace

// Each row runs by itself in a newly filled directory. The checks are EXPECTs, so one wrong answer
// is reported and the remaining rows still run.
TEST (RenderCommandLine, AnswersEveryCommandLineWithItsCodeMessageAndFiles)
{
    // Some rows rest on arithmetic or on fine parsing rules. Without --bpm, 4b is 2 s (120 BPM),
    // so a following 1s goes backwards. A tail of 0.05 s adds 2400 frames to 4800, and 7200 /
    // 48000 gives 0.15 s. At 60 BPM 1b is 1 s, a breakpoint beyond the end of the 0.10 s input,
    // and still accepted. A value may begin with one dash (--output-db -6), but a word beginning
    // with two is never taken as a value (--mode --speed).
    const std::vector<Case> cases {
        // usage errors: exit 2, nothing written
        { {}, 2, "missing IN and OUT", {}, {} },
        { { "in.wav" }, 2, "missing OUT", {}, {} },
        { { "in.wav", "out.wav", "more.wav" }, 2, "too many files: more.wav", {}, { "out.wav" } },
        { { "in.wav", "out.wav", "--frobnicate" }, 2, "unknown option --frobnicate", {}, { "out.wav" } },
        { { "in.wav", "out.wav", "--mix" }, 2, "--mix needs a value", {}, { "out.wav" } },
        { { "in.wav", "out.wav", "--mode", "--speed", "50" }, 2, "--mode needs a value", {}, { "out.wav" } },
        { { "in.wav", "out.wav", "--state", "--", "x" }, 2, "--state needs a value", {}, { "out.wav" } },
        { { "in.wav", "out.wav", "--bits", "8" }, 2, "--bits 8: the output's sample format must be 16, 24 or 32 (float) bits", {}, { "out.wav" } },
        { { "in.wav", "out.wav", "--bits", "24.0" }, 2, "--bits 24.0: the output's sample format must be", {}, { "out.wav" } },
        { { "in.wav", "out.flac", "--bits", "32" }, 2, "--bits 32: FLAC stores 16 or 24 bits", {}, { "out.flac" } },
        { { "in.wav", "out.wav", "--float", "--bits", "16" }, 2, "--bits 16 cannot be combined with --float", {}, { "out.wav" } },
        { { "in.wav", "out.wav", "--force=yes" }, 2, "--force takes no value", {}, { "out.wav" } },
        { { "in.wav", "out.wav", "--mix", "150" }, 2, "--mix 150: Mix must be between 0 and 100 %", {}, { "out.wav" } },
        { { "in.wav", "out.wav", "--mix=-1" }, 2, "--mix -1: Mix must be between 0 and 100 %", {}, { "out.wav" } },
        { { "in.wav", "out.wav", "--mix", "abc" }, 2, "--mix abc: not a number", {}, {} },
        { { "in.wav", "out.wav", "--mix", "nan" }, 2, "--mix nan: not a number", {}, {} },
        { { "in.wav", "out.wav", "--mix", "0x10" }, 2, "--mix 0x10: not a number", {}, {} },
        { { "in.wav", "out.wav", "--bpm", "infinity" }, 2, "--bpm infinity: not a number", {}, {} },
        { { "in.wav", "out.wav", "--output-db", "-30" }, 2, "--output-db -30: Output must be between -24 and 12 dB", {}, {} },
        { { "in.wav", "out.wav", "--tension", "1.5" }, 2, "--tension 1.5: Tension must be between -1 and 1", {}, {} },
        { { "in.wav", "out.wav", "--loop-ms", "5" }, 2, "--loop-ms 5: Loop Length must be between 20 and 8000 ms", {}, {} },
        { { "in.wav", "out.wav", "--speed", "101" }, 2, "--speed 101: Pitch / Speed must be between 0 and 100 %", {}, {} },
        { { "in.wav", "out.wav", "--speed", "0s:100,1s:150" }, 2, "--speed 0s:100,1s:150: value 150 at 1s: Pitch / Speed must be between 0 and 100 %", {}, {} },
        { { "in.wav", "out.wav", "--speed", "0s:100,2s:50,1s:0" }, 2, "times must not decrease (1s comes after 2s)", {}, {} },
        { { "in.wav", "out.wav", "--speed", "0:100,4b:0,1s:100" }, 2, "times must not decrease (1s comes after 2s)", {}, {} },
        { { "in.wav", "out.wav", "--speed", "0s:100,oops" }, 2, "malformed breakpoint 'oops'", {}, {} },
        { { "in.wav", "out.wav", "--speed", "-1s:100" }, 2, "malformed time in '-1s:100'", {}, {} },
        { { "in.wav", "out.wav", "--speed", "1s:x" }, 2, "malformed value in '1s:x'", {}, {} },
        { { "in.wav", "out.wav", "--speed", "0x1p2s:50" }, 2, "malformed time in '0x1p2s:50'", {}, {} },
        { { "in.wav", "out.wav", "--speed", "0s:100,1e307b:0", "--bpm", "60" }, 2, "--speed 0s:100,1e307b:0: time 1e+307b is too far to reach at 60 BPM", {}, {} },
        { { "in.wav", "out.wav", "--mode", "sideways" }, 2, "--mode sideways: Mode must be classic, modern or loop", {}, {} },
        { { "in.wav", "out.wav", "--loop-timing", "maybe" }, 2, "Loop Timing must be sync or free", {}, {} },
        { { "in.wav", "out.wav", "--division", "1/3" }, 2, "Loop Length must be one of 1/32, 1/16, 1/8, 1/4, 1/2, 1/1", {}, {} },
        { { "in.wav", "out.wav", "--bpm", "500" }, 2, "--bpm 500: tempo must be between 20 and 400 BPM", {}, {} },
        { { "in.wav", "out.wav", "--time-signature", "4" }, 2, "--time-signature 4: time signature must look like 3/4", {}, {} },
        { { "in.wav", "out.wav", "--time-signature", "7/6" }, 2, "--time-signature 7/6", {}, {} },
        { { "in.wav", "out.wav", "--block", "0" }, 2, "--block 0: block size must be a whole number between 1 and 65536", {}, {} },
        { { "in.wav", "out.wav", "--block", "64.5" }, 2, "--block 64.5: block size", {}, {} },
        { { "in.wav", "out.wav", "--tail", "-1" }, 2, "--tail -1: tail must be between 0 and 3600 seconds", {}, {} },
        { { "--demo", "demo", "in.wav" }, 2, "--demo takes no input or output file", {}, { "demo" } },
        { { "--demo", "demo", "--mix", "50" }, 2, "--mix cannot be combined with --demo", {}, { "demo" } },
        { { "in.wav", "in.wav" }, 2, "OUT in.wav: is the input file", {}, {} },
        { { "in.wav", "./folder/../in.wav" }, 2, "is the input file", {}, {} },
        { { "in.wav", "existing.wav" }, 2, "OUT existing.wav: already exists (use --force to replace it)", {}, {} },
        { { "in.wav", "folder", "--force" }, 2, "OUT folder: the output must be a .wav or .flac file", {}, {} },
        { { "in.wav", "out.mp3" }, 2, "OUT out.mp3: the output must be a .wav or .flac file", {}, { "out.mp3" } },
        { { "in.wav", "out.flac", "--float" }, 2, "--float: FLAC stores no floating point samples", {}, { "out.flac" } },
        { { "float.wav", "out.flac" }, 2, "FLAC stores at most 24-bit integer samples and IN has 32-bit float samples", {}, { "out.flac" } },
        { { "in.wav", "out.wav", "--picture", "pic.jpg" }, 2, "--picture pic.jpg: the picture must be a .png file", {}, { "out.wav" } },
        { { "in.wav", "out.wav", "--picture", "out.png", "--save-state", "out.wav" }, 2, "--save-state out.wav: is also OUT", {}, { "out.wav", "out.png" } },
        { { "in.wav", "out.wav", "--save-state", "in.wav", "--force" }, 2, "--save-state in.wav: is the input file", {}, {} },
        // render failures: exit 1, nothing written
        { { "missing.wav", "out.wav" }, 1, "IN missing.wav: no such file", {}, { "out.wav" } },
        { { "folder", "out.wav" }, 1, "IN folder: is a directory", {}, { "out.wav" } },
        { { "notaudio.wav", "out.wav" }, 1, "IN notaudio.wav: not a WAV, AIFF or FLAC file that can be read", {}, { "out.wav" } },
        { { "quad.wav", "out.wav" }, 1, "IN quad.wav: has 4 channels; only mono and stereo can be rendered", {}, { "out.wav" } },
        { { "slow.wav", "out.wav" }, 1, "IN slow.wav: sample rate 4000 Hz is not supported (8000 to 384000 Hz)", {}, { "out.wav" } },
        { { "fast.wav", "out.wav" }, 1, "sample rate 400000 Hz is not supported", {}, { "out.wav" } },
        { { "notaudio.wav", "existing.wav", "--force" }, 1, "not a WAV, AIFF or FLAC file", {}, {} },
        { { "in.wav", "nowhere/out.wav" }, 1, "OUT nowhere/out.wav: cannot be written", {}, { "nowhere" } },
        { { "in.wav", "out.wav", "--picture", "nowhere/out.png" }, 1, "--picture nowhere/out.png: cannot be written", {}, { "out.wav" } },
        { { "in.wav", "out.wav", "--state", "missing.state" }, 1, "--state missing.state: no such file", {}, { "out.wav" } },
        { { "in.wav", "out.wav", "--state", "foreign.state" }, 1, "--state foreign.state: not an Orvane Tarnwick state", {}, { "out.wav" } },
        { { "in.wav", "out.wav", "--state", "other.state" }, 1, "--state other.state: not an Orvane Tarnwick state", {}, { "out.wav" } },
        // renders: exit 0, the summary names OUT
        { { "--help" }, 0, "Exit codes:", {}, {} },
        { { "--version" }, 0, "tarnwick-render " JucePlugin_VersionString " (Orvane Tarnwick by Velmorrow)", {}, {} },
        { { "in.wav", "out.wav", "--output-db", "-6" }, 0, "out.wav: 0.10 s", { "out.wav" }, {} },
        { { "in.wav", "out.wav" }, 0, "out.wav: 0.10 s, 48000 Hz, 16-bit, peak", { "out.wav" }, {} },
        { { "in.wav", "existing.wav", "--force" }, 0, "existing.wav: 0.10 s", { "existing.wav" }, {} },
        { { "mono.wav", "out.wav", "--mode", "modern" }, 0, "out.wav: 0.10 s, 44100 Hz, 24-bit", { "out.wav" }, {} },
        { { "in.aiff", "out.flac", "--mode", "LOOP", "--division", "1/4" }, 0, "out.flac: 0.10 s, 48000 Hz, 24-bit", { "out.flac" }, {} },
        { { "in.flac", "out.wav", "--float", "--tail", "0.05" }, 0, "out.wav: 0.15 s, 48000 Hz, 32-bit float", { "out.wav" }, {} },
        { { "in.wav", "out.wav", "--speed", "0s:100,1b:0", "--bpm", "60", "--picture", "out.png", "--save-state", "out.state" },
          0,
          "out.wav: 0.10 s",
          { "out.wav", "out.png", "out.state" },
          {} },
        { { "--", "in.wav", "out.wav" }, 0, "out.wav: 0.10 s", { "out.wav" }, {} },
        { { "in.wav", "out.wav", "--quiet" }, 0, "", { "out.wav" }, {} },
    };

    for (const auto& c : cases)
    {
        // The joined command line goes into the trace, so a failure anywhere below says which row
        // it came from. For the row without arguments it stays empty.
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE ("tarnwick-render " + line);

        // Made inside the loop because many rows write out.wav: in a shared directory the second
        // of them would be refused as already existing.
        ScratchDirectory dir;
        makeInputs (dir);
        // Taken after the inputs are made and before the run, so any difference later is the
        // renderer's doing.
        const auto before = dir.listing();
        const auto result = rendertest::run (c.args);

        EXPECT_EQ (result.code, c.code) << result.err;
        // Success is reported on the output stream and errors on the error stream; --help and
        // --version count as successes.
        const auto& text = c.code == 0 ? result.out : result.err;
        // A substring search, so rows can give just the telling part of a long message. An empty
        // message is found at position 0 and passes with any text.
        EXPECT_NE (text.find (c.message), std::string::npos) << "got: " << text;
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix: errors must begin with the program's name.
        if (c.code != 0)
        {
            EXPECT_EQ (result.err.rfind ("tarnwick-render: ", 0), 0u) << result.err;
        }

        // A directory of that name would not do here, whereas the absent names below must not
        // exist even as directories, which covers the demo and nowhere folders.
        for (const auto& name : c.created)
            EXPECT_TRUE (dir.file (name).existsAsFile()) << name;
        for (const auto& name : c.absent)
            EXPECT_FALSE (dir.file (name).exists()) << name;

        // Nothing half-written is ever left, and a refused or failed run changes nothing.
        for (const auto& name : dir.listing())
            EXPECT_EQ (name.find (".partial"), std::string::npos) << name;
        // Comparing the listings catches stray files that a row did not think to name, and the
        // marker text catches a replaced file, which a list of names would not show.
        if (c.code != 0)
        {
            EXPECT_EQ (dir.listing(), before);
            EXPECT_EQ (dir.file ("existing.wav").loadFileAsString(), "keep me");
        }
        // An empty message with code 0 marks the --quiet row. The search above proves nothing for
        // it, so silence on both streams is checked here.
        if (c.code == 0 && c.message.empty())
        {
            EXPECT_TRUE (result.out.empty() && result.err.empty());
        }
    }
}

// Reads the written files back, where the table above only trusts the summary text. Without
// options OUT takes the bit depth of IN, and options may change the depth or add a tail.
TEST (RenderCommandLine, WritesStereoAtTheInputsBitDepthAndLength)
{
    // One render and the format its file must have.
    struct Output
    {
        std::string in, out;
        std::vector<std::string> extra;
        double rate;
        int bits;
        bool isFloat;
        // Frames per channel, not samples over both channels.
        int frames;
    };
    // A tail of 0.5 s at 48000 Hz adds 24000 frames. Turning compensation off or using blocks of
    // 100 must not change the length, and 32 bits means floating point whether asked for by
    // --bits, by --float or by both.
    const std::vector<Output> outputs {
        { "in.wav", "a.wav", {}, 48000.0, 16, false, 4800 },
        { "mono.wav", "b.wav", {}, 44100.0, 24, false, 4410 },
        { "in.aiff", "c.flac", {}, 48000.0, 24, false, 4800 },
        { "in.wav", "d.flac", {}, 48000.0, 16, false, 4800 },
        { "in.wav", "e.wav", { "--float", "--tail", "0.5" }, 48000.0, 32, true, 4800 + 24000 },
        { "in.wav", "f.wav", { "--no-compensation", "--block", "100" }, 48000.0, 16, false, 4800 },
        { "in.aiff", "g.wav", { "--bits", "16" }, 48000.0, 16, false, 4800 },
        { "in.wav", "h.wav", { "--bits", "24" }, 48000.0, 24, false, 4800 },
        { "in.wav", "i.wav", { "--bits=32" }, 48000.0, 32, true, 4800 },
        { "in.wav", "j.flac", { "--bits", "24" }, 48000.0, 24, false, 4800 },
        { "float.wav", "k.flac", { "--bits", "16" }, 48000.0, 16, false, 4800 },
        { "in.wav", "l.wav", { "--float", "--bits", "32" }, 48000.0, 32, true, 4800 },
    };

    // Shared by all rows, which works because every OUT name is different; a repeated one would be
    // refused without --force.
    ScratchDirectory dir;
    makeInputs (dir);
    for (const auto& o : outputs)
    {
        SCOPED_TRACE (o.out);
        std::vector<std::string> args { o.in, o.out };
        args.insert (args.end(), o.extra.begin(), o.extra.end());
        // An ASSERT, because without a finished render there is no file to read back; it ends the
        // whole test, not just this row.
        ASSERT_EQ (rendertest::run (args).code, 0);

        const auto file = rendertest::readAudio (dir.file (o.out));
        // Two channels even for mono.wav.
        EXPECT_EQ (file.audio.getNumChannels(), 2);
        EXPECT_EQ (file.audio.getNumSamples(), o.frames);
        // Exact comparison is fine: both rates are whole numbers, which a double holds without
        // rounding.
        EXPECT_EQ (file.sampleRate, o.rate);
        EXPECT_EQ (file.bits, o.bits);
        EXPECT_EQ (file.floatingPoint, o.isFloat);
    }
}

// The renderer's files and its face: state files in the standalone's format in and out, the
// demo's files, the progress bar, and the built program itself (exit codes, an interrupted
// render leaving nothing behind).
#include "DemoJob.h"
#include "RenderTestSupport.h"
#include "processor/ParameterLayout.h"
#include "processor/TarnwickProcessor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using rendertest::ScratchDirectory;

const char* const allIds[] = { ParameterIds::speed, ParameterIds::mix, ParameterIds::output, ParameterIds::tension,
                               ParameterIds::bypass, ParameterIds::mode, ParameterIds::loopTiming,
                               ParameterIds::loopDivision, ParameterIds::loopMs };

float plain (TarnwickProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

void setPlain (TarnwickProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** What the standalone's "Load state..." does with a file: the raw block to setStateInformation. */
void loadLikeTheStandalone (TarnwickProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
}
} // namespace

TEST (RenderFiles, StateFilesRoundTripInTheStandalonesFormat)
{
    ScratchDirectory dir;
    rendertest::writeAudio (dir.file ("in.wav"), rendertest::testSignal (2, 4800), 48000.0, 16);

    // "Save current state..." writes the raw state block to a file.
    TarnwickProcessor saved;
    setPlain (saved, ParameterIds::mode, 2.0f);
    setPlain (saved, ParameterIds::mix, 37.5f);
    setPlain (saved, ParameterIds::tension, -0.25f);
    setPlain (saved, ParameterIds::loopTiming, 1.0f);
    setPlain (saved, ParameterIds::loopDivision, 3.0f);
    setPlain (saved, ParameterIds::loopMs, 500.0f);
    setPlain (saved, ParameterIds::speed, 62.5f);
    setPlain (saved, ParameterIds::bypass, 1.0f);
    juce::MemoryBlock block;
    saved.getStateInformation (block);
    ASSERT_TRUE (dir.file ("a.state").replaceWithData (block.getData(), block.getSize()));

    // Loaded and saved again unchanged: the same bytes, so the standalone loads it back.
    ASSERT_EQ (rendertest::run ({ "in.wav", "out.wav", "--state", "a.state", "--save-state", "b.state" }).code, 0);
    juce::MemoryBlock again;
    ASSERT_TRUE (dir.file ("b.state").loadFileAsData (again));
    EXPECT_EQ (again, block);

    TarnwickProcessor loaded;
    loadLikeTheStandalone (loaded, dir.file ("b.state"));
    for (const auto* id : allIds)
        EXPECT_EQ (plain (loaded, id), plain (saved, id)) << id;

    // Options apply on top of the state; the rest comes from the file.
    ASSERT_EQ (rendertest::run ({ "in.wav", "out2.wav", "--state", "a.state", "--mix", "80", "--mode", "modern",
                                  "--save-state", "c.state" })
                   .code,
               0);
    TarnwickProcessor overridden;
    loadLikeTheStandalone (overridden, dir.file ("c.state"));
    EXPECT_EQ (plain (overridden, ParameterIds::mix), 80.0f);
    EXPECT_EQ (plain (overridden, ParameterIds::mode), 1.0f);
    for (const auto* id : { ParameterIds::tension, ParameterIds::loopTiming, ParameterIds::loopDivision,
                            ParameterIds::loopMs, ParameterIds::speed, ParameterIds::bypass })
        EXPECT_EQ (plain (overridden, id), plain (saved, id)) << id;

    // A render without --state starts from the defaults.
    ASSERT_EQ (rendertest::run ({ "in.wav", "out3.wav", "--save-state", "d.state" }).code, 0);
    TarnwickProcessor fresh, fromDefaults;
    loadLikeTheStandalone (fromDefaults, dir.file ("d.state"));
    for (const auto* id : allIds)
        EXPECT_EQ (plain (fromDefaults, id), plain (fresh, id)) << id;
}

TEST (RenderFiles, DemoWritesItsFilesTheSameEveryTime)
{
    ScratchDirectory dir;
    const auto first = rendertest::run ({ "--demo", "demo" });
    ASSERT_EQ (first.code, 0) << first.err;
    EXPECT_NE (first.out.find ("Demo files in " + dir.path ("demo")), std::string::npos) << first.out;

    std::map<std::string, juce::MemoryBlock> contents;
    for (const auto& name : demoFileNames())
    {
        SCOPED_TRACE (name);
        const auto file = dir.file ("demo/" + name);
        ASSERT_TRUE (file.existsAsFile());
        ASSERT_TRUE (file.loadFileAsData (contents[name]));
        if (file.hasFileExtension ("png"))
        {
            const auto image = juce::ImageFileFormat::loadFrom (file);
            EXPECT_EQ (image.getWidth(), 1600);
            EXPECT_EQ (image.getHeight(), 480);
        }
        else
        {
            const auto audio = rendertest::readAudio (file);
            EXPECT_EQ (audio.sampleRate, 48000.0);
            EXPECT_EQ (audio.audio.getNumChannels(), 2);
            EXPECT_EQ (audio.audio.getNumSamples(), 8 * 48000);
            EXPECT_GT (audio.audio.getMagnitude (0, audio.audio.getNumSamples()), 0.5f);
        }
    }
    EXPECT_EQ (demoFileNames().size(), 7u);

    // Present files are kept unless --force; with it, the same bytes again.
    const auto refused = rendertest::run ({ "--demo", "demo" });
    EXPECT_EQ (refused.code, 2);
    EXPECT_NE (refused.err.find ("already exists (use --force"), std::string::npos) << refused.err;

    ASSERT_EQ (rendertest::run ({ "--demo", "demo", "--force", "--quiet" }).code, 0);
    for (const auto& name : demoFileNames())
    {
        juce::MemoryBlock again;
        ASSERT_TRUE (dir.file ("demo/" + name).loadFileAsData (again));
        EXPECT_EQ (again, contents[name]) << name;
    }
}

TEST (RenderFiles, ProgressBarMovesOnATerminalOnly)
{
    ScratchDirectory dir;
    rendertest::writeAudio (dir.file ("in.wav"), rendertest::testSignal (2, 96000), 48000.0, 16);

    const auto shown = rendertest::run ({ "in.wav", "a.wav", "--block", "256" }, true);
    ASSERT_EQ (shown.code, 0);
    std::set<int> percents;
    for (std::size_t at = shown.err.find ("] "); at != std::string::npos; at = shown.err.find ("] ", at + 1))
        percents.insert (std::stoi (shown.err.substr (at + 2)));
    EXPECT_GT (percents.size(), 90u);
    EXPECT_EQ (*percents.rbegin(), 100);
    EXPECT_NE (shown.err.find ('\r'), std::string::npos);
    EXPECT_EQ (shown.err.back(), '\r'); // the bar's line is cleared for the summary
    EXPECT_EQ (shown.out.find ('\r'), std::string::npos);

    EXPECT_EQ (rendertest::run ({ "in.wav", "b.wav" }, false).err, "");
    const auto quiet = rendertest::run ({ "in.wav", "c.wav", "--quiet" }, true);
    EXPECT_EQ (quiet.err, "");
    EXPECT_EQ (quiet.out, "");
}

namespace
{
/** Starts the built program; its output goes to a file, so stderr is no terminal. */
pid_t spawnRenderer (const std::vector<std::string>& args, const std::string& outputFile)
{
    std::vector<std::string> all { TARNWICK_RENDER_BINARY };
    all.insert (all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve (all.size() + 1);
    for (auto& a : all)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    pid_t pid = -1;
    posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

int waitForExit (pid_t pid)
{
    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

TEST (RenderFiles, TheProgramReturnsTheDocumentedExitCodes)
{
    ScratchDirectory dir;
    rendertest::writeAudio (dir.file ("in.wav"), rendertest::testSignal (2, 4800), 48000.0, 16);
    const auto log = dir.path ("log.txt");

    struct Case
    {
        std::vector<std::string> args;
        int code;
        std::string text;
    };
    for (const auto& c : { Case { { "--help" }, 0, "Exit codes:" },
                           Case { { "in.wav", "out.wav" }, 0, "out.wav: 0.10 s" },
                           Case { { "missing.wav", "x.wav" }, 1, "no such file" },
                           Case { { "in.wav", "x.wav", "--mix", "150" }, 2, "Mix must be between 0 and 100 %" } })
    {
        SCOPED_TRACE (c.args.front());
        EXPECT_EQ (waitForExit (spawnRenderer (c.args, log)), c.code);
        const auto text = juce::File (log).loadFileAsString().toStdString();
        EXPECT_NE (text.find (c.text), std::string::npos) << text;
        EXPECT_EQ (text.find ('\r'), std::string::npos); // no progress bar when stderr is a file
    }
}

TEST (RenderFiles, AnInterruptedRenderLeavesNothingBehind)
{
    ScratchDirectory dir;
    // Long enough, at one sample per block, to be caught in the middle.
    rendertest::writeAudio (dir.file ("in.wav"), rendertest::testSignal (2, 48000 * 60), 48000.0, 16);
    dir.file ("kept.wav").replaceWithText ("keep me");

    for (const auto* out : { "new.wav", "kept.wav" })
    {
        SCOPED_TRACE (out);
        const auto before = dir.listing();
        const auto pid = spawnRenderer ({ "in.wav", out, "--force", "--block", "1" }, "/dev/null");
        ASSERT_GT (pid, 0);

        // Wait until the render is writing its temporary file, then interrupt it.
        bool writing = false;
        for (int i = 0; i < 2000 && ! writing; ++i)
        {
            juce::Thread::sleep (5);
            for (const auto& name : dir.listing())
                writing = writing || name.find (".partial") != std::string::npos;
        }
        ASSERT_TRUE (writing);
        ::kill (pid, SIGINT);

        int status = 0;
        waitpid (pid, &status, 0);
        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), 128 + SIGINT);
        EXPECT_EQ (dir.listing(), before);
        EXPECT_EQ (dir.file ("kept.wav").loadFileAsString(), "keep me");
    }
}

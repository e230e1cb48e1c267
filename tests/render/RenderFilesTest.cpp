// The renderer's files and its face: state files in the standalone's format in and out, the
// demo's files, the progress bar (fitted to the terminal, on a real pseudo-terminal too), and
// the built program itself (exit codes, an interrupted render leaving nothing behind and saying
// so, the leftovers of a killed one removed by the next render of the same OUT).
#include "DemoJob.h"
#include "ProgressBar.h"
#include "RenderTestSupport.h"
#include "processor/ParameterLayout.h"
#include "processor/TarnwickProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarnwick;

// POSIX leaves it to the program to declare this variable. TerminalRun hands it to posix_spawn so
// that the renderer starts with the environment of the test.
extern char** environ;

namespace
{
using rendertest::ScratchDirectory;

// The check of the defaults compares just the parameters in this list, so one that is missing here
// goes unnoticed there.
const char* const allIds[] = { ParameterIds::speed, ParameterIds::mix, ParameterIds::output, ParameterIds::tension,
                               ParameterIds::bypass, ParameterIds::mode, ParameterIds::loopTiming,
                               ParameterIds::loopDivision, ParameterIds::loopMs };

// Reads the value in the parameter's own units, such as 37.5 for a mix in percent, not in the 0 to
// 1 range that hosts use.
float plain (TarnwickProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// The counterpart of plain(): takes the parameter's own units and converts them, because
// setValueNotifyingHost expects 0 to 1. The conversion also snaps the value to the parameter's
// range and step.
void setPlain (TarnwickProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** What the standalone's "Load state..." does with a file: the raw block to setStateInformation. */
void loadLikeTheStandalone (TarnwickProcessor& processor, const juce::File& file)
{
    // A failing ASSERT here returns from this helper only. The calling test is marked as failed
    // but goes on, with the processor still at the values it had.
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
}
} // namespace

TEST (RenderFiles, StateFilesRoundTripInTheStandalonesFormat)
{
    // While this object lives, its directory is the working directory of the process, so the bare
    // names given to run() below resolve inside it.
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
    // Written by hand rather than by the renderer, so the first file read through --state comes
    // from the processor's own saving code.
    ASSERT_TRUE (dir.file ("a.state").replaceWithData (block.getData(), block.getSize()));

    // Loaded and saved again unchanged: the same bytes, so the standalone loads it back.
    ASSERT_EQ (rendertest::run ({ "in.wav", "out.wav", "--state", "a.state", "--save-state", "b.state" }).code, 0);
    juce::MemoryBlock again;
    ASSERT_TRUE (dir.file ("b.state").loadFileAsData (again));
    // Compares size and bytes. This also covers whatever the block holds beyond the parameters
    // listed in allIds.
    EXPECT_EQ (again, block);

    TarnwickProcessor loaded;
    loadLikeTheStandalone (loaded, dir.file ("b.state"));
    // Exact comparison of floats is right here: both processors hold values that went through the
    // same conversion and the same state format.
    for (const auto* id : allIds)
        EXPECT_EQ (plain (loaded, id), plain (saved, id)) << id;

    // Options apply on top of the state; the rest comes from the file.
    ASSERT_EQ (rendertest::run ({ "in.wav", "out2.wav", "--state", "a.state", "--mix", "80", "--mode", "modern",
                                  "--save-state", "c.state" })
                   .code,
               0);
    // The saved state has mix 37.5 and mode 2, the command line says 80 and modern, which is 1.
    // Values of 80 and 1 in c.state therefore show that the options win over the file.
    TarnwickProcessor overridden;
    loadLikeTheStandalone (overridden, dir.file ("c.state"));
    EXPECT_EQ (plain (overridden, ParameterIds::mix), 80.0f);
    EXPECT_EQ (plain (overridden, ParameterIds::mode), 1.0f);
    for (const auto* id : { ParameterIds::tension, ParameterIds::loopTiming, ParameterIds::loopDivision,
                            ParameterIds::loopMs, ParameterIds::speed, ParameterIds::bypass })
        EXPECT_EQ (plain (overridden, id), plain (saved, id)) << id;

    // A render without --state starts from the defaults.
    ASSERT_EQ (rendertest::run ({ "in.wav", "out3.wav", "--save-state", "d.state" }).code, 0);
    // Nothing is ever set on fresh, so it supplies the defaults to compare with and the test needs
    // no copy of their numbers.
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

    // Keeps the bytes of the first run by file name, to be compared with those of the forced
    // second run.
    std::map<std::string, juce::MemoryBlock> contents;
    for (const auto& name : demoFileNames())
    {
        SCOPED_TRACE (name);
        const auto file = dir.file ("demo/" + name);
        ASSERT_TRUE (file.existsAsFile());
        // The index operator creates an empty block for the name, which loadFileAsData then fills.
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
            // Eight seconds at 48 kHz, 384000 frames.
            EXPECT_EQ (audio.audio.getNumSamples(), 8 * 48000);
            // The largest absolute sample over both channels. A silent or nearly silent file would
            // pass the checks above but not this one.
            EXPECT_GT (audio.audio.getMagnitude (0, audio.audio.getNumSamples()), 0.5f);
        }
    }
    // Without this count an empty list would let the loop above pass with no file checked.
    EXPECT_EQ (demoFileNames().size(), 7u);

    // Present files are kept unless --force; with it, the same bytes again.
    const auto refused = rendertest::run ({ "--demo", "demo" });
    // The same exit code as for an option out of range, see the test of the exit codes below.
    EXPECT_EQ (refused.code, 2);
    EXPECT_NE (refused.err.find ("already exists (use --force"), std::string::npos) << refused.err;

    // The demo has to overwrite its files here, so equal bytes in the loop below mean that its
    // content does not depend on the run.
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
    // 96000 frames in blocks of 256 make 375 blocks, each about 0.27 % of the input. That is fine
    // enough for the bar to pass through nearly all whole percentages.
    rendertest::writeAudio (dir.file ("in.wav"), rendertest::testSignal (2, 96000), 48000.0, 16);

    // The last argument tells the renderer that its error stream is a terminal. Both streams are
    // still strings in this process, so the bar can be read back.
    const auto shown = rendertest::run ({ "in.wav", "a.wav", "--block", "256" }, true);
    ASSERT_EQ (shown.code, 0);
    std::set<int> percents;
    // The bar's closing bracket and a space stand right before the percentage. Skipping these two
    // characters puts stoi on the number: it ignores leading blanks and stops at the blank before
    // the percent sign. The set drops the repeats.
    for (std::size_t at = shown.err.find ("] "); at != std::string::npos; at = shown.err.find ("] ", at + 1))
        percents.insert (std::stoi (shown.err.substr (at + 2)));
    EXPECT_GT (percents.size(), 90u);
    // A std::set is ordered, so its last element is the highest percentage shown.
    EXPECT_EQ (*percents.rbegin(), 100);
    EXPECT_NE (shown.err.find ('\r'), std::string::npos);
    EXPECT_EQ (shown.err.back(), '\r'); // the bar's line is cleared for the summary
    // The bar belongs to the error stream alone, which keeps the summary on the output stream free
    // of control characters.
    EXPECT_EQ (shown.out.find ('\r'), std::string::npos);

    // Without a terminal the bar is left out and a successful render prints nothing on the error
    // stream. With --quiet the terminal makes no difference and the summary goes too.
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
    // The path of the program becomes argv[0]. The child inherits the working directory, so
    // relative names in the arguments mean files in the ScratchDirectory of the test.
    std::vector<std::string> all { TARNWICK_RENDER_BINARY };
    all.insert (all.end(), args.begin(), args.end());
    return rendertest::spawnProgram (all, outputFile);
}

using rendertest::waitForExit;
} // namespace

TEST (RenderFiles, TheProgramReturnsTheDocumentedExitCodes)
{
    ScratchDirectory dir;
    rendertest::writeAudio (dir.file ("in.wav"), rendertest::testSignal (2, 4800), 48000.0, 16);
    // Both output streams of the program end up in this file. Each start truncates it, so a case
    // sees only its own text.
    const auto log = dir.path ("log.txt");

    struct Case
    {
        std::vector<std::string> args;
        int code;
        std::string text;
    };
    // The cases cover success (0), a failure while working (1) and a wrong option (2). The 4800
    // frames of the input at 48 kHz are the 0.10 s in the expected summary.
    for (const auto& c : { Case { { "--help" }, 0, "Exit codes:" },
                           Case { { "in.wav", "out.wav" }, 0, "out.wav: 0.10 s" },
                           Case { { "missing.wav", "x.wav" }, 1, "no such file" },
                           Case { { "in.wav", "x.wav", "--mix", "150" }, 2, "Mix must be between 0 and 100 %" } })
    {
        SCOPED_TRACE (c.args.front());
        // The program must have ended before the log is read, or the text could be incomplete.
        EXPECT_EQ (waitForExit (spawnRenderer (c.args, log)), c.code);
        const auto text = juce::File (log).loadFileAsString().toStdString();
        EXPECT_NE (text.find (c.text), std::string::npos) << text;
        EXPECT_EQ (text.find ('\r'), std::string::npos); // no progress bar when stderr is a file
    }
}

TEST (RenderFiles, AnInterruptedRenderLeavesNothingBehind)
{
    // The input written below has 2880000 frames, so with --block 1 the program makes as many
    // processing calls, which leaves time to find it at work.
    ScratchDirectory dir;
    // Long enough, at one sample per block, to be caught in the middle.
    rendertest::writeAudio (dir.file ("in.wav"), rendertest::testSignal (2, 48000 * 60), 48000.0, 16);
    // An output that exists already. An interrupted render must leave its content alone even
    // though --force allows replacing it.
    dir.file ("kept.wav").replaceWithText ("keep me");

    // The first name checks that no new file appears, the second that an existing one survives.
    for (const auto* out : { "new.wav", "kept.wav" })
    {
        SCOPED_TRACE (out);
        const auto before = dir.listing();
        const auto pid = spawnRenderer ({ "in.wav", out, "--force", "--block", "1" }, "/dev/null");
        // A pid of -1 must not reach kill(): it would signal every process the user may signal,
        // and 0 would signal the whole process group of the test.
        ASSERT_GT (pid, 0);

        // Wait until the render is writing its temporary file, then interrupt it.
        bool writing = false;
        // Gives up after 2000 sleeps of 5 ms, about 10 s, so a renderer that never creates its
        // temporary file fails the test and does not hang it.
        for (int i = 0; i < 2000 && ! writing; ++i)
        {
            juce::Thread::sleep (5);
            // The flag is combined with its old value so that a later name in the same listing
            // cannot clear it again.
            for (const auto& name : dir.listing())
                writing = writing || name.find (".partial") != std::string::npos;
        }
        ASSERT_TRUE (writing);
        ::kill (pid, SIGINT);

        int status = 0;
        waitpid (pid, &status, 0);
        // A normal exit shows that the program handled the signal itself. Had SIGINT ended it by
        // default, WIFEXITED would be false and there would have been no cleanup.
        ASSERT_TRUE (WIFEXITED (status));
        // 128 plus the signal number is the convention of shells, here 130.
        EXPECT_EQ (WEXITSTATUS (status), 128 + SIGINT);
        // listing() is sorted and includes hidden files, so equality means the same set of names
        // as before, without a temporary file.
        EXPECT_EQ (dir.listing(), before);
        EXPECT_EQ (dir.file ("kept.wav").loadFileAsString(), "keep me");
    }
}

namespace
{
/** Columns a text takes on a terminal (UTF-8 continuation bytes take none). */
std::size_t columnsOf (const std::string& text)
{
    // Continuation bytes have the bit pattern 10xxxxxx, which the mask 0xc0 reduces to 0x80. The
    // two bytes c3 a9 give c0 and 80, so they count as one column. Each code point is taken as one
    // column wide.
    return static_cast<std::size_t> (std::count_if (text.begin(), text.end(), [] (char c) {
        return (static_cast<unsigned char> (c) & 0xc0u) != 0x80u;
    }));
}

/** The pieces of a terminal's output between carriage returns and line ends. */
std::vector<std::string> screenLines (const std::string& output)
{
    // Starts with one empty line so that back() is valid for the first character. Two separators
    // in a row give an empty line, which does no harm to a check of the width.
    std::vector<std::string> lines (1);
    for (const auto c : output)
    {
        if (c == '\r' || c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

/** The built program with its stderr on a pseudo-terminal of the given width. */
struct TerminalRun
{
    // Sets up the terminal, then starts the program on it. When either fails, pid stays or becomes
    // -1, which the test has to check before it uses the object.
    TerminalRun (const std::vector<std::string>& args, int columns)
    {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process. grantpt and unlockpt must both succeed before the other side can be opened.
        master = ::posix_openpt (O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt (master) != 0 || ::unlockpt (master) != 0)
            return;

        winsize size {};
        size.ws_row = 24;
        // The size is set before the program starts, so the program finds it at its first look.
        // The master is then made non-blocking, because read() below must return when there is
        // nothing to take in.
        size.ws_col = static_cast<unsigned short> (columns);
        ::ioctl (master, TIOCSWINSZ, &size);
        ::fcntl (master, F_SETFL, O_NONBLOCK);

        std::vector<std::string> all { TARNWICK_RENDER_BINARY };
        all.insert (all.end(), args.begin(), args.end());
        // posix_spawn wants pointers to writable characters, ended by a null. They point into the
        // strings of all, which must therefore stay unchanged until the program has been started.
        std::vector<char*> argv;
        argv.reserve (all.size() + 1);
        for (auto& a : all)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        // The child opens the other side of the terminal by name, so the test itself never holds
        // it open. Once the child is gone, reading the master no longer reports EAGAIN, which is
        // how read() learns of the end.
        posix_spawn_file_actions_addopen (&actions, 2, ::ptsname (master), O_RDWR, 0);
        // posix_spawn returns an error number and may leave pid unspecified on failure, so it is
        // set back to the value the test checks for.
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    // Closes the test's side of the terminal only. Collecting the ended program is the work of
    // finish().
    ~TerminalRun()
    {
        if (master >= 0)
            ::close (master);
    }

    /** Takes in what the program printed so far; false once it closed the terminal. */
    bool read()
    {
        char chunk[4096];
        for (;;)
        {
            const auto n = ::read (master, chunk, sizeof (chunk));
            if (n > 0)
                output.append (chunk, static_cast<std::size_t> (n));
            else
                return n < 0 && errno == EAGAIN;
        }
    }

    /** Reads until the program ends; its exit code, or -1 when a signal ended it. */
    int finish()
    {
        int status = 0;
        // With WNOHANG waitpid returns 0 while the program runs. The output is taken in meanwhile,
        // because a terminal buffers only a limited amount and a program blocked on a full one
        // would never end.
        while (waitpid (pid, &status, WNOHANG) == 0)
        {
            read();
            juce::Thread::sleep (2);
        }
        // Picks up what was printed between the last read and the exit, such as the closing
        // message.
        read();
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    // The test's side of the terminal, owned by this object; -1 until it has been opened.
    int master = -1;
    pid_t pid = -1;
    // The bytes as the terminal delivered them, carriage returns included, gathered over all calls
    // of read().
    std::string output;
};
} // namespace

TEST (RenderFiles, OnATerminalTheBarFitsItsWidthShowsTheTimeLeftAndCtrlCSaysNothingWasWritten)
{
    ScratchDirectory dir;
    rendertest::writeAudio (dir.file ("in.wav"), rendertest::testSignal (2, 48000 * 60), 48000.0, 16);
    // 85 columns in 88 bytes, so it cannot fit the 50 columns below, and its two-byte characters
    // make a count of bytes differ from a count of columns.
    const std::string out = "a-rather-long-name-for-the-output-of-this-render-\xc3\xa9\xc3\xa9\xc3\xa9-that-fills-a-narrow-terminal.wav";

    constexpr int columns = 50;
    TerminalRun run ({ "in.wav", out, "--block", "1" }, columns);
    ASSERT_GT (run.pid, 0);

    // Interrupted once the bar has moved a little and knows the time left.
    bool moving = false;
    // Waits up to 4000 times 5 ms, about 20 s, and takes in the output each time.
    for (int i = 0; i < 4000 && ! moving; ++i)
    {
        juce::Thread::sleep (5);
        run.read();
        // The leading blank matters: without it 12 % would match as well. At one sample per block,
        // 2 % is reached after some 57600 of the 2880000 frames.
        moving = run.output.find (" 2 %") != std::string::npos;
    }
    ASSERT_TRUE (moving) << run.output;
    ::kill (run.pid, SIGINT);
    EXPECT_EQ (run.finish(), 128 + SIGINT);

    // The terminal turns each line end into "\r\n".
    auto text = run.output;
    // Turned back into plain line ends so that the remaining carriage returns are those the bar
    // wrote itself, and the closing message can be compared as the program printed it.
    for (auto at = text.find ("\r\n"); at != std::string::npos; at = text.find ("\r\n", at))
        text.replace (at, 2, "\n");

    // Strictly less than the width, so a line takes at most 49 of the 50 columns and the last one
    // stays free.
    for (const auto& line : screenLines (text))
        EXPECT_LT (columnsOf (line), static_cast<std::size_t> (columns)) << '"' << line << '"';

    EXPECT_NE (text.find (" left"), std::string::npos) << text;
    EXPECT_NE (text.find ("..."), std::string::npos) << text; // the name was shortened
    // The line end in front is part of the check: the message must start on a new line and not
    // write over the bar.
    const std::string ending = "\ntarnwick-render: interrupted, nothing was written\n";
    // Has to be an ASSERT, since the subtraction in the next line is unsigned and would wrap
    // around for a shorter text.
    ASSERT_GE (text.size(), ending.size());
    EXPECT_EQ (text.substr (text.size() - ending.size()), ending) << text;
    EXPECT_NE (text.substr (0, text.size() - ending.size()).find_last_of ('%'), std::string::npos); // the bar's line, then the message

    for (const auto& name : dir.listing())
        EXPECT_EQ (name.find (".partial"), std::string::npos) << name;
    EXPECT_FALSE (dir.file (out).exists());
}

TEST (RenderFiles, ABarLineNeverWrapsWhateverTheWidthAndName)
{
    // A short name, one of 304 columns, one with multi-byte characters at both ends, and an empty
    // one.
    const std::string names[] = { "out.wav", std::string (300, 'x') + ".wav", "\xe2\x82\xac" + std::string (60, 'y') + "\xc3\xa9.flac", "" };

    // All combinations are tried, 4 names by 12 widths by 5 fractions by 4 times, which makes 960
    // lines. The time of -1 stands for one that is not known yet.
    for (const auto& name : names)
        for (const auto width : { 300, 120, 80, 60, 40, 30, 24, 16, 12, 8, 2, 1 })
            for (const auto fraction : { 0.0, 0.005, 0.5, 0.999, 1.0 })
                for (const auto secondsLeft : { -1.0, 0.2, 59.0, 3725.0 })
                {
                    const auto line = ProgressBar::line (name, fraction, secondsLeft, width);
                    const auto what = name.substr (0, 20) + " at " + std::to_string (width) + " columns";
                    // The limit is strict, so at a width of 1 only an empty line passes.
                    EXPECT_LT (columnsOf (line), static_cast<std::size_t> (std::max (width, 1))) << what << ": " << line;
                    EXPECT_EQ (line.find ('\n'), std::string::npos) << what;

                    // The numbers come first to stay: the percentage from 8 columns, the time left
                    // from 20.
                    const auto percent = std::to_string (static_cast<int> (fraction * 100.0)) + " %";
                    if (width >= 8)
                    {
                        EXPECT_NE (line.find (percent), std::string::npos) << what << ": " << line;
                    }
                    if (width >= 20)
                    {
                        EXPECT_NE (line.find (" left"), std::string::npos) << what << ": " << line;
                    }
                    // With room enough and a short name the line must begin with the name in full;
                    // rfind with position 0 looks at the start only.
                    if (width >= 80 && name.size() < 20)
                    {
                        EXPECT_EQ (line.rfind (name, 0), 0u) << what << ": " << line;
                    }
                }

    // 59.2 s shows as 1:00, so seconds are rounded up. 3725 s are 1 h, 2 min and 5 s, and an
    // unknown time shows dashes in place of digits.
    EXPECT_NE (ProgressBar::line ("a.wav", 0.5, 59.2, 80).find ("1:00 left"), std::string::npos);
    EXPECT_NE (ProgressBar::line ("a.wav", 0.5, 3725.0, 80).find ("1:02:05 left"), std::string::npos);
    EXPECT_NE (ProgressBar::line ("a.wav", 0.0, -1.0, 80).find ("--:-- left"), std::string::npos);
}

TEST (RenderFiles, LeftoversOfKilledRendersOfTheSameOutAreRemovedAndNothingElse)
{
    ScratchDirectory dir;
    rendertest::writeAudio (dir.file ("in.wav"), rendertest::testSignal (2, 4800), 48000.0, 16);

    // The names a render may have used: without a number, or with one from 2 upwards.
    const std::vector<std::string> leftovers { ".out.partial.wav", ".out.partial2.wav", ".out.partial17.wav" };
    // Near misses that must stay: another extension, another output name, no leading dot,
    // something that is no number, a leading zero, the number 1, the parts in another order, and a
    // further ending.
    const std::vector<std::string> others { ".out.partial.flac", ".other.partial.wav", "out.partial.wav", ".out.partialx.wav",
                                            ".out.partial02.wav", ".out.partial1.wav", ".out.wav.partial", ".out.partial2.wav.bak" };
    for (const auto& name : leftovers)
        dir.file (name).replaceWithText ("left by a killed render");
    for (const auto& name : others)
        dir.file (name).replaceWithText ("not a leftover of out.wav");

    // A directory and a link of the pattern are not files a render left; a file another
    // render is writing right now (it holds its lock) is not a leftover either.
    dir.file (".out.partial3.wav").createDirectory();
    dir.file ("target.txt").replaceWithText ("linked");
    ASSERT_EQ (::symlink (dir.path ("target.txt").c_str(), dir.path (".out.partial4.wav").c_str()), 0);
    dir.file (".out.partial5.wav").replaceWithText ("being written");
    // A lock by flock belongs to the opened file, not to the process. It therefore holds off the
    // renderer too, although run() works in this same process and opens the file anew.
    const auto live = ::open (dir.path (".out.partial5.wav").c_str(), O_RDONLY);
    ASSERT_GE (live, 0);
    ASSERT_EQ (::flock (live, LOCK_EX), 0);

    // The lock must be held for the whole run. It is released before the result is asserted, as a
    // failing ASSERT leaves the test at once and would keep the descriptor open.
    const auto result = rendertest::run ({ "in.wav", "out.wav" });
    ::close (live);
    ASSERT_EQ (result.code, 0) << result.err;

    const auto listing = dir.listing();
    const std::set<std::string> present (listing.begin(), listing.end());
    for (const auto& name : leftovers)
        EXPECT_EQ (present.count (name), 0u) << name;
    for (const auto& name : others)
        EXPECT_EQ (present.count (name), 1u) << name;
    // The directory, the link with its target and the locked file must remain, next to the output
    // that the render has just written.
    for (const auto* name : { ".out.partial3.wav", ".out.partial4.wav", ".out.partial5.wav", "target.txt", "out.wav" })
        EXPECT_EQ (present.count (name), 1u) << name;
}

TEST (RenderFiles, ARenderKilledOutrightLeavesAFileTheNextRenderOfTheSameOutRemoves)
{
    ScratchDirectory dir;
    rendertest::writeAudio (dir.file ("in.wav"), rendertest::testSignal (2, 48000 * 60), 48000.0, 16);
    const auto pid = spawnRenderer ({ "in.wav", "out.wav", "--block", "1" }, "/dev/null");
    ASSERT_GT (pid, 0);

    std::string partial;
    // Waits up to about 10 s and stops at the first listing that shows a temporary file, whose
    // name is kept for the checks below.
    for (int i = 0; i < 2000 && partial.empty(); ++i)
    {
        juce::Thread::sleep (5);
        for (const auto& name : dir.listing())
            if (name.find (".partial") != std::string::npos)
                partial = name;
    }
    ASSERT_FALSE (partial.empty());
    ::kill (pid, SIGKILL);
    // SIGKILL cannot be caught, so the program has no chance to clean up, and waitForExit gives -1
    // for an end by signal. Waiting here also makes sure that the process and its locks are gone
    // before the next render starts.
    EXPECT_EQ (waitForExit (pid), -1);
    EXPECT_TRUE (dir.file (partial).existsAsFile()) << "SIGKILL leaves the temporary file";

    // A tenth of a second of input keeps the second render quick. What counts is that its output
    // has the same name as that of the killed one.
    rendertest::writeAudio (dir.file ("short.wav"), rendertest::testSignal (2, 4800), 48000.0, 16);
    ASSERT_EQ (rendertest::run ({ "short.wav", "out.wav" }).code, 0);
    EXPECT_FALSE (dir.file (partial).exists());
    EXPECT_TRUE (dir.file ("out.wav").existsAsFile());
}

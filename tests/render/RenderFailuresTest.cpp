// Renders that cannot be done, and what they say: an output that cannot be written names OUT
// and the system's reason (no such directory, permission denied, read-only file system, no
// space left); an input cut short or without audio is refused, naming IN. The file-system
// cases run the built program: in a directory without write permission (as "nobody" when the
// tests run as root), and on small or read-only tmpfs mounts in a mount namespace of its own
// (inside a user namespace when not root; skipped where the system allows neither).
#include "DescriptorOutputStream.h"
#include "RenderTestSupport.h"
#include "SafeOutputFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;

namespace
{
using rendertest::ScratchDirectory;

const std::string renderer = TARNWICK_RENDER_BINARY;

/** A mount namespace of its own: root makes one directly, anyone else inside a user
    namespace in which they are root. */
std::vector<std::string> ownMountNamespace()
{
    if (::geteuid() == 0)
        return { "unshare", "--mount" };

    return { "unshare", "--user", "--map-root-user", "--mount" };
}

/** True when this process can make a mount namespace with a tmpfs in it. */
bool canMountInANamespace (const ScratchDirectory& dir)
{
    dir.file ("probe").createDirectory();
    auto command = ownMountNamespace();
    command.insert (command.end(), { "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\"", dir.path ("probe") });
    const auto probe = rendertest::runProgram (command);
    dir.file ("probe").deleteRecursively();
    return probe.code == 0;
}

/** Runs the renderer with OUT in a fresh tmpfs mounted on `folder` with `mountOptions`, in a
    namespace of its own; prints the folder's listing after the render. */
rendertest::RunResult renderIntoMount (const std::string& folder, const std::string& mountOptions,
                                       const std::vector<std::string>& args)
{
    const std::string script = "d=$1; o=$2; shift 2; mount -t tmpfs -o \"$o\" tmpfs \"$d\" || exit 97; "
                               "\"$@\"; rc=$?; echo \"listing:$(ls -A \"$d\")\"; exit $rc";
    auto command = ownMountNamespace();
    command.insert (command.end(), { "sh", "-c", script, "sh", folder, mountOptions, renderer });
    command.insert (command.end(), args.begin(), args.end());
    return rendertest::runProgram (command);
}
} // namespace

TEST (RenderFailures, AnOutputThatCannotBeWrittenNamesOutAndWhy)
{
    ScratchDirectory dir;
    rendertest::writeAudio (dir.file ("in.wav"), rendertest::testSignal (2, 48000), 48000.0, 16);

    // A missing directory: OUT, then the picture.
    {
        const auto result = rendertest::run ({ "in.wav", "nowhere/out.wav" });
        EXPECT_EQ (result.code, 1);
        EXPECT_NE (result.err.find ("OUT nowhere/out.wav: cannot be written (no such directory)"), std::string::npos) << result.err;
        const auto picture = rendertest::run ({ "in.wav", "out.wav", "--picture", "nowhere/out.png" });
        EXPECT_NE (picture.err.find ("--picture nowhere/out.png: cannot be written (no such directory)"), std::string::npos) << picture.err;
        EXPECT_FALSE (dir.file ("out.wav").exists());
    }

    // A directory without write permission. Root may write anywhere, so root runs the
    // renderer as the unprivileged user "nobody".
    {
        dir.file ("locked").createDirectory();
        ::chmod (dir.path ("locked").c_str(), 0555);
        std::vector<std::string> command;
        if (::geteuid() == 0)
            command = { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };
        command.insert (command.end(), { renderer, dir.path ("in.wav"), dir.path ("locked/out.wav") });
        const auto result = rendertest::runProgram (command);
        ::chmod (dir.path ("locked").c_str(), 0755);

        if (result.out.find ("setpriv:") == 0 || result.code == 127)
        {
            std::cout << "[ skipped    ] permission denied: cannot run as another user here (" << result.out << ")\n";
        }
        else
        {
            EXPECT_EQ (result.code, 1) << result.out;
            EXPECT_NE (result.out.find ("OUT " + dir.path ("locked/out.wav") + ": cannot be written (permission denied)"), std::string::npos)
                << result.out;
            EXPECT_TRUE (dir.file ("locked").getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0);
        }
    }

    if (! canMountInANamespace (dir))
        GTEST_SKIP() << "no mount namespace here: the read-only and full file system cases need one";

    // A read-only file system.
    {
        dir.file ("readonly").createDirectory();
        const auto result = renderIntoMount (dir.path ("readonly"), "ro", { dir.path ("in.wav"), dir.path ("readonly/out.wav") });
        EXPECT_EQ (result.code, 1) << result.out;
        EXPECT_NE (result.out.find ("OUT " + dir.path ("readonly/out.wav") + ": cannot be written (read-only file system)"), std::string::npos)
            << result.out;
    }

    // A file system that fills up while OUT is written (1 s of audio is 192 kB): the write
    // failure is OUT's, and nothing is left on the full file system.
    for (const auto* out : { "out.wav", "out.flac" })
    {
        SCOPED_TRACE (out);
        dir.file ("small").createDirectory();
        const auto target = dir.path ("small") + "/" + out;
        const auto result = renderIntoMount (dir.path ("small"), "size=64k", { dir.path ("in.wav"), target });
        EXPECT_EQ (result.code, 1) << result.out;
        EXPECT_NE (result.out.find ("OUT " + target + ": writing failed (no space left on device)"), std::string::npos) << result.out;
        EXPECT_EQ (result.out.find ("IN "), std::string::npos) << result.out;
        EXPECT_NE (result.out.find ("listing:\n"), std::string::npos) << result.out;
    }
}

TEST (RenderFailures, TruncatedInputsAndInputsWithoutAudioAreRefused)
{
    ScratchDirectory dir;
    const auto second = rendertest::testSignal (2, 48000);

    // Files whose headers promise one second, cut to a quarter of it (or to no audio at all).
    struct Cut
    {
        std::string name;
        juce::int64 keepBytes; // from the end of the file's audio data: -1 keeps the header only
        std::string message;
    };
    const auto audioBytes = [] (int frames) { return static_cast<juce::int64> (frames) * 2 * 2; };

    for (const auto& name : { std::string ("cut.wav"), std::string ("cut.aiff") })
    {
        SCOPED_TRACE (name);
        rendertest::writeAudio (dir.file (name), second, 48000.0, 16);
        const auto size = dir.file (name).getSize();

        for (const auto& [keep, held] : { std::pair<juce::int64, std::string> { audioBytes (12000), "0.25 s" },
                                          std::pair<juce::int64, std::string> { 0, "0.00 s" } })
        {
            juce::MemoryBlock whole;
            ASSERT_TRUE (dir.file (name).loadFileAsData (whole));
            const auto cutSize = size - audioBytes (48000) + keep;
            ASSERT_TRUE (dir.file ("short-" + name).replaceWithData (whole.getData(), static_cast<std::size_t> (cutSize)));

            const auto result = rendertest::run ({ "short-" + name, "out.wav" });
            EXPECT_EQ (result.code, 1);
            EXPECT_NE (result.err.find ("IN short-" + name + " is truncated: its header promises 1.00 s, the file holds " + held),
                       std::string::npos)
                << result.err;
            EXPECT_FALSE (dir.file ("out.wav").exists());
        }
    }

    // FLAC: cut to a third of the file, some frames decode.
    {
        rendertest::writeAudio (dir.file ("whole.flac"), second, 48000.0, 16);
        juce::MemoryBlock whole;
        ASSERT_TRUE (dir.file ("whole.flac").loadFileAsData (whole));
        ASSERT_TRUE (dir.file ("cut.flac").replaceWithData (whole.getData(), whole.getSize() / 3));
        const auto result = rendertest::run ({ "cut.flac", "out.wav" });
        EXPECT_EQ (result.code, 1);
        EXPECT_NE (result.err.find ("IN cut.flac is truncated: its header promises 1.00 s, the file holds 0."), std::string::npos) << result.err;

        // The whole file renders.
        EXPECT_EQ (rendertest::run ({ "whole.flac", "whole.wav" }).code, 0);
    }

    // No audio frames at all.
    rendertest::writeAudio (dir.file ("empty.wav"), juce::AudioBuffer<float> (2, 0), 48000.0, 16);
    const auto empty = rendertest::run ({ "empty.wav", "out.wav" });
    EXPECT_EQ (empty.code, 1);
    EXPECT_NE (empty.err.find ("IN empty.wav: holds no audio frames"), std::string::npos) << empty.err;
    EXPECT_FALSE (dir.file ("out.wav").exists());
    for (const auto& name : dir.listing())
        EXPECT_EQ (name.find (".partial"), std::string::npos) << name;
}

TEST (RenderFailures, TheOutputStreamKeepsTheReasonOfTheFirstFailedWrite)
{
    // /dev/full takes nothing: every write fails with "no space left on device".
    const auto full = ::open ("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full here";

    int error = 0;
    {
        DescriptorOutputStream stream (full, error);
        const std::vector<char> block (100000, 'x');
        EXPECT_FALSE (stream.write (block.data(), block.size()));
        EXPECT_FALSE (stream.write ("more", 4));
        stream.flush();
        EXPECT_FALSE (stream.isOk());
    }
    ::close (full);
    EXPECT_EQ (error, ENOSPC);
    EXPECT_EQ (SafeOutputFile::reason (error), "no space left on device");

    // A small write sits in the buffer until the flush, which reports it.
    const auto again = ::open ("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE (again, 0);
    int later = 0;
    {
        DescriptorOutputStream stream (again, later);
        EXPECT_TRUE (stream.write ("RIFF", 4));
        EXPECT_EQ (later, 0);
        stream.flush();
    }
    ::close (again);
    EXPECT_EQ (later, ENOSPC);

    for (const auto& [number, text] : { std::pair<int, const char*> { ENOENT, "no such directory" }, { EACCES, "permission denied" }, { EROFS, "read-only file system" }, { EDQUOT, "disk quota exceeded" }, { EIO, "input/output error" } })
        EXPECT_EQ (SafeOutputFile::reason (number), text) << number;
}

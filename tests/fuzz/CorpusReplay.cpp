// Replays a fuzz target's committed corpus (every file of the folders or files given on the
// command line) through the same checks as the fuzzer, so that the regular test suite keeps
// every seed and every input that once found a fault passing, in any build.
#include "FuzzTarget.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const char* currentInput = "";

std::vector<std::filesystem::path> inputsOf (const std::vector<std::string>& arguments)
{
    std::vector<std::filesystem::path> files;

    for (const auto& argument : arguments)
    {
        const std::filesystem::path path (argument);

        if (std::filesystem::is_directory (path))
        {
            for (const auto& entry : std::filesystem::directory_iterator (path))
                if (entry.is_regular_file())
                    files.push_back (entry.path());
        }
        else
        {
            files.push_back (path);
        }
    }

    std::sort (files.begin(), files.end());
    return files;
}
} // namespace

void fuzz::fail (const char* what)
{
    std::fprintf (stderr, "fuzz invariant broken: %s (input %s)\n", what, currentInput);
    std::abort();
}

int main (int argc, char** argv)
{
    const auto files = inputsOf (std::vector<std::string> (argv + 1, argv + argc));

    if (files.empty())
    {
        std::fprintf (stderr, "usage: %s CORPUS_DIR|FILE...  (no inputs found)\n", argv[0]);
        return 2;
    }

    fuzz::initialise();

    for (const auto& file : files)
    {
        std::ifstream stream (file, std::ios::binary);

        if (! stream)
        {
            std::fprintf (stderr, "cannot read %s\n", file.c_str());
            return 1;
        }

        const std::vector<char> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
        const auto name = file.string();
        currentInput = name.c_str();
        fuzz::runOneInput (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size());
    }

    currentInput = "";
    std::printf ("%zu inputs replayed, all invariants held\n", files.size());
    return 0;
}

/*
 * Decides whether the files a render wants to write may be written, without touching any of them.
 * check first tests the file types by extension, then gathers the outputs in a list and compares
 * each with the input, the state file and the outputs before it. Only then does it ask
 * checkReplaceable, so --force can never override a clash between files.
 */
#include "RenderPaths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace tarnwick
{
namespace fs = std::filesystem;

namespace
{
std::string extensionOf (const std::string& path)
{
    auto ext = fs::path (path).extension().string();
    // Lower-cased, so "Take.FLAC" counts as ".flac". The unsigned char parameter matters because
    // tolower is undefined for negative values.
    std::transform (ext.begin(), ext.end(), ext.begin(),
                    [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return ext;
}
} // namespace

namespace RenderPaths
{
bool isFlac (const std::string& path) { return extensionOf (path) == ".flac"; }

bool same (const std::string& a, const std::string& b)
{
    std::error_code code;
    // Asks the file system first, which also recognises hard links. That needs both files to
    // exist; an output not yet written falls through to the path comparison.
    if (fs::exists (a, code) && fs::exists (b, code) && fs::equivalent (a, b, code))
        return true;

    const auto ca = fs::weakly_canonical (fs::absolute (a, code), code);
    const auto cb = fs::weakly_canonical (fs::absolute (b, code), code);
    return ca == cb;
}

bool checkReplaceable (const std::string& what, const std::string& target, bool force, std::string& error)
{
    std::error_code code;
    // Tested before force is considered, so --force never lets a directory be replaced.
    if (fs::is_directory (target, code))
    {
        error = what + " " + target + ": is a directory";
        return false;
    }
    if (fs::exists (target, code) && ! force)
    {
        error = what + " " + target + ": already exists (use --force to replace it)";
        return false;
    }
    return true;
}

bool check (const RenderOptions& options, std::string& error)
{
    const auto& out = options.outputPath;
    const auto ext = extensionOf (out);

    if (ext != ".wav" && ext != ".wave" && ext != ".flac")
    {
        error = "OUT " + out + ": the output must be a .wav or .flac file";
        return false;
    }
    if (options.floatOutput && ext == ".flac")
    {
        error = "--float: FLAC stores no floating point samples; use a .wav OUT";
        return false;
    }
    // An unset optional does not equal 32, so this applies only when --bits was given.
    if (options.bits == 32 && ext == ".flac")
    {
        error = "--bits 32: FLAC stores 16 or 24 bits; use a .wav OUT for 32-bit float";
        return false;
    }
    if (! options.picturePath.empty() && extensionOf (options.picturePath) != ".png")
    {
        error = "--picture " + options.picturePath + ": the picture must be a .png file";
        return false;
    }

    // Every file this render writes, with the name its messages use.
    std::vector<std::pair<std::string, std::string>> outputs { { "OUT", out } };
    if (! options.picturePath.empty())
        outputs.push_back ({ "--picture", options.picturePath });
    if (! options.saveStateFile.empty())
        outputs.push_back ({ "--save-state", options.saveStateFile });

    for (std::size_t i = 0; i < outputs.size(); ++i)
    {
        const auto& [what, path] = outputs[i];
        if (same (path, options.inputPath))
        {
            error = what + " " + path + ": is the input file; refusing to overwrite it";
            return false;
        }
        // --save-state may name the --state file, which updates it in place. As that file exists,
        // checkReplaceable still asks for --force.
        if (! options.stateFile.empty() && same (path, options.stateFile) && what != "--save-state")
        {
            error = what + " " + path + ": is the --state file; refusing to overwrite it";
            return false;
        }
        // Looking only at earlier entries compares each pair once.
        for (std::size_t j = 0; j < i; ++j)
        {
            if (same (path, outputs[j].second))
            {
                error = what + " " + path + ": is also " + outputs[j].first;
                return false;
            }
        }
        if (! checkReplaceable (what, path, options.force, error))
            return false;
    }
    return true;
}
} // namespace RenderPaths
} // namespace tarnwick

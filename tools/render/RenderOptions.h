// RenderOptions: everything one command line asks of tarnwick-render, read and checked before
// any file is touched. Values are in the units musicians see (percent, dB, ms); every value is
// checked against its parameter's range and refused with that range, never clamped.
// Plain value type, built by parseRenderOptions on the main thread.
#pragma once

#include "AutomationCurve.h"
#include "OptionValues.h"
#include "processor/ParameterFacts.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnwick
{
struct RenderOptions
{
    std::string inputPath;
    std::string outputPath;

    bool showHelp = false;
    bool showVersion = false;
    std::optional<std::string> demoDirectory;

    // Parameters; unset ones keep the value of the state file, or the default.
    std::optional<AutomationCurve> speed; // percent, constant or automated
    std::optional<double> mix;            // percent
    std::optional<double> outputDb;       // dB
    std::optional<double> tension;        // -1..1
    std::optional<double> loopMs;         // ms
    std::optional<tarnwick::Mode> mode;
    std::optional<int> loopTiming;   // 0 sync, 1 free
    std::optional<int> loopDivision; // 0 = 1/32 .. 5 = 1/1
    std::optional<bool> bypass;

    // Play head.
    double beatsPerMinute = 120.0;
    int timeSignatureNumerator = 4;
    int timeSignatureDenominator = 4;

    // Files besides IN and OUT.
    std::string stateFile;
    std::string saveStateFile;
    std::string picturePath;

    // Rendering.
    int blockSize = 512;
    double tailSeconds = 0.0;
    bool compensateLatency = true;
    bool floatOutput = false;
    std::optional<int> bits; // --bits: 16, 24 or 32 (float)
    bool force = false;
    bool quiet = false;
};

/** Reads a command line (without the program name). False with a one-line message, which
    names the option and the allowed values, when anything is wrong. */
bool parseRenderOptions (const std::vector<std::string>& args, RenderOptions& options, std::string& error);

/** The --help text, with the exit codes. */
std::string renderUsageText();

/** The --version line. */
std::string renderVersionText();

/** Exit codes of tarnwick-render. */
namespace RenderExit
{
inline constexpr int success = 0;
inline constexpr int failed = 1; // input unreadable or unsupported, output not writable
inline constexpr int usage = 2;  // command line refused: unknown option, bad value, OUT taken
} // namespace RenderExit
} // namespace tarnwick

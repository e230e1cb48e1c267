// The --help text of tarnwick-render (declared in RenderOptions.h).
#include "NumberText.h"
#include "RenderOptions.h"

namespace tarnwick
{
namespace
{
/** "0..100 (default 100)": a float parameter's range and default as the options take them. */
std::string rangeAndDefault (const tarnwick::FloatParameterFacts& facts)
{
    // Range and default come from the parameter's own facts, so the help follows when those
    // change.
    return NumberText::format (facts.start) + ".." + NumberText::format (facts.end) + " (default "
           + NumberText::format (facts.defaultValue) + ")";
}

/** "sync|free", or only the first and last ("1/32..1/1"): the choices as the options take them. */
std::string choicesText (const tarnwick::ChoiceParameterFacts& facts, bool firstAndLastOnly)
{
    // The names come from OptionValues, and their order in the list is the order shown.
    const auto names = OptionValues::choiceNames (facts);
    // front() and back() need at least one name; an empty list would be undefined behaviour here.
    if (firstAndLastOnly)
        return names.front() + ".." + names.back();

    // The bar goes before each name except the first: text is empty for "sync", which is added
    // bare, and then "|free" follows.
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : "|") + name;
    return text;
}

/** "  --flag VALUE" padded to the help's description column. */
std::string optionColumn (const std::string& option)
{
    // The hand-aligned options in renderUsageText() start their descriptions at this same column,
    // so a change here must be made there too.
    constexpr std::size_t column = 28;
    const auto text = "  " + option;
    // "--bypass" becomes 10 characters with its indent and gets 18 spaces. Text of 28 characters
    // or more is returned unpadded; the comparison also keeps the unsigned subtraction from
    // wrapping round to a huge count.
    return text.size() < column ? text + std::string (column - text.size(), ' ') : text;
}

/** The parameter options and --bpm, their ranges, choices and defaults from the parameters. */
std::string parameterLines()
{
    namespace facts = tarnwick::ParameterFacts;
    // defaultIndex is a position in the list of names and must lie within it, since the subscript
    // is not checked.
    const auto defaultChoice = [] (const tarnwick::ChoiceParameterFacts& parameter) {
        return OptionValues::choiceNames (parameter)[static_cast<std::size_t> (parameter.defaultIndex)];
    };
    // Each name brings its own leading space, so the list can follow "tempo:" directly.
    std::string divisions;
    for (const auto& name : OptionValues::choiceNames (facts::loopDivision))
        divisions += " " + name;

    // As wide as the option column, so continuation lines sit under the description they continue.
    const std::string indent (28, ' ');
    std::string text;
    text += optionColumn ("--speed PERCENT|CURVE") + "Pitch / Speed, " + rangeAndDefault (facts::speed)
            + ". A curve is TIME:VALUE\n";
    // Beats depend on --bpm: at 120 BPM, 4b is 2 seconds.
    text += indent + "breakpoints, times in seconds (1.5s) or beats (4b), linear in\n";
    text += indent + "between, applied once per block:\n";
    // This example holds 100 until 1.5 s, falls in a straight line to 0 at 3 s (50 at 2.25 s),
    // rests there for a second and is back at 100 half a second later.
    text += indent + "--speed 0s:100,1.5s:100,3s:0,4s:0,4.5s:100\n";
    // The choices are part of the option itself and no description follows, so a long list cannot
    // push one out of its column.
    text += optionColumn ("--mode " + choicesText (facts::mode, false)) + "\n";
    text += optionColumn ("--tension T") + rangeAndDefault (facts::tension) + "\n";
    text += optionColumn ("--mix PERCENT") + rangeAndDefault (facts::mix) + "\n";
    text += optionColumn ("--output-db DB") + rangeAndDefault (facts::output) + "\n";
    text += optionColumn ("--bypass") + "render with Bypass on\n";
    text += optionColumn ("--loop-timing " + choicesText (facts::loopTiming, false)) + "Loop Timing (default "
            + defaultChoice (facts::loopTiming) + ")\n";
    // Only the first and last division stand in the option, to keep it within the column; the
    // description then lists them all.
    text += optionColumn ("--division " + choicesText (facts::loopDivision, true)) + "Loop Length at the tempo:"
            + divisions + " (default " + defaultChoice (facts::loopDivision) + ")\n";
    text += optionColumn ("--loop-ms MS") + "free Loop Length, " + rangeAndDefault (facts::loopMs) + "\n";
    // The order matters to the user: an option given beside --state overrides the value loaded
    // from the file.
    text += optionColumn ("--state FILE")
            + "load a saved state (the standalone's \"Save current state...\" file)\n";
    text += indent + "before the options above apply\n";
    // The saved state therefore includes the changes made by the options, not just what --state
    // loaded.
    text += optionColumn ("--save-state FILE") + "write the state the render starts from (after the options), in\n";
    text += indent + "the same format\n\n";
    text += "Play head (playing from 0):\n";
    // The default is read from a fresh RenderOptions, the same starting point runRenderer() hands
    // to the parser, so the help and the parser cannot disagree about it.
    text += optionColumn ("--bpm BPM") + NumberText::format (facts::lowestTempo) + ".."
            + NumberText::format (facts::highestTempo) + " (default " + NumberText::format (RenderOptions().beatsPerMinute)
            + "); also the length of a beat in --speed\n";
    // The text ends with a newline, so the part of the usage text that follows starts on its own
    // line.
    return text;
}
} // namespace

std::string renderUsageText()
{
    // Raw literals print exactly as laid out, line breaks and spaces included, with
    // parameterLines() spliced in between. Unlike the parameter ranges, the limits and defaults
    // written out here, such as 1..65536 and 512 for --block, are plain text and must be changed
    // by hand together with the parser.
    return R"(Usage: tarnwick-render IN OUT [options]
       tarnwick-render --demo DIR [--force] [--quiet]

Renders IN (WAV, AIFF or FLAC; mono or stereo) through Orvane Tarnwick into OUT (.wav, or
.flac), at the input's bit depth. Mono input feeds both channels; OUT is always stereo.

Parameters (unset ones keep the --state file's value, or the default):
)" + parameterLines()
           + R"(  --time-signature N/D      (default 4/4)

Rendering:
  --block N                 host block size, 1..65536 (default 512)
  --tail SECONDS            render this much extra after the input, 0..3600 (default 0)
  --no-compensation         keep the effect's latency instead of lining OUT up with IN
  --bits 16|24|32           OUT's sample format: 16- or 24-bit integer, or 32-bit float
                            (WAV only); default: the input's bit depth
  --float                   write 32-bit float WAV (the same as --bits 32)
  --picture PNG             draw speed and output peaks of the whole render
  --force                   replace OUT (and PNG, --save-state FILE) when present
  --quiet                   no progress bar, no summary; errors and warnings only
  --demo DIR                render a tape stop in every mode from a built-in test signal
  --version                 the version
  -h, --help                this text

OUT is written to a hidden temporary file beside it (.NAME.partial.EXT) and renamed only
when the render succeeded; a render that was killed leaves that file behind, and the next
render of the same OUT removes it. Ctrl-C stops a render with nothing written.

Warnings (the render still succeeds): OUT peaks above 0 dBFS; OUT is digitally silent
though IN is not (in Loop mode a Speed that starts below 100 captures the silence before
the start); an option has no effect (--loop-ms with Loop Timing sync, --division with free,
loop options outside Loop mode).

Exit codes:
  0  rendered
  1  the render failed: input missing, unreadable, truncated, without audio or unsupported
     (format, channels, sample rate), a --state file that is not a Tarnwick state, or an
     output could not be written (the message says why: no such directory, permission
     denied, read-only file system, no space left on device)
  2  the command line was refused: unknown option, bad value, malformed automation, OUT
     equal to IN, OUT present without --force
Interrupted by a signal, it exits with 128 + the signal number (130 for Ctrl-C).
)";
}

std::string renderVersionText()
{
    // JucePlugin_VersionString has to be a macro for a string literal, because the compiler joins
    // it with its neighbours.
    return "tarnwick-render " JucePlugin_VersionString " (Orvane Tarnwick by Velmorrow)\n";
}
} // namespace tarnwick

/*
 * Turns a command line into a filled RenderOptions or a single error message. parseRenderOptions
 * resets both outputs and hands them to a Parser, which writes straight into them. The parser
 * walks the arguments once, looks each option up in one of two tables and lets a handler convert,
 * check and store the value. Checks that span several arguments, such as the file count, the
 * speed's range and --bits against --float, wait until the walk is over, so they do not depend on
 * the order of the options. The first failure ends the parse and can leave the options partly
 * filled.
 */
#include "RenderOptions.h"

#include "NumberText.h"
#include "OptionValues.h"

#include <functional>
#include <map>

namespace tarnwick
{
namespace
{
using namespace OptionValues;

// Holds references to the caller's options and error text, so it must not outlive them. A handler
// that returns false has already set the error, through fail or a helper that ends in it.
class Parser
{
public:
    Parser (RenderOptions& o, std::string& e) : options (o), error (e) {}

    // Repeating an option is allowed and the later value wins: "--mix 20 --mix 40" ends with 40.
    bool run (const std::vector<std::string>& args)
    {
        std::vector<std::string> positional;
        // Option names in their final form, with "=value" cut off and -h turned into --help.
        // checkPositional compares them with the few that --demo allows.
        std::vector<std::string> given;
        bool optionsEnded = false;

        for (std::size_t i = 0; i < args.size(); ++i)
        {
            std::string arg = args[i];

            // A lone "-" and an empty argument count as file names. After "--" everything does, so
            // a file called "-take.wav" can still be given.
            if (optionsEnded || arg.size() < 2 || arg[0] != '-')
            {
                positional.push_back (arg);
                continue;
            }

            if (arg == "--")
            {
                optionsEnded = true;
                continue;
            }

            // Optional, so that "--state=" (a value that is present but empty) stays distinct from
            // "--state" (value in the next argument).
            std::optional<std::string> inlineValue;
            // Only the first "=" splits: "--state=a=b" becomes option "--state" with value "a=b".
            // Single-dash arguments are left whole.
            if (const auto equals = arg.find ('='); arg.rfind ("--", 0) == 0 && equals != std::string::npos)
            {
                inlineValue = arg.substr (equals + 1);
                arg = arg.substr (0, equals);
            }

            if (arg == "-h")
                arg = "--help";

            if (const auto flag = flags().find (arg); flag != flags().end())
            {
                // "--quiet=1" is refused here instead of having its value silently dropped.
                if (inlineValue)
                    return fail (arg + " takes no value");
                flag->second (options);
                given.push_back (arg);
                continue;
            }

            const auto valued = valuedOptions().find (arg);
            if (valued == valuedOptions().end())
                return fail ("unknown option " + arg + " (see --help)");

            // An option's value never starts with "--": "--mode --speed 50" lacks the mode,
            // it does not ask for a mode called "--speed" (write --state=--odd-name for that).
            std::string value;
            // A following argument with a single dash is accepted, so "--output-db -6" reads -6 as
            // the value. The ++i consumes it; without that the loop would meet "-6" again as an
            // unknown option.
            if (inlineValue)
                value = *inlineValue;
            else if (i + 1 < args.size() && args[i + 1].rfind ("--", 0) != 0)
                value = args[++i];
            else
                return fail (arg + " needs a value (see --help)");

            // The handler gets the option's name as well, because several options share one
            // handler, and it has set the error by the time it returns false.
            if (! (this->*(valued->second)) (arg, value))
                return false;
            given.push_back (arg);
        }

        // Help and version need no files, so the final checks are skipped. Mistakes met during the
        // walk still count: "--help --nope" fails. On this path the file names are empty and the
        // speed may be unresolved, so a caller must look at these two fields first.
        if (options.showHelp || options.showVersion)
            return true;

        return checkPositional (positional, given) && resolveSpeed() && checkBits();
    }

private:
    using Handler = bool (Parser::*) (const std::string&, const std::string&);

    // Options without a value. Nothing here sets bypass to false: leaving --bypass out keeps the
    // optional unset, which means "keep what is there", not "off".
    static const std::map<std::string, std::function<void (RenderOptions&)>>& flags()
    {
        static const std::map<std::string, std::function<void (RenderOptions&)>> table {
            { "--help", [] (RenderOptions& o) { o.showHelp = true; } },
            { "--version", [] (RenderOptions& o) { o.showVersion = true; } },
            { "--bypass", [] (RenderOptions& o) { o.bypass = true; } },
            { "--no-compensation", [] (RenderOptions& o) { o.compensateLatency = false; } },
            { "--float", [] (RenderOptions& o) { o.floatOutput = true; } },
            { "--force", [] (RenderOptions& o) { o.force = true; } },
            { "--quiet", [] (RenderOptions& o) { o.quiet = true; } },
        };
        return table;
    }

    // Options that need a value. A new name sent to floatParameter or path also needs its own
    // branch there, because both let an unmatched name fall through to their last target (loopMs
    // and demoDirectory). A name must not appear in flags() too, since run looks there first.
    static const std::map<std::string, Handler>& valuedOptions()
    {
        static const std::map<std::string, Handler> table {
            { "--speed", &Parser::speed },
            { "--mix", &Parser::floatParameter },
            { "--output-db", &Parser::floatParameter },
            { "--tension", &Parser::floatParameter },
            { "--loop-ms", &Parser::floatParameter },
            { "--mode", &Parser::mode },
            { "--loop-timing", &Parser::loopTiming },
            { "--division", &Parser::division },
            { "--bpm", &Parser::bpm },
            { "--time-signature", &Parser::timeSignature },
            { "--state", &Parser::path },
            { "--save-state", &Parser::path },
            { "--picture", &Parser::path },
            { "--demo", &Parser::path },
            { "--block", &Parser::block },
            { "--tail", &Parser::tail },
            { "--bits", &Parser::bits },
        };
        return table;
    }

    // Returns false so that a caller can report and leave in one statement.
    bool fail (const std::string& message)
    {
        error = message;
        return false;
    }

    bool failValue (const std::string& flag, const std::string& value, const std::string& why)
    {
        return fail (flag + " " + value + ": " + why);
    }

    bool number (const std::string& flag, const std::string& value, double& result)
    {
        return NumberText::parse (value, result) || failValue (flag, value, "not a number");
    }

    // The range comes from the option's own entry, with both ends allowed. Nothing is stored until
    // the value has passed.
    bool floatParameter (const std::string& flag, const std::string& value)
    {
        const auto& option = floatOption (flag);
        double x = 0.0;
        if (! number (flag, value, x))
            return false;
        if (x < option.minimum || x > option.maximum)
            return failValue (flag, value, option.rangeText());

        // Held as a std::string so that == compares the text. The conditional picks one of four
        // optionals by reference and assigns to it, with loopMs as the fall-through.
        const std::string id = option.parameterId;
        (id == "mix" ? options.mix : id == "output" ? options.outputDb
                                 : id == "tension"  ? options.tension
                                                    : options.loopMs) = x;
        return true;
    }

    bool speed (const std::string& flag, const std::string& value)
    {
        // Kept as typed because the range is checked later, in resolveSpeed, whose messages quote
        // it. A colon in the value selects the curve syntax; "50" takes the constant path.
        speedText = value;
        if (value.find (':') == std::string::npos)
        {
            double x = 0.0;
            if (! number (flag, value, x))
                return false;
            options.speed = AutomationCurve::constant (x);
            return true;
        }

        // Parsed into a local curve, so a refused one never reaches the options.
        AutomationCurve curve;
        std::string why;
        if (! AutomationCurve::parse (value, curve, why))
            return failValue (flag, value, why);
        options.speed = curve;
        return true;
    }

    // Beat times need the tempo, which may come later on the command line.
    bool resolveSpeed()
    {
        if (! options.speed)
            return true;
        const auto& option = floatOption ("--speed");
        std::string why;
        if (options.speed->resolve (options.beatsPerMinute, option.minimum, option.maximum,
                                    option.rangeText(), why))
            return true;
        // A constant fails with the allowed range alone, while a curve passes on the reason that
        // resolve wrote.
        if (options.speed->isConstant())
            return failValue ("--speed", speedText, option.rangeText());
        return failValue ("--speed", speedText, why);
    }

    bool mode (const std::string& flag, const std::string& value)
    {
        int index = 0;
        // The same list serves for matching and for the error message, so the message offers
        // exactly the names that were compared.
        const auto names = choiceNames (tarnwick::ParameterFacts::mode);
        if (! choice (value, names, index))
            return failValue (flag, value, "Mode must be " + listText (names, " or "));
        options.mode = tarnwick::modeFromIndex (index);
        return true;
    }

    bool loopTiming (const std::string& flag, const std::string& value)
    {
        int index = 0;
        const auto names = choiceNames (tarnwick::ParameterFacts::loopTiming);
        if (! choice (value, names, index))
            return failValue (flag, value, "Loop Timing must be " + listText (names, " or "));
        options.loopTiming = index;
        return true;
    }

    bool division (const std::string& flag, const std::string& value)
    {
        int index = 0;
        const auto names = choiceNames (tarnwick::ParameterFacts::loopDivision);
        if (! choice (value, names, index))
            return failValue (flag, value, "Loop Length must be one of " + listText (names, ", "));
        // Stored as an index into the names, as loopTiming is; only mode is converted to an enum.
        options.loopDivision = index;
        return true;
    }

    bool bpm (const std::string& flag, const std::string& value)
    {
        double x = 0.0;
        if (! number (flag, value, x))
            return false;
        namespace facts = tarnwick::ParameterFacts;
        if (x < facts::lowestTempo || x > facts::highestTempo)
            return failValue (flag, value,
                              "tempo must be between " + NumberText::format (facts::lowestTempo) + " and "
                                  + NumberText::format (facts::highestTempo) + " BPM");
        // resolveSpeed uses this tempo after the walk, so it must have passed its range check by
        // then.
        options.beatsPerMinute = x;
        return true;
    }

    bool timeSignature (const std::string& flag, const std::string& value)
    {
        if (! parseTimeSignature (value, options.timeSignatureNumerator, options.timeSignatureDenominator))
            return failValue (flag, value, "time signature must look like 3/4 (1 to 64 beats of "
                                           "1, 2, 4, 8, 16, 32 or 64)");
        return true;
    }

    bool block (const std::string& flag, const std::string& value)
    {
        long long n = 0;
        // The number is judged only if parsing succeeded, and the limits guarantee that the cast
        // to int below loses nothing.
        if (! NumberText::parseInteger (value, n) || n < 1 || n > 65536)
            return failValue (flag, value, "block size must be a whole number between 1 and 65536 samples");
        options.blockSize = static_cast<int> (n);
        return true;
    }

    bool tail (const std::string& flag, const std::string& value)
    {
        double x = 0.0;
        if (! number (flag, value, x))
            return false;
        if (x < 0.0 || x > 3600.0)
            return failValue (flag, value, "tail must be between 0 and 3600 seconds");
        options.tailSeconds = x;
        return true;
    }

    bool bits (const std::string& flag, const std::string& value)
    {
        long long n = 0;
        if (! NumberText::parseInteger (value, n) || (n != 16 && n != 24 && n != 32))
            return failValue (flag, value, "the output's sample format must be 16, 24 or 32 (float) bits");
        options.bits = static_cast<int> (n);
        return true;
    }

    bool checkBits()
    {
        // "--float --bits 32" agrees and passes, while "--bits 24 --float" is refused in either
        // order. The optional is tested before it is dereferenced, since reading an empty one is
        // undefined.
        if (options.floatOutput && options.bits && *options.bits != 32)
            return fail ("--bits " + std::to_string (*options.bits) + " cannot be combined with --float (32-bit float)");
        return true;
    }

    // demoDirectory.emplace() runs only when the flag is none of the other three, so the optional
    // is filled for --demo alone. checkPositional relies on that to recognise a demo run.
    bool path (const std::string& flag, const std::string& value)
    {
        // For the three plain string fields an empty name means "not given", so "--state=" would
        // otherwise be ignored without a word.
        if (value.empty())
            return fail (flag + " needs a file name");
        (flag == "--state" ? options.stateFile : flag == "--save-state" ? options.saveStateFile
                                             : flag == "--picture"      ? options.picturePath
                                                                        : options.demoDirectory.emplace()) = value;
        return true;
    }

    bool checkPositional (const std::vector<std::string>& positional, const std::vector<std::string>& given)
    {
        // A demo returns before files are counted, leaving inputPath and outputPath empty. As
        // --speed and --bits are refused with it, the checks that follow have nothing to reject.
        if (options.demoDirectory)
        {
            for (const auto& flag : given)
                if (flag != "--demo" && flag != "--force" && flag != "--quiet")
                    return fail (flag + " cannot be combined with --demo (it renders its own settings)");
            if (! positional.empty())
                return fail ("--demo takes no input or output file (got " + positional.front() + ")");
            return true;
        }

        // Exactly two names are needed. With three or more, the message quotes positional[2], the
        // first one too many.
        if (positional.size() != 2)
            return fail (positional.empty()       ? "missing IN and OUT (usage: tarnwick-render IN OUT [options], see --help)"
                         : positional.size() == 1 ? "missing OUT (usage: tarnwick-render IN OUT [options])"
                                                  : "too many files: " + positional[2] + " (usage: tarnwick-render IN OUT [options])");

        options.inputPath = positional[0];
        options.outputPath = positional[1];
        return true;
    }

    RenderOptions& options;
    std::string& error;
    std::string speedText;
};
} // namespace

bool parseRenderOptions (const std::vector<std::string>& args, RenderOptions& options, std::string& error)
{
    // Starting from defaults keeps values of an earlier call from leaking in. After a false
    // return, only the error text should be used.
    options = RenderOptions {};
    error.clear();
    return Parser (options, error).run (args);
}
} // namespace tarnwick

// Fuzz target: the renderer's whole command line. An input is the argument list, one argument
// per line. A refused command line must come with a one-line message; an accepted one must hold
// only values within their documented ranges, and applying it to a processor's parameters (as
// the renderer does before a render) must leave every parameter finite, within its range and
// at the value asked for. Only the reading is fuzzed: no file named on the line is touched.
#include "FuzzTarget.h"

#include "CurveChecks.h"
#include "OptionValues.h"
#include "ParameterControl.h"
#include "RenderOptions.h"
#include "processor/ParameterLayout.h"
#include "processor/TarnwickProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <string>
#include <vector>

using namespace tarnwick;

namespace
{
// Splits at each newline and keeps empty arguments: "a\n\nb\n" becomes "a", "" and "b". Other
// bytes, zero bytes included, stay in the argument as they are.
std::vector<std::string> argumentsOf (const std::uint8_t* data, std::size_t size)
{
    std::string text (reinterpret_cast<const char*> (data), size);

    // Drops one final newline only, so that a file ending in a newline gains no extra argument;
    // "a\n\n" still gives "a" and "".
    if (! text.empty() && text.back() == '\n')
        text.pop_back();

    std::vector<std::string> arguments;

    // The loop below pushes at least one argument, so without this an empty input would become one
    // empty argument instead of none. An input of a single newline ends here too.
    if (text.empty())
        return arguments;

    std::size_t start = 0;

    for (;;)
    {
        const auto end = text.find ('\n', start);
        arguments.push_back (text.substr (start, end == std::string::npos ? std::string::npos : end - start));

        if (end == std::string::npos)
            return arguments;

        start = end + 1;
    }
}

// An option that was not given passes. The limits come from the option table under the same flag,
// so a new range there needs no change here.
void requireWithin (const std::optional<double>& value, const char* flag)
{
    if (! value)
        return;

    const auto& option = OptionValues::floatOption (flag);
    fuzz::require (std::isfinite (*value) && *value >= option.minimum && *value <= option.maximum,
                   "a float parameter option lies within its parameter's range");
}

// The last valid index is inclusive: 1 for a choice of two, 5 for a choice of six.
void requireWithin (const std::optional<int>& value, int last)
{
    if (value)
        fuzz::require (*value >= 0 && *value <= last, "a choice option is a valid index");
}

void requireSoundOptions (const RenderOptions& options)
{
    requireWithin (options.mix, "--mix");
    requireWithin (options.outputDb, "--output-db");
    requireWithin (options.tension, "--tension");
    requireWithin (options.loopMs, "--loop-ms");
    if (options.mode)
        requireWithin (tarnwick::indexOf (*options.mode), tarnwick::ParameterFacts::mode.lastIndex());
    requireWithin (options.loopTiming, 1);
    requireWithin (options.loopDivision, 5);

    if (options.speed)
    {
        const auto& speed = OptionValues::floatOption ("--speed");
        fuzz::requireSoundCurve (*options.speed, speed.minimum, speed.maximum);
    }

    fuzz::require (std::isfinite (options.beatsPerMinute) && options.beatsPerMinute >= 20.0
                       && options.beatsPerMinute <= 400.0,
                   "the tempo lies within 20..400");
    // d & (d - 1) clears the lowest set bit, so it is 0 only for a power of two: 8 & 7 is 0, but 6
    // & 5 is 4. The test d >= 1 has to stand beside it, because 0 would pass the bit test.
    const auto d = options.timeSignatureDenominator;
    fuzz::require (options.timeSignatureNumerator >= 1 && options.timeSignatureNumerator <= 64 && d >= 1 && d <= 64
                       && (d & (d - 1)) == 0,
                   "the time signature has 1..64 beats of a power of two up to 64");
    fuzz::require (options.blockSize >= 1 && options.blockSize <= 65536, "the block size lies within 1..65536");
    fuzz::require (! options.bits || *options.bits == 16 || *options.bits == 24 || *options.bits == 32,
                   "an output sample format is 16, 24 or 32 bits");
    // --float without a bit depth passes; together with 16 or 24 bits it must have been refused.
    fuzz::require (! (options.floatOutput && options.bits && *options.bits != 32), "--float is 32-bit float");
    fuzz::require (std::isfinite (options.tailSeconds) && options.tailSeconds >= 0.0 && options.tailSeconds <= 3600.0,
                   "the tail lies within 0..3600 s");

    // A demo must come alone: any path, parameter option or bypass beside it should have been
    // refused by the parser. The other settings, such as tempo and block size, are not restricted
    // here.
    if (options.demoDirectory)
    {
        fuzz::require (! options.demoDirectory->empty(), "a demo has a folder");
        fuzz::require (options.inputPath.empty() && options.outputPath.empty(), "a demo takes no IN or OUT");
        fuzz::require (! options.speed && ! options.mix && ! options.outputDb && ! options.tension && ! options.loopMs
                           && ! options.mode && ! options.loopTiming && ! options.loopDivision && ! options.bypass,
                       "a demo takes no parameter");
    }
}

/** The value a parameter holds once set to plain through its normalised range, as a host sets it. */
float storedValue (juce::RangedAudioParameter& parameter, float plain)
{
    // The trip through 0..1 can round or snap the number, so a comparison with the plain value
    // itself could fail although the option was applied correctly.
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (plain));
}

struct OptionsFuzzer
{
    // Resets all parameters, applies the options, then checks twice: every parameter for its
    // range, and each option given for its exact value.
    void requireApplied (const RenderOptions& options)
    {
        auto& parameters = processor.parameters;

        // From the defaults every time, so that each input stands alone.
        for (auto* listed : processor.getParameters())
            listed->setValueNotifyingHost (listed->getDefaultValue());

        ParameterControl::applyOptions (parameters, options);

        for (auto* listed : processor.getParameters())
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (listed);
            fuzz::require (parameter != nullptr, "every parameter is ranged");
            // The raw value is in the parameter's own units, not 0..1, so it is compared with the
            // range's start and end.
            const auto raw = parameters.getRawParameterValue (parameter->paramID)->load();
            const auto& range = parameter->getNormalisableRange();
            fuzz::require (std::isfinite (raw) && raw >= range.start && raw <= range.end,
                           "an applied parameter is finite and within its range");
        }

        // Generic, because the options hold either a double or an int. An empty option says
        // nothing about its parameter and is skipped.
        const auto expect = [&parameters] (const char* id, auto value) {
            if (! value)
                return;

            auto* parameter = parameters.getParameter (id);
            // Has to come before storedValue, which dereferences the pointer.
            fuzz::require (parameter != nullptr, "the option's parameter exists");
            fuzz::require (ParameterControl::plainValue (parameters, id)
                               == storedValue (*parameter, static_cast<float> (*value)),
                           "an applied option gives its parameter the value asked for");
        };

        expect (ParameterIds::mix, options.mix);
        expect (ParameterIds::output, options.outputDb);
        expect (ParameterIds::tension, options.tension);
        expect (ParameterIds::loopMs, options.loopMs);
        if (options.mode)
            expect (ParameterIds::mode, std::optional<int> (tarnwick::indexOf (*options.mode)));
        expect (ParameterIds::loopTiming, options.loopTiming);
        expect (ParameterIds::loopDivision, options.loopDivision);

        // Bypass is a plain flag without a value, so it is checked only when it is set.
        if (options.bypass)
            fuzz::require (ParameterControl::plainValue (parameters, ParameterIds::bypass) == 1.0f, "--bypass switches Bypass on");

        // A speed curve changes over time, but the parameter holds one number: the curve's value
        // at 0 s.
        if (options.speed)
            expect (ParameterIds::speed, std::optional<double> (options.speed->valueAt (0.0)));
    }

    // Shared by all inputs, which is why requireApplied goes back to the defaults first.
    TarnwickProcessor processor;
};

// Plain pointers that are never deleted, so no processor is destroyed at exit after the framework
// it needs.
juce::ScopedJuceInitialiser_GUI* framework = nullptr;
OptionsFuzzer* fuzzer = nullptr;
} // namespace

void fuzz::initialise()
{
    // The framework has to exist before OptionsFuzzer constructs its processor.
    framework = new juce::ScopedJuceInitialiser_GUI();
    fuzzer = new OptionsFuzzer();
}

// Parses the input, then takes one of three ways out: a refusal needs its message, a help or
// version request ends early, and anything else has its values checked before they are applied.
void fuzz::runOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto arguments = argumentsOf (data, size);
    RenderOptions options;
    std::string error;

    if (! parseRenderOptions (arguments, options, error))
    {
        require (! error.empty() && error.find ('\n') == std::string::npos, "a refusal comes with a one-line message");
        return;
    }

    require (error.empty(), "an accepted command line leaves no message");

    // Such a command line counts as accepted, but its other values are neither checked nor
    // applied.
    if (options.showHelp || options.showVersion)
        return;

    requireSoundOptions (options);
    fuzzer->requireApplied (options);
}

// Fuzz target: the renderer's speed automation ("0s:100,1.5s:100,3s:0", times in seconds or
// beats). An input is the curve text, optionally followed by '|' and a tempo ("0b:100,8b:0|96").
// The curve is read and resolved directly and through the whole command line; both must agree,
// a refusal must come with a message, and an accepted curve must be sound (CurveChecks.h). The
// whole input also goes to the number readers the curve and every option use: what they accept
// must be decimal text and a finite number. Nothing here touches a file: the command line
// names files but is only read.
#include "FuzzTarget.h"

#include "CurveChecks.h"
#include "NumberText.h"
#include "OptionValues.h"
#include "RenderOptions.h"

#include <cmath>
#include <string>

using namespace tarnwick;

void fuzz::initialise() {}

namespace
{
void requireDecimalNumbers (const std::string& text)
{
    double number = 0.0;
    if (NumberText::parse (text, number))
        fuzz::require (std::isfinite (number) && text.find_first_not_of ("0123456789+-.eE") == std::string::npos,
                       "an accepted number is finite decimal text");

    long long whole = 0;
    if (NumberText::parseInteger (text, whole))
        fuzz::require (text.find_first_not_of ("0123456789+-") == std::string::npos,
                       "an accepted whole number is decimal digits");
}
} // namespace

void fuzz::runOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string input (reinterpret_cast<const char*> (data), size);
    requireDecimalNumbers (input);
    std::string text = input;
    std::string tempoText = "120";

    if (const auto bar = input.rfind ('|'); bar != std::string::npos)
    {
        text = input.substr (0, bar);
        tempoText = input.substr (bar + 1);
    }

    double beatsPerMinute = 0.0;
    if (! NumberText::parse (tempoText, beatsPerMinute) || beatsPerMinute < 20.0 || beatsPerMinute > 400.0)
    {
        beatsPerMinute = 120.0;
        tempoText = "120";
    }

    const auto& option = OptionValues::floatOption ("--speed");
    AutomationCurve curve;
    std::string error;
    bool accepted = AutomationCurve::parse (text, curve, error);

    if (accepted)
    {
        require (! curve.getPoints().empty(), "a read curve has a breakpoint");
        accepted = curve.resolve (beatsPerMinute, option.minimum, option.maximum, option.rangeText(), error);
    }

    if (accepted)
        requireSoundCurve (curve, option.minimum, option.maximum);
    else
        require (! error.empty(), "a refused curve comes with a message");

    // The command line takes the same text (a curve when it holds a ':', else a constant).
    RenderOptions options;
    std::string commandLineError;
    const bool commandLineAccepted = parseRenderOptions ({ "in.wav", "out.wav", "--speed", text, "--bpm", tempoText },
                                                         options, commandLineError);

    if (text.find (':') != std::string::npos)
        require (commandLineAccepted == accepted, "the command line accepts exactly the curves the reader accepts");

    if (commandLineAccepted)
    {
        require (options.speed.has_value(), "an accepted --speed sets the speed");
        requireSoundCurve (*options.speed, option.minimum, option.maximum);
    }
    else
    {
        require (! commandLineError.empty() && commandLineError.rfind ("--speed ", 0) == 0,
                 "a refused --speed names the option");
    }
}

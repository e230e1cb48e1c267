// AutomationCurve: the speed automation of one render, a list of time:value breakpoints read
// from the command line ("0s:100,1.5s:100,3s:0", times in seconds or beats) and evaluated once
// per block, linearly between breakpoints, like a host's automation lane. Plain value type,
// used on the rendering thread by OfflineRender; owned by RenderOptions.
#pragma once

#include <string>
#include <vector>

namespace tarnwick
{
class AutomationCurve
{
public:
    /** One breakpoint as written: a time in seconds or in beats, and a value. */
    struct Point
    {
        double time = 0.0;
        bool inBeats = false;
        double value = 0.0;
    };

    /** A constant curve (a plain number on the command line). */
    static AutomationCurve constant (double value);

    /** Reads "TIME:VALUE,TIME:VALUE,...". TIME is a number with "s" (seconds, also the default
        when no unit is given) or "b" (beats). Returns false with a message (without the option
        name) when a breakpoint is malformed. Values and ordering are checked by validate(). */
    static bool parse (const std::string& text, AutomationCurve& result, std::string& error);

    /** Converts beat times at this tempo and checks that each converts to a finite number of
        seconds, that values lie in [minimum, maximum] and that times never decrease (equal
        times make a step). False with a message otherwise. */
    bool resolve (double beatsPerMinute, double minimum, double maximum,
                  const std::string& rangeText, std::string& error);

    /** The value at a time in seconds: the first value before the first breakpoint, the last
        after the last one, linear in between; at a step, the later value. Needs resolve(). */
    double valueAt (double seconds) const noexcept;

    /** True when the curve is a single value. */
    bool isConstant() const noexcept { return points.size() == 1; }

    /** Breakpoints as written (times converted to seconds after resolve()). */
    const std::vector<Point>& getPoints() const noexcept { return points; }

private:
    std::vector<Point> points;
};
} // namespace tarnwick

/*
 * Turns breakpoint text into a list of points and reads a value from it at a given time. parse()
 * fills the list and keeps the unit as written, resolve() rewrites beats to seconds in place and
 * checks range and order, and valueAt() then interpolates without checking. A curve with beat
 * times or unsorted points must therefore go through resolve() before valueAt().
 */
#include "AutomationCurve.h"

#include "NumberText.h"

#include <cmath>

namespace tarnwick
{
AutomationCurve AutomationCurve::constant (double value)
{
    AutomationCurve curve;
    curve.points.push_back ({ 0.0, false, value });
    return curve;
}

bool AutomationCurve::parse (const std::string& text, AutomationCurve& result, std::string& error)
{
    result.points.clear();
    std::size_t start = 0;

    // The bound includes text.size(), so empty text and the empty item after a trailing comma
    // still enter the loop and are refused as malformed.
    while (start <= text.size())
    {
        const auto comma = text.find (',', start);
        const auto item = text.substr (start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto colon = item.find (':');

        if (colon == std::string::npos)
        {
            error = "malformed breakpoint '" + item + "' (expected TIME:VALUE, e.g. 1.5s:50 or 4b:0)";
            return false;
        }

        auto timeText = item.substr (0, colon);
        Point point;

        // The unit is cut off before the number is read: "4b" leaves "4" with inBeats set, while a
        // plain "4" counts as seconds.
        if (! timeText.empty() && (timeText.back() == 's' || timeText.back() == 'b'))
        {
            point.inBeats = timeText.back() == 'b';
            timeText.pop_back();
        }

        if (! NumberText::parse (timeText, point.time) || point.time < 0.0)
        {
            error = "malformed time in '" + item + "' (a number of seconds or beats from 0, e.g. 1.5s or 4b)";
            return false;
        }

        if (! NumberText::parse (item.substr (colon + 1), point.value))
        {
            error = "malformed value in '" + item + "' (expected a number)";
            return false;
        }

        result.points.push_back (point);

        if (comma == std::string::npos)
            break;

        start = comma + 1;
    }

    return true;
}

bool AutomationCurve::resolve (double beatsPerMinute, double minimum, double maximum,
                               const std::string& rangeText, std::string& error)
{
    for (auto& point : points)
    {
        if (point.inBeats)
        {
            const auto beats = point.time;
            point.time = beats * 60.0 / beatsPerMinute;
            // Clearing the flag keeps a second resolve() from converting the same time again.
            point.inBeats = false;

            // Beyond about 1e306 beats the seconds overflow to infinity.
            if (! std::isfinite (point.time))
            {
                error = "time " + NumberText::format (beats) + "b is too far to reach at "
                        + NumberText::format (beatsPerMinute) + " BPM";
                return false;
            }
        }

        if (point.value < minimum || point.value > maximum)
        {
            error = "value " + NumberText::format (point.value) + " at " + NumberText::format (point.time)
                    + "s: " + rangeText;
            return false;
        }
    }

    // Order can only be judged once the times are all in seconds: at 120 BPM, 4b is 2 s and may
    // follow 1.5s.
    for (std::size_t i = 1; i < points.size(); ++i)
    {
        if (points[i].time < points[i - 1].time)
        {
            error = "times must not decrease (" + NumberText::format (points[i].time) + "s comes after "
                    + NumberText::format (points[i - 1].time) + "s)";
            return false;
        }
    }

    return true;
}

double AutomationCurve::valueAt (double seconds) const noexcept
{
    if (points.empty())
        return 0.0;

    if (seconds < points.front().time)
        return points.front().value;

    // The last breakpoint at or before this time; at a step that is the later one.
    std::size_t i = 0;
    while (i + 1 < points.size() && points[i + 1].time <= seconds)
        ++i;

    if (i + 1 == points.size())
        return points.back().value;

    const auto& a = points[i];
    const auto& b = points[i + 1];
    // The scan stopped with a.time <= seconds < b.time, so the divisor is above zero even beside a
    // step. Between 1.5s:100 and 3s:0, 2.25 s gives position 0.5 and value 50.
    const auto position = (seconds - a.time) / (b.time - a.time);
    return a.value + (b.value - a.value) * position;
}
} // namespace tarnwick

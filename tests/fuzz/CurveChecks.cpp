/*
 * Checks an accepted curve in two passes: first the stored breakpoints, then the values read at,
 * between and around them. The second pass relies on the first, which has shown that the list is
 * not empty and that its times are finite and in order. A check that fails goes to fuzz::fail and
 * does not return.
 */
#include "CurveChecks.h"

#include "FuzzTarget.h"

#include <cmath>

using namespace tarnwick;

namespace
{
void requireValueInRange (const AutomationCurve& curve, double seconds, double minimum, double maximum)
{
    const auto value = curve.valueAt (seconds);
    fuzz::require (std::isfinite (value) && value >= minimum && value <= maximum,
                   "a curve's value at any time is finite and within the range");
}
} // namespace

void fuzz::requireSoundCurve (const AutomationCurve& curve, double minimum, double maximum)
{
    const auto& points = curve.getPoints();
    require (! points.empty(), "an accepted curve has a breakpoint");

    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const auto& point = points[i];
        require (! point.inBeats, "a resolved curve's times are in seconds");
        require (std::isfinite (point.time) && point.time >= 0.0, "breakpoint times are finite seconds from 0");
        require (std::isfinite (point.value) && point.value >= minimum && point.value <= maximum,
                 "breakpoint values lie within the range");

        if (i > 0)
            require (point.time >= points[i - 1].time, "breakpoint times never decrease");
    }

    for (const auto seconds : { -1.0, 0.0, 1.0e300 })
        requireValueInRange (curve, seconds, minimum, maximum);

    for (std::size_t i = 0; i < points.size(); ++i)
    {
        // At a repeated time (a step) the later breakpoint counts.
        std::size_t last = i;
        // For times 0, 2, 2, 5 and i = 1, last moves on to 2, so both breakpoints at time 2 are
        // compared with the later value.
        while (last + 1 < points.size() && points[last + 1].time == points[i].time)
            ++last;

        require (curve.valueAt (points[i].time) == points[last].value, "at a breakpoint the curve has its value");

        if (last + 1 < points.size())
        {
            const auto a = points[last].time;
            const auto b = points[last + 1].time;

            // Here a < b, since equal times were skipped above; a = 2 and b = 6 give 3, 4 and
            // 5.996.
            for (const auto fraction : { 0.25, 0.5, 0.999 })
                requireValueInRange (curve, a + (b - a) * fraction, minimum, maximum);
        }

        requireValueInRange (curve, points[i].time + 1.0, minimum, maximum);
    }
}

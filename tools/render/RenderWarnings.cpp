/*
 * Explains settings that cancel each other out. Both functions judge by the current parameter
 * values, so a mode loaded from a state counts like one given as an option; the options only tell
 * what the user asked for. An empty result means there is nothing to report.
 */
#include "RenderWarnings.h"

#include "ParameterControl.h"
#include "processor/ParameterLayout.h"

#include <algorithm>

namespace tarnwick
{
std::vector<std::string> RenderWarnings::optionsWithoutEffect (const RenderOptions& options, juce::AudioProcessorValueTreeState& parameters)
{
    const auto loopMode = tarnwick::modeFromIndex (static_cast<int> (ParameterControl::plainValue (parameters, ParameterIds::mode)))
                          == tarnwick::Mode::loop;
    // The choice is stored as a number, 0 for sync and 1 for free, so the halfway mark separates
    // them.
    const auto freeTiming = ParameterControl::plainValue (parameters, ParameterIds::loopTiming) >= 0.5f;
    std::vector<std::string> warnings;

    if (! loopMode)
    {
        std::vector<std::string> given;
        if (options.loopTiming)
            given.emplace_back ("--loop-timing");
        if (options.loopDivision)
            given.emplace_back ("--division");
        if (options.loopMs)
            given.emplace_back ("--loop-ms");

        // Outside Loop mode the timing does not matter, so each loop option given gets this one
        // message and the sync and free checks are not reached.
        for (const auto& flag : given)
            warnings.push_back (flag + " has no effect outside Loop mode (add --mode loop)");
        return warnings;
    }

    if (options.loopMs && ! freeTiming)
        warnings.emplace_back ("--loop-ms has no effect while Loop Timing is sync (add --loop-timing free)");
    if (options.loopDivision && freeTiming)
        warnings.emplace_back ("--division has no effect while Loop Timing is free (add --loop-timing sync)");
    return warnings;
}

std::string RenderWarnings::whySilent (const RenderOptions& options, juce::AudioProcessorValueTreeState& parameters, float startSpeed)
{
    const auto loopMode = tarnwick::modeFromIndex (static_cast<int> (ParameterControl::plainValue (parameters, ParameterIds::mode)))
                          == tarnwick::Mode::loop;

    // Checked before the stopped case, so Loop mode started at 0 gets this reason.
    if (loopMode && startSpeed < 100.0f)
        return ": Loop mode captures its slice when Speed leaves 100 %, and a Speed that starts below 100 % "
               "captures the silence before the start (start it at 100, e.g. --speed 0s:100,1s:100,2s:50)";

    // The conditional yields a temporary vector, which the const reference keeps alive until the
    // function returns.
    const auto& points = options.speed ? options.speed->getPoints() : std::vector<AutomationCurve::Point> {};
    // A curve is linear between its points, so it stays at 0 when no point lies above it;
    // 0s:0,2s:50 does not count as stopped.
    const auto alwaysStopped = options.speed ? std::all_of (points.begin(), points.end(), [] (const auto& p) { return p.value <= 0.0; })
                                             : startSpeed <= 0.0f;
    if (alwaysStopped)
        return ": Speed stays at 0 %, where the sound stops";

    return {};
}
} // namespace tarnwick

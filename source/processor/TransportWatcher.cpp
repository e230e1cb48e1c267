// TransportWatcher: see the header.
#include "processor/TransportWatcher.h"

#include <limits>

namespace tarnwick
{
void TransportWatcher::forget() noexcept
{
    transportKnown = false;
    expectedPositionValid = false;
}

TransportWatcher::Change TransportWatcher::update (bool playing, std::optional<std::int64_t> timeInSamples,
                                                   int numSamples) noexcept
{
    auto change = transportKnown && playing != wasPlaying ? Change::startOrStop : Change::none;

    if (timeInSamples.has_value())
    {
        if (playing)
        {
            // Distances and the next position without signed overflow, whatever the host reports.
            const auto t = *timeInSamples;
            const auto distance = t > expectedPosition ? static_cast<std::uint64_t> (t) - static_cast<std::uint64_t> (expectedPosition)
                                                       : static_cast<std::uint64_t> (expectedPosition) - static_cast<std::uint64_t> (t);

            // A host pre-rolling before the timeline's start reports position 0 (negative times
            // are clamped) for several playing blocks, then a position up to one block on: that
            // is the run-up to the material, not a jump. Nor is any position held while playing.
            const bool held = t == previousPosition;
            const bool leavesZero = previousPosition == 0 && t > 0 && t < expectedPosition;

            if (wasPlaying && expectedPositionValid && distance > 1 && ! held && ! leavesZero)
                change = Change::jump;

            expectedPosition = t > std::numeric_limits<std::int64_t>::max() - numSamples ? std::numeric_limits<std::int64_t>::max()
                                                                                         : t + numSamples;
            previousPosition = t;
            expectedPositionValid = true;
        }
        else
        {
            expectedPositionValid = false;
        }
    }
    else
    {
        expectedPositionValid = false;
    }

    wasPlaying = playing;
    transportKnown = true;
    return change;
}
} // namespace tarnwick

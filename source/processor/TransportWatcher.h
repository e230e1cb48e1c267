// TransportWatcher: tells from the host's transport, once per block, whether the engines must
// restart: a start or a stop (the input already delivered stays), or a jump of the play
// position while playing (everything restarts). Takes plain values (the playing flag, the
// position in samples if the host gives one, the block's length); owned by TarnwickProcessor;
// audio thread only, no allocation.
#pragma once

#include <cstdint>
#include <optional>

namespace tarnwick
{
class TransportWatcher
{
public:
    /** What the transport did since the previous block. */
    enum class Change {
        none,
        startOrStop, // the engines' motion restarts; the input already delivered stays
        jump         // the play position moved while playing: everything restarts
    };

    /** After a preparation: the next block cannot restart on transport grounds. Whether the
        transport was playing is kept. */
    void forget() noexcept;

    /** One block of `numSamples` with the host's playing flag and, when it gives one, its
        position in samples. */
    Change update (bool playing, std::optional<std::int64_t> timeInSamples, int numSamples) noexcept;

private:
    bool transportKnown = false;
    bool wasPlaying = false;
    std::int64_t expectedPosition = 0;
    std::int64_t previousPosition = 0; // position of the previous playing block, while expectedPositionValid
    bool expectedPositionValid = false;
};
} // namespace tarnwick

// The transport watcher on its own, with plain values: which host transports restart the
// engines' motion (a start or a stop), which restart everything (a jump while playing), and
// which are the same stream going on (pre-roll, held positions, exactly one block on).
#include "processor/TransportWatcher.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

using namespace tarnwick;

namespace
{
using Change = TransportWatcher::Change;

// One block as the watcher is told of it: the playing flag and the position go to update together
// with the block size.
struct Step
{
    bool playing;
    // An empty optional is not the same as 0: the table has rows for a lost position and rows for
    // a real position of 0.
    std::optional<std::int64_t> time; // position reported for the block, if any
};

struct Case
{
    const char* what;
    // Order matters, because each block is judged against what the ones before it left in the
    // watcher.
    std::vector<Step> steps; // blocks of 64 samples; the last one is judged
    Change change;
};

// Turns a change into words so that a failed comparison prints them; whatever is neither none nor
// startOrStop reads as a jump.
const char* nameOf (Change c)
{
    return c == Change::none ? "none" : c == Change::startOrStop ? "start or stop"
                                                                 : "jump";
}

// Feeds the steps in order to a fresh watcher and keeps only the last answer. Earlier answers are
// overwritten unchecked: in the row "pre-roll held at 0" the second block is itself a start, yet
// the row expects none from the fourth. An empty list would give none.
Change lastChange (const std::vector<Step>& steps, int blockSize = 64)
{
    TransportWatcher watcher;
    auto change = Change::none;
    for (const auto& s : steps)
        change = watcher.update (s.playing, s.time, blockSize);
    return change;
}
} // namespace

TEST (TransportWatcher, TellsStartsAndStopsFromJumpsAndFromTheStreamGoingOn)
{
    // With blocks of 64, a stream at 0 is due at 64 next: 65 passes and 66 is a jump; likewise 640
    // is followed by 704, so 703 is one short and passes. Once 0 has been repeated, 23 and 64 both
    // pass as the end of the pre-roll, while 66 is again a jump.
    const Case cases[] = {
        { "start", { { false, 0 }, { true, 0 } }, Change::startOrStop },
        { "stop", { { true, 0 }, { true, 64 }, { false, 128 } }, Change::startOrStop },
        { "start at another place than the stop", { { true, 0 }, { false, 64 }, { true, 90000 } }, Change::startOrStop },
        { "start without a position", { { false, std::nullopt }, { true, std::nullopt } }, Change::startOrStop },
        { "jump of 2 while playing", { { true, 0 }, { true, 66 } }, Change::jump },
        { "jump back while playing", { { true, 1000 }, { true, 0 } }, Change::jump },
        { "jump back to 0 after playing on", { { true, 0 }, { true, 64 }, { true, 0 } }, Change::jump },
        { "exactly one block further", { { true, 0 }, { true, 64 }, { true, 128 } }, Change::none },
        { "one sample off is tolerated", { { true, 0 }, { true, 65 } }, Change::none },
        { "one sample back is tolerated", { { true, 640 }, { true, 703 } }, Change::none },
        { "jump while stopped", { { false, 0 }, { false, 9000 } }, Change::none },
        { "first block, already playing", { { true, 777 } }, Change::none },
        { "playing without a position", { { true, std::nullopt }, { true, 5000 } }, Change::none },
        { "a position lost while playing, then back elsewhere", { { true, 0 }, { true, std::nullopt }, { true, 9000 } }, Change::none },
        { "pre-roll held at 0", { { false, 0 }, { true, 0 }, { true, 0 }, { true, 0 } }, Change::none },
        { "pre-roll ends on a block boundary", { { true, 0 }, { true, 0 }, { true, 0 }, { true, 64 } }, Change::none },
        { "pre-roll ends inside a block", { { true, 0 }, { true, 0 }, { true, 23 } }, Change::none },
        { "from 0 past the next block", { { true, 0 }, { true, 0 }, { true, 66 } }, Change::jump },
        { "from 0 to far away", { { true, 0 }, { true, 0 }, { true, 5000 } }, Change::jump },
        { "a position held while playing", { { true, 3000 }, { true, 3064 }, { true, 3064 } }, Change::none },
        { "going on after a held position", { { true, 3000 }, { true, 3000 }, { true, 3064 } }, Change::none },
        { "below the held position", { { true, 3000 }, { true, 3000 }, { true, 2990 } }, Change::jump },
    };

    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's text
    // tells which one failed.
    for (const auto& c : cases)
        EXPECT_STREQ (nameOf (lastChange (c.steps)), nameOf (c.change)) << c.what;
}

// Shows that forget drops both things a block is compared with, the position and the playing flag,
// one after the other on the same watcher.
TEST (TransportWatcher, AfterForgetTheNextBlockNeverRestarts)
{
    TransportWatcher watcher;
    watcher.update (true, 0, 64);
    // The stream is now playing and due at 128, so without the forget below 90000 would count as a
    // jump.
    watcher.update (true, 64, 64);
    watcher.forget(); // a new preparation
    EXPECT_EQ (watcher.update (true, 90000, 64), Change::none) << "a jump is not judged against the old position";

    // This stop is not checked; it leaves the flag at stopped, so that the playing block after
    // forget would be a start if the flag survived.
    watcher.update (false, 0, 64);
    watcher.forget();
    EXPECT_EQ (watcher.update (true, 0, 64), Change::none) << "nor a start against the old playing flag";
    // The block just before set the flag to playing again, so one block after forget is enough for
    // a stop to be noticed.
    EXPECT_EQ (watcher.update (false, 64, 64), Change::startOrStop) << "known again from then on";
}

TEST (TransportWatcher, PositionsAtTheEndsOfTheRangeNeitherOverflowNorRestart)
{
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
    // Adding 512 to top - 10 would pass the largest 64-bit value, and signed overflow is undefined
    // behaviour in C++.
    EXPECT_EQ (lastChange ({ { true, top - 10 }, { true, top } }, 512), Change::none); // expected position held at the top
    EXPECT_EQ (lastChange ({ { true, top }, { true, top } }, 512), Change::none);
    // The distance between the two ends does not fit in a signed 64-bit integer either, so a plain
    // subtraction could not judge this jump or the reverse one below.
    EXPECT_EQ (lastChange ({ { true, bottom }, { true, top } }, 512), Change::jump);
    EXPECT_EQ (lastChange ({ { true, top }, { true, bottom } }, 512), Change::jump);
}

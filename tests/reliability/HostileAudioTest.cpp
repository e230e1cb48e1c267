// Hostile host audio through the whole processor, in every mode while the mode's effect is at
// work: NaN, infinities, absurdly large and denormal samples, alone or in runs, on the left
// channel or on both.
// - A non-finite sample must enter the engines as silence: the output is the same, bit for
//   bit, as that of the same run with those samples replaced by zeros. Denormal samples take
//   part in the arithmetic as zeros, so from one latency after the burst on their run matches
//   the zero run as well.
// - An absurdly large finite sample is processed as audio; it may overflow inside the
//   engines, but no filter, phase or gain state may keep a non-finite value, so the output is
//   finite again within one history length of the engine that is heard and stays so.
#include "AudioThreadScope.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace tarnwick;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;
constexpr std::int64_t second = 48000;
constexpr std::int64_t burstStart = 3 * second / 2; // the effect has been at work for 0.5 s
constexpr int latency = 1024;                       // one spectral frame at 48 kHz

// The histories the engines keep at 48 kHz, in samples: the longest span over which a sample
// can still reach the output.
constexpr std::int64_t classicHistory = 30 * second + latency + 64;  // 30 s ring
constexpr std::int64_t loopHistory = 2 * 12 * second + latency + 64; // two 12 s slices
constexpr std::int64_t modernHistory = 2 * latency;                  // input ring + overlap-add

enum class Kind {
    nan,
    positiveInfinity,
    negativeInfinity,
    denormal,
    huge,    // 1e30
    largest, // FLT_MAX
    largestNegative
};

const char* nameOf (Kind kind)
{
    switch (kind)
    {
        case Kind::nan: return "NaN";
        case Kind::positiveInfinity: return "+inf";
        case Kind::negativeInfinity: return "-inf";
        case Kind::denormal: return "denormal";
        case Kind::huge: return "1e30";
        case Kind::largest: return "FLT_MAX";
        case Kind::largestNegative: return "-FLT_MAX";
    }
    return "?";
}

/** Sample i of a hostile burst: the kind's value, alternating in sign for the denormals so a
    run is not a plain offset. */
float hostileValue (Kind kind, std::int64_t i)
{
    switch (kind)
    {
        case Kind::nan: return std::numeric_limits<float>::quiet_NaN();
        case Kind::positiveInfinity: return std::numeric_limits<float>::infinity();
        case Kind::negativeInfinity: return -std::numeric_limits<float>::infinity();
        case Kind::denormal: return (i % 2 == 0 ? 1.0f : -1.0f) * FLT_MIN * 0.37f;
        case Kind::huge: return 1e30f;
        case Kind::largest: return FLT_MAX;
        case Kind::largestNegative: return -FLT_MAX;
    }
    return 0.0f;
}

struct HostileCase
{
    int mode;
    Kind kind;
    int length;        // samples of hostile input
    bool bothChannels; // else the left channel only
};

std::ostream& operator<< (std::ostream& os, const HostileCase& c)
{
    return os << "mode " << c.mode << ", " << nameOf (c.kind) << " x " << c.length
              << (c.bothChannels ? " on both channels" : " on the left");
}

std::int64_t burstEnd (const HostileCase& c) { return burstStart + c.length; }

/** The Loop case re-captures just after the burst, so its slice holds the burst; the loop is
    released 2 s later. A held slice repeats what it captured, so the Loop mode's output
    is normal again from the release on. */
std::int64_t loopRecapture (const HostileCase& c) { return burstEnd (c) + second / 20; }
std::int64_t loopRelease (const HostileCase& c) { return burstEnd (c) + 2 * second; }

/** Speed in % for the block that starts at `position`: 100 for the first second, then 55
    (a drag, a pitch shift, a loop); the Loop case also re-captures and releases. */
float speedAt (const HostileCase& c, std::int64_t position)
{
    if (position < second)
        return 100.0f;

    if (c.mode == 2)
    {
        if (position >= loopRecapture (c) && position < loopRecapture (c) + blockSize)
            return 100.0f;
        if (position >= loopRelease (c) && position < loopRelease (c) + second / 2)
            return 100.0f;
    }

    return 55.0f;
}

/** Where the output must be normal again, and the history length it may take. */
std::int64_t recoveryStart (const HostileCase& c) { return c.mode == 2 ? loopRelease (c) : burstEnd (c); }

std::int64_t recoveryLength (const HostileCase& c)
{
    return c.mode == 0 ? classicHistory : (c.mode == 1 ? modernHistory : loopHistory);
}

struct Output
{
    std::vector<float> left, right;
};

/** The case's run through a fresh processor, `total` samples; with `zeros` the hostile samples
    are replaced by 0. */
Output render (const HostileCase& c, std::int64_t total, bool zeros)
{
    testhost::Harness host (sampleRate);
    host.set ("mode", static_cast<float> (c.mode));

    Output out;
    out.left.reserve (static_cast<size_t> (total));
    out.right.reserve (static_cast<size_t> (total));
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (std::int64_t start = 0; start < total; start += blockSize)
    {
        host.set ("speed", speedAt (c, start));

        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = start + i;
            const bool hostile = t >= burstStart && t < burstEnd (c);
            const float replacement = zeros ? 0.0f : hostileValue (c.kind, t);
            buffer.setSample (0, i, hostile ? replacement : testhost::signal (t, 0));
            buffer.setSample (1, i, hostile && c.bothChannels ? replacement : testhost::signal (t, 1));
        }

        testsupport::onAudioThread ([&] { host.processor->processBlock (buffer, midi); });

        for (int i = 0; i < blockSize; ++i)
        {
            out.left.push_back (buffer.getSample (0, i));
            out.right.push_back (buffer.getSample (1, i));
        }
    }

    return out;
}

/** Index of the last non-finite output sample, or -1. */
std::int64_t lastNonFinite (const Output& out)
{
    for (auto i = static_cast<std::int64_t> (out.left.size()) - 1; i >= 0; --i)
        if (! std::isfinite (out.left[static_cast<size_t> (i)]) || ! std::isfinite (out.right[static_cast<size_t> (i)]))
            return i;
    return -1;
}

/** First index from `from` on where the two runs differ in any bit, or -1. */
std::int64_t firstDifference (const Output& a, const Output& b, std::int64_t from)
{
    for (auto i = static_cast<size_t> (from); i < a.left.size(); ++i)
        if (std::memcmp (&a.left[i], &b.left[i], sizeof (float)) != 0 || std::memcmp (&a.right[i], &b.right[i], sizeof (float)) != 0)
            return static_cast<std::int64_t> (i);
    return -1;
}

std::vector<HostileCase> casesOf (std::initializer_list<Kind> kinds)
{
    std::vector<HostileCase> cases;
    for (int mode : { 0, 1, 2 })
        for (auto kind : kinds)
        {
            cases.push_back ({ mode, kind, 1, false });
            cases.push_back ({ mode, kind, 300, true });
            cases.push_back ({ mode, kind, 2400, false });
        }
    return cases;
}

class SilencedHostileInput : public testing::TestWithParam<HostileCase>
{
};

class AbsurdHostileInput : public testing::TestWithParam<HostileCase>
{
};
} // namespace

TEST_P (SilencedHostileInput, OutputIsThatOfZerosInstead)
{
    const auto c = GetParam();
    const auto total = recoveryStart (c) + 2 * second;
    const auto hostile = render (c, total, false);
    const auto zeros = render (c, total, true);

    // Denormals are copied into the histories as they are, so where a history sample is passed
    // on unchanged (the live signal) they may show for one latency; arithmetic treats them as 0.
    const auto from = c.kind == Kind::denormal ? burstEnd (c) + latency : 0;
    EXPECT_EQ (firstDifference (hostile, zeros, from), -1);
    EXPECT_EQ (lastNonFinite (hostile), -1);
}

TEST_P (AbsurdHostileInput, OutputIsFiniteAgainWithinOneHistoryLength)
{
    const auto c = GetParam();
    const auto deadline = recoveryStart (c) + recoveryLength (c);
    const auto total = deadline + second; // and it stays finite for a second beyond
    const auto out = render (c, total, false);

    const auto last = lastNonFinite (out);
    RecordProperty ("samplesToRecover", std::to_string (last < 0 ? 0 : last + 1 - recoveryStart (c)));
    EXPECT_LT (last, deadline) << "recovery must start by " << recoveryStart (c);
}

INSTANTIATE_TEST_SUITE_P (EveryMode, SilencedHostileInput,
                          testing::ValuesIn (casesOf ({ Kind::nan, Kind::positiveInfinity, Kind::negativeInfinity,
                                                        Kind::denormal })));

INSTANTIATE_TEST_SUITE_P (EveryMode, AbsurdHostileInput,
                          testing::ValuesIn (casesOf ({ Kind::huge, Kind::largest, Kind::largestNegative })));

// The randomised host of the stress test: a reproducible generator and what a host may send
// with it (parameter values, tempi, block lengths, state blocks) and an input within +-1.
// Test code, single-threaded.
#pragma once

#include "StateTestSupport.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace stresshost
{
/** A small reproducible generator (SplitMix64): the same numbers on every platform. */
struct Random
{
    std::uint64_t state;

    std::uint64_t next() noexcept
    {
        auto z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    double uniform() noexcept { return static_cast<double> (next() >> 11) * 0x1.0p-53; }
    double uniform (double low, double high) noexcept { return low + (high - low) * uniform(); }
    int below (int n) noexcept { return static_cast<int> (next() % static_cast<std::uint64_t> (n)); }
    bool chance (double p) noexcept { return uniform() < p; }
};

/** A normalised value for a host to send: mostly inside 0..1, often at its ends, sometimes
    beyond them, far beyond, NaN or infinite. */
inline float hostValue (Random& random)
{
    const double pick = random.uniform();
    if (pick < 0.5)
        return static_cast<float> (random.uniform());
    if (pick < 0.65)
        return random.chance (0.5) ? 0.0f : 1.0f;
    if (pick < 0.8)
        return static_cast<float> (random.uniform (-2.0, 3.0));
    if (pick < 0.88)
        return static_cast<float> (random.chance (0.5) ? -1e9 : 1e9);
    if (pick < 0.94)
        return std::numeric_limits<float>::quiet_NaN();
    return random.chance (0.5) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

/** Tempi a play head can carry: none, nonsense and ordinary ones. */
inline std::optional<double> hostTempo (Random& random)
{
    static const double odd[] = { 0.0, -120.0, 1e-9, 1e9, 10.0, 500.0, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::denorm_min() };
    const int pick = random.below (14);
    if (pick < 10)
        return odd[pick];
    if (pick == 10)
        return std::nullopt;
    return random.uniform (20.0, 400.0);
}

/** Input within +-1: noise, sines, clicks, silence or a full-scale square, changing now and then. */
struct InputSignal
{
    int kind = 0;
    double amplitude = 0.5, phase = 0.0, step = 0.01;

    void change (Random& random)
    {
        kind = random.below (5);
        amplitude = random.uniform (0.0, 1.0);
        step = random.uniform (0.0, 3.14159);
    }

    float next (Random& random, int channel)
    {
        // The phase moves on with the left channel; the right one reads it offset by a radian.
        if (channel == 0)
            phase += kind == 1 ? step : step * 0.01;

        switch (kind)
        {
            case 0:
                return static_cast<float> (amplitude * random.uniform (-1.0, 1.0));
            case 1:
                return static_cast<float> (amplitude * std::sin (phase + channel));
            case 2:
                return random.chance (0.001) ? (random.chance (0.5) ? 1.0f : -1.0f) : 0.0f;
            case 3:
                return 0.0f;
            default:
                return std::sin (phase) >= 0.0 ? 1.0f : -1.0f;
        }
    }
};

/** A state block to load: the processor's own, one from another instance with random
    settings, a hand-made one with values out of range or unreadable, or a damaged one. */
inline juce::MemoryBlock stateBlock (Random& random, tarnwick::TarnwickProcessor& processor, tarnwick::TarnwickProcessor& donor)
{
    switch (random.below (5))
    {
        case 0:
            return statetest::savedBlock (processor);
        case 1:
            for (auto* id : statetest::parameterIds)
                if (auto* p = donor.parameters.getParameter (id))
                    p->setValueNotifyingHost (hostValue (random));
            return statetest::savedBlock (donor);
        case 2:
        {
            juce::String element = "<TarnwickState schemaVersion=\"" + juce::String (random.below (5)) + "\">";
            for (auto* id : statetest::parameterIds)
                element << "<PARAM id=\"" << id << "\" value=\""
                        << (random.chance (0.3) ? juce::String ("nan") : juce::String (random.uniform (-1e6, 1e6))) << "\"/>";
            return statetest::blockWithElement (element + "</TarnwickState>");
        }
        default:
        {
            auto block = statetest::savedBlock (processor);
            auto* bytes = static_cast<unsigned char*> (block.getData());
            if (random.chance (0.5))
                block.setSize (static_cast<size_t> (random.below (static_cast<int> (block.getSize()) + 1)));
            else
                for (int flips = 1 + random.below (8); flips > 0; --flips)
                    bytes[random.below (static_cast<int> (block.getSize()))] ^= static_cast<unsigned char> (1 << random.below (8));
            return block;
        }
    }
}

/** A host's block length: 0 to 4096 samples, odd ones mostly, powers of two and the ends often. */
inline int blockSize (Random& random)
{
    const int pick = random.below (100);
    if (pick < 3)
        return 0;
    if (pick < 8)
        return 1;
    if (pick < 20)
        return 1 << random.below (13); // 1 .. 4096
    if (pick < 25)
        return 4096;
    return 1 + random.below (4096);
}
} // namespace stresshost

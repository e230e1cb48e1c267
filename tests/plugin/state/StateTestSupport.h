// Helpers of the saved-state tests: hand-made state blocks, a snapshot of everything a load
// may change, and loading through a copy of the block that ends right before an unreadable
// page, so that any read past the block's end faults at once.
#pragma once

#include "processor/TarnwickProcessor.h"

#include <array>
#include <cstdint>

namespace statetest
{
/** The nine parameter IDs, in the host's order. */
inline constexpr std::array<const char*, 9> parameterIds {
    "speed", "mix", "output", "tension", "bypass", "mode", "loopTiming", "loopDivision", "loopMs"
};

/** Magic number, the given length (the text's byte count unless stated), the text, a zero. */
juce::MemoryBlock blockWithText (const juce::String& text);
juce::MemoryBlock blockWithText (const juce::String& text, std::uint32_t declaredLength);

/** A block holding the XML declaration, one space and the given element, as the framework writes. */
juce::MemoryBlock blockWithElement (const juce::String& element);

/** What the processor saves. */
juce::MemoryBlock savedBlock (tarnwick::TarnwickProcessor& processor);

/** Calls setStateInformation with a copy of the bytes that ends at an unreadable page. */
void load (tarnwick::TarnwickProcessor& processor, const void* data, std::size_t size);
void load (tarnwick::TarnwickProcessor& processor, const juce::MemoryBlock& block);

float rawValue (tarnwick::TarnwickProcessor& processor, const char* id);
void setRawValue (tarnwick::TarnwickProcessor& processor, const char* id, float raw);

/** The raw value a parameter holds after being set to raw: snapped to its interval, limited. */
float storedValue (const char* id, float raw);

/** Every parameter and the editor size away from their defaults: speed 37.5, mix 42, output
    -6.5, tension 0.25, bypass on, mode Loop, loopTiming Free, loopDivision 1/1, loopMs 4000,
    editor 1000 x 800. */
void setUnusualState (tarnwick::TarnwickProcessor& processor);

struct Snapshot
{
    std::array<float, 9> values {};
    int editorWidth = 0;
    int editorHeight = 0;
    bool resetPending = false;

    /** Bitwise on the values, so that a NaN that crept in never compares equal. */
    bool operator== (const Snapshot& other) const noexcept;
};

Snapshot snapshotOf (tarnwick::TarnwickProcessor& processor);

/** Readable description for failure messages. */
std::string describe (const Snapshot& snapshot);
} // namespace statetest

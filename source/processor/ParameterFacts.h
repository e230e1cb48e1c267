// The product's facts in one place: the nine parameters (IDs, host names, ranges, steps,
// skews, defaults, choice texts), the limits the block driver puts on their raw values, the
// editor's size limits and default size, and the version. JUCE-free and constexpr, so the
// parameter layout, the block driver, the editor, the saved state and the renderer all read
// the same numbers. The editor's reset values are the parameters' defaults.
#pragma once

#ifndef TARNWICK_VERSION_STRING
 #error "TARNWICK_VERSION_STRING comes from the build (the project's VERSION)"
#endif

#include <cstddef>

namespace tarnwick
{
/** The three modes, in the order of the mode parameter's choices (the saved index). */
enum class Mode : int {
    classic = 0,
    modern = 1,
    loop = 2
};

/** A float parameter: a normalisable range of start, end, interval and skew. */
struct FloatParameterFacts
{
    const char* id;
    int versionHint; // the state schema the parameter arrived with
    const char* name;
    float start, end, interval, skew, defaultValue;
};

/** A choice parameter: its texts in index order and the default index. */
struct ChoiceParameterFacts
{
    const char* id;
    int versionHint;
    const char* name;
    const char* const* choices;
    int numChoices;
    int defaultIndex;

    constexpr int lastIndex() const noexcept { return numChoices - 1; }
};

/** A choice parameter's facts, its count taken from its texts. */
template <std::size_t count>
constexpr ChoiceParameterFacts choiceFacts (const char* id, int versionHint, const char* name,
                                            const char* const (&choices)[count], int defaultIndex) noexcept
{
    return { id, versionHint, name, choices, static_cast<int> (count), defaultIndex };
}

/** An on/off parameter. */
struct BoolParameterFacts
{
    const char* id;
    int versionHint;
    const char* name;
    bool defaultValue;
};

namespace ParameterFacts
{
inline constexpr FloatParameterFacts speed { "speed", 1, "Pitch / Speed", 0.0f, 100.0f, 0.001f, 1.0f, 100.0f };
inline constexpr FloatParameterFacts mix { "mix", 1, "Mix", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f };
inline constexpr FloatParameterFacts output { "output", 1, "Output (dB)", -24.0f, 12.0f, 0.01f, 1.0f, 0.0f };
inline constexpr FloatParameterFacts tension { "tension", 1, "Tension", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f };
inline constexpr BoolParameterFacts bypass { "bypass", 1, "Bypass", false };

inline constexpr const char* modeChoices[] = { "Classic", "Modern", "Loop" };
inline constexpr auto mode = choiceFacts ("mode", 2, "Mode", modeChoices, 0);

inline constexpr const char* loopTimingChoices[] = { "Sync", "Free" };
inline constexpr auto loopTiming = choiceFacts ("loopTiming", 3, "Loop Timing", loopTimingChoices, 0);

// Note values: with Sync, a slice lasts this much of a whole note at the host's tempo.
inline constexpr const char* loopDivisionChoices[] = { "1/32", "1/16", "1/8", "1/4", "1/2", "1/1" };
inline constexpr auto loopDivision = choiceFacts ("loopDivision", 3, "Loop Length", loopDivisionChoices, 2);

// The skew widens the short lengths on the host's normalised scale.
inline constexpr FloatParameterFacts loopMs { "loopMs", 3, "Loop Length (ms)", 20.0f, 8000.0f, 0.1f, 0.4f, 250.0f };

/** The loopTiming index that means Free; below it (Sync) the slice follows the tempo. */
inline constexpr int loopTimingFree = 1;

/** Host tempo the Loop engine accepts, in beats per minute: finite, above 0, then limited. */
inline constexpr double lowestTempo = 20.0, highestTempo = 400.0;
} // namespace ParameterFacts

static_assert (static_cast<int> (Mode::loop) == ParameterFacts::mode.lastIndex(), "one mode per choice");

/** The mode of a mode index; anything outside 0..2 is limited to it. */
constexpr Mode modeFromIndex (int index) noexcept
{
    return index <= 0 ? Mode::classic : (index == 1 ? Mode::modern : Mode::loop);
}

/** The saved index of a mode. */
constexpr int indexOf (Mode mode) noexcept
{
    return static_cast<int> (mode);
}

namespace EditorFacts
{
/** The window's size limits in pixels (no aspect ratio is fixed). */
inline constexpr int minimumWidth = 660, minimumHeight = 760, maximumWidth = 1200, maximumHeight = 1100;

/** The size a fresh instance opens at, and a state without a saved size restores. */
inline constexpr int defaultWidth = 780, defaultHeight = 900;
} // namespace EditorFacts

namespace ProductFacts
{
/** The version, "major.minor.patch", as the build states it once. */
inline constexpr const char* versionString = TARNWICK_VERSION_STRING;
} // namespace ProductFacts
} // namespace tarnwick

// TarnwickVisualizer: the strip that shows the last eight seconds or so of the effect: smoothed
// speed over the knob's target, and auto-scaled stereo output peaks (red beyond full scale).
// Message thread; owned by the editor, which feeds it from the processor's display history.
#pragma once

#include "processor/DisplayHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

namespace tarnwick
{
class TarnwickVisualizer final : public juce::Component,
                                 public juce::SettableTooltipClient
{
public:
    /** Slots kept on screen: eight seconds at 120 slots per second. */
    static constexpr std::uint64_t capacity = 960;

    /** Reads from `source` (the processor's ring, which outlives this component). */
    explicit TarnwickVisualizer (DisplayHistory* source);

    /** Moves newly written slots into the local ring (at most one ring's worth per call);
        a generation change or a sequence gap starts a new picture. Repaints when any arrived. */
    void pullHistory();

    /** Frame, headings, grid, the speed and target traces and the peak bars. */
    void paint (juce::Graphics& g) override;

    // ---- inspection ----------------------------------------------------------------------------
    std::uint64_t getRecentCount() const noexcept { return recentCount; }
    std::uint64_t getRecentWrite() const noexcept { return recentWrite; }
    /** The k-th valid slot, oldest first (k < getRecentCount()). */
    const DisplaySlot& getRecentSlot (std::uint64_t k) const noexcept;

    /** Where paint puts things, for a component of the given size. */
    struct PlotGeometry
    {
        float plotX, plotW, plotTop, plotH, plotBottom, speedH, speedBase, peakTop, peakH, laneH;
    };
    static PlotGeometry geometryFor (juce::Rectangle<float> bounds) noexcept;

private:
    DisplayHistory* historySource = nullptr;
    std::array<DisplaySlot, capacity> recentSlots {};
    std::uint64_t recentWrite = 0;
    std::uint64_t recentCount = 0;
    std::uint32_t lastGeneration = 0;
    std::uint32_t lastSequence = 0;
    bool haveLast = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwickVisualizer)
};
} // namespace tarnwick

/*
 * Draws a scrolling history of speed and output peaks from a private copy of the processor's
 * display slots. pullHistory moves new slots from the source into a local ring and asks for a
 * repaint; paint then reads only that ring, so drawing never consumes source data. geometryFor
 * turns the component's bounds into the plot areas paint uses.
 */
#include "editor/TarnwickVisualizer.h"

#include "editor/TarnwickPalette.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
namespace
{
juce::Colour colourOf (std::uint32_t argb) { return juce::Colour (argb); }
} // namespace

TarnwickVisualizer::TarnwickVisualizer (DisplayHistory* source) : historySource (source) {}

const DisplaySlot& TarnwickVisualizer::getRecentSlot (std::uint64_t k) const noexcept
{
    // The oldest slot sits recentCount places behind the write position. Adding capacity first
    // keeps the unsigned sum from dropping below zero: with recentWrite 3 and recentCount 3, k = 0
    // gives 960 % 960 = 0. In a full ring it gives recentWrite itself.
    return recentSlots[(recentWrite + k + capacity - recentCount) % capacity];
}

void TarnwickVisualizer::pullHistory()
{
    if (historySource == nullptr)
        return;

    bool tookAny = false;

    // The bound ends the call even if the source is refilled while it is being drained.
    for (std::uint32_t i = 0; i < DisplayHistory::ringSize; ++i)
    {
        DisplaySlot slot;

        if (! historySource->pop (slot))
            break;

        // A restart or a lost slot: never join two unrelated stretches of time.
        if (haveLast && (slot.generation != lastGeneration || slot.sequence != lastSequence + 1u))
        {
            // Resetting the two counters is enough, since old slots beyond recentCount are never
            // read. The slot that revealed the break becomes the first of the new picture.
            recentWrite = 0;
            recentCount = 0;
        }

        recentSlots[recentWrite] = slot;
        lastSequence = slot.sequence;
        haveLast = true;
        recentWrite = (recentWrite + 1) % capacity;
        // The count stops at capacity, after which each new slot overwrites the oldest.
        recentCount = std::min (recentCount + 1, capacity);
        lastGeneration = slot.generation;
        tookAny = true;
    }

    if (tookAny)
        repaint();
}

TarnwickVisualizer::PlotGeometry TarnwickVisualizer::geometryFor (juce::Rectangle<float> bounds) noexcept
{
    PlotGeometry p {};
    p.plotX = bounds.getX() + 14.0f;
    p.plotW = std::max (0.0f, bounds.getWidth() - 28.0f);
    p.plotTop = bounds.getY() + 30.0f;
    // 30 px above for the headings and 12 px below. A component 128 px high gets a plotH of 86,
    // and one under 42 px gets zero, not a negative height.
    p.plotH = std::max (0.0f, std::max (0.0f, bounds.getHeight() - 30.0f) - 12.0f);
    p.plotBottom = p.plotTop + p.plotH;
    p.speedH = 0.48f * p.plotH;
    p.speedBase = p.plotTop + p.speedH;
    p.peakTop = p.plotTop + p.speedH + 10.0f;
    // The peak area takes what is left under the speed area and a 10 px gap, and falls to zero
    // once plotH is below about 19.
    p.peakH = std::max (0.0f, p.plotBottom - p.peakTop);
    p.laneH = p.peakH / 2.0f;
    return p;
}

void TarnwickVisualizer::paint (juce::Graphics& g)
{
    using namespace TarnwickPalette;

    const auto bounds = getLocalBounds().toFloat();

    g.setColour (colourOf (visualizerGround));
    g.fillRoundedRectangle (bounds, 10.0f);
    g.setColour (colourOf (outline));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 10.0f, 1.0f);

    g.setFont (juce::Font (10.0f));
    g.setColour (colourOf (secondaryText));
    const auto halfWidth = getWidth() / 2;
    g.drawText ("SPEED HISTORY", juce::Rectangle<int> (14, 8, 120, 16), juce::Justification::centredLeft, true);
    g.drawText ("OUTPUT / AUTO", juce::Rectangle<int> (halfWidth, 8, halfWidth - 14, 16),
                juce::Justification::centredRight, true);

    const auto geo = geometryFor (bounds);
    const juce::Rectangle<int> plotArea (juce::roundToInt (geo.plotX), juce::roundToInt (geo.plotTop),
                                         juce::roundToInt (geo.plotW), juce::roundToInt (geo.plotH));
    const auto laneCentre = [&geo] (int lane) { return geo.peakTop + (static_cast<float> (lane) + 0.5f) * geo.laneH; };

    juce::Graphics::ScopedSaveState savedState (g);
    // The headings are drawn before this because they lie above the plot and would be clipped
    // away.
    g.reduceClipRegion (plotArea);

    g.setColour (colourOf (visualizerGrid));
    for (int i = 0; i <= 4; ++i)
        g.drawVerticalLine (static_cast<int> (geo.plotX + static_cast<float> (i) * geo.plotW / 4.0f), geo.plotTop, geo.plotBottom);

    for (const auto y : { geo.speedBase, laneCentre (0), laneCentre (1) })
        g.drawHorizontalLine (static_cast<int> (y), geo.plotX, geo.plotX + geo.plotW);

    if (recentCount == 0)
    {
        g.setColour (colourOf (secondaryText));
        g.drawText ("Play audio to see Speed and output history", plotArea, juce::Justification::centred, true);
        return;
    }

    // Auto scale: the loudest peak on screen spans 0.44 of its lane; at most 20 times magnified.
    float loudest = 0.0f;
    for (std::uint64_t k = 0; k < recentCount; ++k)
    {
        const auto& s = getRecentSlot (k);
        loudest = std::max ({ loudest, std::abs (s.minLeft), std::abs (s.maxLeft),
                              std::abs (s.minRight), std::abs (s.maxRight) });
    }
    // With a loudest peak of 0.5 the gain is 2. At 0.01 the floor holds it at 20, so faint noise
    // stays small, and silence cannot divide by zero.
    const auto gain = 1.0f / std::max (loudest, 0.05f);

    juce::Path speedPath, targetPath;

    for (std::uint64_t k = 0; k < recentCount; ++k)
    {
        const auto& s = getRecentSlot (k);
        // The newest slot sits on the right edge and a full ring spans the width in 959 steps, one
        // fewer than capacity. A partly filled ring therefore grows leftwards from the right;
        // changing capacity means changing 959.
        const auto x = geo.plotX + geo.plotW - static_cast<float> (recentCount - 1 - k) * geo.plotW / 959.0f;
        // Speed 0 lies on speedBase and 1 on the top of the plot; anything higher is cut off by
        // the clip region.
        const auto speedY = geo.speedBase - geo.speedH * s.smoothedSpeed;
        const auto targetY = geo.speedBase - geo.speedH * s.targetSpeed;

        if (k == 0)
        {
            speedPath.startNewSubPath (x, speedY);
            targetPath.startNewSubPath (x, targetY);
        }
        else
        {
            speedPath.lineTo (x, speedY);
            targetPath.lineTo (x, targetY);
        }

        const float lows[] = { s.minLeft, s.minRight };
        const float highs[] = { s.maxLeft, s.maxRight };

        for (int lane = 0; lane < 2; ++lane)
        {
            const auto low = lows[lane];
            const auto high = highs[lane];

            // Red judges the real output, before the display scaling.
            if (low < -1.0f || high > 1.0f)
                g.setColour (colourOf (red));
            else
                g.setColour (colourOf (amber).withAlpha (lane == 0 ? 0.85f : 0.55f));

            const auto c = laneCentre (lane);
            const auto yHi = c - geo.laneH * 0.44f * juce::jlimit (-1.0f, 1.0f, gain * high);
            const auto yLo = c - geo.laneH * 0.44f * juce::jlimit (-1.0f, 1.0f, gain * low);
            // Even silence leaves a half-pixel mark on the lane centre.
            g.drawLine (x, yHi, x, std::max (yLo, yHi + 0.5f), 1.0f);
        }
    }

    g.setColour (colourOf (targetLine));
    // Stroked before the speed trace, so the measured speed stays visible where the two coincide.
    g.strokePath (targetPath, juce::PathStrokeType (1.0f));
    g.setColour (colourOf (cyan));
    g.strokePath (speedPath, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace tarnwick

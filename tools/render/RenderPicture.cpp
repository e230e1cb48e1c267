/*
 * Draws the trace of a render as an image and writes it out as a PNG. draw paints the frame,
 * header and time grid, condenses the trace's slots to one Column per pixel, then plots the speeds
 * above and a peak lane for each channel below. The grid and the curves share the same plot origin
 * and width, so a change to the geometry must keep them in step. write calls draw and encodes the
 * result into the caller's output file.
 */
#include "RenderPicture.h"

#include "editor/TarnwickPalette.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
namespace
{
juce::Colour colour (std::uint32_t argb) { return juce::Colour (argb); }

/** One pixel column's share of the trace. */
struct Column
{
    // The speeds are averages over the column's slots, but the levels keep their extremes, so a
    // short peak is not smoothed away.
    float target = 1.0f, running = 1.0f;
    float minLeft = 0.0f, maxLeft = 0.0f, minRight = 0.0f, maxRight = 0.0f;
};

std::vector<Column> condense (const std::vector<RenderTrace::Slot>& slots, int columns)
{
    std::vector<Column> result;
    if (slots.empty() || columns <= 0)
        return result;

    const auto count = static_cast<double> (slots.size());
    for (int c = 0; c < columns; ++c)
    {
        // Neighbouring columns meet without gaps: 10 slots over 4 columns give 0-1, 2-4, 5-6 and
        // 7-9. With fewer slots than columns, max keeps at least one slot in each, so slots
        // repeat: 3 slots over 6 columns use each one twice.
        const auto first = static_cast<std::size_t> (std::floor (c * count / columns));
        const auto last = std::max (first + 1, static_cast<std::size_t> (std::floor ((c + 1) * count / columns)));
        const auto end = std::min (last, slots.size());

        // The speeds start at zero because they are sums until the division below. The extremes
        // start from the first slot, since starting at zero would falsify a column that lies
        // wholly on one side of it.
        Column column { 0.0f, 0.0f, slots[first].minLeft, slots[first].maxLeft, slots[first].minRight, slots[first].maxRight };
        for (auto i = first; i < end; ++i)
        {
            const auto& s = slots[i];
            column.target += s.targetSpeed;
            column.running += s.runningSpeed;
            column.minLeft = std::min (column.minLeft, s.minLeft);
            column.maxLeft = std::max (column.maxLeft, s.maxLeft);
            column.minRight = std::min (column.minRight, s.minRight);
            column.maxRight = std::max (column.maxRight, s.maxRight);
        }
        const auto n = static_cast<float> (end - first);
        column.target /= n;
        column.running /= n;
        result.push_back (column);
    }
    return result;
}

// One peak for both channels, so the two lanes share a scale and stay comparable.
float largestPeak (const std::vector<Column>& columns)
{
    float k = 0.0f;
    for (const auto& c : columns)
        for (const auto x : { c.minLeft, c.maxLeft, c.minRight, c.maxRight })
            k = std::max (k, std::abs (x));
    return k;
}

juce::String timeLabel (double seconds)
{
    // Fractions are cut off from a minute upwards: 75.9 gives "1:15". Below ten seconds a
    // fractional value gets one decimal, as in "2.5 s".
    if (seconds >= 60.0)
        return juce::String (static_cast<int> (seconds) / 60) + ":"
               + juce::String (static_cast<int> (seconds) % 60).paddedLeft ('0', 2);
    return juce::String (seconds, seconds < 10.0 && seconds != std::floor (seconds) ? 1 : 0) + " s";
}

/** A grid step in seconds giving about `wanted` lines: 1-2-5 steps below ten seconds, then
    steps that fall on whole minutes. */
double gridStep (double duration, int wanted)
{
    static const double steps[] = { 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30,
                                    60, 120, 300, 600, 900, 1800, 3600 };
    // Takes the first step not smaller than the ideal one: 45 seconds with 10 wanted gives 4.5, so
    // 5. The result is never zero, which the caller's loop needs to advance.
    const auto raw = duration / std::max (1, wanted);
    for (const auto step : steps)
        if (step >= raw)
            return step;
    // Beyond the table, whole hours: 72000 seconds with 10 wanted gives 7200.
    return 3600.0 * std::ceil (raw / 3600.0);
}
} // namespace

namespace RenderPicture
{
juce::Image draw (const RenderTrace& trace, const juce::String& title, int width, int height)
{
    // A software image keeps its pixels in ordinary memory, so drawing needs no window or native
    // graphics context.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);

    const auto bounds = image.getBounds().toFloat();
    g.setColour (colour (TarnwickPalette::windowGround));
    g.fillAll();
    g.setColour (colour (TarnwickPalette::visualizerGround));
    g.fillRoundedRectangle (bounds, 10.0f);
    g.setColour (colour (TarnwickPalette::outline));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 10.0f, 1.0f);

    const auto duration = static_cast<double> (trace.getSlots().size()) * trace.getFramesPerSlot() / trace.getSampleRate();

    g.setFont (juce::Font (13.0f));
    g.setColour (colour (TarnwickPalette::secondaryText));
    g.drawText ("SPEED  " + title.toUpperCase(), juce::Rectangle<int> (18, 10, width / 2 - 18, 20),
                juce::Justification::centredLeft, true);
    g.drawText ("OUTPUT / AUTO  " + timeLabel (duration), juce::Rectangle<int> (width / 2, 10, width / 2 - 18, 20),
                juce::Justification::centredRight, true);

    // The visualizer's geometry, with a strip at the bottom for the time labels.
    const auto plotX = 18.0f, plotTop = 40.0f;
    // Clamped so that a very small image yields an empty plot instead of negative sizes. At a
    // height of 270, plotH is 200, the speed area 96 and each peak lane 47.
    const auto plotW = std::max (0.0f, bounds.getWidth() - 36.0f);
    const auto plotH = std::max (0.0f, bounds.getHeight() - 40.0f - 30.0f);
    const auto plotBottom = plotTop + plotH;
    const auto speedH = 0.48f * plotH;
    const auto speedBase = plotTop + speedH;
    const auto peakTop = plotTop + speedH + 10.0f;
    const auto laneH = std::max (0.0f, plotBottom - peakTop) / 2.0f;

    // Time grid and labels.
    const auto step = gridStep (duration, 10);
    g.setFont (juce::Font (11.0f));
    // The duration test also protects the division below when the trace is empty. The small
    // tolerance keeps the last line when repeated adding overshoots the end slightly.
    for (double t = 0.0; duration > 0.0 && t <= duration + 1e-9; t += step)
    {
        const auto x = plotX + static_cast<float> (t / duration) * plotW;
        g.setColour (colour (TarnwickPalette::visualizerGrid));
        g.drawVerticalLine (static_cast<int> (x), plotTop, plotBottom);
        g.setColour (colour (TarnwickPalette::secondaryText));
        g.drawText (timeLabel (t), juce::Rectangle<float> (x - 40.0f, plotBottom + 6.0f, 80.0f, 16.0f),
                    juce::Justification::centred, false);
    }
    g.setColour (colour (TarnwickPalette::visualizerGrid));
    // These mark speed 0, speed 1 and the zero level of each peak lane.
    for (const auto y : { speedBase, plotTop, peakTop + 0.5f * laneH, peakTop + 1.5f * laneH })
        g.drawHorizontalLine (static_cast<int> (y), plotX, plotX + plotW);

    const auto columns = condense (trace.getSlots(), static_cast<int> (plotW));
    if (columns.empty())
    {
        g.setColour (colour (TarnwickPalette::secondaryText));
        g.drawText ("Nothing rendered", image.getBounds(), juce::Justification::centred, true);
        return image;
    }

    // Scales the loudest peak to fill its lane: a peak of 0.5 gives a gain of 2. The floor of 0.05
    // limits the gain to 20, so silence causes no division by zero and faint noise is not blown up
    // to full height.
    const auto gain = 1.0f / std::max (largestPeak (columns), 0.05f);
    juce::Path speedPath, targetPath;

    for (std::size_t k = 0; k < columns.size(); ++k)
    {
        const auto& c = columns[k];
        // The half pixel puts the point in the middle of its column.
        const auto x = plotX + static_cast<float> (k) + 0.5f;
        // Image y grows downwards, so speed 0 sits on speedBase and speed 1 at plotTop.
        const auto speedPoint = juce::Point<float> (x, speedBase - speedH * c.running);
        const auto targetPoint = juce::Point<float> (x, speedBase - speedH * c.target);
        if (k == 0)
        {
            speedPath.startNewSubPath (speedPoint);
            targetPath.startNewSubPath (targetPoint);
        }
        else
        {
            speedPath.lineTo (speedPoint);
            targetPath.lineTo (targetPoint);
        }

        const float lanes[2][2] = { { c.minLeft, c.maxLeft }, { c.minRight, c.maxRight } };
        for (int i = 0; i < 2; ++i)
        {
            const auto lo = lanes[i][0], hi = lanes[i][1];
            // Judged on the level before the gain. Scaled peaks always fit their lane, so the
            // colour is the only sign that full scale was exceeded.
            const auto beyondUnity = lo < -1.0f || hi > 1.0f;
            g.setColour (beyondUnity ? colour (TarnwickPalette::red)
                                     : colour (TarnwickPalette::amber).withAlpha (i == 0 ? 0.85f : 0.55f));
            const auto centre = peakTop + (static_cast<float> (i) + 0.5f) * laneH;
            // The factor 0.44 leaves 6 percent of the lane free at either edge.
            const auto yHi = centre - laneH * 0.44f * std::clamp (gain * hi, -1.0f, 1.0f);
            const auto yLo = centre - laneH * 0.44f * std::clamp (gain * lo, -1.0f, 1.0f);
            // At least half a pixel long, so silence still shows as a thin line.
            g.drawLine (x, yHi, x, std::max (yLo, yHi + 0.5f), 1.0f);
        }
    }

    // The target is stroked first so that the thicker running speed lies on top of it.
    g.setColour (colour (TarnwickPalette::targetLine));
    g.strokePath (targetPath, juce::PathStrokeType (1.0f));
    g.setColour (colour (TarnwickPalette::cyan));
    g.strokePath (speedPath, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    return image;
}

bool write (const RenderTrace& trace, const juce::String& title, SafeOutputFile& file)
{
    const auto image = draw (trace, title);
    auto stream = file.createStream();
    juce::PNGImageFormat png;

    if (stream == nullptr || ! png.writeImageToStream (image, *stream))
        return false;

    // Flushed before the error is read, because buffered bytes may reach the disk, and fail, only
    // now.
    stream->flush();
    return file.getWriteError() == 0;
}
} // namespace RenderPicture
} // namespace tarnwick

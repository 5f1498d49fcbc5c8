/*
 * Works out a square drawing area when the ruler is laid out, and paints tick marks around it from
 * that area. resized centres the square across the width, caps it at maxSize and insets it by the
 * scaled margin. paint draws numTicks plus one ticks over sweepAngle from startAngle, each with a
 * shadow below it, plus an optional track arc and a marker. drawArea changes only in resized, so a
 * new scale, margin or maxSize shows only after the next layout.
 */
#include "framework/editor/widgets/RotaryRuler.h"

RotaryRuler::RotaryRuler()
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

void RotaryRuler::resized()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    auto side = juce::jmin (width, height);
    // A box wider than tall centres the square: width 100, height 60 gives x = (100.5 - 60) * 0.5
    // = 20.25.
    auto x = height < width ? (width + 0.5f - height) * 0.5f : 0.0f;

    // A large knob keeps its scale at the size it was drawn for, centred, at the top.
    if (maxSize > 0.0f && side > maxSize)
    {
        // trunc of a non-negative value plus 0.5 rounds to the nearest pixel: side 300 and maxSize
        // 200 move x by 50.
        x += std::trunc ((side - maxSize) * 0.5f + 0.5f);
        side = maxSize;
    }

    const auto m = scale * rulerMargin;
    // A margin over half the side leaves an empty area, which paint skips.
    side = juce::jmax (0.0f, side - 2.0f * m);
    x += m;
    drawArea = { x, m, side, side };
}

void RotaryRuler::paint (juce::Graphics& g)
{
    // numTicks of 0 would divide by zero in the tick loop.
    if (drawArea.isEmpty() || numTicks <= 0)
        return;

    const auto centre = drawArea.getCentre();
    const auto radius = drawArea.getWidth() * 0.5f;
    const auto shadow = juce::jmax (1.0f, scale);
    const auto toRadians = juce::MathConstants<float>::pi / 180.0f;

    const auto markAt = [&] (float degrees, float inner, float outer, float thickness, juce::Colour colour) {
        const auto a = degrees * toRadians;
        // 0 degrees points up (0, -1) and 90 degrees points right (1, 0), so angles grow clockwise
        // from twelve o'clock.
        const juce::Point<float> direction (std::sin (a), -std::cos (a));
        const juce::Line<float> line (centre + direction * (radius * inner), centre + direction * (radius * outer));
        g.setColour (tickShadowColour);
        g.drawLine (line.getStartX(), line.getStartY() + shadow, line.getEndX(), line.getEndY() + shadow, thickness);
        g.setColour (colour);
        g.drawLine (line, thickness);
    };

    if (showTrack)
    {
        juce::Path track;
        track.addCentredArc (centre.x, centre.y, radius * 0.93f, radius * 0.93f, 0.0f, startAngle * toRadians,
                             (startAngle + sweepAngle) * toRadians, true);
        g.setColour (juce::Colour (0x40000000));
        g.strokePath (track, juce::PathStrokeType (radius * 0.1f));
    }

    const auto thin = juce::jmax (1.0f, scale);
    for (int i = 0; i <= numTicks; ++i)
    {
        const auto t = (float) i / (float) numTicks;
        // With fadeMode 0 the middle tick (t 0.5) gets alpha 0.625.
        const auto alpha = fadeMode == 0 ? 0.25f + 0.75f * t : fadeMode == 1 ? 1.0f - 0.75f * t : 1.0f;
        // The two end ticks keep full alpha, reach further in (0.8 of the radius) and are 1.5
        // times as thick.
        const bool end = i == 0 || i == numTicks;
        markAt (startAngle + t * sweepAngle, end ? 0.8f : 0.88f, 1.0f, end ? thin * 1.5f : thin,
                tickColour.withMultipliedAlpha (end ? 1.0f : alpha));
    }

    // A marker of 0 or below is hidden, and equal range ends would divide by zero.
    if (markerValue > 0.0f && rangeEnd != rangeStart)
    {
        // Range 0..10 with marker 2.5 gives t 0.25, so the default angles put it at -132 + 66 =
        // -66 degrees.
        const auto t = juce::jlimit (0.0f, 1.0f, (markerValue - rangeStart) / (rangeEnd - rangeStart));
        markAt (startAngle + t * sweepAngle, 0.75f, 1.0f, thin * 2.0f, tickColour);
    }
}

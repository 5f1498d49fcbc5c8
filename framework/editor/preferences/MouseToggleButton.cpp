#include "framework/editor/preferences/MouseToggleButton.h"

#include "framework/lookandfeel/FontCollection.h"

namespace
{
/** A mouse seen from above, 60 by 100 units: the body, the gap between the two buttons and the
    line that parts them from the body, cut out so the fill shows them. */
juce::Path makeMouseOutline()
{
    juce::Path body;
    body.addRoundedRectangle (0.0f, 0.0f, 60.0f, 100.0f, 28.0f);

    juce::Path cuts;
    cuts.addRectangle (29.0f, 4.0f, 2.0f, 6.0f);    // between the buttons, above the wheel
    cuts.addRectangle (29.0f, 30.0f, 2.0f, 10.0f);  // and below it
    cuts.addRectangle (4.0f, 40.0f, 52.0f, 2.0f);   // below the buttons
    cuts.addRoundedRectangle (27.0f, 12.0f, 6.0f, 16.0f, 3.0f); // the wheel

    juce::Path outline;
    outline.addPath (body);
    outline.addPath (cuts);
    outline.setUsingNonZeroWinding (false);
    return outline;
}
} // namespace

MouseToggleButton::MouseToggleButton() : mouseIcon (makeMouseOutline())
{
    setRepaintsOnMouseActivity (true);
}

void MouseToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth();
    const int h = getHeight();
    g.setFont (getRegularFont ((float) (h / 4)));

    const bool on = getToggleState();
    const juce::String left = on ? "Continuous" : "Stepped";
    const juce::String right = on ? "Stepped" : "Continuous";
    const int leftEnd = (int) (w * 0.3);
    const int rightStart = (int) (w * 0.7);

    // White one pixel above, then black: a light edge over the text.
    const int baseline = h / 3;
    g.setColour (juce::Colour (0xffffffffu));
    g.drawSingleLineText (left, leftEnd, baseline - 1, juce::Justification::right);
    g.drawSingleLineText (right, rightStart, baseline - 1, juce::Justification::left);
    g.setColour (juce::Colour (0xff000000u));
    g.drawSingleLineText (left, leftEnd, baseline, juce::Justification::right);
    g.drawSingleLineText (right, rightStart, baseline, juce::Justification::left);

    if (mouseIcon.isEmpty() || g.getClipBounds().isEmpty())
        return;
    g.setColour (juce::Colour (0xff202020u));
    g.fillPath (mouseIcon, mouseIcon.getTransformToScaleToFit (juce::Rectangle<float> ((float) (int) (w * 0.2), 0.0f,
                                                                                       (float) (int) (w * 0.6), (float) h),
                                                               true));
}

/*
 * Shows a coloured strip with one message in up to two lines beside a close cross. The strip
 * closes by timer, by the cross, or by a click when it carries no action; a click on a banner with
 * an action sends that action instead. Every close goes through timerCallback, which stops the
 * timer and sends the close request. Lines and fonts are worked out again from the current width
 * and scale at each paint.
 */
#include "framework/editor/overlays/InfoBanner.h"

#include "framework/lookandfeel/FontCollection.h"

InfoBanner::InfoBanner (juce::Colour colourToUse, const ShownText& textToShow, const juce::String& action,
                        int durationMs)
    : closeButton (juce::String::charToString ((juce::juce_wchar) 0xf00d)), colour (colourToUse),
      actionMessage (action), text (textToShow.text())
{
    closeButton.setLookAndFeel (&closeButtonLookAndFeel);
    addAndMakeVisible (closeButton);
    closeButton.addListener (this);
    // A translucent bar shows what lies behind it, so it must not claim to cover it.
    setOpaque (colour.isOpaque());
    // A duration of 0 starts no timer: the banner stays until clicked or closed.
    if (durationMs != 0)
        startTimer (durationMs);
}

InfoBanner::~InfoBanner()
{
    stopTimer();
    closeButton.removeListener (this);
    closeButton.setLookAndFeel (nullptr);
}

juce::Colour InfoBanner::barColour (juce::Colour base)
{
    // Each channel moves two thirds of the way to 255: a channel of 0 becomes 170, while 255 stays
    // 255; alpha is kept.
    const auto lighten = [] (juce::uint8 v) { return (juce::uint8) (255.0f - (float) (255 - v) * 0.33333334f); };
    return juce::Colour (lighten (base.getRed()), lighten (base.getGreen()), lighten (base.getBlue()), base.getAlpha());
}

// At scale 1 this leaves 40 pixels beside the text for the cross and margins, 60 at scale 1.5.
int InfoBanner::textWidth() const { return getWidth() - (int) (40.5f * scale); }

// Two lines share the height, so they take the smaller font.
float InfoBanner::fontHeight (int numLines) const { return (numLines == 1 ? 15.5f : 11.5f) * scale; }

juce::StringArray InfoBanner::lines() const
{
    const auto widthOf = [this] (const juce::String& line, int numLines)
    { return getRegularFont (fontHeight (numLines)).getStringWidthFloat (line); };
    const auto room = (float) textWidth();
    // Text that fits on one line at the larger font is never split.
    if (widthOf (text, 1) <= room)
        return { text };

    // The latest break after a space or a slash that leaves the first line within the room.
    int best = -1;
    // The break falls after the space or slash at[-1]: for "one two", at 4 gives "one" and "two".
    // Only the first line is measured; showsWhole reports whether the second fits.
    for (int at = 1; at < text.length(); ++at)
    {
        const auto c = text[at - 1];
        if ((c == ' ' || c == '/') && widthOf (text.substring (0, at).trimEnd(), 2) <= room)
            best = at;
    }
    // With no fitting break, the text stays on one line at the large font and ends in an ellipsis
    // when drawn.
    if (best < 0)
        return { text };
    return { text.substring (0, best).trimEnd(), text.substring (best) };
}

bool InfoBanner::showsWhole() const
{
    const auto shown = lines();
    for (const auto& line : shown)
        if (getRegularFont (fontHeight (shown.size())).getStringWidthFloat (line) > (float) textWidth())
            return false;
    return true;
}

void InfoBanner::paint (juce::Graphics& g)
{
    g.fillAll (barColour (colour));
    const auto s = scale;
    const auto shown = lines();
    // The top and left insets stay unscaled: at scale 1 with height 40, 34 pixels remain, so two
    // lines get 17 each, starting at 3 and 20.
    const int top = 3, height = getHeight() - (int) (6.5f * s);
    const int lineHeight = height / shown.size();
    for (int i = 0; i < shown.size(); ++i)
        drawTextWithShadow (g, shown[i], 6, top + i * lineHeight, textWidth(), lineHeight, false,
                            juce::Justification::centredLeft, true, juce::Colours::black, fontHeight (shown.size()));
}

void InfoBanner::resized()
{
    // The cross is placed only while it is this banner's child.
    if (closeButton.getParentComponent() != this)
        return;
    const auto s = scale;
    const int side = (int) (20.5f * s);
    // At scale 1 in a 400 by 30 banner, the cross is 20 wide at x 377, from y 3, 24 high.
    closeButton.setBounds (getWidth() - side - (int) (3.5f * s), (int) (3.5f * s), side, getHeight() - (int) (6.5f * s));
}

void InfoBanner::setScale (float newScale)
{
    AbstractOverlay::setScale (newScale);
    // The base repaints only on a changed scale; this repaints every time.
    closeButtonLookAndFeel.scale = newScale;
    repaint();
}

void InfoBanner::mouseUp (const juce::MouseEvent& event)
{
    // The strip beside the close cross is dead, whatever the scale.
    if (juce::roundToInt (event.getMouseDownX()) >= getWidth() - 34)
        return;
    // Without an action, a click closes the banner as the timer would; with one, closing is left
    // to the owner.
    if (actionMessage.isEmpty())
        timerCallback();
    else
        sendActionMessage (actionMessage);
}

void InfoBanner::buttonClicked (juce::Button* button)
{
    // The cross does nothing while the desktop's animator is moving any component.
    if (juce::Desktop::getInstance().getAnimator().isAnimating())
        return;
    if (button == &closeButton)
        timerCallback();
}

void InfoBanner::timerCallback()
{
    // Stopping first keeps a close by click or cross from being followed by a second close request
    // when the timer fires.
    stopTimer();
    sendChangeMessage();
}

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
    const auto lighten = [] (juce::uint8 v) { return (juce::uint8) (255.0f - (float) (255 - v) * 0.33333334f); };
    return juce::Colour (lighten (base.getRed()), lighten (base.getGreen()), lighten (base.getBlue()), base.getAlpha());
}

void InfoBanner::paint (juce::Graphics& g)
{
    g.fillAll (barColour (colour));
    const auto s = scale;
    drawTextWithShadow (g, text, 6, 3, getWidth() - (int) (40.5f * s), getHeight() - (int) (6.5f * s), false,
                        juce::Justification::centredLeft, true, juce::Colours::black, 15.5f * s);
}

void InfoBanner::resized()
{
    if (closeButton.getParentComponent() != this)
        return;
    const auto s = scale;
    const int side = (int) (20.5f * s);
    closeButton.setBounds (getWidth() - side - (int) (3.5f * s), (int) (3.5f * s), side, getHeight() - (int) (6.5f * s));
}

void InfoBanner::setScale (float newScale)
{
    AbstractOverlay::setScale (newScale);
    closeButtonLookAndFeel.scale = newScale;
    repaint();
}

void InfoBanner::mouseUp (const juce::MouseEvent& event)
{
    // The strip beside the close cross is dead, whatever the scale.
    if (juce::roundToInt (event.getMouseDownX()) >= getWidth() - 34)
        return;
    if (actionMessage.isEmpty())
        timerCallback();
    else
        sendActionMessage (actionMessage);
}

void InfoBanner::buttonClicked (juce::Button* button)
{
    if (juce::Desktop::getInstance().getAnimator().isAnimating())
        return;
    if (button == &closeButton)
        timerCallback();
}

void InfoBanner::timerCallback()
{
    stopTimer();
    sendChangeMessage();
}

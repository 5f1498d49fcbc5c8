/*
 * Free helpers shared by the look-and-feel painters: the typeface lookup, pop-up menu rows and
 * scroll arrows, symbol-button glyphs, tooltip placement and bold labels. Each one takes the
 * Graphics context and reads its colours from the given look-and-feel or component, so every
 * painter that calls it draws the same thing. None of them keeps state between calls.
 */
#include "framework/lookandfeel/LookAndFeelPainting.h"

#include "framework/lookandfeel/FontCollection.h"

namespace lookAndFeelPainting
{
juce::Typeface::Ptr openSansRegular()
{
    // When getInstance returns nullptr, this returns nullptr too, and callers fall back to their
    // base class's typeface.
    if (auto* collection = FontCollection::getInstance())
        return collection->getTypeface (FontCollection::regular);
    return nullptr;
}

void drawPopupMenuScrollArrow (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, int width, int height, bool isScrollUpArrow)
{
    const auto background = lookAndFeel.findColour (juce::PopupMenu::backgroundColourId);
    const auto w = (float) width, h = (float) height;
    // The gradient runs from the solid background at mid-height to transparent at the bottom edge
    // for the up arrow, and at the top edge for the down arrow.
    g.setGradientFill (juce::ColourGradient (background, 0.0f, h * 0.5f, background.withAlpha (0.0f), 0.0f,
                                             isScrollUpArrow ? h : 0.0f, false));
    g.fillRect (1, 1, width - 2, height - 2);

    // In a 20-pixel-high area the up arrow has its base at y 12 and its tip at y 6; the down arrow
    // swaps these. Its half-width is 0.3 x height, which is 6 pixels here.
    const auto y1 = h * (isScrollUpArrow ? 0.6f : 0.3f);
    const auto y2 = h * (isScrollUpArrow ? 0.3f : 0.6f);
    juce::Path arrow;
    arrow.addTriangle (w / 2.0f - 0.3f * h, y1, w / 2.0f + 0.3f * h, y1, w / 2.0f, y2);
    g.setColour (lookAndFeel.findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x7f));
    g.fillPath (arrow);
}

juce::Rectangle<int> beginPopupMenuItemRow (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::Rectangle<int> area,
                                            bool isHighlighted, const juce::Colour* textColour)
{
    // Each inset is capped at half that side, so a row only 1 pixel wide or tall is not reduced on
    // that axis.
    const auto r = area.reduced (juce::jmin (1, area.getWidth() / 2), juce::jmin (1, area.getHeight() / 2));
    if (isHighlighted)
    {
        g.setColour (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour != nullptr ? *textColour : lookAndFeel.findColour (juce::PopupMenu::textColourId));
    }
    return r;
}

void drawSymbolButtonGlyph (juce::Graphics& g, juce::TextButton& button, juce::Rectangle<int> area, bool isHighlighted, bool isDown)
{
    const auto on = button.getToggleState();
    // The faint shadow is drawn only when the button is off, not held, and not hovered while
    // enabled.
    if (! on && ! isDown && ! (isHighlighted && button.isEnabled()))
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x26));
        g.drawFittedText (button.getButtonText(), area.translated (1, 1), juce::Justification::centred, 2);
    }

    // The alpha is 0xff when on or held, 0xe6 when hovered and 0x59 otherwise. withAlpha replaces
    // the colour's stored alpha rather than multiplying it.
    const auto colour = on || isDown  ? button.findColour (juce::TextButton::textColourOnId).withAlpha ((juce::uint8) 0xff)
                        : isHighlighted ? button.findColour (juce::TextButton::textColourOffId).withAlpha ((juce::uint8) 0xe6)
                                        : button.findColour (juce::TextButton::textColourOffId).withAlpha ((juce::uint8) 0x59);
    g.setColour (colour);
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 2);
}

juce::Rectangle<int> tooltipBoxBesideMouse (int width, int height, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    // Right of the parent's centre, the box goes width + 12 to the left of the mouse, else 24 to
    // the right; below the centre it goes height + 6 above, else 6 below. Example: a mouse at
    // (900, 100) in a 1000 x 800 parent with a 200-wide box gives x 688 and y 106, and
    // constrainedWithin then keeps the box inside the parent.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (width + 12) : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (height + 6) : screenPos.y + 6;
    return juce::Rectangle<int> (x, y, width, height).constrainedWithin (parentArea);
}

void drawBoldLabel (juce::Graphics& g, juce::Label& label, const juce::Font& font, juce::Colour textColour, bool dimWhenDisabled)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (label.isBeingEdited())
    {
        if (label.isEnabled())
            g.setColour (label.findColour (juce::Label::outlineColourId));
        return;
    }

    // Text is dimmed only when the caller asks for it and the label is disabled; the white copy is
    // never dimmed.
    const auto alpha = dimWhenDisabled && ! label.isEnabled() ? 0.5f : 1.0f;
    const auto border = label.getBorderSize();
    g.setFont (font);
    g.setColour (juce::Colour (0xffffffff));
    // Both passes allow one line with a minimum horizontal scale of 1.0, so the text is never
    // squeezed sideways to fit.
    g.drawFittedText (label.getText(), border.getLeft(), border.getTop() + 1, label.getWidth(), label.getHeight(),
                      label.getJustificationType(), 1, 1.0f);
    g.setColour (textColour.withMultipliedAlpha (alpha));
    g.drawFittedText (label.getText(), border.getLeft(), border.getTop(), label.getWidth(), label.getHeight(),
                      label.getJustificationType(), 1, 1.0f);
}
} // namespace lookAndFeelPainting

/*
 * The toolbar look-and-feel: bevelled gradient boxes behind buttons, toggles, A/B toggles and
 * combo boxes, two-pass shadowed labels, dark pop-up menus, plain labels and centred tooltips.
 * Most sizes are constants times the inherited scale, truncated by scaled(). getTypefaceForFont
 * hands the collection's regular typeface to every font once that typeface exists. The constructor
 * applies the toolbar colour table. drawComboBox then copies each box's pop-up background colour
 * into this look-and-feel, so the next menu takes the colour of the last box painted.
 */
#include "framework/lookandfeel/LookAndFeelToolbar.h"

#include "framework/lookandfeel/ColourTables.h"
#include "framework/lookandfeel/FontCollection.h"
#include "framework/lookandfeel/LookAndFeelPainting.h"
#include "framework/lookandfeel/TooltipLayout.h"

using namespace lookAndFeelPainting;

// Three rounded layers are stacked: a dark outer layer, an edge layer running from the base colour
// down to 0.7 of it, and a darker face. With a base brightness of 1, the face runs from 0.64 to
// 0.36 when up and from 0.448 to 0.252 when pressed.
void drawToolbarButtonBox (const juce::ScalableLookAndFeel& lookAndFeel, juce::Graphics& g, bool isDown, bool isEnabled,
                           juce::Colour b, float width, float height)
{
    auto outerTop = b.withMultipliedBrightness (0.52f), outerBottom = b.withMultipliedBrightness (0.34f);
    auto edgeTop = b, edgeBottom = b.withMultipliedBrightness (0.7f);
    auto faceTop = b.withMultipliedBrightness (0.64f), faceBottom = b.withMultipliedBrightness (0.36f);

    if (isDown)
    {
        for (auto* c : { &outerTop, &outerBottom, &faceTop, &faceBottom, &edgeBottom })
            *c = c->withMultipliedBrightness (0.7f);
        // When pressed, every layer is darkened to 0.7, and the edge top drops from the base
        // colour to 0.7 of it.
        edgeTop = b.withMultipliedBrightness (0.7f);
    }
    // Disabling is applied after pressing, so a disabled pressed box gets both factors. The outer
    // top is faded by alpha, while the other layers lose half their brightness.
    if (! isEnabled)
    {
        outerTop = outerTop.withMultipliedAlpha (0.5f);
        for (auto* c : { &outerBottom, &edgeTop, &edgeBottom, &faceTop, &faceBottom })
            *c = c->withMultipliedBrightness (0.5f);
    }

    const auto corner = lookAndFeel.scale * 3.0f;
    const auto layer = [&] (juce::Colour top, juce::Colour bottom, float y1, float y2, juce::Rectangle<float> r)
    {
        g.setGradientFill (juce::ColourGradient (top, 0.0f, y1, bottom, 0.0f, y2, false));
        g.fillRoundedRectangle (r, corner);
    };
    // The outer layer spans x 1 to width-1 and the edge x 1 to width-3, while the face spans x 2
    // to width-2 and y 2 to height-1. The edge therefore shows as a one-pixel strip along the top
    // and left, and the outer layer as one along the right and bottom.
    layer (outerTop, outerBottom, 1.0f, height - 1.0f, { 1.0f, 1.0f, width - 2.0f, height - 1.0f });
    layer (edgeTop, edgeBottom, 1.0f, height - 3.0f, { 1.0f, 1.0f, width - 4.0f, height - 2.0f });
    layer (faceTop, faceBottom, 2.0f, height - 3.0f, { 2.0f, 2.0f, width - 4.0f, height - 3.0f });
}

LookAndFeelToolbar::LookAndFeelToolbar()
{
    colourTables::apply (*this, colourTables::toolbar());
}

// Every font resolves to the regular typeface once the collection has it; until then the V4
// default is used.
juce::Typeface::Ptr LookAndFeelToolbar::getTypefaceForFont (const juce::Font& font)
{
    if (auto typeface = openSansRegular())
        return typeface;
    return LookAndFeel_V4::getTypefaceForFont (font);
}

void LookAndFeelToolbar::drawTwoPassText (juce::Graphics& g, const juce::String& text, int width, int height,
                                          juce::Colour shadow, juce::Colour colour)
{
    // For a 24-pixel button the inset is min(4, 7) = 4, so both passes share a 16-pixel band
    // starting at y 4.
    const auto yIndent = buttonTextIndent (height);
    g.setColour (shadow);
    g.drawFittedText (text, 2, yIndent + 1, width - 2, height - 2 * yIndent, juce::Justification::centred, 2);
    g.setColour (colour);
    g.drawFittedText (text, 1, yIndent, width - 2, height - 2 * yIndent, juce::Justification::centred, 2);
}

namespace
{
juce::Colour labelColour (juce::Button& button)
{
    // The disabled factor is multiplied onto the colour's own alpha rather than replacing it.
    return button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
        .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
}
} // namespace

void LookAndFeelToolbar::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool isDown)
{
    // The colour passed in by JUCE is ignored; the box always uses the button's buttonColourId.
    drawToolbarButtonBox (*this, g, isDown, button.isEnabled(), button.findColour (juce::TextButton::buttonColourId),
                          (float) button.getWidth(), (float) button.getHeight());
}

void LookAndFeelToolbar::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Only the typeface and style of getButtonFont are used, because the height is always reset to
    // 14 x scale.
    g.setFont (getButtonFont().withHeight (scale * 14.0f));
    drawTwoPassText (g, button.getButtonText(), button.getWidth(), button.getHeight(), juce::Colour (0x55000000),
                     labelColour (button));
}

void LookAndFeelToolbar::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool isDown)
{
    // A toggle is drawn pressed while it is on, as well as while it is held.
    drawToolbarButtonBox (*this, g, isDown || button.getToggleState(), button.isEnabled(),
                          button.findColour (juce::TextButton::buttonColourId), (float) button.getWidth(),
                          (float) button.getHeight());
    // Only the height of the context's current font changes, to 14 x scale.
    g.setFont (scale * 14.0f);
    drawTwoPassText (g, button.getButtonText(), button.getWidth(), button.getHeight(), juce::Colour (0x55000000),
                     labelColour (button));
}

void LookAndFeelToolbar::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    // The width is the measured text plus min(24, height) plus 8. A 20-pixel button measures with
    // a 12-pixel font and adds 20 + 8 = 28 pixels to the text width.
    const juce::Font font (juce::jmin (13.0f, (float) button.getHeight() * 0.6f));
    button.setSize ((int) std::ceil (font.getStringWidthFloat (button.getButtonText())) + juce::jmin (24, button.getHeight()) + 8,
                    button.getHeight());
}

void LookAndFeelToolbar::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f);
}

void LookAndFeelToolbar::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A disabled editor gets no outline or bevel at all.
    if (! editor.isEnabled())
        return;

    const auto shadow = editor.findColour (juce::TextEditor::shadowColourId);
    // The thick focus frame and the stronger bevel appear only for an editable editor that has
    // focus, either itself or in a child; read-only editors keep the thin outline.
    if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
    {
        g.setColour (editor.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, width, height, 2);
        const auto bevel = shadow.withMultipliedAlpha (0.75f);
        // The bevel is given a height two pixels greater than the editor's, so its lower lines
        // fall below the editor's area.
        LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 2, 4, bevel, bevel);
    }
    else
    {
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
        g.drawRect (0, 0, width, height);
        LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 2, 3, shadow, shadow);
    }
}

void LookAndFeelToolbar::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    // A translucent dark frame is drawn first, then a light line along the top and down the left
    // edge.
    g.setColour (juce::Colour (0x33000000));
    g.drawRect (0, 0, width, height);
    g.setColour (juce::Colour (0x33ffffff));
    g.drawLine (0.0f, 0.0f, (float) width, 0.0f);
    g.drawLine (0.0f, 1.0f, 0.0f, (float) height - 1.0f);
}

void LookAndFeelToolbar::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                            const juce::Colour* textColour)
{
    const auto s = scale;
    if (isSeparator)
    {
        // At scale 1 the margin is 15 pixels on each side. In a 10-pixel row, the top 4 pixels are
        // skipped, then a dark one-pixel line and a light one follow.
        const auto m = scaled (15.5f, s);
        auto r = area.withTrimmedLeft (juce::jmin (m, area.getWidth())).withTrimmedRight (m);
        r.removeFromTop (juce::jmin (r.getHeight(), r.getHeight() / 2 - 1));
        g.setColour (juce::Colour (0x33000000));
        g.fillRect (r.removeFromTop (1));
        g.setColour (juce::Colour (0x22ffffff));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto r = beginPopupMenuItemRow (g, *this, area, isHighlighted, textColour);
    // Inactive items go through a 0.3-opacity layer that covers the icon, tick, arrow, text and
    // shortcut; the highlight fill drawn just before it stays at full strength.
    const ScopedOpacity opacity (g, isActive ? 1.0f : 0.3f);

    const auto font = getRegularFont (s * 14.0f);
    g.setFont (font);

    // The left strip is 5/4 of the row height wide. For a 21-pixel row at scale 1 that is 26
    // pixels, and the icon area is the strip inset by 4 on each side: 18 x 13.
    const auto strip = r.removeFromLeft (juce::jmin (r.getWidth(), r.getHeight() * 5 / 4));
    const auto k = scaled (4.5f, s);
    const auto iconArea = juce::Rectangle<int> (strip.getX() + k, strip.getY() + k, juce::jmax (0, strip.getWidth() - 2 * k),
                                                juce::jmax (0, strip.getHeight() - 2 * k))
                              .toFloat();
    if (icon != nullptr)
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    else if (isTicked)
    {
        // The tick path is built at size 1 and then scaled to fit the icon area, keeping its
        // proportions.
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }

    if (hasSubMenu)
    {
        // The right-pointing submenu arrow is 0.6 of the popup font's ascent tall and 0.6 of that
        // wide. The row gives up a strip as wide as the arrow is tall, so the text stays clear of
        // it.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto arrowStrip = r.removeFromRight (juce::jmin ((int) arrowH, r.getWidth()));
        const auto x = (float) arrowStrip.getX();
        const auto yc = (float) (r.getY() + r.getHeight() / 2);
        juce::Path arrow;
        arrow.addTriangle (x, yc - arrowH / 2.0f, x, yc + arrowH / 2.0f, x + arrowH * 0.6f, yc);
        g.fillPath (arrow);
    }

    // A further 3 pixels at scale 1 (3.5 truncated) are kept free at the right before the text is
    // placed.
    r.removeFromRight (juce::jmin (scaled (3.5f, s), r.getWidth()));
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut is right-aligned in the same row as the item text at 11 x scale, and is
        // drawn with an ellipsis when it does not fit instead of being squeezed.
        g.setFont (getRegularFont (s * 11.0f));
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font LookAndFeelToolbar::getPopupMenuFont()
{
    return getRegularFont (scale * 14.0f);
}

void LookAndFeelToolbar::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    drawPopupMenuScrollArrow (g, *this, width, height, isScrollUpArrow);
}

void LookAndFeelToolbar::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                    int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A separator takes half the standard item height, or 10 when that height is zero or
        // negative.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }
    const auto font = getRegularFont (scale * 14.0f);
    // For a font 14 high, the item is round(21.0) = 21 tall and ceil(text width) + 42 wide.
    idealHeight = juce::roundToInt (font.getHeight() * 1.5f);
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

void LookAndFeelToolbar::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    drawToolbarButtonBox (*this, g, false, box.isEnabled(), box.findColour (juce::TextButton::buttonColourId), (float) width,
                          (float) height);
    // The last painted box decides the colour of the next menu drawn with this look-and-feel.
    setColour (juce::PopupMenu::backgroundColourId, box.findColour (juce::PopupMenu::backgroundColourId));
}

juce::Font LookAndFeelToolbar::getComboBoxFont (juce::ComboBox&)
{
    return getRegularFont (scale * 14.0f);
}

juce::Label* LookAndFeelToolbar::createComboBoxTextBox (juce::ComboBox&)
{
    // The label starts empty; positionComboBoxText then sets its bounds and font.
    return new juce::Label ({}, {});
}

void LookAndFeelToolbar::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // At scale 1 the label sits 8 pixels in from the left, is 16 pixels narrower than the box, and
    // leaves one pixel at the top and bottom.
    label.setBounds (scaled (8.5f, scale), 1, box.getWidth() - scaled (16.5f, scale), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void LookAndFeelToolbar::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    if (label.isBeingEdited())
        return;

    const auto a = label.isEnabled() ? 1.0f : 0.5f;
    const auto font = getLabelFont (label);
    // The line count is as many whole font heights as fit, and at least one: a 40-pixel label with
    // a 14-pixel font allows 2.
    const auto lines = juce::jmax (1, (int) ((float) label.getHeight() / font.getHeight()));
    g.setFont (font);
    // The black pass is drawn at the same origin as the text, at alpha 85, halved when disabled.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (85.0f * a)));
    g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(), lines,
                      label.getMinimumHorizontalScale());
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (a));
    g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(), lines,
                      label.getMinimumHorizontalScale());
}

juce::Font LookAndFeelToolbar::getLabelFont (juce::Label&)
{
    return getRegularFont (scale * 14.0f);
}

juce::TextLayout LookAndFeelToolbar::layoutTooltipText (const juce::String& text, juce::Colour colour) const
{
    return layoutTooltip (text, colour, getRegularFont (scale * 13.0f), juce::Justification::centred,
                          (float) scaled (360.5f, scale));
}

juce::Rectangle<int> LookAndFeelToolbar::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int>)
{
    // Only the layout's size matters here, so any colour works. At scale 1 the box starts 10
    // pixels right of and below the mouse and is 16 pixels wider and 8 taller than the text. The
    // parent area is not used.
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    const auto k = scaled (10.5f, scale);
    return { screenPos.x + k, screenPos.y + k, (int) layout.getWidth() + scaled (16.5f, scale),
             (int) layout.getHeight() + scaled (8.5f, scale) };
}

void LookAndFeelToolbar::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    // The text is laid out again and drawn across the whole window in the tooltip text colour,
    // over the background fill.
    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId)).draw (g, { 0.0f, 0.0f, (float) width, (float) height });
}

void LookAndFeelToolbar::drawABToggle (juce::Graphics& g, juce::ToggleButton& button, bool isDown, bool aBright)
{
    const auto width = button.getWidth(), height = button.getHeight();
    drawToolbarButtonBox (*this, g, isDown, button.isEnabled(), button.findColour (juce::TextButton::buttonColourId),
                          (float) width, (float) height);
    g.setFont (scale * 14.0f);

    // At scale 1, k = 5 moves "A" 5 pixels left of centre and "B" 5 pixels right, within the same
    // band from buttonTextIndent.
    const auto k = scaled (5.5f, scale);
    const auto yIndent = buttonTextIndent (height);
    const auto enabled = button.isEnabled();
    // The bright letter is white, at half alpha when disabled; the dimmed one is white at alpha
    // 0x7f, or 0x40 when disabled.
    const auto bright = juce::Colours::white.withMultipliedAlpha (enabled ? 1.0f : 0.5f);
    const auto dimmed = juce::Colours::white.withAlpha ((juce::uint8) (enabled ? 0x7f : 0x40));
    const auto shadow = juce::Colour (0x55000000);

    const auto letter = [&] (const char* text, juce::Point<int> shadowAt, juce::Point<int> at, juce::Colour colour)
    {
        g.setColour (shadow);
        g.drawFittedText (text, shadowAt.x, shadowAt.y, width - 2, height - 2 * yIndent, juce::Justification::centred, 2);
        g.setColour (colour);
        g.drawFittedText (text, at.x, at.y, width - 2, height - 2 * yIndent, juce::Justification::centred, 2);
    };

    if (aBright)
    {
        letter ("A", { 2 - k, yIndent + 1 }, { 1 - k, yIndent }, bright);
        letter ("B", { k + 2, yIndent + 1 }, { k + 1, yIndent }, dimmed);
    }
    else
    {
        // Here the shadow of "A" lies only below the letter.
        letter ("A", { 1 - k, yIndent + 1 }, { 1 - k, yIndent }, dimmed);
        letter ("B", { k + 2, yIndent + 1 }, { k + 1, yIndent }, bright);
    }
}

juce::Font LookAndFeelToolbar::getButtonFont()
{
    // This returns an unscaled 14, but drawButtonText resets the height to 14 x scale.
    return getRegularFont (14.0f);
}

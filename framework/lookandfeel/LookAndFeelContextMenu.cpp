/*
 * Styles context menus, their buttons, combo boxes and tooltips with the context-menu colour table
 * and Open Sans. Any typeface request resolves to Open Sans Regular where it exists. Menu item
 * drawing and getIdealPopupMenuItemSize cap the font at the row height divided by 1.3, so the two
 * agree on item sizes. Button and toggle text are drawn twice, first as a translucent black shadow
 * one pixel down and to the right, then in the real colour.
 */
#include "framework/lookandfeel/LookAndFeelContextMenu.h"

#include "framework/lookandfeel/ColourTables.h"
#include "framework/lookandfeel/FontCollection.h"
#include "framework/lookandfeel/LookAndFeelPainting.h"
#include "framework/lookandfeel/TooltipLayout.h"

using namespace lookAndFeelPainting;

LookAndFeelContextMenu::LookAndFeelContextMenu()
{
    // Colours not in the table keep the values from JUCE's V4 scheme.
    colourTables::apply (*this, colourTables::contextMenu());
}

juce::Typeface::Ptr LookAndFeelContextMenu::getTypefaceForFont (const juce::Font& font)
{
    // Every font this look-and-feel resolves maps to Open Sans Regular, whatever its style; V4's
    // lookup is used only when that typeface is null.
    if (auto typeface = openSansRegular())
        return typeface;
    return LookAndFeel_V4::getTypefaceForFont (font);
}

void LookAndFeelContextMenu::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getButtonFont();
    g.setFont (font);

    const auto width = button.getWidth(), height = button.getHeight();
    const auto yIndent = buttonTextIndent (height);
    const auto cornerSize = juce::jmin (width, height) / 2;
    // Example: a 100×24 button with a 14-pixel font gives cornerSize 12 and fontHeight 8. A free
    // edge gives min(8, 2 + 6) = 8 and a connected edge gives min(8, 2 + 3) = 5.
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = width - leftIndent - rightIndent;
    const auto textHeight = height - 2 * yIndent;

    // A shadow copy one pixel down and to the right, at most two lines, drawn before the real text
    // so that the text lies on top.
    g.setColour (juce::Colour (0x55000000));
    g.drawFittedText (button.getButtonText(), leftIndent + 1, yIndent + 1, textWidth, textHeight, juce::Justification::centred, 2);

    // Uses the on or off text colour by toggle state, and halves alpha when the button is
    // disabled.
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, textHeight, juce::Justification::centred, 2);
}

void LookAndFeelContextMenu::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown)
{
    // Disabled toggles are drawn at half opacity, box and text alike, while this is in scope.
    const ScopedOpacity opacity (g, button.isEnabled() ? 1.0f : 0.5f);
    // A 20×20 box at (4, 4); the text begins at x 26, just right of the box.
    drawTickBox (g, button, 4.0f, 4.0f, 20.0f, 20.0f, button.getToggleState(), button.isEnabled(), isHighlighted, isDown);

    // Fixed at 13 pixels with no scale, the same cap that changeToggleButtonWidthToFitText
    // measures with.
    g.setFont (g.getCurrentFont().withHeight (13.0f));
    const auto width = button.getWidth() - 28, height = button.getHeight();
    g.setColour (juce::Colour (0x55000000));
    g.drawFittedText (button.getButtonText(), 27, 1, width, height, juce::Justification::centredLeft, 10);
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.drawFittedText (button.getButtonText(), 26, 0, width, height, juce::Justification::centredLeft, 10);
}

void LookAndFeelContextMenu::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    const juce::Font font (juce::jmin (13.0f, (float) button.getHeight() * 0.6f));
    const auto textWidth = (int) std::ceil (font.getStringWidthFloat (button.getButtonText()));
    // Text width plus room for the box, up to 24 pixels, plus 8. A 30-pixel-high button with 50
    // pixels of text becomes 50 + 24 + 8 = 82 wide.
    button.setSize (textWidth + juce::jmin (button.getHeight(), 24) + 8, button.getHeight());
}

void LookAndFeelContextMenu::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void LookAndFeelContextMenu::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                                const juce::String& text, const juce::String& shortcutKeyText,
                                                const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        auto r = area.reduced (4, 0);
        // Moves to just above the middle; in a 10-pixel row 4 pixels go, so the dark line falls at
        // y 4 and the faint light line at y 5.
        r.removeFromTop (juce::jmin (r.getHeight(), r.getHeight() / 2 - 1));
        if (r.getHeight() > 0)
        {
            g.setColour (juce::Colour (0x20000000));
            g.fillRect (r.removeFromTop (1));
        }
        if (r.getHeight() > 0)
        {
            g.setColour (juce::Colour (0x10ffffff));
            g.fillRect (r.removeFromTop (1));
        }
        return;
    }

    auto r = beginPopupMenuItemRow (g, *this, area, isHighlighted, textColour);
    // Inactive items are drawn at 0.3 opacity.
    const ScopedOpacity opacity (g, isActive ? 1.0f : 0.3f);

    auto font = getPopupMenuFont();
    // Keeps the text within the row: a 20-pixel row caps the font at about 15.4 pixels.
    const auto maxFontHeight = (float) area.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // The icon column is 5/4 of the row height, but never wider than the row; a 20-pixel row gives
    // 25.
    const auto iconWidth = juce::jmin (r.getWidth(), (r.getHeight() * 5) / 4);
    const auto inset = scaled (5.5f, scale);
    const juce::Rectangle<float> iconArea ((float) (r.getX() + inset), (float) (r.getY() + inset),
                                           (float) juce::jmax (0, iconWidth - 2 * inset),
                                           (float) juce::jmax (0, r.getHeight() - 2 * inset));

    // An icon takes precedence, so a ticked item that has an icon shows no tick.
    if (icon != nullptr)
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }

    auto remaining = r.getWidth() - iconWidth;
    if (hasSubMenu)
    {
        // The arrow is sized from the uncapped menu font and takes at most the width that is left;
        // its triangle is 0.6 times its height wide and points right.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto arrowW = juce::jmin ((int) arrowH, remaining);
        const auto x = (float) (r.getRight() - arrowW);
        const auto cy = (float) (r.getY() + r.getHeight() / 2);
        juce::Path arrow;
        arrow.addTriangle (x, cy - 0.5f * arrowH, x, cy + 0.5f * arrowH, x + 0.6f * arrowH, cy);
        g.fillPath (arrow);
        remaining -= arrowW;
    }

    // Keeps a 3-pixel gap before the arrow, and draws the text on a single line.
    const juce::Rectangle<int> textArea (r.getX() + iconWidth, r.getY(), juce::jmax (remaining - 3, 0), r.getHeight());
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    // The shortcut shares the text's area, right-justified, at 3/4 of the font height and 95% of
    // its width.
    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

void LookAndFeelContextMenu::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                         const juce::String& sectionName)
{
    // The header text is bold, sits at the bottom left, and takes the top 80% of the area.
    g.setFont (getBoldFont (14.0f * scale));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (sectionName, area.getX() + scaled (4.5f, scale), area.getY(), area.getWidth() - scaled (8.5f, scale),
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

juce::Font LookAndFeelContextMenu::getPopupMenuFont()
{
    return getRegularFont (14.0f * scale);
}

void LookAndFeelContextMenu::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    drawPopupMenuScrollArrow (g, *this, width, height, isScrollUpArrow);
}

void LookAndFeelContextMenu::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                        int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // Separators are 50 wide and half a standard item high, or 10 when no standard height is
        // given.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }
    auto font = getPopupMenuFont();
    // Applies the same 1.3 cap as drawPopupMenuItem. With a 14-pixel font the height is 21 and the
    // width is the text plus 42.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);
    idealHeight = juce::roundToInt (font.getHeight() * 1.5f);
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

juce::Font LookAndFeelContextMenu::getComboBoxFont (juce::ComboBox& box)
{
    // 0.85 of the box height, capped at 15: a 20-pixel box gives 15 and a 12-pixel box gives 10.2.
    return getRegularFont (juce::jmin ((float) box.getHeight() * 0.85f, 15.0f));
}

juce::Label* LookAndFeelContextMenu::createComboBoxTextBox (juce::ComboBox&)
{
    // Starts with an empty name and text; the combo box fills the text in itself.
    return new juce::Label ({}, {});
}

void LookAndFeelContextMenu::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label sits 1 pixel inside each edge and uses the same font as getComboBoxFont.
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::Font LookAndFeelContextMenu::getLabelFont (juce::Label&)
{
    // Unlike the menu font, this one is not multiplied by scale.
    return getRegularFont (14.0f);
}

juce::Rectangle<int> LookAndFeelContextMenu::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                               juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    // The size is the laid-out text plus 6 pixels each way, placed beside the mouse within
    // parentArea.
    return tooltipBoxBesideMouse ((int) (layout.getWidth() + 6.0f), (int) (layout.getHeight() + 6.0f), screenPos, parentArea);
}

void LookAndFeelContextMenu::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    // The text is laid out again in the tooltip's own text colour and fills the whole window.
    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId)).draw (g, { 0.0f, 0.0f, (float) width, (float) height });
}

juce::Font LookAndFeelContextMenu::getButtonFont()
{
    // Unscaled, so button text stays 14 pixels whatever scale is.
    return getRegularFont (14.0f);
}

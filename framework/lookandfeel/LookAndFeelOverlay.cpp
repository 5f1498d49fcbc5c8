/*
 * Paints JUCE's standard components in the dialog look, with every size multiplied by the
 * inherited scale. The constructor installs the overlay colour table. drawButtonShape is the
 * rounded body shared by text buttons and combo boxes, and drawTickBox is the round box that
 * drawToggleButton puts beside its text. Button, toggle and title text is drawn twice, once in
 * white one pixel off, to look engraved. A file-scope counter links createAlertWindow to
 * getAlertBoxWindowFlags, and tooltip sizing and painting share layoutTooltipText.
 */
#include "framework/lookandfeel/LookAndFeelOverlay.h"

#include "framework/lookandfeel/ColourTables.h"
#include "framework/lookandfeel/FontCollection.h"
#include "framework/lookandfeel/LookAndFeelPainting.h"
#include "framework/lookandfeel/TooltipLayout.h"

using namespace lookAndFeelPainting;

LookAndFeelOverlay::LookAndFeelOverlay()
{
    colourTables::apply (*this, colourTables::overlay());
}

juce::Typeface::Ptr LookAndFeelOverlay::getTypefaceForFont (const juce::Font& font)
{
    // Every font this look resolves gets Open Sans Regular whenever it is available, whatever the
    // font's style; V4's choice is used only when it returns null.
    if (auto typeface = openSansRegular())
        return typeface;
    return LookAndFeel_V4::getTypefaceForFont (font);
}

std::unique_ptr<juce::DropShadower> LookAndFeelOverlay::createDropShadowerForComponent (juce::Component&)
{
    // A black shadow whose radius follows the scale, with no offset, so it spreads evenly on all
    // sides.
    return std::make_unique<juce::DropShadower> (juce::DropShadow (juce::Colour (0xff000000), scaled (1.5f, scale), { 0, 0 }));
}

void LookAndFeelOverlay::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isHighlighted,
                                               bool isDown)
{
    drawButtonShape (g, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), isHighlighted, isDown, button.isEnabled());
}

void LookAndFeelOverlay::drawButtonShape (juce::Graphics& g, float x, float y, float w, float h, bool isMouseOver, bool isDown,
                                          bool isEnabled)
{
    // Layers from back to front are shadow, a one-pixel white rim, then the gradient face inset by
    // two. For h = 24 and not pressed: hh = 23, the shadows are 23 high, the rim is 21 high from y
    // 1, and the face is 19 high from y 2. When pressed, hh = h and the offset shadow is skipped,
    // so the button looks pushed in.
    const ScopedOpacity opacity (g, isEnabled ? 1.0f : 0.5f);
    const auto s = scale;
    const auto hh = isDown ? h : h - 1.0f;
    // Clamps sizes at zero so that a button smaller than its insets does not draw negative
    // rectangles.
    const auto size = [] (float v) { return juce::jmax (0.0f, v); };

    g.setColour (juce::Colour (0x33000000));
    g.fillRoundedRectangle (x, y, size (w), size (hh), 3.0f * s);
    if (! isDown)
        g.fillRoundedRectangle (x + 0.5f, y + 0.5f, size (w), size (hh), 4.0f * s);

    g.setColour (juce::Colour (0xffffffff));
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, size (w - 2.0f), size (hh - 2.0f), 3.0f * s);

    // Pressed is checked before hover, so a pressed button under the mouse shows the pressed
    // gradient.
    const auto [top, bottom] = isDown       ? std::pair (0xffe7e7e7u, 0xffd9d9d9u)
                               : isMouseOver ? std::pair (0xfff9f9f9u, 0xffebebebu)
                                             : std::pair (0xffeaeaeau, 0xffddddddu);
    g.setGradientFill (juce::ColourGradient (juce::Colour (top), 0.0f, 2.0f, juce::Colour (bottom), 0.0f, h - 4.0f, false));
    g.fillRoundedRectangle (x + 2.0f, y + 2.0f, size (w - 4.0f), size (hh - 4.0f), 3.0f * s);
}

void LookAndFeelOverlay::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isDown)
{
    // The text is drawn in white one pixel lower, then in the button's colour on top. Pressing
    // moves both down a pixel through d. Disabled text is at half alpha, and at most two lines are
    // drawn.
    g.setFont (getButtonFont());
    const auto width = button.getWidth(), height = button.getHeight();
    const auto yIndent = buttonTextIndent (height);
    const auto d = isDown ? 1 : 0;

    g.setColour (juce::Colour (0xffffffff));
    g.drawFittedText (button.getButtonText(), 1, yIndent + d - 1, width - 2, height - 2 * yIndent, juce::Justification::centred, 2);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText (button.getButtonText(), 1, yIndent + d - 2, width - 2, height - 2 * yIndent, juce::Justification::centred, 2);
}

void LookAndFeelOverlay::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool isDown)
{
    // The tick box is 15 x scale square and sits two pixels down. The text starts a scaled 3.5
    // plus 4.5 pixels to its right, first in white, then in its own colour one pixel lower.
    const auto s = scale;
    const auto t = 15.0f * s;
    const ScopedOpacity opacity (g, button.isEnabled() ? 1.0f : 0.5f);
    drawTickBox (g, button, 0.0f, 2.0f, t, t, button.getToggleState(), button.isEnabled(), true, isDown);

    g.setFont (getRegularFont (14.0f * s));
    const auto textX = scaled (3.5f, s) + (int) t;
    const auto x = textX + scaled (4.5f, s);
    const auto width = button.getWidth() - textX, height = button.getHeight();

    g.setColour (juce::Colour (0xffffffff));
    g.drawFittedText (button.getButtonText(), x, 0, width, height, juce::Justification::centredLeft, 10);
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.drawFittedText (button.getButtonText(), x, 1, width, height, juce::Justification::centredLeft, 10);
}

void LookAndFeelOverlay::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    const auto s = scale;
    // The width is measured with a font at most 13 high or 0.6 of the button height. At height 20
    // and scale 1, the font is 12 and the box allowance is trunc(20.5) = 20, plus a scaled gap of
    // 8.5.
    const juce::Font font (juce::jmin (13.0f, (float) button.getHeight() * 0.6f));
    const auto textWidth = (int) std::ceil (font.getStringWidthFloat (button.getButtonText()));
    button.setSize (textWidth + (int) (s * ((float) juce::jmin (button.getHeight(), 24) + 0.5f)) + scaled (8.5f, s),
                    button.getHeight());
}

void LookAndFeelOverlay::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked, bool,
                                      bool isHighlighted, bool isDown)
{
    const auto s = scale;
    // The box is drawn 2 x scale larger than requested and moved down by scale. At scale 1 with 15
    // x 15, W = H = 17: the white disc is 13 across at offset 2, the gradient face is 10 across at
    // offset 3.5, and the tick dot is 5 across at offset 6.
    const auto Y = y + s, W = w + 2.0f * s, H = h + 2.0f * s;
    const auto size = [] (float v) { return juce::jmax (0.0f, v); };

    g.setColour (juce::Colour (0x22000000));
    g.fillEllipse (x + 1.5f, Y + 2.0f, size (W - 2.0f), size (H - 2.0f));
    g.fillEllipse (x + 2.5f, Y + 3.0f, size (W - 4.0f), size (H - 4.0f));

    g.setColour (juce::Colour (0xffffffff));
    g.fillEllipse (x + 2.0f, Y + 2.0f, size (W - 4.0f), size (H - 4.0f));

    // Hover lightens the face only while the box is not pressed.
    const auto lit = isHighlighted && ! isDown;
    g.setGradientFill (juce::ColourGradient (juce::Colour (lit ? 0xfff9f9f9 : 0xffe7e7e7), 0.0f, 2.0f,
                                             juce::Colour (lit ? 0xffebebeb : 0xffd9d9d9), 0.0f, h - 4.0f, false));
    g.fillEllipse (x + 3.5f, Y + 3.5f, size (W - 7.0f), size (H - 7.0f));

    // The tick is a solid dot, with a faint copy one pixel down and right as its shadow.
    if (ticked)
    {
        g.setColour (juce::Colour (0x22000000));
        g.fillEllipse (x + 6.0f * s + 1.0f, Y + 6.0f * s + 1.0f, size (W - 12.0f * s), size (H - 12.0f * s));
        g.setColour (juce::Colour (0xff000000));
        g.fillEllipse (x + 6.0f * s, Y + 6.0f * s, size (W - 12.0f * s), size (H - 12.0f * s));
    }
}

namespace
{
/** Alert windows being built now (message thread). */
int alertsBeingMade = 0;
} // namespace

int LookAndFeelOverlay::getAlertBoxWindowFlags()
{
    // Returns non-zero flags only while the counter is above zero, which happens only inside
    // createAlertWindow.
    return alertsBeingMade > 0 ? juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow : 0;
}

juce::AlertWindow* LookAndFeelOverlay::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2,
                                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                                          int numButtons, juce::Component* associatedComponent)
{
    // An alert window made while another window of the process stays on top is put on top as it
    // is built, by making its window again with the flags it was first made with, which JUCE
    // checks against the look-and-feel's: until it exists, those are the flags given. Then it
    // takes this look's own (none), as a change of look-and-feel makes its window again.
    ++alertsBeingMade;
    // JUCE's standard arrangement of buttons, return values and keys.
    auto* window = LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                      associatedComponent);
    // Not opaque, so the corners outside drawAlertBox's rounded shapes show what is behind the
    // window.
    window->setOpaque (false);
    // The counter is a count rather than a flag. An alert built while another is being built still
    // sees the flags until the outer build finishes. The count must fall before the look-and-feel
    // change below.
    --alertsBeingMade;
    window->sendLookAndFeelChange();
    return window;
}

void LookAndFeelOverlay::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                       juce::TextLayout& textLayout)
{
    // Back to front: a faint shadow, a white rim, a light face, and the title band's gradient. A
    // flat fill from 33 x scale + 2 then squares off the band's lower corners. The engraved line
    // comes next, and the text last, shifted down by a scaled half pixel.
    const auto s = scale;
    const auto W = (float) alert.getWidth(), H = (float) alert.getHeight();

    g.setColour (juce::Colour (0x22000000));
    g.fillRoundedRectangle (1.0f, 2.0f, W - 2.0f, H - 2.0f, 6.0f * s);
    g.setColour (juce::Colour (0xffffffff));
    g.fillRoundedRectangle (2.0f, 2.0f, W - 4.0f, H - 4.0f, 5.0f * s);
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRoundedRectangle (3.0f, 3.0f, W - 6.0f, H - 6.0f, 4.0f * s);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeeeeee), 0.0f, (float) (scaled (6.5f, s) + 2),
                                             juce::Colour (0xffd1d1d1), 0.0f, (float) (scaled (32.5f, s) + 2), false));
    g.fillRoundedRectangle (3.0f, 3.0f, W - 6.0f, (float) scaled (40.5f, s), 4.0f * s);

    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (3.5f, 33.0f * s + 2.0f, W - 6.0f, 40.0f * s);

    // The engraved line under the band: four rows at scale 1, five at other scales.
    const auto y0 = 32.0f * s + 2.5f;
    const juce::uint32 rowsAtOne[] = { 0x99000000, 0x55000000, 0x22000000, 0x11000000 };
    const juce::uint32 rowsScaled[] = { 0x99000000, 0x55000000, 0x22000000, 0x15000000, 0x10000000 };
    // This is an exact comparison, so only a scale of exactly 1 uses the four-row table; at scale
    // 1, y0 = 34.5 and the rows fall at 34.5 to 37.5.
    const auto* rows = s == 1.0f ? rowsAtOne : rowsScaled;
    const auto numRows = s == 1.0f ? 4 : 5;
    for (int i = 0; i < numRows; ++i)
    {
        g.setColour (juce::Colour (rows[i]));
        g.drawLine (3.0f, y0 + (float) i, W - 3.5f, y0 + (float) i);
    }
    g.setColour (juce::Colour (0xffffffff));
    // The white highlight is drawn last, over the first dark row and slightly wider than it.
    g.drawLine (2.5f, y0, W - 2.5f, y0);

    g.setColour (juce::Colour (0xff000000));
    textLayout.draw (g, textArea.toFloat().translated (0.0f, (float) scaled (0.5f, s)));
}

int LookAndFeelOverlay::getAlertWindowButtonHeight()
{
    return scaled (22.5f, scale);
}

juce::Font LookAndFeelOverlay::getAlertWindowMessageFont()
{
    return getRegularFont (14.0f * scale);
}

juce::Font LookAndFeelOverlay::getAlertWindowFont()
{
    return getRegularFont (14.0f * scale);
}

void LookAndFeelOverlay::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // A fixed fill that ignores the editor's own background colour.
    g.setColour (juce::Colour (0xffe0e0e0));
    g.fillRect (0, 0, width, height);
}

void LookAndFeelOverlay::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;

    // A focused, editable editor gets the focused outline; any other editor gets the plain outline
    // at 75% alpha. The bevel is 2 deep, with its height one past the editor's bottom.
    const auto bevel = editor.findColour (juce::TextEditor::shadowColourId);
    if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
        g.setColour (editor.findColour (juce::TextEditor::focusedOutlineColourId));
    else
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId).withMultipliedAlpha (0.75f));
    g.drawRect (0, 0, width, height);
    LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 1, 2, bevel, bevel);
}

void LookAndFeelOverlay::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    // Uses this look's menu background colour rather than one set on the menu.
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

juce::Font LookAndFeelOverlay::getPopupMenuFont()
{
    return getRegularFont (14.0f * scale);
}

void LookAndFeelOverlay::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    drawPopupMenuScrollArrow (g, *this, width, height, isScrollUpArrow);
}

void LookAndFeelOverlay::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                    int& idealWidth, int& idealHeight)
{
    // A separator is a scaled 50.5 wide and half the standard height, or 10 high when no standard
    // height is given.
    if (isSeparator)
    {
        idealWidth = scaled (50.5f, scale);
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }
    auto font = getPopupMenuFont();
    // With no standard height and a 14-high font, the height is round(18.2) = 18 and the width is
    // the text plus 36. With a standard height of 20, 20 / 1.3 = 15.4 leaves the font unchanged
    // and the width is the text plus 40.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.3f);
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

void LookAndFeelOverlay::drawComboBox (juce::Graphics& g, int, int, bool isButtonDown, int buttonX, int buttonY, int, int,
                                       juce::ComboBox& box)
{
    // The whole box is drawn as one button shape at the button's origin, using the box's full
    // size, and never highlighted.
    drawButtonShape (g, (float) buttonX, (float) buttonY, (float) box.getWidth(), (float) box.getHeight(), false, isButtonDown,
                     box.isEnabled());
}

juce::Font LookAndFeelOverlay::getComboBoxFont (juce::ComboBox& box)
{
    // The font is 0.85 of the box height, capped at 15: a 16-high box gets 13.6, and a 20-high box
    // gets 15.
    return getRegularFont (juce::jmin ((float) box.getHeight() * 0.85f, 15.0f));
}

juce::Label* LookAndFeelOverlay::createComboBoxTextBox (juce::ComboBox&)
{
    return new juce::Label ({}, {});
}

void LookAndFeelOverlay::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Truncated sizes: a 100 x 24 box at scale 1 gives a 97 x 21 label.
    label.setBounds (1, 1, (int) ((float) box.getWidth() - 2.5f * scale), (int) ((float) box.getHeight() - 2.5f * scale));
    label.setFont (getComboBoxFont (box));
}

void LookAndFeelOverlay::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A minimum horizontal scale of 1 means label text is never squeezed sideways to fit.
    drawFramedLabel (g, label, 1.0f);
}

void LookAndFeelOverlay::drawFramedLabel (juce::Graphics& g, juce::Label& label, float minimumHorizontalScale)
{
    // A label with every colour transparent is meant to be invisible (JUCE 7's alert windows
    // carry one for screen readers); the black frame would show it.
    const auto invisible = [&label] (int id) { return label.findColour (id).isTransparent(); };
    if (invisible (juce::Label::textColourId) && invisible (juce::Label::backgroundColourId)
        && invisible (juce::Label::outlineColourId))
        return;

    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
        g.setFont (font);
        // The line limit is the label height divided by the font height, at least one: a 40-high
        // label with a 14-high font allows two lines.
        g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(),
                          juce::jmax (1, (int) ((float) label.getHeight() / font.getHeight())), minimumHorizontalScale);
        // The frame is black while the text is shown, and the label's outline colour while the
        // label is edited and enabled.
        g.setColour (juce::Colour (0xff000000));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    g.drawRect (0, 0, label.getWidth(), label.getHeight());
}

juce::Font LookAndFeelOverlay::getLabelFont (juce::Label&)
{
    return getRegularFont (14.0f * scale);
}

void LookAndFeelOverlay::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                           const juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Only a 2-pixel frame and a 4-deep bevel are drawn, using text-editor colour ids; nothing
    // drawn here depends on the slider's value.
    g.setColour (slider.findColour (juce::TextEditor::focusedOutlineColourId));
    g.drawRect (0, 0, width, height, 2);
    const auto bevel = slider.findColour (juce::TextEditor::shadowColourId).withMultipliedAlpha (0.75f);
    LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 2, 4, bevel, bevel);
}

juce::Label* LookAndFeelOverlay::createSliderTextBox (juce::Slider& slider)
{
    // A LinearBar draws its bar behind the text box, so for that style the label background is
    // transparent and the editor background is 70% opaque. The font is 14 and does not follow the
    // scale.
    const auto isBar = slider.getSliderStyle() == juce::Slider::LinearBar;
    auto* label = new juce::Label ({}, {});
    label->setFont (getRegularFont (14.0f));
    label->setJustificationType (juce::Justification::centred);
    label->setSize (50, 20);
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::Label::backgroundColourId,
                      isBar ? juce::Colours::transparentBlack : slider.findColour (juce::Slider::textBoxBackgroundColourId));
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::TextEditor::backgroundColourId,
                      slider.findColour (juce::Slider::textBoxBackgroundColourId).withAlpha (isBar ? 0.7f : 1.0f));
    label->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    return label;
}

juce::TextLayout LookAndFeelOverlay::layoutTooltipText (const juce::String& text, juce::Colour colour) const
{
    return layoutOverlayTooltipText (text, colour, scale);
}

juce::Rectangle<int> LookAndFeelOverlay::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    // The colour has no effect on the size; the box is placed beside the mouse within parentArea.
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    return tooltipBoxBesideMouse ((int) layout.getWidth(), (int) layout.getHeight(), screenPos, parentArea);
}

void LookAndFeelOverlay::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    // Uses the same layout that getTooltipBounds measured, so the text fits its box.
    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId)).draw (g, { 0.0f, 0.0f, (float) width, (float) height });
}

void LookAndFeelOverlay::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                     int titleSpaceX, int, const juce::Image*, bool)
{
    // The gradient fills twice the bar height, and a flat fill from 33 x scale down covers its
    // lower part. The bold title is drawn white one pixel lower, then dark, starting a scaled 10.5
    // after titleSpaceX.
    const auto s = scale;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffffff), 0.0f, (float) scaled (6.5f, s),
                                             juce::Colour (0xffd1d1d1), 0.0f, (float) scaled (32.5f, s), false));
    g.fillRect (0, 0, w, 2 * h);
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (0.5f, 33.0f * s + 0.5f, (float) (w - 2), (float) (2 * h));

    g.setFont (getBoldFont (16.0f * s));
    const auto x = scaled (10.5f, s) + titleSpaceX;
    g.setColour (juce::Colour (0xffffffff));
    g.drawText (window.getName(), x, 1, w, h, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xff111111));
    g.drawText (window.getName(), x, 0, w, h, juce::Justification::centredLeft, true);
}

juce::Button* LookAndFeelOverlay::createDocumentWindowButton (int buttonType)
{
    // For every button type except close this returns nullptr, so the window gets no such button.
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;

    const juce::Colour colour (0xff050505);
    auto* button = new juce::ShapeButton ("close", colour, colour, colour);
    juce::Path cross;
    cross.addLineSegment ({ 0.25f, 0.25f, 0.75f, 0.75f }, 0.1f);
    cross.addLineSegment ({ 0.75f, 0.25f, 0.25f, 0.75f }, 0.1f);
    // Uses the same colour for normal, hover and pressed. The two strokes of the cross lie in a
    // unit square, and the button is resized to fit them while keeping their proportions.
    button->setShape (cross, true, true, false);
    return button;
}

void LookAndFeelOverlay::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                                        int titleBarH, juce::Button*, juce::Button*, juce::Button* closeButton,
                                                        bool)
{
    if (closeButton == nullptr)
        return;
    // Sizes computed in floating point and truncated: a 30-pixel bar gives a 26 x 11 button.
    const auto buttonW = (int) ((float) titleBarH - (float) titleBarH / 8.0f);
    const auto size = (int) ((float) titleBarH / 2.6f);
    // Continuing the 30-pixel example: the button's left edge is 26 + 6 + scaled 3.5 in from the
    // bar's right edge, and its top is titleBarY + 10.
    closeButton->setBounds (titleBarX + titleBarW - buttonW - buttonW / 4 - scaled (3.5f, scale), titleBarY + size - 1, buttonW,
                            size);
}

juce::Font LookAndFeelOverlay::getButtonFont()
{
    return getRegularFont (14.0f * scale);
}

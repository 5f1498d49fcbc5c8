/*
 * Paints the editor's standard JUCE widgets on a scalable look-and-feel. Every painter reads the
 * shared `scale` factor and passes design sizes through `scaled`, so the geometry grows with the
 * editor. The constructor loads a process-wide colour table into the instance. Painters then take
 * colours from the component being drawn with findColour. Fonts come from the font-collection
 * helpers (SemiBold, Bold, FontAwesome). drawRotarySlider calls drawRotaryKnob with style 0, and
 * that method layers fillArcGradient sheens around its track, value arc and pointer.
 */
#include "framework/lookandfeel/LookAndFeelCustom.h"

#include "framework/lookandfeel/ColourPalette.h"
#include "framework/lookandfeel/FontCollection.h"
#include "framework/lookandfeel/LookAndFeelPainting.h"

#include <juce_gui_extra/juce_gui_extra.h>

using namespace lookAndFeelPainting;

namespace
{
// Packs a colour into the 0xAARRGGBB integer the table entries hold, so palette colours can sit
// beside the literal hex values.
juce::uint32 argb (juce::Colour c) { return c.getARGB(); }
} // namespace

const std::vector<ColourTableEntry>& LookAndFeelCustom::colourTable()
{
    // Read from the palette once; later palette values are never seen.
    static const std::vector<ColourTableEntry> table = []
    {
        using namespace colourPalette;
        // One derived colour (light blue at half saturation and 30 % brightness) is shared by the
        // TextButton and ComboBox button ids, so both widgets match.
        const auto button = lightBlue.withMultipliedSaturation (0.5f).withMultipliedBrightness (0.3f);
        // Starts from the context-menu table and layers these ids on top through withChanges.
        return colourTables::withChanges (colourTables::contextMenu(), {
            { juce::TextButton::buttonColourId, argb (button) },
            { juce::TextButton::buttonOnColourId, argb (lightBlue) },
            { juce::TextButton::textColourOnId, argb (white.withMultipliedAlpha (0.9f)) },
            { juce::TextButton::textColourOffId,
              argb (lightBlue.withMultipliedSaturation (0.5f).withMultipliedBrightness (0.6f).withMultipliedAlpha (0.9f)) },
            { juce::TextEditor::backgroundColourId, argb (nearBlack) },
            { juce::TextEditor::textColourId, 0xffffffff },
            { juce::TextEditor::highlightColourId, 0xff606060 },
            { juce::TextEditor::highlightedTextColourId, 0xffffffff },
            { juce::TextEditor::focusedOutlineColourId, 0xffffcc99 },
            { juce::CaretComponent::caretColourId, 0xffaaaaaa },
            { juce::Label::backgroundColourId, argb (nearBlack) },
            { juce::ScrollBar::thumbColourId, 0xff656565 },
            { juce::PopupMenu::backgroundColourId, 0xff36383a },
            { juce::PopupMenu::textColourId, 0xfff0f0f0 },
            { juce::PopupMenu::headerTextColourId, 0xfff0f0f0 },
            { juce::PopupMenu::highlightedTextColourId, 0xfff0f0f0 },
            { juce::PopupMenu::highlightedBackgroundColourId, 0xff404245 },
            { juce::ComboBox::buttonColourId, argb (button) },
            { juce::ComboBox::backgroundColourId, 0x45000000 },
            { juce::ComboBox::arrowColourId, 0x99ffffff },
            { juce::Slider::trackColourId, 0x80404040 },
            { juce::Slider::rotarySliderFillColourId, 0xff4b8699 },
            { juce::Slider::rotarySliderOutlineColourId, 0x884b8699 },
            { juce::Slider::textBoxTextColourId, 0xffffffff },
            { juce::Slider::textBoxBackgroundColourId, argb (nearBlack) },
            { juce::Slider::textBoxHighlightColourId, 0xff606060 },
            { juce::DirectoryContentsDisplayComponent::highlightColourId, 0xff606060 },
            { juce::Label::textWhenEditingColourId, 0xffffffff },
            { juce::CodeEditorComponent::highlightColourId, 0xff606060 },
        });
    }();
    // The static lives for the whole process, so the returned reference never dangles.
    return table;
}

LookAndFeelCustom::LookAndFeelCustom()
{
    const auto& table = colourTable();
    // apply gets only a pointer and a count. The static storage keeps that data valid however long
    // apply holds on to it.
    colourTables::apply (*this, { table.data(), table.size() });
}

juce::Typeface::Ptr LookAndFeelCustom::getTypefaceForFont (const juce::Font& font)
{
    // Any requested font gets openSansRegular whenever that helper yields a typeface. Only a null
    // result lets the V4 default choose by the font's own name.
    if (auto typeface = openSansRegular())
        return typeface;
    return LookAndFeel_V4::getTypefaceForFont (font);
}

void LookAndFeelCustom::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isHighlighted,
                                              bool isDown)
{
    const auto s = scale;
    const auto on = button.getToggleState();
    const auto off = button.findColour (juce::TextButton::buttonColourId);
    const auto onColour = button.findColour (juce::TextButton::buttonOnColourId);
    // The colour argument from JUCE is ignored. A disabled button always uses the off colour, even
    // when toggled. Toggled on uses the on colour, hover uses a halfway blend, and idle uses off.
    const auto bc = ! button.isEnabled() ? off : on ? onColour : isHighlighted ? off.interpolatedWith (onColour, 0.5f) : off;

    // Pressing shifts the body and rim down by one scale unit.
    const auto d = isDown ? s : 0.0f;
    const auto W = (float) button.getWidth();
    // Reserves 2 × s at the bottom so the pressed shift stays inside the button. For example,
    // height 30 at s 1 gives H 28, and the rim then ends at 29.
    const auto H = (float) juce::jmax (0, (int) ((float) button.getHeight() - 2.0f * s));

    const juce::Rectangle<float> body (0.9f * s, 0.9f * s + d, juce::jmax (0.0f, W - 1.8f * s), juce::jmax (0.0f, H - 1.8f * s));
    // Idle buttons get an extra desaturated half-alpha base under the gradient, which makes them
    // look flatter than hovered or toggled ones.
    if (! on && ! isHighlighted)
    {
        g.setColour (bc.withMultipliedSaturation (0.1f).withMultipliedAlpha (0.5f));
        g.fillRoundedRectangle (body, 3.0f * s);
    }
    g.setGradientFill (juce::ColourGradient (bc.withMultipliedAlpha (0.35f), 0.0f, 0.0f, bc.withMultipliedAlpha (0.45f), 0.0f, H, false));
    g.fillRoundedRectangle (body, 3.0f * s);

    juce::Path rim;
    // The rim is the outer rounded rectangle minus one inset by 1.2 × s. With even-odd winding the
    // inner one becomes a hole, leaving a thin frame.
    rim.addRoundedRectangle (0.0f, d, W, H, 4.0f * s);
    rim.addRoundedRectangle (1.2f * s, 1.2f * s + d, juce::jmax (0.0f, W - 2.4f * s), juce::jmax (0.0f, H - 2.4f * s), 3.0f * s);
    rim.setUsingNonZeroWinding (false);
    // The rim is brighter at the top (×1.9) than at the bottom (×1.4), both at 45 % alpha.
    g.setGradientFill (juce::ColourGradient (bc.withMultipliedBrightness (1.9f).withMultipliedAlpha (0.45f), 0.0f, 0.0f,
                                             bc.withMultipliedBrightness (1.4f).withMultipliedAlpha (0.45f), 0.0f, H, false));
    g.fillPath (rim);
}

void LookAndFeelCustom::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown)
{
    const auto s = scale;
    g.setFont (getBoldFont (s * 15.0f));
    // Pressed text sits one design pixel lower, which follows the background's pressed shift.
    const auto yOff = isDown ? scaled (2.5f, s) : scaled (1.5f, s);
    const auto th = button.getHeight() - scaled (6.5f, s);
    const auto on = button.getToggleState();
    const auto enabled = button.isEnabled();

    // The text is drawn twice. This first pass is a black shadow offset one pixel right and down,
    // darker (0x4c) when on, pressed or hovered while enabled, and 0x26 otherwise.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (on || isDown || (isHighlighted && enabled) ? 0x4c : 0x26)));
    g.drawFittedText (button.getButtonText(), 1, yOff + 1, button.getWidth(), th, juce::Justification::centred, 2);

    const auto offColour = button.findColour (juce::TextButton::textColourOffId);
    const auto onColour = button.findColour (juce::TextButton::textColourOnId);
    // The choice matches the background's, but hover blends 70 % toward the on colour.
    g.setColour (! enabled ? offColour : on ? onColour : isHighlighted ? offColour.interpolatedWith (onColour, 0.7f) : offColour);
    g.drawFittedText (button.getButtonText(), 0, yOff, button.getWidth(), th, juce::Justification::centred, 2);
}

void LookAndFeelCustom::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool isDown)
{
    const auto s = scale;
    const auto height = button.getHeight();
    // Centres an 18.5-high box vertically. Both the glyph and the text start at this top.
    const auto boxTop = (height - scaled (18.5f, s)) / 2;
    const auto textX = scaled (24.5f, s);
    // A radio-group member gets a fully rounded box and a dot glyph. Other toggles get a 4 × s
    // corner and a tick.
    const auto radio = button.getRadioGroupId() > 0;

    auto box = button.findColour (juce::TextButton::buttonColourId);
    if (isDown)
        box = box.darker (0.2f);
    g.setColour (box.withAlpha ((juce::uint8) 0x66));
    // Pressing darkens the box by 0.2. The box is always 16 × s square at x = s, whatever the
    // button's width.
    g.fillRoundedRectangle (s, (float) boxTop + s, 16.0f * s, 16.0f * s, radio ? (float) (height / 2) : 4.0f * s);

    // This one colour serves both the glyph and the label. Disabled buttons draw it at 30 % alpha.
    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.3f));
    if (button.getToggleState())
    {
        // The glyph size follows the button's height: 0.28 of it for the radio dot, 0.42 for the
        // tick.
        g.setFont (getFontAwesomeFont ((float) height * (radio ? 0.28f : 0.42f)));
        g.drawFittedText (juce::String::charToString (radio ? 0xf111 : 0xf00c), 0, boxTop, scaled (18.0f, s), scaled (18.0f, s),
                          juce::Justification::centred, 1);
    }
    if (button.getButtonText().isNotEmpty())
    {
        g.setFont (getSemiBoldFont (s * 16.0f));
        // The text runs from textX to one pixel short of the right edge. Its height drops the top
        // margin twice plus another 2.5 scaled, so it centres slightly above the middle.
        g.drawFittedText (button.getButtonText(), textX, boxTop, button.getWidth() - textX - 1,
                          height - 2 * boxTop - scaled (2.5f, s), juce::Justification::centredLeft, 1);
    }
}

void LookAndFeelCustom::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Fills the menu, then draws a dark 0x33 outline. A faint white line on the top and left edges
    // gives it a bevel.
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (juce::Colour (0x33000000));
    g.drawRect (0, 0, width, height);
    g.setColour (juce::Colour (0x19ffffff));
    g.drawLine (0.0f, 0.0f, (float) width, 0.0f);
    g.drawLine (0.0f, 1.0f, 0.0f, (float) height - 1.0f);
}

void LookAndFeelCustom::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                           const juce::Colour* textColour)
{
    const auto s = scale;
    // A separator is a 1-pixel line at text-colour 0x4c alpha, inset 5 px on each side. At height
    // 11, round(5.0) puts it 5 px down.
    if (isSeparator)
    {
        auto r = area.withTrimmedLeft (juce::jmin (5, area.getWidth())).withTrimmedRight (5);
        r.removeFromTop (juce::jmin (r.getHeight(), juce::roundToInt ((float) area.getHeight() * 0.5f - 0.5f)));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x4c));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    const auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    // The one-pixel inset is capped at half the size, so tiny areas never turn negative.
    auto r = area.reduced (juce::jmin (1, area.getWidth() / 2), juce::jmin (1, area.getHeight() / 2));
    // Only items that are both active and highlighted get the highlight background. Inactive items
    // draw their text at half alpha.
    if (isActive && isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (colour);
    }
    else
    {
        g.setColour (colour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // Horizontal padding is the smaller of 5 px and a twentieth of the width.
    r = r.reduced (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // Caps the font at the row height divided by 1.3. A 26-pixel row allows at most 20.
    const auto maxH = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxH)
        font.setHeight (maxH);
    g.setFont (font);

    // This left strip, maxH wide, is always removed, so text lines up whether or not an item has
    // an icon or tick.
    const auto strip = r.removeFromLeft (juce::jmin (r.getWidth(), juce::roundToInt (maxH)));
    const auto k = scaled (2.5f, s);
    // Icons and ticks start at x 6 whatever the item area's x.
    const juce::Rectangle<float> iconArea (6.0f, (float) (r.getY() + k), (float) juce::jmax (0, strip.getWidth() - 2 * k),
                                           (float) juce::jmax (0, r.getHeight() - 2 * k));
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        // Icon items push their text a further half maxH to the right.
        r.removeFromLeft (juce::jmin (r.getWidth(), juce::roundToInt (maxH * 0.5f)));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        // The tick is narrowed by a fifth of the icon width on each side, then scaled to fit with
        // its proportions kept.
        const auto tickArea = iconArea.reduced (iconArea.getWidth() / 5.0f, 0.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (tickArea, true));
    }

    if (hasSubMenu)
    {
        // The arrow size comes from the unclamped menu font's ascent. Its column is then taken off
        // the text area's right side.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight (juce::jmin ((int) arrowH, r.getWidth())).getX();
        const auto yc = (float) r.getCentreY();
        juce::Path arrow;
        arrow.startNewSubPath (x, yc - arrowH / 2.0f);
        arrow.lineTo (x + 0.6f * arrowH, yc);
        arrow.lineTo (x, yc + arrowH / 2.0f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    // Leaves a 3-pixel gap before the right edge.
    r.removeFromRight (juce::jmin (3, r.getWidth()));
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    // The shortcut shares the text's rectangle, right-aligned, at 75 % height and 95 % width.
    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font LookAndFeelCustom::getPopupMenuFont()
{
    return getSemiBoldFont (scale * 16.0f);
}

void LookAndFeelCustom::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                   int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // Separators ask for 50.5 scaled width and half the standard item height, or 10.5 scaled
        // when none is given.
        idealWidth = scaled (50.5f, scale);
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : scaled (10.5f, scale);
        return;
    }
    // Items are measured with Bold 17, larger than the SemiBold 16 used to draw them. A font 20
    // high gives height 30 and a width of the text plus 60.
    const auto font = getBoldFont (scale * 17.0f);
    idealHeight = juce::roundToInt (font.getHeight() * 1.5f);
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

void LookAndFeelCustom::drawMenuBarBackground (juce::Graphics& g, int, int, bool, juce::MenuBarComponent& menuBar)
{
    // The bar uses the popup background colour, so it matches its menus.
    g.fillAll (menuBar.findColour (juce::PopupMenu::backgroundColourId));
}

void LookAndFeelCustom::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto s = scale;
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    // The button-position arguments are ignored. The background inset of 1.5 at the top and 3 in
    // height leaves room above and below.
    g.fillRoundedRectangle (0.0f, 1.5f, (float) juce::jmax (0, box.getWidth()), (float) juce::jmax (0, box.getHeight() - 3),
                            3.0f * s);

    // A downward triangle 6 × s wide and 5 × s tall, 6 × s from the right edge. At height 24 and s
    // 1 its top is at 10 and its tip at 15.
    const auto ay = ((float) height - 4.0f * s) * 0.5f;
    const auto w = (float) width;
    juce::Path arrow;
    arrow.addTriangle (w - 12.0f * s, ay, w - 6.0f * s, ay, w - 9.0f * s, ay + 5.0f * s);
    g.setColour (box.findColour (juce::ComboBox::textColourId).withMultipliedAlpha (0.5f));
    g.fillPath (arrow);
}

juce::Font LookAndFeelCustom::getComboBoxFont (juce::ComboBox&)
{
    return getSemiBoldFont (scale * 16.0f);
}

void LookAndFeelCustom::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Keeps the label clear of the arrow by 16.5 scaled on the right.
    label.setBounds (scaled (3.5f, scale), 0, box.getWidth() - scaled (16.5f, scale), box.getHeight() - scaled (2.5f, scale));
    label.setFont (getComboBoxFont (box));
}

void LookAndFeelCustom::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto s = scale;
    const auto a = label.isEnabled() ? 1.0f : 0.3f;
    const auto width = label.getWidth(), height = label.getHeight();
    auto th = height;
    // Only editable labels get a rounded background, and their text area is one pixel shorter.
    // Plain labels paint no background.
    if (label.isEditableOnSingleClick() || label.isEditableOnDoubleClick())
    {
        g.setColour (label.findColour (juce::Label::backgroundColourId));
        g.fillRoundedRectangle (0.0f, 1.5f * s, (float) juce::jmax (0, width), juce::jmax (0.0f, (float) height - 3.0f * s), 3.0f * s);
        th = height - 1;
    }
    // The text is drawn even while the label's editor is open.
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (a));
    g.setFont (getSemiBoldFont (s * 16.0f));
    // The font is always SemiBold 16 scaled, not the label's own font. The text is one line with
    // 4.5 scaled side insets and may shrink to 80 % width.
    g.drawFittedText (label.getText(), scaled (4.5f, s), 0, width - scaled (8.5f, s), th, label.getJustificationType(), 1, 0.8f);
}

juce::Font LookAndFeelCustom::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

void LookAndFeelCustom::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                          float maxSliderPos, const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Bar styles paint nothing here; the layout gives their text box the whole area.
    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
        return;
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));
    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void LookAndFeelCustom::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                          juce::Slider& slider)
{
    // The angle and position arguments are ignored. The knob reads the slider's value itself, with
    // the value arc from the start of the sweep.
    drawRotaryKnob (g, x, y, width, height, slider, 0);
}

int LookAndFeelCustom::getSliderThumbRadius (juce::Slider&)
{
    // getSliderLayout uses this radius to inset linear tracks, so the thumb fits at both ends.
    return scaled (8.5f, scale);
}

juce::Label* LookAndFeelCustom::createSliderTextBox (juce::Slider& slider)
{
    const auto isBar = slider.getSliderStyle() == juce::Slider::LinearBar;
    // JUCE's Slider takes ownership of the returned label.
    auto* label = new juce::Label ({}, {});
    label->setFont (getSemiBoldFont (scale * 16.0f));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Label::textColourId));
    label->setColour (juce::Label::textWhenEditingColourId, slider.findColour (juce::Label::textColourId));
    label->setColour (juce::Label::backgroundWhenEditingColourId, colourPalette::nearBlack);
    // Bar sliders get a transparent label and a 70 % alpha editor, so the bar shows through.
    label->setColour (juce::Label::backgroundColourId,
                      isBar ? juce::Colours::transparentBlack : slider.findColour (juce::Slider::textBoxBackgroundColourId));
    label->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    label->setColour (juce::TextEditor::textColourId, colourPalette::white);
    label->setColour (juce::TextEditor::highlightedTextColourId, colourPalette::white);
    label->setColour (juce::TextEditor::backgroundColourId,
                      slider.findColour (juce::Slider::textBoxBackgroundColourId).withAlpha (isBar ? 0.7f : 1.0f));
    label->setColour (juce::TextEditor::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    label->setSize (scaled (64.5f, scale), scaled (20.5f, scale));
    return label;
}

juce::Slider::SliderLayout LookAndFeelCustom::getSliderLayout (juce::Slider& slider)
{
    using Slider = juce::Slider;
    const auto w = slider.getWidth(), h = slider.getHeight();
    const auto position = slider.getTextBoxPosition();
    const auto sideways = position == Slider::TextBoxLeft || position == Slider::TextBoxRight;
    // Sideways boxes leave at least 30 px for the slider and stacked boxes 15 px. The box is also
    // capped at 64.5 scaled wide.
    const auto minX = sideways ? 30 : 0, minY = sideways ? 0 : 15;
    const auto tbW = juce::jmin (juce::jmax (0, juce::jmin (slider.getTextBoxWidth(), w - minX)), scaled (64.5f, scale));
    const auto tbH = juce::jmax (0, juce::jmin (slider.getTextBoxHeight(), h - minY));
    const auto style = slider.getSliderStyle();
    const auto isBar = style == Slider::LinearBar || style == Slider::LinearBarVertical;

    Slider::SliderLayout layout;
    if (position != Slider::NoTextBox)
    {
        if (isBar)
            layout.textBoxBounds = { 0, 0, w, h };
        else
        {
            // Left and right boxes sit at the edges; all others are centred. Every box except
            // TextBoxAbove sits at 59 % of the free height. With h 100 and tbH 20 that gives y 47.
            const auto x = position == Slider::TextBoxLeft ? 0 : position == Slider::TextBoxRight ? w - tbW : (w - tbW) / 2;
            const auto y = position == Slider::TextBoxAbove ? 0 : (int) ((float) (h - tbH) * 0.59f);
            layout.textBoxBounds = { x, y, tbW, tbH };
        }
    }

    // A bar fills its area inset by one pixel, under a text box that covers everything.
    if (isBar)
    {
        layout.sliderBounds = { 1, 1, juce::jmax (0, w - 2), juce::jmax (0, h - 2) };
        return layout;
    }

    auto bounds = juce::Rectangle<int> (0, 0, w, h);
    // Only left, right and above take space from the slider. A box below overlaps the slider
    // bounds.
    if (position == Slider::TextBoxLeft)
        bounds.removeFromLeft (juce::jmin (tbW, w));
    else if (position == Slider::TextBoxRight)
        bounds.removeFromRight (tbW);
    else if (position == Slider::TextBoxAbove)
        bounds.removeFromTop (juce::jmin (tbH, h));

    const auto thumb = getSliderThumbRadius (slider);
    // Linear tracks are inset by the thumb radius along their axis. Rotary bounds stay as they
    // are.
    if (style == Slider::LinearHorizontal || style == Slider::TwoValueHorizontal || style == Slider::ThreeValueHorizontal)
        bounds = bounds.reduced (thumb, 0);
    else if (style == Slider::LinearVertical || style == Slider::TwoValueVertical || style == Slider::ThreeValueVertical)
        bounds = bounds.reduced (0, thumb);
    layout.sliderBounds = bounds;
    return layout;
}

void LookAndFeelCustom::drawTabButtonText (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    // Uses the V2 tab text painter, not the V4 one.
    LookAndFeel_V2::drawTabButtonText (button, g, isMouseOver, isMouseDown);
}

void LookAndFeelCustom::fillArcGradient (juce::Graphics& g, juce::Rectangle<float> area, float thickness, float extent)
{
    if (area.getWidth() <= 0.0f)
        return;
    juce::Path ring;
    // The inner proportion leaves a ring `thickness` wide. Width 100 with thickness 3 gives 0.94.
    ring.addPieSegment (area, 0.0f, juce::MathConstants<float>::twoPi, 1.0f - 2.0f * thickness / area.getWidth());
    // The gradient runs from y 0 to extent × width at x = width / 2, independent of the area's own
    // position, with alpha 0x28 at the top fading to 0x05.
    const auto x = area.getWidth() / 2.0f;
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x28), x, 0.0f,
                                             juce::Colours::white.withAlpha ((juce::uint8) 0x05), x, extent * area.getWidth(), false));
    g.fillPath (ring);
}

void LookAndFeelCustom::drawRotaryKnob (juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider, int style)
{
    const auto s = scale;
    const auto m = scaled (4.5f, s);
    const auto X = (float) (x + m), Y = (float) (y + m);
    const auto W = (float) juce::jmax (0, width - 2 * m), H = (float) juce::jmax (0, height - 2 * m);
    const juce::Rectangle<float> K (X, Y, W, H);
    // Zero or negative sizes draw nothing.
    if (width <= 0 || W <= 0.0f || H <= 0.0f)
        return;

    // Ring widths and insets follow the knob's size at 100 pixels; the pointer's angular width
    // shrinks as the knob grows.
    const auto k1 = 100.0f / (float) width * s;
    // At width 100 and s 1, k1 is 1; at width 200 it is 0.5, so ring widths stay near the same
    // pixel size.
    const auto k2 = 0.64f * k1;
    const auto reducedBy = [] (juce::Rectangle<float> r, float amount)
    { return r.reduced (juce::jmin (amount, r.getWidth() / 2.0f), juce::jmin (amount, r.getHeight() / 2.0f)); };

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x1a80848a), X, Y + 0.65f * H, juce::Colour (0x4c80848a), X, Y, false));
    // A dark disc with a vertical gradient from 0x4c alpha at the top to 0x1a alpha below.
    g.fillEllipse (reducedBy (K, 0.08f * W * k2));

    fillArcGradient (g, reducedBy (K, 0.085f * W * k2), 3.0f, 0.65f);
    fillArcGradient (g, reducedBy (K, 0.11f * W * k2), 1.0f, 0.95f);

    const auto radians = [] (float degrees) { return juce::degreesToRadians (degrees); };
    const auto ring = [&g] (juce::Rectangle<float> area, float from, float to, float proportion)
    {
        juce::Path p;
        p.addPieSegment (area, from, to, proportion);
        g.fillPath (p);
    };

    const auto q1 = 1.0f - 0.07f * k1;
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    // The track spans −140° to 140° from twelve o'clock, a 280° sweep. Its width is 7 % of the
    // radius when k1 is 1.
    ring (K, radians (-140.0f), radians (140.0f), q1);

    const auto v = (float) slider.getValue();
    // Maps a 0..1 value onto the sweep: 0.5 gives 0° and 1 gives 140°.
    const auto ca = -140.0f + 280.0f * v;
    // The pointer's half-width in degrees. W 80 at s 1 gives 4°, so the pointer covers 8°. Both
    // ends are clamped to the sweep.
    const auto e = 320.0f * s / W;
    const auto a0 = juce::jmax (-140.0f, ca - e), a1 = juce::jmin (140.0f, ca + e);

    // Style 0 draws the value arc from the start of the sweep to the pointer's near edge.
    float from = -140.0f, to = a0;
    // Style 2 draws the arc from the top centre to whichever pointer edge faces it. At v 0.25, ca
    // is −70, so the arc runs from 0° back to a1.
    if (style == 2)
    {
        if (a0 >= 0.0f)
            from = 0.0f, to = a0;
        else if (a1 > 0.0f)
            from = a1, to = a1; // the pointer covers the top centre: no arc
        else if (a1 < 0.0f)
            from = 0.0f, to = a1;
        else
            from = 0.0f, to = a0;
    }

    const auto outline = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    // An empty arc is skipped. At v 0 in style 0, a0 is −140, which equals `from`.
    if (from != to)
    {
        g.setColour (outline);
        ring (K, radians (from), radians (to), q1);
    }

    // An integer inset of 0.1 × W × k2 gives the inner rectangle where the glow rings sit.
    const auto m2 = (int) (k2 * 0.1f * W);
    const juce::Rectangle<float> K2 (X + (float) m2, Y + (float) m2, juce::jmax (0.0f, W - 2.0f * (float) m2),
                                     juce::jmax (0.0f, H - 2.0f * (float) m2));
    const auto q2 = 1.0f - 0.05f * k1;
    // A radial gradient from the centre to the bottom-right corner, transparent up to `start` and
    // then rising to the colour at `alpha`. The narrow ring on K2 shows only its outer band.
    const auto glow = [&K2] (juce::Colour colour, float start, float alpha)
    {
        juce::ColourGradient gradient (colour.withAlpha (0.0f), K2.getCentreX(), K2.getCentreY(), colour.withMultipliedAlpha (alpha),
                                       K2.getRight(), K2.getBottom(), true);
        gradient.addColour (start, colour.withAlpha (0.0f));
        return gradient;
    };

    if (from != to)
    {
        g.setGradientFill (glow (outline, 0.545f, 0.72f));
        ring (K2, radians (from), radians (to), q2);
    }

    g.setColour (fill);
    // The pointer is drawn last, over the arc, in the fill colour with a stronger glow.
    ring (K, radians (a0), radians (a1), q1);
    g.setGradientFill (glow (fill, 0.538f, 0.9f));
    ring (K2, radians (a0), radians (a1), q2);

    // A final thin sheen over the whole knob, 0.8 × s thick.
    fillArcGradient (g, K, s * 0.8f, 0.65f);

    // The name is scaled twice on purpose: the offset, already in scaled pixels, is multiplied
    // by the scale again, as the product's knobs have always been drawn.
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.setFont (getBoldFont (s * 17.0f));
    const auto name = slider.getName();
    // Two-line names raise the baseline by a further 24.5 scaled, so both lines stay centred.
    const auto n = name.containsChar ('\n') ? scaled (24.5f, s) : 0;
    const auto baseline = (int) Y + (int) H / 2 + (int) (((float) (-(n + scaled (7.5f, s))) + 0.5f) * s);
    g.drawSingleLineText (name, (int) X + (int) W / 2, baseline, juce::Justification::horizontallyCentred);
}

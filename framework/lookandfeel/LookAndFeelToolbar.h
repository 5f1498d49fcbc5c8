#pragma once
// The base editor's toolbar controls: bevelled boxes with a vertical gradient, white labels with a
// soft shadow, dark pop-up menus with a light top-left edge, plain labels and centred tooltips.
#include "framework/lookandfeel/ScalableLookAndFeel.h"

/** The toolbar's bevelled box in a component's local area: a lit top-left edge and a dark
    bottom-right one around a darker face; corner size 3 x the look-and-feel's scale. */
void drawToolbarButtonBox (const juce::ScalableLookAndFeel& lookAndFeel, juce::Graphics& g, bool isDown, bool isEnabled,
                           juce::Colour baseColour, float width, float height);

class LookAndFeelToolbar : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelToolbar();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool isHighlighted, bool isDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool, bool) override {}

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    /** Draws the box and hands the box's pop-up colour on to the next menu of this look-and-feel. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** The font of a text button's label. */
    virtual juce::Font getButtonFont();

    /** Tooltip text in Open Sans Regular 13 x scale, centred, at most trunc(360.5 x scale) wide. */
    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour) const;

protected:
    /** The A/B toggles: the box (pressed only while held) and the letters "A" and "B" beside
        each other, A bright and B dimmed when aBright, else the reverse. */
    void drawABToggle (juce::Graphics&, juce::ToggleButton&, bool isDown, bool aBright);

    /** A label in two passes, centred: the shadow one pixel right of and below the text. */
    static void drawTwoPassText (juce::Graphics&, const juce::String& text, int width, int height, juce::Colour shadow,
                                 juce::Colour colour);
};

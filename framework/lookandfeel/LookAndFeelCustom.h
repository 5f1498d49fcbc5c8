#pragma once
// The product editor's look: dark translucent buttons with a bright rim, check-box toggles with
// FontAwesome marks, SemiBold labels and menus on dark grey, dark rounded combo boxes, the value
// box inside the knob, and the rotary knob. Its colour table is built once per process from the
// palette. No window drawn with it has a drop shadow.
#include "framework/lookandfeel/ColourTables.h"
#include "framework/lookandfeel/ScalableLookAndFeel.h"

class LookAndFeelCustom : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelCustom();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent (juce::Component&) override { return nullptr; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool isHighlighted, bool isDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool, bool) override {}
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar, juce::MenuBarComponent&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    /** The knob with its value arc growing from the start of the sweep (style 0). */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    /** Puts a text box below the slider inside its area, at 59 % of the free height. */
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    void drawTabButtonText (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    /** The product's knob: a dark disc with glassy rings, a 280-degree track, a value arc, a bright
        pointer at the slider's value (0..1) with a glow, and the slider's name in the centre.
        Style 0: the arc grows from the start of the sweep; style 2: from the top centre. */
    void drawRotaryKnob (juce::Graphics&, int x, int y, int width, int height, juce::Slider&, int style);

    /** A full ring of the given thickness just inside area, with a white sheen that fades over
        extent x the area's width from the component's top. */
    static void fillArcGradient (juce::Graphics&, juce::Rectangle<float> area, float thickness, float extent);

    /** The colour table shared by every LookAndFeelCustom of the process, built from the palette
        by the first one constructed. */
    static const std::vector<ColourTableEntry>& colourTable();

    juce::DropShadowEffect dropShadow; // left to the owner; no painter uses it
};

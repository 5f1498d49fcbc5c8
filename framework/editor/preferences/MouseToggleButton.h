#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** The picture of a mouse whose labels tell which button drags continuously: "Continuous" at the
    left and "Stepped" at the right while on, the reverse while off. Clicking toggles it. */
class MouseToggleButton : public juce::ToggleButton
{
public:
    MouseToggleButton();

    void resized() override {}
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    /** The outline of a computer mouse with its two buttons. */
    juce::Path mouseIcon;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseToggleButton)
};

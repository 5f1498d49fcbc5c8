#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/**
    A combo box that also steps like a slider: a vertical drag of more than 50 px or a wheel notch
    selects the next or previous item (no wrap-around), a plain click opens the item list on
    release, and an Alt-click selects the item at altClickIndex. Every selection reaches the
    combo box's listeners asynchronously.
*/
class ComboSlider : public juce::ComboBox
{
public:
    ComboSlider();
    ~ComboSlider() override;

    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    bool dragStepping = true;
    /** Wheel events count only when passed up from a child (the text label), so one notch over
        the label, which reaches the box twice, steps once. */
    bool ignoreDirectWheel = true;
    juce::Point<int> dragOrigin;
    int altClickIndex = 0;
    bool steppedByDrag = false;
    bool popupOpened = false;
    bool altClicked = false;

    /** Pixels of vertical drag that a step needs to exceed. */
    static constexpr int dragStepPixels = 50;

private:
    void selectIndex (int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboSlider)
};

#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** The mark in the window's bottom-right corner that shows it can be resized. It takes no clicks:
    the editor's corner zone under it does the resizing. */
class ResizeHandle : public juce::Button
{
public:
    ResizeHandle();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override {}

    float scale = 1.0f;
};

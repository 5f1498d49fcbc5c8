#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** The small round badge on the "Updates" tab while a newer version is known: a blue disc with a
    white exclamation mark. */
class MenuMarker : public juce::Component
{
public:
    void paint (juce::Graphics&) override;
    void resized() override {}
};

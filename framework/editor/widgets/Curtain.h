#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** Opaque black over the whole editor while it builds its first frames; the editor's tick fades
    it at the third tick and takes it away at the fourth. */
class Curtain : public juce::Component
{
public:
    Curtain() = default;

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff000000)); }
    void resized() override {}

    JUCE_DECLARE_NON_COPYABLE (Curtain)
};

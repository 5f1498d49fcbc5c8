#pragma once

#include "framework/display/ScalableComponent.h"

/** The product's mark with its name and the maker's name, at the bottom left of the display. */
class Logo : public ScalableComponent
{
public:
    static const juce::String productName;
    static const juce::String makerName;

    Logo();
    void paint (juce::Graphics&) override;

    /** The mark as embedded, before it is fitted to the logo's area. */
    const juce::Path& getMark() const noexcept { return mark; }

private:
    juce::Path mark;
};

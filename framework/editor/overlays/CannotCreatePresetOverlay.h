#pragma once
#include "framework/editor/overlays/ConfirmationOverlay.h"

/** Tells that every user preset slot is taken; its "Ok" only closes. */
class CannotCreatePresetOverlay : public ConfirmationOverlay
{
public:
    explicit CannotCreatePresetOverlay (const juce::String& title);
    ~CannotCreatePresetOverlay() override;

protected:
    juce::Point<int> sizeAt (float s) const override;
    void layoutButtons() override;
    ShownText getMessage() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CannotCreatePresetOverlay)
};

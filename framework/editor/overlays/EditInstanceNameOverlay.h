#pragma once
#include "framework/editor/overlays/NameEntryOverlay.h"

class VelmoraLabsAudioProcessor;

/**
    Renames this plug-in instance. It opens with the instance's name and a disabled button, and
    accepts a name, trimmed of white space, that is not empty and that no live instance of the
    process bears exactly, this one included. Confirming renames the instance itself (the
    registry has the last word should another instance take the name meanwhile) and asks to
    close; it sends no action message.
*/
class EditInstanceNameOverlay : public NameEntryOverlay
{
public:
    EditInstanceNameOverlay (const juce::String& title, VelmoraLabsAudioProcessor* processor);
    ~EditInstanceNameOverlay() override;

    VelmoraLabsAudioProcessor* const processor;

protected:
    bool isNameAccepted (const juce::String& text) const override;
    void confirm() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditInstanceNameOverlay)
};

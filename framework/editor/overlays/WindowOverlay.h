#pragma once
#include "framework/editor/overlays/AbstractOverlay.h"

/**
    The base of every modal dialog of the editor (the preset and instance dialogs, the
    preferences page). A VLMDialog shows it as its content and puts the title in its title bar;
    the overlay paints the light background with a soft shadow under that title bar.

    Each dialog sets its own size in setScale and lays its children out in resized, after calling
    WindowOverlay::resized, which recomputes the margins below for the current scale.
*/
class WindowOverlay : public AbstractOverlay
{
public:
    explicit WindowOverlay (const juce::String& title);
    ~WindowOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override {}
    /** As AbstractOverlay's; then, changed or not, the scale goes into lfButton. */
    void setScale (float newScale) override;

    /** The background: flat light grey with the title bar's shadow along the top edge. The title
        itself belongs to the window's title bar and is not drawn. */
    virtual void paintWindow (juce::Graphics&, const juce::String& title);

    const juce::String title;
    /** Inner margin, trunc(14.5 x scale). */
    int corner = 14;
    /** trunc(420.5 x scale): the width of the widest dialog, wider than most. */
    int windowWidth = 420;
    /** windowWidth - 2 x corner. Narrower dialogs wrap inside their own width instead. */
    int contentWidth = 392;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowOverlay)
};

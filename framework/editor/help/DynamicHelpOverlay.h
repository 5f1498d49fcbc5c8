#pragma once
// The editor's help mode: a transparent overlay over the whole editor on which the editors
// register rectangular help regions, each with a help key. Ten times a second it looks where the
// mouse is and shows the texts of the region under it in its bubble. The texts come from five
// documents, each later hit replacing the earlier: the product's XML, the framework's XML, the
// product's JSON, the framework's JSON, and the user's help file in the settings folder. That file
// is read off the message thread, and the bubble starts once it is in; closing help mode waits
// for no read and frees no large document on the message thread.
#include "framework/editor/help/DynamicHelpTip.h"
#include "framework/editor/help/UserHelpFileJob.h"
#include "framework/editor/overlays/AbstractOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

struct HelpRegion
{
    /** In the overlay's coordinates. */
    juce::Rectangle<int> area;
    juce::String key;
    /** A DynamicHelpTip::Placement. */
    int placement = DynamicHelpTip::automatic;
};

class DynamicHelpOverlay : public AbstractOverlay,
                           private juce::Timer
{
public:
    /** Loads the built-in help documents and starts reading the user's help file. Once it is
        read (one that cannot be taken, or is taken as none for being empty, is told of in a
        message box of UserPrompts, "Help.json Error", that names it, and left out), puts the
        bubble's window on the desktop and starts polling the mouse. */
    DynamicHelpOverlay();
    ~DynamicHelpOverlay() override;

    /** Adds a region; among overlapping regions the first added wins. */
    void addHelpRegion (juce::Rectangle<int> area, const juce::String& key, int placement = DynamicHelpTip::automatic);
    void clearHelpRegions();

    void resized() override;
    void setScale (float newScale) override;

    /** Shows the texts of the hovered region's key, when any document has a title for it. */
    void showHelpForRegion();

    /** The headline and description the documents give for key; the title stays empty when no
        document knows the key. */
    void findHelpTexts (const juce::String& key, juce::String& title, juce::String& description) const;

    const std::vector<HelpRegion>& getHelpRegions() const noexcept { return helpRegions; }
    int getHoveredRegion() const noexcept { return hoveredRegion; }
    int getShownRegion() const noexcept { return shownRegion; }
    /** How many ticks the help mode has counted with its window focused: the clock its waits go by. */
    int getFocusedTicks() const noexcept { return focusedTicks; }
    /** True once the user's help file has been read, its texts or its message are in and the
        mouse is polled. */
    bool hasReadUserHelpFile() const noexcept { return userHelpFileJob != nullptr && userHelpFileJob->isDone(); }

    DynamicHelpTip tip;

private:
    void timerCallback() override;
    void userHelpFileRead (const UserHelpFileResult& result, juce::var parsed);
    void hideTip();
    /** Lays the bubble out and gives its window the bounds, on the screen, around it. */
    void placeTip();

    juce::Point<int> lastMousePosition;
    std::unique_ptr<juce::XmlElement> productHelpXml;
    std::unique_ptr<juce::XmlElement> frameworkHelpXml;
    juce::var frameworkHelpJson;
    juce::var userHelpJson;
    juce::var productHelpJson;
    std::vector<HelpRegion> helpRegions;
    int lastClickCount = 0, lastWheelCount = 0;
    int hoveredRegion = -1;
    int shownRegion = -1;
    int dwellTicks = 5;
    int idleTicks = 0;
    int focusedTicks = 0;
    // Last, so it is abandoned before anything it delivers into goes.
    std::unique_ptr<UserHelpFileJob> userHelpFileJob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicHelpOverlay)
};

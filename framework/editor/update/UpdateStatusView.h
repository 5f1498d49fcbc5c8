#pragma once
// What shows the outcome of an update lookup: the preferences page's "Updates" status. The editor
// tells its open dialog when it is one.
#include <juce_core/juce_core.h>

class UpdateStatusView
{
public:
    virtual ~UpdateStatusView() = default;
    /** Rebuilds the status from the stored lookup; errorText, when not empty, is why the last
        lookup failed. */
    virtual void refreshUpdateStatus (const juce::String& errorText) = 0;
    /** Shows or hides the "update available" badge; told after every lookup that ends. */
    virtual void showUpdateMarker (bool updateAvailable) = 0;
};

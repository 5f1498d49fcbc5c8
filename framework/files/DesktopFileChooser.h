#pragma once
// The desktop's file chooser: JUCE's, which runs the desktop's own chooser program (zenity, or
// kdialog in a KDE session) and hands back the name the user picked, or its own browser where
// neither is installed. It starts programs, so it lives here with the other programs this one
// starts; what it names is opened through the unit as any name the user gives.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct DesktopFileRequest
{
    bool forSaving = false; ///< a save dialog that warns before replacing a file; else an open dialog
    juce::String title;
    juce::File start;       ///< the folder it opens in, or for saving the file it proposes
    juce::String pattern;   ///< wildcards of the files shown ("*.zip")
};

/** Shows the chooser for request and returns at once; chosen runs on the message thread with the
    file picked, or the empty file when the user cancels. The chooser lives until it answers.
    Message thread. */
void chooseWithDesktop (const DesktopFileRequest& request, std::function<void (const juce::File&)> chosen);

#pragma once
// The user's folders as JUCE finds them (the environment, the account, the desktop's list of
// folders on Linux, which it reads by name): found here, so the rest never looks them up itself.
#include <juce_core/juce_core.h>

/** The user's home folder: $HOME, else the account's. */
juce::File userHomeFolder();

/** The user's application-data folder as JUCE finds it (on Linux $XDG_CONFIG_HOME, else
    ~/.config). Where the maker's settings folder is, makerDataFolderOf says (MakerDataFolder.h). */
juce::File userApplicationDataFolder();

/** The user's desktop folder as JUCE finds it (on Linux the desktop's list of folders, else
    ~/Desktop): where a file chooser starts. */
juce::File userDesktopFolder();

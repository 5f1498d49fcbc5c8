#pragma once
// The user's folders (the environment, the account, the desktop's list of folders on Linux):
// found here, so the rest never looks them up itself. JUCE's own lookup reads the desktop's list
// by its name, through any link a user planted there: on Linux it is read here, through the unit.
#include <juce_core/juce_core.h>

/** The user's home folder: $HOME, else the account's. */
juce::File userHomeFolder();

/** The user's application-data folder: on Linux $XDG_CONFIG_HOME where it is a path from the root
    or from the home folder ("~/cfg", as JUCE takes it), else ~/.config. Where the maker's settings
    folder is, makerDataFolderOf says (MakerDataFolder.h). */
juce::File userApplicationDataFolder();

/** The user's desktop folder, where a file chooser starts: on Linux the folder the desktop's list
    of folders names (XDG_DESKTOP_DIR="$HOME/Desktop" in user-dirs.dirs of the application-data
    folder), where that is a folder, else ~/Desktop. The list is read as a file the program only
    reads (PathWalk's read rule, its last link too), and only where nobody but the user and root
    may change it (changersOf) and it is at most maxUserDirsBytes long: anything else is not read,
    and ~/Desktop stands. */
juce::File userDesktopFolder();

/** The longest desktop's list of folders read (a few hundred bytes in use). */
constexpr juce::int64 maxUserDirsBytes = 64 * 1024;

#pragma once
// Where a maker's settings folder is: one rule for the plug-in, which keeps its settings there, and
// for kestrum-host, which must keep the files it writes out of that very folder.
#include <juce_core/juce_core.h>

/** The settings folder of the plug-ins of maker, in the user's application-data folder
    (userApplicationDataFolder, UserFolders.h: on Linux $XDG_CONFIG_HOME when JUCE takes it for an
    absolute path, "~/cfg" included, else ~/.config, the home folder being $HOME or the account's),
    followed by "/" and subPath when that is not empty; empty when there is no application-data
    folder. */
juce::String makerDataFolderOf (const juce::String& maker, const juce::String& subPath);

/** The variable of the environment that names the folder makerDataFolderOf finds the settings
    folder in ("XDG_CONFIG_HOME", or "HOME" for JUCE's ~/.config), null where neither is set. Its
    bytes are taken as UTF-8 text: a caller that keeps settings there judges them first. */
const char* makerDataFolderVariable();

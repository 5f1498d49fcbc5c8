#include "framework/files/UserFolders.h"

juce::File userHomeFolder() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

juce::File userApplicationDataFolder() { return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory); }

juce::File userDesktopFolder() { return juce::File::getSpecialLocation (juce::File::userDesktopDirectory); }

#pragma once
// A folder of a test's own that the programs it runs take as their home ($HOME and
// $XDG_CONFIG_HOME), so that the plug-in's settings folder is that test's alone. It goes with
// everything in it when the test ends, removed through the file-system unit: JUCE's folder
// listing writes past a buffer on a name that is not UTF-8, and tests make such names.
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

class TestHome
{
public:
    /** Makes the folder (its name begins with prefix) and points the environment at it. */
    explicit TestHome (const juce::String& prefix);
    ~TestHome();

    /** The full path of name in the folder. */
    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

    /** The plug-in's settings file as the programs run here find it. */
    juce::File settings() const { return folder.getChildFile (".config/Velmora Labs/VLM Kestrum.conf"); }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TestHome)
};

/** The names in folder, each as its bytes, sorted; none when it cannot be read. Through the
    file-system unit, never JUCE's listing. */
std::vector<std::string> namesIn (const juce::File& folder);

/** A file's bytes as they are on disk, none when it cannot be read. */
std::string fileBytes (const juce::File& file);

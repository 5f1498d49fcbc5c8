#pragma once
// The seven global preferences every instance keeps in "global.conf", each instance with its own
// copy kept in step through the file.
#include "framework/core/settings/ParamList.h"

#include <functional>

class GlobalParamList : public ParamList
{
public:
    enum Index
    {
        sliderMode,
        mouseSensitivity,
        useOpenGL,
        checkForUpdate,
        showUpdateNotifications,
        cacheAnalyzedAudioFiles,
        id,
        numPreferences
    };

    /** Builds the preferences and loads "global.conf", creating it when it is missing. */
    GlobalParamList();
    ~GlobalParamList() override;

    /** Writes the file; on success remembers its time, so this instance does not read it back.
        Refused because another process holds the lock file (the message thread never waits for
        it), it is written by saveUnsaved once that process lets go. */
    bool save();
    /** The save that waits for the lock file, if one does; true when none waits any more. */
    bool saveUnsaved();
    bool hasUnsavedChanges() const { return unsaved; }
    /** Whether what waits holds a change of the user's, not only a new file of defaults. */
    bool hasUnsavedUserChange() const { return changeUnsaved; }
    /** The values that wait for the lock file with a change of the user's in them, for a write
        that outlives this list (null when none does); none waits here after. */
    std::unique_ptr<juce::XmlElement> takeUnsavedValues();
    /** The editor's periodic look: at most once a second, reloads the file when another
        instance changed it. Returns whether it reloaded. */
    bool reloadIfChangedOnDisk();

    const juce::String& getFileName() const { return fileName; }
    const juce::File& getFilePath() const { return filePath; }
    juce::int64 getLastModified() const { return lastModified; }

    /** The clock of the once-a-second look, in milliseconds; tests drive their own. */
    std::function<juce::int64()> now = [] { return juce::Time::currentTimeMillis(); };

private:
    /** save, where userChange says whether the values hold a change of the user's. */
    bool write (bool userChange);

    juce::String fileName;
    juce::File filePath;
    juce::int64 lastModified = 0;
    juce::int64 lastCheck = 0;
    bool unsaved = false;
    bool changeUnsaved = false; // what waits holds a change of the user's, not only a new file
};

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

    /** Writes the file; on success remembers its time, so this instance does not read it back. */
    bool save();
    /** The editor's periodic look: at most once a second, reloads the file when another
        instance changed it. Returns whether it reloaded. */
    bool reloadIfChangedOnDisk();

    const juce::String& getFileName() const { return fileName; }
    const juce::File& getFilePath() const { return filePath; }
    juce::int64 getLastModified() const { return lastModified; }

    /** The clock of the once-a-second look, in milliseconds; tests drive their own. */
    std::function<juce::int64()> now = [] { return juce::Time::currentTimeMillis(); };

private:
    juce::String fileName;
    juce::File filePath;
    juce::int64 lastModified = 0;
    juce::int64 lastCheck = 0;
};

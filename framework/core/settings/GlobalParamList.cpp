#include "framework/core/settings/GlobalParamList.h"

#include "framework/core/parameters/DiscreteParameter.h"
#include "framework/core/settings/SettingsFile.h"
#include "framework/core/settings/SettingsLock.h"

#include <utility>

GlobalParamList::GlobalParamList() : ParamList (numPreferences)
{
    juce::Random random;
    random.setSeedRandomly();

    setParameter (sliderMode, new DiscreteParameter ("sliderMode", {}, {}, 0, 1, 0, "velocity|linear", 0));
    setParameter (mouseSensitivity, new DiscreteParameter ("mouseSensitivity", {}, {}, 1, 200, 100, {}, 0));
    setParameter (useOpenGL, new DiscreteParameter ("useOpenGL", {}, {}, 0, 1, 0, "no|yes", 0));
    setParameter (checkForUpdate, new DiscreteParameter ("checkForUpdate", {}, {}, 0, 1, 0, "no|yes", 0));
    setParameter (showUpdateNotifications,
                  new DiscreteParameter ("showUpdateNotifications", {}, {}, 0, 1, 0, "no|yes", 0));
    setParameter (cacheAnalyzedAudioFiles,
                  new DiscreteParameter ("cacheAnalyzedAudioFiles", {}, {}, 0, 1, 0, "no|yes", 0));
    // Drawn anew for every list; the first one written into a new file is kept from then on.
    setParameter (id, new DiscreteParameter ("id", {}, {}, 0, 100000000, random.nextInt (100000000), {}, 0));
    completeSetup();

    fileName = "global.conf";
    loadFromFile (fileName);
    // A new file another process's hold kept from being written: written once it lets go.
    unsaved = loadWaitsForLockFile();
    filePath = getMakerDataFile (fileName);
    lastModified = getFileModificationMs (filePath);
}

GlobalParamList::~GlobalParamList() = default;

bool GlobalParamList::save() { return write (true); }

bool GlobalParamList::saveUnsaved() { return ! unsaved || write (false); }

bool GlobalParamList::write (bool userChange)
{
    bool busy = false;
    if (! saveToFile (fileName, &busy))
    {
        unsaved = unsaved || busy;
        changeUnsaved = changeUnsaved || (busy && userChange);
        // A change of the user's waits for the hold to end; a new file of defaults waits for nobody.
        if (busy && userChange)
            noteWriteWaitingForLockFile();
        return false;
    }
    if (changeUnsaved)
        noteWaitingChangeWritten();
    unsaved = changeUnsaved = false;
    lastModified = getFileModificationMs (filePath);
    return true;
}

std::unique_ptr<juce::XmlElement> GlobalParamList::takeUnsavedValues()
{
    // A new file of defaults alone waits for nobody: the next instance makes it.
    if (! std::exchange (changeUnsaved, false))
        return {};
    unsaved = false;
    auto values = std::make_unique<juce::XmlElement> ("values");
    writeToXml (*values);
    return values;
}

bool GlobalParamList::reloadIfChangedOnDisk()
{
    const auto time = now();
    if (time - lastCheck < 1000)
        return false;
    lastCheck = time;

    const auto modified = getFileModificationMs (filePath);
    if (modified == lastModified)
        return false;
    loadFromFile (fileName);
    lastModified = modified;
    return true;
}

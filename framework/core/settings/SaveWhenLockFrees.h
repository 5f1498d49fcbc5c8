#pragma once
// What an editor leaves behind when it closes while a change it made still waits for another
// process's hold of the settings lock: no tick of it will write the change once the hold ends, so
// a job of its own waits for the lock off the message thread and writes it then.
#include "framework/core/settings/SettingsFile.h"

#include <memory>
#include <vector>

/** The changes that wait for the lock file (SettingsFile::takeUnsavedChanges, and the values of
    the preferences file, GlobalParamList::takeUnsavedValues): nothing waits when both are empty. */
struct WaitingChanges
{
    juce::String settingsFileName;
    std::vector<SettingsFile::WaitingKey> keys;
    juce::String preferencesFileName;
    std::unique_ptr<juce::XmlElement> preferences;

    bool isEmpty() const { return keys.empty() && preferences == nullptr; }
};

/** Writes changes once the lock file is let go, on a job's thread that waits for it as any hold
    off the message thread does (settingsLockWaitLimitSeconds at most, told to the program that runs
    the plug-in, or kept as a notice for the next editor where nobody is told). The bundle's
    shutdown waits for the job (BackgroundJobs::stopAll), so a host that ends the plug-in gets the
    write, or is told that it gave up, before the bundle goes. False when nothing waited or no
    job could be started (then the wait is told as one that gave up). */
bool saveWhenLockFrees (WaitingChanges changes);

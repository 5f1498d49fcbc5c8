#pragma once
// A local-data import on a thread of its own: reading and unpacking a package takes a while, and
// the message thread stays free for the editor meanwhile.
#include "framework/editor/localdata/LocalDataPackage.h"

#include <juce_events/juce_events.h>

#include <functional>

class LocalDataImportJob : private juce::Thread, private juce::AsyncUpdater
{
public:
    /** Receives the outcome on the message thread; closing is true when it comes from the
        job's destruction. */
    using Done = std::function<void (const ImportResult& result, bool closing)>;

    /** Starts importLocalDataPackage (folders, package) at once. Message thread. */
    LocalDataImportJob (const LocalDataFolders& folders, const juce::File& package, Done onDone);

    /** Waits for an import under way to end (the package's caps bound it), so the settings
        folder is never left half replaced, and delivers an outcome not yet delivered. */
    ~LocalDataImportJob() override;

    /** True until the outcome has been delivered. */
    bool isBusy() const noexcept { return ! delivered; }

private:
    void run() override;
    void handleAsyncUpdate() override;
    void deliver (bool closing);

    const LocalDataFolders folders;
    const juce::File package;
    Done done;
    juce::CriticalSection resultLock;
    ImportResult result; ///< unzipFailed until the import has run
    bool delivered = false;

    JUCE_DECLARE_NON_COPYABLE (LocalDataImportJob)
};

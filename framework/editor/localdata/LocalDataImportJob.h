#pragma once
// A local-data import as a background job: reading, unpacking and checking a package takes a
// while, and the message thread never waits for it, not even when the page that started it
// closes. The import then goes on to its end, so the settings folder is never left half replaced,
// and reports to whoever is told of outcomes after the page. One import runs at a time in a
// process, whichever page started it.
#include "framework/editor/localdata/LocalDataPackage.h"

#include <functional>
#include <memory>

class LocalDataImportJob
{
public:
    /** Receives the outcome on the message thread. */
    using Done = std::function<void (const ImportResult& result)>;

    /** Starts importLocalDataPackage (folders, package) at once. whileOwned hears the outcome
        while this object lives; afterOwner once it is gone. Message thread. */
    LocalDataImportJob (const LocalDataFolders& folders, const juce::File& package, Done whileOwned, Done afterOwner);

    /** Returns at once: an import under way goes on, and its outcome goes to afterOwner. */
    ~LocalDataImportJob();

    /** True until the outcome has been delivered. */
    bool isBusy() const noexcept;

    /** Whether an import of this process, started by any page, has not yet ended: only one runs
        at a time. Ask before starting one. */
    static bool isAnyRunning() noexcept;

private:
    struct State;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (LocalDataImportJob)
};

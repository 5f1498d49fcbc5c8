#include "framework/editor/localdata/LocalDataImportJob.h"

#include "framework/core/jobs/BackgroundJobs.h"

#include <juce_events/juce_events.h>

#include <atomic>

// Message thread only: the import's thread reaches it through the message queue.
struct LocalDataImportJob::State
{
    Done whileOwned, afterOwner;
    bool owned = true;
    bool delivered = false;

    void deliver (const ImportResult& result)
    {
        if (std::exchange (delivered, true))
            return;
        const auto& done = owned ? whileOwned : afterOwner;
        if (done != nullptr)
            done (result);
    }
};

namespace
{
// Whether an import of this process has not yet ended, whichever page started it: a second would
// merge its previous folder over the first's in the backup.
std::atomic<bool> importRunning { false };
} // namespace

LocalDataImportJob::LocalDataImportJob (const LocalDataFolders& folders, const juce::File& package, Done whileOwned, Done afterOwner)
    : state (std::make_shared<State>())
{
    state->whileOwned = std::move (whileOwned);
    state->afterOwner = std::move (afterOwner);

    // One at a time: whoever starts one asks isAnyRunning first (message thread).
    jassert (! importRunning);
    importRunning = true;
    const auto started = BackgroundJobs::start (
        "data import",
        [s = state, folders, package] {
            ImportResult result;
            try
            {
                StagedLocalData staged (folders, package);
                try
                {
                    result = staged.install();
                }
                catch (...)
                {
                    // Told as what it did: after its renames the new data is in place.
                    result = staged.interrupted();
                }
            }
            catch (...)
            {
                result.outcome = ImportOutcome::unzipFailed; // staging threw: nothing of the user's touched
            }
            importRunning = false;
            juce::MessageManager::callAsync ([s, result] { s->deliver (result); });
        },
        // An import that threw (no memory) has left what it staged, and is told as one that failed.
        [s = state] {
            importRunning = false;
            juce::MessageManager::callAsync ([s] { s->deliver ({}); });
        });
    // Without a thread nothing is touched, and the failure is reported as one to unpack.
    if (! started)
    {
        importRunning = false;
        juce::MessageManager::callAsync ([s = state] { s->deliver ({}); });
    }
}

bool LocalDataImportJob::isAnyRunning() noexcept { return importRunning; }

LocalDataImportJob::~LocalDataImportJob()
{
    state->owned = false;
    state->whileOwned = nullptr;
}

bool LocalDataImportJob::isBusy() const noexcept { return ! state->delivered; }

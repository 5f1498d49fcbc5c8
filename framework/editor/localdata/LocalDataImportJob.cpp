#include "framework/editor/localdata/LocalDataImportJob.h"

#include "framework/core/jobs/BackgroundJobs.h"

#include <juce_events/juce_events.h>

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

LocalDataImportJob::LocalDataImportJob (const LocalDataFolders& folders, const juce::File& package, Done whileOwned, Done afterOwner)
    : state (std::make_shared<State>())
{
    state->whileOwned = std::move (whileOwned);
    state->afterOwner = std::move (afterOwner);

    const auto started = BackgroundJobs::start ("data import", [s = state, folders, package] {
        const auto result = importLocalDataPackage (folders, package);
        juce::MessageManager::callAsync ([s, result] { s->deliver (result); });
    });
    // Without a thread nothing is touched, and the failure is reported as one to unpack.
    if (! started)
        juce::MessageManager::callAsync ([s = state] { s->deliver ({}); });
}

LocalDataImportJob::~LocalDataImportJob()
{
    state->owned = false;
    state->whileOwned = nullptr;
}

bool LocalDataImportJob::isBusy() const noexcept { return ! state->delivered; }

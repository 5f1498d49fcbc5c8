#include "framework/editor/localdata/LocalDataImportJob.h"

LocalDataImportJob::LocalDataImportJob (const LocalDataFolders& foldersToUse, const juce::File& packageToRead, Done onDone)
    : juce::Thread ("local data import"), folders (foldersToUse), package (packageToRead), done (std::move (onDone))
{
    // Without a thread nothing is touched, and the failure is reported as one to unpack.
    if (! startThread())
        triggerAsyncUpdate();
}

LocalDataImportJob::~LocalDataImportJob()
{
    stopThread (-1);
    cancelPendingUpdate();
    deliver (true);
}

void LocalDataImportJob::run()
{
    auto imported = importLocalDataPackage (folders, package);
    {
        const juce::ScopedLock lock (resultLock);
        result = std::move (imported);
    }
    triggerAsyncUpdate();
}

void LocalDataImportJob::handleAsyncUpdate()
{
    deliver (false);
}

void LocalDataImportJob::deliver (bool closing)
{
    if (delivered)
        return;
    delivered = true;
    ImportResult delivering;
    {
        const juce::ScopedLock lock (resultLock);
        delivering = result;
    }
    if (done != nullptr)
        done (delivering, closing);
}

#include "framework/editor/help/UserHelpFileJob.h"

#include "framework/editor/help/UserHelpFile.h"

UserHelpFileJob::UserHelpFileJob (const juce::File& fileToRead, Done onDone)
    : juce::Thread ("help file"), file (fileToRead), done (std::move (onDone))
{
    // Without a thread the file is read here: its caps keep that to tens of milliseconds.
    if (! startThread())
        run();
}

UserHelpFileJob::~UserHelpFileJob()
{
    stopThread (-1);
    cancelPendingUpdate();
}

void UserHelpFileJob::run()
{
    result = readUserHelpFile (file, parsed);
    finished.store (true, std::memory_order_release);
    triggerAsyncUpdate();
}

void UserHelpFileJob::handleAsyncUpdate()
{
    if (delivered || ! finished.load (std::memory_order_acquire))
        return;
    delivered = true;
    if (done != nullptr)
        done (result, parsed);
}

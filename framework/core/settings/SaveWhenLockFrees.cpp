#include "framework/core/settings/SaveWhenLockFrees.h"

#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/core/settings/ParamList.h"

bool saveWhenLockFrees (WaitingChanges changes)
{
    if (changes.isEmpty())
        return false;
    auto held = std::make_shared<WaitingChanges> (std::move (changes));
    const auto started = BackgroundJobs::start ("settings save", [held]
    {
        // Waits here, not on the message thread; a stop request does not cut it short: the
        // bundle's shutdown is what this wait is for.
        const ScopedSettingsLock lock (settingsFolderLock());
        if (! held->keys.empty())
            SettingsFile (held->settingsFileName).writeKeys (held->keys);
        if (held->preferences != nullptr)
            ParamList::saveValuesToFile (*held->preferences, held->preferencesFileName);
    });
    if (! started)
        tellLockWaitGaveUp();
    return started;
}

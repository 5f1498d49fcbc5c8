#include "framework/editor/localdata/LocalDataOperations.h"

#include "framework/core/ProductIdentity.h"
#include "framework/editor/preferences/UserPrompts.h"
#include "platform/mac/DesktopLauncher.h"
#include "platform/mac/UserAccounts.h"

namespace
{
const juce::String invalidPackageText ("The file doesn't appear to be a valid local data package. Only packages created "
                                       "via the export function can be imported.");

void showImportOutcome (ImportOutcome outcome, const LocalDataFolders& folders, juce::Component* owner)
{
    auto& prompts = UserPrompts::current();
    switch (outcome)
    {
        case ImportOutcome::imported:
            prompts.showMessage (UserPrompts::Icon::none, "Local data import complete",
                                 "The local data package has been imported. The previous local data has been kept in \""
                                     + folders.backup.getFullPathName() + "\".",
                                 "Ok", owner);
            break;
        case ImportOutcome::unzipFailed:
            prompts.showMessage (UserPrompts::Icon::none, "Opening file failed", "Failed to unzip the provided file.", "Ok", owner);
            break;
        case ImportOutcome::unsafePackage:
        case ImportOutcome::invalidPackage:
            prompts.showMessage (UserPrompts::Icon::none, "Invalid local data package", invalidPackageText, "Ok", owner);
            break;
        case ImportOutcome::tooLarge:
            prompts.showMessage (UserPrompts::Icon::none, "Local data package too large",
                                 "The local data package expands to more than "
                                     + juce::String (maxLocalDataBytes / (1024 * 1024))
                                     + " MB, far more than local data holds, so nothing was imported. The local data "
                                       "has been left as it was.",
                                 "Ok", owner);
            break;
        case ImportOutcome::backupFailed:
            prompts.showMessage (UserPrompts::Icon::none, "Local data import failed",
                                 "The local data could not be copied to \"" + folders.backup.getFullPathName()
                                     + "\" first, so nothing was imported.",
                                 "Ok", owner);
            break;
        case ImportOutcome::replaceFailed:
            prompts.showMessage (UserPrompts::Icon::none, "Local data import failed",
                                 "The local data could not be replaced and has been left as it was.", "Ok", owner);
            break;
    }
}
} // namespace

LocalDataOperations::LocalDataOperations (juce::Component* ownerToUse, std::function<void (bool)> importBusyToUse)
    : owner (ownerToUse), importBusy (std::move (importBusyToUse))
{
}

LocalDataOperations::~LocalDataOperations()
{
    importJob.reset();
}

void LocalDataOperations::exportPackage()
{
    const auto folders = LocalDataFolders::standard();
    if (! folders.settings.getChildFile (localDataMarkerName).exists())
    {
        UserPrompts::current().showMessage (UserPrompts::Icon::none, "Can't find local data", "Error: Invalid local data structure.",
                                            "Ok", owner.getComponent());
        return;
    }

    UserPrompts::FileRequest request { true, "File to be exported",
                                       juce::File::getSpecialLocation (juce::File::userDesktopDirectory), "*.zip" };
    UserPrompts::current().chooseFile (request, [page = owner, folders] (const juce::File& file) {
        if (file == juce::File())
            return;
        auto& prompts = UserPrompts::current();
        switch (exportLocalDataPackage (folders, file))
        {
            case ExportOutcome::exported:
                prompts.showMessage (UserPrompts::Icon::none, "Local data export complete",
                                     "The local data package has been exported.", "Ok", page.getComponent());
                break;
            case ExportOutcome::noLocalData:
                prompts.showMessage (UserPrompts::Icon::none, "Can't find local data", "Error: Invalid local data structure.",
                                     "Ok", page.getComponent());
                break;
            case ExportOutcome::writeFailed:
                prompts.showMessage (UserPrompts::Icon::none, "Local data export failed",
                                     "The local data package could not be written to \"" + file.getFullPathName() + "\".", "Ok",
                                     page.getComponent());
                break;
        }
    });
}

void LocalDataOperations::importPackage()
{
    juce::WeakReference<LocalDataOperations> self (this);
    UserPrompts::FileRequest request { false, "Select local data package to be imported",
                                       juce::File::getSpecialLocation (juce::File::userDesktopDirectory), "*.zip" };
    UserPrompts::current().chooseFile (request, [self] (const juce::File& file) {
        // The import belongs to its page: one chosen after the page closed is not made.
        if (file != juce::File() && self != nullptr)
            self->startImport (file);
    });
}

void LocalDataOperations::startImport (const juce::File& package)
{
    if (importJob != nullptr && importJob->isBusy())
        return;

    const auto folders = LocalDataFolders::standard();
    if (importBusy)
        importBusy (true);
    importJob = std::make_unique<LocalDataImportJob> (folders, package, [this, folders] (ImportOutcome outcome, bool closing) {
        if (! closing && importBusy)
            importBusy (false);
        showImportOutcome (outcome, folders, closing ? nullptr : owner.getComponent());
    });
}

void LocalDataOperations::deleteAll()
{
    const auto& identity = productIdentity();
    UserPrompts::current().askOkCancel (
        UserPrompts::Icon::question, "Deletion of local data",
        "The settings and presets of the " + identity.maker + " plug-ins kept for the user \"" + accounts::fullUserName()
            + "\" are about to be deleted. Do you want to proceed?",
        "Yes", "Cancel", owner.getComponent(), [page = owner] (bool yes) {
            if (! yes)
                return;
            UserPrompts::current().askOkCancel (UserPrompts::Icon::question, "Confirm deletion of local data",
                                                "You are absolutely sure?", "Yes, totally!", "Cancel", page.getComponent(),
                                                [] (bool sure) {
                                                    if (! sure)
                                                        return;
                                                    if (deleteLocalDataFolder (LocalDataFolders::standard()))
                                                        UserPrompts::current().showMessage (UserPrompts::Icon::none, "Local data deleted",
                                                                                            "Local data has been deleted.", {}, nullptr);
                                                    else
                                                        UserPrompts::current().showMessage (
                                                            UserPrompts::Icon::none, "Local data not deleted",
                                                            "The local data could not be deleted completely.", {}, nullptr);
                                                });
        });
}

void LocalDataOperations::reveal() const
{
    const auto folder = LocalDataFolders::standard().settings;
    if (folder.isDirectory())
        desktop::open (folder.getFullPathName());
}

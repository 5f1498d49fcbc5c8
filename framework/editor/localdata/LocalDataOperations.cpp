#include "framework/editor/localdata/LocalDataOperations.h"

#include "framework/core/ProductIdentity.h"
#include "framework/editor/preferences/UserPrompts.h"
#include "platform/mac/DesktopLauncher.h"
#include "platform/mac/UserAccounts.h"

namespace
{
const juce::String invalidPackageText ("The file doesn't appear to be a valid local data package. Only packages created "
                                       "via the export function can be imported.");

const juce::String leftAsItWas (" so nothing was imported. The local data has been left as it was.");

/** An entry's name as a message shows it: a hostile package may name one at any length. */
juce::String quotedEntry (const juce::String& name)
{
    constexpr int maxShownCharacters = 120;
    return "\"" + (name.length() > maxShownCharacters ? name.substring (0, maxShownCharacters) + "..." : name) + "\"";
}

juce::String kindWords (LocalDataFileKind kind)
{
    return kind == LocalDataFileKind::helpFile ? "help file" : "settings file";
}

void showImportOutcome (const ImportResult& result, const LocalDataFolders& folders, juce::Component* owner)
{
    auto& prompts = UserPrompts::current();
    const auto show = [&prompts, owner] (const juce::String& title, const juce::String& text) {
        prompts.showMessage (UserPrompts::Icon::none, title, text, "Ok", owner);
    };
    switch (result.outcome)
    {
        case ImportOutcome::imported:
            show ("Local data import complete",
                  "The local data package has been imported. The previous local data has been kept in \""
                      + folders.backup.getFullPathName() + "\".");
            break;
        case ImportOutcome::unzipFailed:
            show ("Opening file failed", "Failed to unzip the provided file.");
            break;
        case ImportOutcome::unsafePackage:
        case ImportOutcome::invalidPackage:
            show ("Invalid local data package", invalidPackageText);
            break;
        case ImportOutcome::tooLarge:
            show ("Local data package too large", "The local data package expands to more than "
                                                      + juce::String (maxLocalDataBytes / (1024 * 1024))
                                                      + " MB, far more than local data holds," + leftAsItWas);
            break;
        case ImportOutcome::fileTooLarge:
            show ("Local data package too large", "The file is larger than "
                                                      + juce::String (maxLocalDataPackageBytes / (1024 * 1024))
                                                      + " MB, far larger than a local data package," + leftAsItWas);
            break;
        case ImportOutcome::tooManyEntries:
            show ("Local data package too large", "The local data package holds more than " + juce::String (maxLocalDataEntries)
                                                      + " files, far more than local data holds," + leftAsItWas);
            break;
        case ImportOutcome::tooDeep:
            show ("Invalid local data package", "The local data package holds folders nested more than "
                                                    + juce::String (maxLocalDataDepth)
                                                    + " deep, far deeper than local data goes," + leftAsItWas);
            break;
        case ImportOutcome::duplicateEntry:
            show ("Invalid local data package",
                  "The local data package holds " + quotedEntry (result.entry) + " more than once," + leftAsItWas);
            break;
        case ImportOutcome::damagedEntry:
            show ("Invalid local data package", "The file " + quotedEntry (result.entry)
                                                    + " in the local data package is not a readable "
                                                    + kindWords (localDataFileKind (result.entry)) + "," + leftAsItWas);
            break;
        case ImportOutcome::backupFailed:
            show ("Local data import failed", "The local data could not be copied to \"" + folders.backup.getFullPathName()
                                                  + "\" first, so nothing was imported.");
            break;
        case ImportOutcome::replaceFailed:
            show ("Local data import failed", "The local data could not be replaced and has been left as it was.");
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
    importJob = std::make_unique<LocalDataImportJob> (folders, package, [this, folders] (const ImportResult& result, bool closing) {
        if (! closing && importBusy)
            importBusy (false);
        showImportOutcome (result, folders, closing ? nullptr : owner.getComponent());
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

#include "framework/editor/localdata/LocalDataOperations.h"

#include "framework/core/ProductIdentity.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/editor/localdata/LocalDataExport.h"
#include "framework/editor/overlays/DialogOwner.h"
#include "framework/editor/preferences/UserPrompts.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"
#include "framework/files/UserFolders.h"
#include "platform/mac/DesktopLauncher.h"
#include "platform/mac/UserAccounts.h"

namespace
{
// Every message is a ShownText: each name, path and reason a result carries (as the bytes it
// names) is escaped on its way in, so a package's names can neither drive the screen nor pass
// for others.
const ShownText invalidPackageText ("The file doesn't appear to be a valid local data package. Only packages created "
                                    "via the export function can be imported.");

const ShownText leftAsItWas (" so nothing was imported. The local data has been left as it was.");

/** An entry's name as a message shows it, quoted: a hostile package may name one at any length. */
ShownText quotedEntry (const juce::String& name)
{
    constexpr int maxShownCharacters = 120;
    return "\"" + shownName (name, maxShownCharacters) + "\"";
}

/** A reason a result carries as a message shows it: whole but for what it quotes, the paths and
    names of files (a folder nested thousands deep names one of kilobytes), each cut in its middle
    as every shown name is. The words around them, which say what stands there, whose it is and by
    what rule, are never cut. A name with a quote of its own shifts which parts are taken for
    quoted: the whole is held to a bound all the same. */
ShownText shownReason (const juce::String& why)
{
    constexpr int maxShownPath = 160, maxShownReason = 4000;
    // The words keep their quotes, so a space before one is no space at an end, which a shown
    // text marks.
    ShownText shown;
    // from: where the words not yet shown start, with the quote that closed the name before them.
    for (int from = 0, after = 0;;)
    {
        const auto open = why.indexOfChar (after, '"');
        const auto close = open < 0 ? -1 : why.indexOfChar (open + 1, '"');
        if (close < 0)
        {
            shown << shownText (why.substring (from));
            break;
        }
        shown << shownText (why.substring (from, open + 1)) << shownName (why.substring (open + 1, close), maxShownPath);
        from = close;
        after = close + 1;
    }
    return shown.text().length() > maxShownReason ? shown.cutTo (maxShownReason) : shown;
}

/** A path a message names, quoted, cut as every shown name is: a box is at most so wide, and a
    path of a single word is not wrapped. */
ShownText quotedPath (const juce::File& file)
{
    constexpr int maxShownPath = 100;
    return "\"" + shownName (file.getFullPathName(), maxShownPath) + "\"";
}

/** The editor owner lies in, for what is told once owner has gone. */
juce::Component::SafePointer<juce::Component> editorOf (juce::Component* owner)
{
    auto* dialogs = DialogOwner::of (owner);
    return dialogs != nullptr ? &dialogs->component() : nullptr;
}

/** The entries named, quoted, at most a few of them. */
ShownText quotedEntries (const juce::StringArray& names)
{
    constexpr int maxShownEntries = 5;
    std::vector<ShownText> shown;
    for (int i = 0; i < juce::jmin (names.size(), maxShownEntries); ++i)
        shown.push_back (quotedEntry (names[i]));
    if (names.size() > maxShownEntries)
        shown.push_back ("and " + ShownText::number (names.size() - maxShownEntries) + " more");
    return joinShown (shown, ", ", names.size() > maxShownEntries ? ShownText (", ") : ShownText (" and "));
}

/** What the user is told of the settings and help files that were imported as they were,
    damaged, grouped by kind. */
ShownText damagedEntriesText (const juce::StringArray& damaged)
{
    juce::StringArray settingsFiles, helpFiles;
    for (const auto& name : damaged)
        (localDataFileKind (name) == LocalDataFileKind::helpFile ? helpFiles : settingsFiles).add (name);

    ShownText text;
    if (! settingsFiles.isEmpty())
    {
        const bool one = settingsFiles.size() == 1;
        text << "\n\n" << (one ? ShownText ("The settings file ") : ShownText ("The settings files ")) << quotedEntries (settingsFiles)
             << (one ? ShownText (" is not readable and was imported as it was. A plug-in that reads it keeps its bytes aside, with \"")
                     : ShownText (" are not readable and were imported as they were. A plug-in that reads one keeps its bytes aside, "
                                  "with \""))
             << shownText (unreadableSuffix) << "\" added to its name, and starts it afresh.";
    }
    if (! helpFiles.isEmpty())
    {
        const bool one = helpFiles.size() == 1;
        text << "\n\n" << (one ? ShownText ("The help file ") : ShownText ("The help files ")) << quotedEntries (helpFiles)
             << (one ? ShownText (" is not readable and was imported as it was; help mode says what is wrong with it.")
                     : ShownText (" are not readable and were imported as they were; help mode says what is wrong with each."));
    }
    return text;
}

/** A count as a message shows it: "20,000". */
ShownText withThousands (int count)
{
    auto text = juce::String (count);
    for (int at = text.length() - 3; at > 0; at -= 3)
        text = text.substring (0, at) + "," + text.substring (at);
    return shownText (text);
}

/** One sentence of the export's message: names, and what became of them (singular, plural). */
ShownText exportNote (const juce::StringArray& names, const ShownText& one, const ShownText& many)
{
    if (names.isEmpty())
        return {};
    return "\n\n" + (names.size() == 1 ? one : many).replacing ("%", quotedEntries (names));
}

/** One sentence naming the program's own files left out, each with what it is for. */
ShownText programsOwnNote (const std::vector<ProgramsOwnEntry>& entries, const ShownText& one, const ShownText& many)
{
    juce::StringArray names;
    for (const auto& entry : entries)
        names.add (entry.name);
    auto note = exportNote (names, one, many);
    for (const auto& entry : entries)
        note = note.replacing (quotedEntry (entry.name), quotedEntry (entry.name) + " (" + shownText (entry.use) + ")");
    return note;
}

/** A previous folder an earlier import left that the backup could not take, for the user to
    deal with: it stays until what stops it changes. */
ShownText keptPreviousText (const KeptPrevious& kept)
{
    if (kept.folder == juce::File())
        return {};
    return "\n\nThe local data an earlier import replaced could not be added to the backup and is kept in \""
           + shownText (kept.folder.getFullPathName()) + "\"" + (kept.why.isEmpty() ? ShownText (".") : " (" + shownReason (kept.why) + ").");
}

/** Entries named as an import's leftovers that are none of the program's to take (another user's,
    or unrecorded where others may rename the user's own), which the clean-up left alone. */
ShownText othersLookAlikesText (const std::vector<juce::String>& others)
{
    ShownText text;
    for (const auto& entry : others)
        text << "\n\nLeft where it is: " << shownReason (entry) << ".";
    return text;
}

/** What a clean-up before an export or an import left: a previous folder kept, look-alikes left. */
ShownText cleanUpText (const KeptPrevious& kept) { return keptPreviousText (kept) + othersLookAlikesText (kept.leftAlone); }

/** The links the export did not follow, each by its path, its owner and the rule. */
ShownText refusedLinksText (const std::vector<RefusedLink>& refused)
{
    ShownText text;
    for (const auto& link : refused)
        text << "\n\nLeft out: " << shownText (refusedLinkText (link)) << ".";
    return text;
}

/** Another user's files and folders the export met, each with what it is and whose. */
ShownText othersEntriesText (const juce::StringArray& entries)
{
    ShownText text;
    for (const auto& entry : entries)
        text << "\n\nLeft out: " << shownReason (entry) << ": another user's files are neither read nor packed as yours.";
    return text;
}

/** What the package holds otherwise than the settings folder did, or not at all. */
ShownText exportNotesText (const ExportResult& result)
{
    return exportNote (result.danglingLinks, "The link % leads nowhere and was left out.",
                       "The links % lead nowhere and were left out.")
           + exportNote (result.loopingLinks, "The link % leads round in a loop and was left out.",
                         "The links % lead round in loops and were left out.")
           + exportNote (result.changedNames,
                         "The name % is not valid UTF-8: a package would change it, so it was left out with what it holds.",
                         "The names % are not valid UTF-8: a package would change them, so they were left out with what they hold.")
           + exportNote (result.otherKinds, "% is neither a file nor a folder (a pipe, socket or device) and was left out.",
                         "% are neither files nor folders (pipes, sockets or devices) and were left out.")
           + exportNote (result.followedLinks,
                         "The link % was exported as the file or folder it leads to: an import brings it back as a copy, not as a link.",
                         "The links % were exported as the files or folders they lead to: an import brings them back as copies, not "
                         "as links.")
           + programsOwnNote (result.programsOwn, "% is one of the program's own files and was left out.",
                              "% are the program's own files and were left out.")
           + refusedLinksText (result.refusedLinks) + othersEntriesText (result.othersEntries) + cleanUpText (result.keptPrevious);
}

/** The program's own files a package held, which the import left out. */
ShownText importNotesText (const ImportResult& result)
{
    return damagedEntriesText (result.damaged)
           + programsOwnNote (result.programsOwn, "The package holds %, one of the program's own files, which was not imported.",
                              "The package holds %, the program's own files, which were not imported.")
           + cleanUpText (result.keptPrevious) + othersLookAlikesText (result.othersLookAlikes);
}

void showExportOutcome (const ExportResult& result, const juce::File& file, juce::Component* owner)
{
    auto& prompts = UserPrompts::current();
    const auto show = [&prompts, owner] (const ShownText& title, const ShownText& text) {
        prompts.showMessage (UserPrompts::Icon::none, title, text, "Ok", owner);
    };
    const auto refused = [&show] (const ShownText& text, const ShownText& comparison) {
        show ("Local data not exported", text + ", " + comparison + " than a package can bring back; nothing was exported.");
    };
    switch (result.outcome)
    {
        case ExportOutcome::exported:
            show ("Local data export complete",
                  "The local data package has been exported. It was saved as " + quotedPath (file) + "." + exportNotesText (result));
            break;
        case ExportOutcome::noLocalData:
            show ("Can't find local data", "Error: Invalid local data structure.");
            break;
        case ExportOutcome::writeFailed:
            show ("Local data export failed", "The local data package could not be written to " + quotedPath (file)
                                                  + (result.why.isEmpty() ? ShownText (".") : ": " + shownReason (result.why) + "."));
            break;
        case ExportOutcome::readFailed:
            show ("Local data export failed", (result.entry.isEmpty() || result.entry == "." ? ShownText ("The settings folder")
                                                                                           : quotedEntry (result.entry) + " in the settings folder")
                                                  + " could not be read" + (result.why.isEmpty() ? ShownText() : " (" + shownReason (result.why) + ")")
                                                  + ", so nothing was exported.");
            break;
        case ExportOutcome::tooLarge:
            refused ("The files of the settings folder hold more than " + ShownText::number (maxLocalDataBytes / (1024 * 1024)) + " MB",
                     "more");
            break;
        case ExportOutcome::tooManyEntries:
            refused ("The settings folder holds more than " + withThousands (maxLocalDataEntries) + " files and folders", "more");
            break;
        case ExportOutcome::tooDeep:
            refused ("The settings folder holds " + quotedEntry (result.entry) + ", a folder nested more than "
                         + ShownText::number (maxLocalDataDepth) + " deep",
                     "deeper");
            break;
        case ExportOutcome::pathTooLong:
            refused ("The settings folder holds " + quotedEntry (result.entry) + ", a path longer than "
                         + withThousands (maxLocalDataPathBytes) + " bytes",
                     "longer");
            break;
        case ExportOutcome::busy:
            show ("Local data export failed", "The settings folder is busy: it was replaced each time it was read, as another "
                                              "import replaces it. Nothing was exported; try again once the import is done.");
            break;
    }
}

void showImportOutcome (const ImportResult& result, const LocalDataFolders& folders, juce::Component* owner)
{
    auto& prompts = UserPrompts::current();
    const auto show = [&prompts, owner] (const ShownText& title, const ShownText& text) {
        prompts.showMessage (UserPrompts::Icon::none, title, text, "Ok", owner);
    };
    switch (result.outcome)
    {
        case ImportOutcome::imported:
            show ("Local data import complete",
                  "The local data package has been imported. The previous local data has been kept in \""
                      + shownText (folders.backup.getFullPathName()) + "\"." + importNotesText (result));
            break;
        case ImportOutcome::unzipFailed:
            show ("Opening file failed",
                  result.entry.isEmpty() && result.why.isEmpty()
                      ? ShownText ("Failed to unzip the provided file.")
                      : "Failed to unzip the provided file"
                            + (result.entry.isEmpty() ? ShownText() : " at " + quotedEntry (result.entry))
                            + (result.why.isEmpty() ? ShownText() : ": " + shownReason (result.why)) + "," + leftAsItWas);
            break;
        case ImportOutcome::unsafePackage:
            show ("Invalid local data package", "The local data package holds " + quotedEntry (result.entry) + ", which "
                                                    + shownReason (result.why) + ": an export never writes such an entry," + leftAsItWas);
            break;
        case ImportOutcome::invalidPackage:
            // A file that could not be read, or is no file, is named; one read is no package.
            show ("Invalid local data package",
                  result.why.isEmpty() ? invalidPackageText : "The file " + quotedEntry (result.entry) + " " + shownReason (result.why) + "," + leftAsItWas);
            break;
        case ImportOutcome::tooLarge:
            show ("Local data package too large", "The local data package expands to more than "
                                                      + ShownText::number (maxLocalDataBytes / (1024 * 1024))
                                                      + " MB, far more than local data holds," + leftAsItWas);
            break;
        case ImportOutcome::fileTooLarge:
            show ("Local data package too large", "The file is larger than "
                                                      + ShownText::number (maxLocalDataPackageBytes / (1024 * 1024))
                                                      + " MB, far larger than a local data package," + leftAsItWas);
            break;
        case ImportOutcome::tooManyEntries:
            show ("Local data package too large", "The local data package holds more than " + ShownText::number (maxLocalDataEntries)
                                                      + " files, far more than local data holds," + leftAsItWas);
            break;
        case ImportOutcome::tooDeep:
            show ("Invalid local data package", "The local data package holds folders nested more than "
                                                    + ShownText::number (maxLocalDataDepth)
                                                    + " deep, far deeper than local data goes," + leftAsItWas);
            break;
        case ImportOutcome::pathTooLong:
            show ("Invalid local data package", "The local data package holds " + quotedEntry (result.entry) + ", a path longer than "
                                                    + withThousands (maxLocalDataPathBytes) + " bytes," + leftAsItWas);
            break;
        case ImportOutcome::duplicateEntry:
            show ("Invalid local data package",
                  "The local data package holds " + quotedEntry (result.entry) + " more than once," + leftAsItWas);
            break;
        case ImportOutcome::damagedPackage:
            show ("Damaged local data package",
                  "The local data package is damaged"
                      + (result.entry.isEmpty() ? ShownText() : " at " + quotedEntry (result.entry))
                      + ": it does not read back as an export writes one," + leftAsItWas);
            break;
        case ImportOutcome::stopped:
            show ("Local data import failed", "The import was stopped as the plug-in closed," + leftAsItWas);
            break;
        case ImportOutcome::backupFailed:
            show ("Local data import complete",
                  "The local data package has been imported. The previous local data could not be added to \""
                      + shownText (folders.backup.getFullPathName()) + "\" and has been kept in \"" + shownText (result.entry)
                      + "\"; the next import or export adds it there."
                      + (result.why.isEmpty() ? ShownText() : " (" + shownReason (result.why) + ".)") + importNotesText (result));
            break;
        case ImportOutcome::replaceFailed:
            // Without an entry, why names what it is about itself (no settings folder to use).
            show ("Local data import failed",
                  "The local data could not be replaced and has been left as it was."
                      + (result.entry.isNotEmpty() ? " " + quotedEntry (result.entry) + " " + shownReason (result.why) + "."
                         : result.why.isNotEmpty() ? " " + shownReason (result.why) + "."
                                                   : ShownText()));
            break;
        case ImportOutcome::notDurable:
            show ("Local data import not confirmed",
                  "The local data package has been imported, but the disk did not confirm that it was written: if the "
                  "computer stops before the disk has written it, the previous local data may come back. Import the "
                  "package again if your settings are not as it holds them."
                      + importNotesText (result));
            break;
    }
}

/** Tells the user an import cannot start while another runs; true when one does. */
bool refusedWhileAnotherImportRuns (juce::Component* owner)
{
    if (! LocalDataImportJob::isAnyRunning())
        return false;
    UserPrompts::current().showMessage (UserPrompts::Icon::none, "Local data import not started",
                                        "Another local data import is still running. Wait for it to finish, then try again.", "Ok",
                                        owner);
    return true;
}
} // namespace

LocalDataOperations::LocalDataOperations (juce::Component* ownerToUse, std::function<void (bool)> importBusyToUse)
    : owner (ownerToUse), importBusy (std::move (importBusyToUse))
{
}

LocalDataOperations::~LocalDataOperations() = default;

void LocalDataOperations::exportPackage()
{
    const auto folders = LocalDataFolders::standard();
    // No settings folder may be used at all: why, as a settings read is told it.
    if (const auto fault = folders.settings == juce::File() ? makerDataFolderFault() : juce::String(); fault.isNotEmpty())
    {
        UserPrompts::current().showMessage (UserPrompts::Icon::none, "Local data not exported",
                                            "The local data cannot be exported: " + shownReason (fault) + ".", "Ok", owner.getComponent());
        return;
    }
    if (holdsNoLocalData (folders))
    {
        UserPrompts::current().showMessage (UserPrompts::Icon::none, "Can't find local data", "Error: Invalid local data structure.",
                                            "Ok", owner.getComponent());
        return;
    }

    UserPrompts::FileRequest request { true, "File to be exported", userDesktopFolder(), "*.zip", owner.getComponent() };
    UserPrompts::current().chooseFile (request, [page = owner, editor = editorOf (owner), folders] (const juce::File& file) {
        // Told over the page, or the editor once the page has closed; asked of an editor that has
        // gone, nothing is written.
        auto* near = page != nullptr ? page.getComponent() : editor.getComponent();
        if (file == juce::File() || near == nullptr)
            return;
        // The chooser (or the question for a name given its ending) asked before replacing what
        // stands at the name now: that is what may be replaced, and nothing put there after.
        struct stat agreed;
        const bool replacing = lookAtEntryOnPath (pathBytes (file), agreed);
        showExportOutcome (exportLocalDataPackage (folders, file, replacing ? &agreed : nullptr), file, near);
    });
}

void LocalDataOperations::importPackage()
{
    if (refusedWhileAnotherImportRuns (owner.getComponent()))
        return;
    juce::WeakReference<LocalDataOperations> self (this);
    UserPrompts::FileRequest request { false, "Select local data package to be imported", userDesktopFolder(), "*.zip",
                                       owner.getComponent() };
    UserPrompts::current().chooseFile (request, [self] (const juce::File& file) {
        // The import belongs to its page: one chosen after the page closed is not made.
        if (file != juce::File() && self != nullptr)
            self->startImport (file);
    });
}

void LocalDataOperations::startImport (const juce::File& package)
{
    if (refusedWhileAnotherImportRuns (owner.getComponent()))
        return;

    const auto folders = LocalDataFolders::standard();
    if (importBusy)
        importBusy (true);
    // Once the page has closed, the outcome shows over the editor it belonged to, while that is open.
    const auto editor = editorOf (owner.getComponent());
    importJob = std::make_unique<LocalDataImportJob> (
        folders, package,
        [this, folders] (const ImportResult& result) {
            if (importBusy)
                importBusy (false);
            showImportOutcome (result, folders, owner.getComponent());
        },
        [folders, editor] (const ImportResult& result) {
            if (editor != nullptr)
                showImportOutcome (result, folders, editor.getComponent());
        });
}

void LocalDataOperations::deleteAll()
{
    const auto& identity = productIdentity();
    UserPrompts::current().askOkCancel (
        UserPrompts::Icon::question, "Deletion of local data",
        "The settings and presets of the " + shownText (identity.maker) + " plug-ins kept for the user \"" + shownText (accounts::fullUserName())
            + "\" are about to be deleted. Do you want to proceed?",
        "Yes", "Cancel", owner.getComponent(), [page = owner, editor = editorOf (owner)] (bool yes) {
            if (! yes)
                return;
            UserPrompts::current().askOkCancel (UserPrompts::Icon::question, "Confirm deletion of local data",
                                                "You are absolutely sure?", "Yes, totally!", "Cancel", page != nullptr ? page.getComponent() : editor.getComponent(),
                                                [page, editor] (bool sure) {
                                                    if (! sure)
                                                        return;
                                                    // Told over the page, or its editor once the page has closed.
                                                    auto* near = page != nullptr ? page.getComponent() : editor.getComponent();
                                                    juce::String why;
                                                    KeptPrevious cleanedUp;
                                                    const auto folders = LocalDataFolders::standard();
                                                    if (folders.settings == juce::File())
                                                        UserPrompts::current().showMessage (
                                                            UserPrompts::Icon::none, "Local data not deleted",
                                                            "No local data was deleted: " + shownReason (makerDataFolderFault()) + ".", {}, near);
                                                    else if (deleteLocalDataFolder (folders, &why, &cleanedUp))
                                                        UserPrompts::current().showMessage (UserPrompts::Icon::none, "Local data deleted",
                                                                                            "Local data has been deleted."
                                                                                                + cleanUpText (cleanedUp),
                                                                                            {}, near);
                                                    else
                                                        UserPrompts::current().showMessage (
                                                            UserPrompts::Icon::none, "Local data not deleted",
                                                            "The local data could not be deleted completely"
                                                                + (why.isEmpty() ? ShownText (".") : ": " + shownReason (why) + ".")
                                                                + cleanUpText (cleanedUp),
                                                            {}, near);
                                                });
        });
}

void LocalDataOperations::reveal() const
{
    const auto folder = LocalDataFolders::standard().settings;
    if (kindOnPath (pathBytes (folder)) == S_IFDIR)
        desktop::open (folder.getFullPathName());
}

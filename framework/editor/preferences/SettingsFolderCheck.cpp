#include "framework/editor/preferences/SettingsFolderCheck.h"

#include "framework/core/ProductIdentity.h"
#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/files/MakerDataFolder.h"
#include "framework/editor/overlays/DialogOwner.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/editor/preferences/UserPrompts.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathWalk.h"
#include "framework/files/HeldFiles.h"
#include "platform/mac/DesktopLauncher.h"
#include "platform/mac/UserAccounts.h"

#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace
{
constexpr const char* probeName = ".tmp";

/** Makes a probe file in the folder (and the folder when missing) and removes it again. Each probe
    has a name of its own (createHeldTemporaryFileAt), so instances starting together never take one
    another's, and whatever lies at a name already (a link left there) is never opened. */
bool probeWriting (const juce::File& folder)
{
    if (! createFolderTree (folder))
        return false;
    const Descriptor opened (openFolder (pathBytes (folder)));
    if (opened.fd < 0)
        return false;
    // Earlier builds probed under this very name, and a probe they left is an empty file: that
    // goes, and nothing else that stands there.
    {
        mode_t kind = 0;
        const Descriptor left (openRegularFile (opened.fd, probeName, O_RDONLY, kind));
        struct stat info;
        if (left.fd >= 0 && lookAt (left.fd, info) && info.st_size == 0)
            removeFileAt (opened.fd, probeName, &info);
    }
    std::string name;
    const Descriptor probe (createHeldTemporaryFileAt (opened.fd, probeName, name));
    struct stat made;
    if (probe.fd < 0 || ! lookAt (probe.fd, made))
        return false;
    removeFileAt (opened.fd, name, &made);
    // The probes of runs that ended before they removed theirs.
    removeStaleTemporaryFilesAt (opened.fd, probeName);
    return true;
}

void restoreWriting (const juce::File& folder)
{
    // A folder missing is made writable as it is made.
    struct stat info {};
    if (lookOnPath (pathBytes (folder), info) && ! mayWriteOnPath (pathBytes (folder)))
        makeWritableForOwner (folder);
}

/** Where the check's messages go: the editor that asked (or none, for the prompts a test puts
    in place); once that editor has gone, nowhere. */
struct Asker
{
    explicit Asker (juce::Component* owner) : near (owner), placed (owner != nullptr)
    {
        if (auto* dialogs = DialogOwner::of (owner); placed && dialogs != nullptr)
            editor = dialogs->lifetime();
    }
    /** Message thread. */
    bool gone() const { return placed && near == nullptr; }
    /** Any thread: the editor's going ends what it started. */
    bool editorGone() const { return placed && editor.expired(); }
    juce::Component* component() const { return near.getComponent(); }

    juce::Component::SafePointer<juce::Component> near;
    bool placed;
    std::weak_ptr<DialogOwner*> editor;
};

/** Tells the user the folder still cannot be written, and shows it. Message thread. */
void tellCannotWrite (const juce::File& folder, const Asker& asker)
{
    if (asker.gone())
        return;
    UserPrompts::current().showMessage (UserPrompts::Icon::warning, shownText (productIdentity().name),
                                        "Can't get write access to config directory: " + shownText (folder.getFullPathName())
                                            + "\nPlease verify the access rights for your computer user.",
                                        "OK", asker.component());
    desktop::revealInFileManager (folder);
}

void finalCheck (const juce::File& folder, const Asker& asker)
{
    restoreWriting (folder);
    if (! probeWriting (folder))
        tellCannotWrite (folder, asker);
}

/** Hands folder to userName through the privilege helper, then checks again. The helper waits
    while the system asks for an administrator's password, for as long as the user leaves that
    open: on a job's thread, the editor and the host going on meanwhile, and what follows on the
    message thread. */
void handOver (const juce::File& folder, const juce::String& userName, const Asker& asker)
{
    const bool started = BackgroundJobs::start ("owner change", [folder, userName, asker] {
        // The password dialog goes with the editor, as every dialog of the editor's does.
        const auto stop = [asker] { return BackgroundJobs::stopRequested() || asker.editorGone(); };
        const auto change = accounts::changeOwnerAsAdministrator (userName, folder, stop);
        // Stopped: the plug-in or the editor is going, and nobody is left to tell.
        if (stop())
            return;
        // A settings folder still refused after the hand-over (others may write it too, say) is the
        // notice's to name; nothing is written in it here.
        const bool refused = folder == juce::File (makerDataFolderOf (productIdentity().maker, {})) && makerDataFolderFault().isNotEmpty();
        if (! refused)
            restoreWriting (folder);
        const bool writable = refused || probeWriting (folder);
        juce::MessageManager::callAsync ([folder, change, writable, asker] {
            if (change == accounts::OwnerChange::done && ! asker.gone())
                UserPrompts::current().showMessage (UserPrompts::Icon::info, shownText (productIdentity().name),
                                                    "The ownership of the config directory has been corrected.", {},
                                                    asker.component());
            if (! writable)
                tellCannotWrite (folder, asker);
        });
    });
    if (! started)
        finalCheck (folder, asker);
}

std::optional<juce::String> ownerName (const juce::File& folder)
{
    const auto owner = accounts::ownerOf (folder);
    return owner ? accounts::loginNameOf (*owner) : std::nullopt;
}
} // namespace

bool makeWritableForOwner (const juce::File& folder)
{
    // Each mode is set through the descriptor it was judged on, so what is changed is what was
    // looked at; the walk holds a few descriptors at any depth.
    const FolderOnPath at (pathBytes (folder));
    return walkTreeAt (at.fd, at.name, [] (int entry, const struct stat& info, const std::string&) {
        return S_ISLNK (info.st_mode) || (info.st_mode & S_IWUSR) != 0 || setModeOf (entry, (info.st_mode & 07777) | S_IWUSR);
    });
}

namespace
{
/** Where folder is another user's own, and nobody else may change the way to it, warns the user
    and offers to hand it over through the privilege helper; true when it is offered. */
bool offerHandOver (const juce::File& folder, const Asker& asker)
{
    const auto owner = ownerName (folder);
    const auto user = accounts::loginNameOf (accounts::currentUserId());
    // The helper acts as root on the folder's path once the user has read the warning and given a
    // password: offered only where nobody else may put something else at that path meanwhile.
    if (! owner || ! user || *owner == *user || ! accounts::mayChangeOwnerAsAdministrator (folder))
        return false;

    // The user reads the warning before the system asks for an administrator's credentials. What
    // follows needs only the folder and the name, so it runs whether or not the page still exists;
    // its messages go to the editor while it is open.
    const auto userName = *user;
    UserPrompts::current().showMessage (UserPrompts::Icon::warning, shownText (productIdentity().name),
                                        "Warning: The config directory is currently owned by '" + shownText (*owner)
                                            + "'. To function properly, the owner should be '" + shownText (userName) + "'. Press 'OK' to fix it.",
                                        {}, asker.component(), [folder, userName, asker] { handOver (folder, userName, asker); });
    return true;
}
} // namespace

void checkSettingsFolderAccess (juce::Component* editor)
{
    // A settings folder refused whole is neither probed nor made writable here: the editor's
    // notice names it and what to change. Of the refusals, one the user may mend here is a folder
    // that is another user's own: it is offered to be handed over, as any such folder is.
    if (makerDataFolderFault().isNotEmpty())
    {
        if (const auto folder = makerDataFolderOf (productIdentity().maker, {}); folder.isNotEmpty())
            offerHandOver (juce::File (folder), Asker (editor));
        return;
    }
    checkSettingsFolderAccess (juce::File (getMakerDataFolder ({})), editor);
}

void checkSettingsFolderAccess (const juce::File& folder, juce::Component* editor)
{
    if (folder == juce::File())
        return;
    const Asker asker (editor);
    restoreWriting (folder);
    if (probeWriting (folder))
        return;
    if (! offerHandOver (folder, asker))
        finalCheck (folder, asker);
}

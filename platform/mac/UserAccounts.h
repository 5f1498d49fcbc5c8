#pragma once
// The user database, as the preferences page needs it: who runs the plug-in, who owns a folder,
// the user's full name, and handing a folder to another owner with administrator rights.
#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace accounts
{
/** The login name of the account with that id, converted byte by byte (a byte of 128 or more
    becomes the character of that code); empty when the entry has no name. Nothing when the user
    database has no entry for the id. */
std::optional<juce::String> loginNameOf (juce::uint32 userId);

/** The process's real user id. */
juce::uint32 currentUserId();

/** The id of the account that owns path (after links, as chown sees it); nothing when its status
    cannot be read. */
std::optional<juce::uint32> ownerOf (const juce::File& path);

/** The full name of the user who runs the process: the full-name field of the account (up to its
    first comma, as the field also holds office and telephone); the login name when that field is
    empty. */
juce::String fullUserName();

enum class OwnerChange
{
    done,        ///< the folder looked at before is the user's now
    failed,      ///< the helper ran, and the folder looked at is still another's (cancelled, refused, failed)
    unavailable, ///< no privilege helper, or no chown, that may run by the rule: nothing was tried
    refused,     ///< not tried: the folder is a link, its owner cannot be seen, or another user may change the way to it
    replaced,    ///< another entry stands at the folder's name after the helper ran: what it changed, if anything, was not the folder looked at
};

/** Whether changeOwnerAsAdministrator would try folder (refused otherwise): an entry, no link,
    whose owner is seen, in a folder nobody but root and the runner may write, sticky or not
    (the entry being another user's, who may move it out of a sticky one), on a way only they
    may change, links on it theirs. Nobody else can then put something else at its name while
    the helper asks for a password. */
bool mayChangeOwnerAsAdministrator (const juce::File& folder);

/** Makes userName the owner of folder with administrator rights, through the system's privilege
    helper (pkexec on Linux), which asks for an administrator's credentials: `chown
    --no-dereference --from=<the owner seen> -- <userName> <path>`, the path as the system names
    the folder it lies in, through no link, the name and the path passed as separate arguments,
    never through a shell. Afterwards the entry at the name is looked at by device and inode to
    tell what happened. Blocks until the helper ends, or stop (asked every 50 ms) ends it: never
    on the message thread. */
OwnerChange changeOwnerAsAdministrator (const juce::String& userName, const juce::File& folder, const std::function<bool()>& stop = {});
} // namespace accounts

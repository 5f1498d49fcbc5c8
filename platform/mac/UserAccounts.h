#pragma once
// The user database, as the preferences page needs it: who runs the plug-in, who owns a folder,
// the user's full name, and handing a folder to another owner with administrator rights.
#include <juce_core/juce_core.h>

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
    done,        ///< the helper ran the change and reported success
    failed,      ///< the helper ran but the change did not happen (cancelled, refused, failed)
    unavailable  ///< no privilege helper on this system: nothing was tried
};

/** Makes userName the owner of folder with administrator rights, through the system's privilege
    helper (pkexec on Linux), which asks for an administrator's credentials. The name and the path
    are passed as separate arguments, never through a shell. Blocks until the helper ends. */
OwnerChange changeOwnerAsAdministrator (const juce::String& userName, const juce::File& folder);
} // namespace accounts

#include "platform/mac/UserAccounts.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"
#include "framework/files/StartedProgram.h"
#include "framework/text/TextOfBytes.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace accounts
{
namespace
{
juce::String bytesToString (const char* bytes)
{
    juce::String text;
    for (auto* p = reinterpret_cast<const unsigned char*> (bytes); *p != 0; ++p)
        text += juce::String::charToString ((juce::juce_wchar) *p);
    return text;
}

/** The entry of the id, read with the re-entrant call into a buffer of our own. */
template <typename Use>
auto withPasswordEntry (uid_t userId, Use&& use) -> decltype (use ((const passwd*) nullptr))
{
    std::vector<char> buffer (16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r (userId, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return use (nullptr);
    return use (found);
}
} // namespace

std::optional<juce::String> loginNameOf (juce::uint32 userId)
{
    return withPasswordEntry ((uid_t) userId, [] (const passwd* entry) -> std::optional<juce::String> {
        if (entry == nullptr)
            return std::nullopt;
        return entry->pw_name != nullptr ? bytesToString (entry->pw_name) : juce::String();
    });
}

juce::uint32 currentUserId() { return (juce::uint32) ::getuid(); }

std::optional<juce::uint32> ownerOf (const juce::File& path)
{
    struct stat info {};
    if (! lookOnPath (pathBytes (path), info))
        return std::nullopt;
    return (juce::uint32) info.st_uid;
}

juce::String fullUserName()
{
    return withPasswordEntry (::getuid(), [] (const passwd* entry) -> juce::String {
        if (entry == nullptr)
            return {};
        const auto full = entry->pw_gecos != nullptr ? textOfBytes (entry->pw_gecos).upToFirstOccurrenceOf (",", false, false).trim()
                                                     : juce::String();
        if (full.isNotEmpty())
            return full;
        return textOfBytes (entry->pw_name);
    });
}

namespace
{
/** The entry at folder's name, seen in its folder held (above), where mayChangeOwnerAsAdministrator
    says so: false where not. */
struct SeenEntry
{
    Descriptor above { -1 };
    std::string name;
    struct stat info {};
};

bool seeEntry (const juce::File& folder, SeenEntry& seen)
{
    const auto [abovePath, name] = splitAtLastSlash (pathBytes (folder));
    if (name.empty() || name == "." || name == "..")
        return false;
    seen.name = name;
    seen.above.fd = heldFolderOnlyOursMayChange (abovePath);
    return seen.above.fd >= 0 && lookAtEntry (seen.above.fd, name, seen.info) && ! S_ISLNK (seen.info.st_mode);
}
} // namespace

bool mayChangeOwnerAsAdministrator (const juce::File& folder)
{
    SeenEntry seen;
    return seeEntry (folder, seen);
}

OwnerChange changeOwnerAsAdministrator (const juce::String& userName, const juce::File& folder, const std::function<bool()>& stop)
{
    // Run as root after a dialog the user may leave open: only where nobody but root and the
    // runner may put something else at the name meanwhile, and only on the entry itself while it
    // still has the owner seen now.
    SeenEntry seen;
    if (! seeEntry (folder, seen))
        return OwnerChange::refused;
    const auto helper = programInPath ("pkexec"), chown = programInPath ("chown");
    const auto above = heldPath (seen.above.fd);
    if (helper.empty() || chown.empty() || above.empty())
        return OwnerChange::unavailable;
    // "--" keeps a name that starts with a hyphen from being read as an option.
    const std::vector<std::string> args { helper, chown, "--no-dereference", "--from=" + std::to_string (seen.info.st_uid), "--",
                                          userName.toStdString(), above + (above.back() == '/' ? "" : "/") + seen.name };
    runProgramForAnswer (args, {}, 4096, stop);

    struct stat now {};
    if (! lookAtEntry (seen.above.fd, seen.name, now) || ! isSameEntry (now, seen.info))
        return OwnerChange::replaced;
    const auto owner = loginNameOf ((juce::uint32) now.st_uid);
    return owner.has_value() && *owner == userName ? OwnerChange::done : OwnerChange::failed;
}
} // namespace accounts

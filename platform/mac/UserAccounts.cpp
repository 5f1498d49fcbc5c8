#include "platform/mac/UserAccounts.h"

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

OwnerChange changeOwnerAsAdministrator (const juce::String& userName, const juce::File& folder)
{
    const auto helper = programInPath ("pkexec");
    if (helper.empty())
        return OwnerChange::unavailable;

    // The helper wants the program as an absolute path; "--" keeps a name that starts with a
    // hyphen from being read as an option.
    auto chown = programInPath ("chown");
    if (chown.empty())
        chown = "/bin/chown";
    // Run as root after a dialog the user may leave open: by then another user who may write the
    // folder above could have put a link at the name. The change goes to the entry itself, never
    // where a link leads, and only while it still has the owner seen now.
    std::vector<std::string> args { helper, chown, "--no-dereference" };
    if (const auto owner = ownerOf (folder))
        args.push_back ("--from=" + std::to_string (*owner));
    args.insert (args.end(), { "--", userName.toStdString(), pathBytes (folder) });
    const auto status = startProgram (args, true);
    return status == 0 ? OwnerChange::done : OwnerChange::failed;
}
} // namespace accounts

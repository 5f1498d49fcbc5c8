/*
 * Tests of the user-account helpers against the real user database and file ownership. The owner
 * change is checked to pass the user and path to a fake pkexec as separate chown arguments. A
 * table of setups then decides whether the change is refused, done, failed or replaced, judged by
 * what stands at the path afterwards. Cases that must create folders owned by another user run
 * only as root.
 */
#include "platform/mac/UserAccounts.h"

#include "framework/files/DescriptorFiles.h"

#include "support/FakePrograms.h"
#include "support/OwnedScratch.h"

#include <gtest/gtest.h>
#include <functional>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

TEST (UserAccounts, NamesComeFromTheUserDatabase)
{
    const auto* entry = ::getpwuid (::getuid());
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (accounts::loginNameOf (accounts::currentUserId()), juce::String (entry->pw_name));
    EXPECT_FALSE (accounts::loginNameOf (0x7ffffff0u).has_value());

    // The full-name field up to its first comma, or the login name when it is empty.
    juce::String gecos = entry->pw_gecos != nullptr ? entry->pw_gecos : "";
    // A field like "Full Name,Room,Phone" yields "Full Name". An empty field falls back to the
    // login name.
    const auto expected = gecos.upToFirstOccurrenceOf (",", false, false).trim();
    EXPECT_EQ (accounts::fullUserName(), expected.isNotEmpty() ? expected : juce::String (entry->pw_name));
}

TEST (UserAccounts, OwnerOfAPath)
{
    const auto file = juce::File::createTempFile ("owned");
    file.replaceWithText ("x");
    // A file just created by this process belongs to the current uid. A path that does not exist
    // has no owner.
    EXPECT_EQ (accounts::ownerOf (file), std::optional<juce::uint32> (::getuid()));
    EXPECT_FALSE (accounts::ownerOf (file.getSiblingFile ("missing-here")).has_value());
    file.deleteFile();
}

namespace
{
// Stands for the other user in the cases that need root to create folders it owns.
constexpr uid_t nobody = 65534;

// Uses lstat, so for a link it reports the link's own owner rather than its target's. Yields -1
// when nothing is there.
uid_t ownerAt (const std::string& path)
{
    struct stat info {};
    return ::lstat (path.c_str(), &info) == 0 ? info.st_uid : (uid_t) -1;
}
} // namespace

// The name and the path reach the helper as separate arguments, quotes and all, with the owner
// seen: the change holds only while the folder has it.
TEST (UserAccounts, OwnerChangeGoesThroughTheHelperWithoutAShell)
{
    OwnedScratch scratch;
    const auto folder = scratch.folder ("Velmora Labs \"x\" $(touch PWNED)");
    const juce::String user ("o'brien\"; touch PWNED");
    FakePrograms programs;
    programs.add ("pkexec");

    EXPECT_EQ (accounts::changeOwnerAsAdministrator (user, juce::File (folder)), accounts::OwnerChange::failed)
        << "the helper ran, and the folder is not the user's";
    const auto call = programs.waitForCall();
    // There are seven entries: helper, absolute chown path, `--no-dereference`, `--from=<owner
    // seen>`, `--`, user and folder. `--from` makes chown act only while the owner is unchanged,
    // and `--` stops a user name from being read as an option.
    ASSERT_EQ (call.size(), 7);
    // Run from the file judged: a script names it through its descriptor.
    EXPECT_TRUE (call[0].endsWith ("/pkexec") || call[0].startsWith ("/dev/fd/")) << call[0];
    EXPECT_TRUE (call[1].startsWith ("/") && call[1].endsWith ("/chown"));
    EXPECT_EQ (call[2], "--no-dereference") << "a link put at the name is changed, never what it leads to";
    EXPECT_EQ (call[3], "--from=" + juce::String (::getuid()));
    EXPECT_EQ (call[4], "--");
    EXPECT_EQ (call[5], user);
    EXPECT_EQ (call[6], juce::String (folder));
    EXPECT_FALSE (juce::File (scratch.at ("PWNED")).exists());
}

// The helper runs as root on a path after a dialog the user may leave open: only where nobody
// else may put another entry at that path meanwhile, and only with the owner seen. What it did is
// told by what stands at the name afterwards, by device and inode.
TEST (UserAccounts, OwnerChangeIsTriedOnlyWhereNobodyElseMayChangeTheWayAndSaysWhatHappened)
{
    // The cases that build folders owned by `nobody` need root and are skipped otherwise.
    const bool root = ::geteuid() == 0;
    const auto me = accounts::loginNameOf (accounts::currentUserId()).value_or ("");
    const struct
    {
        const char* what;
        bool needsRoot;
        /** Makes the setup in scratch and gives the settings folder's path. */
        std::function<std::string (const OwnedScratch&)> make;
        const char* helper; ///< what the helper does before it runs its arguments ("" runs them; nullptr: it ends 0 and does nothing)
        accounts::OwnerChange expected;
    } cases[] = {
        { "not there: no owner to hold it to", false, [] (const OwnedScratch& s) { return s.at ("missing"); }, "", accounts::OwnerChange::refused },
        { "a link at the name", false,
          [] (const OwnedScratch& s) {
              s.folder ("real");
              EXPECT_EQ (::symlink (s.at ("real").c_str(), s.at ("settings").c_str()), 0);
              return s.at ("settings");
          },
          "", accounts::OwnerChange::refused },
        { "in a folder others may write", false,
          [] (const OwnedScratch& s) {
              s.folder ("open", 0777);
              return s.folder ("open/settings");
          },
          "", accounts::OwnerChange::refused },
        { "in a sticky folder every user may write", false,
          [] (const OwnedScratch& s) {
              s.folder ("sticky", 01777);
              return s.folder ("sticky/settings");
          },
          "", accounts::OwnerChange::refused },
        { "in another user's folder", true,
          [] (const OwnedScratch& s) {
              s.folder ("theirs", 0755, nobody);
              return s.folder ("theirs/settings", 0755, nobody);
          },
          "", accounts::OwnerChange::refused },
        { "below another user's folder higher up", true,
          [] (const OwnedScratch& s) {
              s.folder ("theirs", 0755, nobody);
              s.folder ("theirs/config");
              return s.folder ("theirs/config/settings", 0755, nobody);
          },
          "", accounts::OwnerChange::refused },
        { "through another user's link on the way", true,
          [] (const OwnedScratch& s) {
              s.folder ("config");
              s.folder ("config/settings", 0755, nobody);
              EXPECT_EQ (::symlink (s.at ("config").c_str(), s.at ("linked").c_str()), 0);
              EXPECT_EQ (::lchown (s.at ("linked").c_str(), nobody, nobody), 0);
              return s.at ("linked/settings");
          },
          "", accounts::OwnerChange::refused },
        { "handed over", true, [] (const OwnedScratch& s) { return s.folder ("settings", 0755, nobody); }, "",
          accounts::OwnerChange::done },
        { "the helper ends well and changes nothing", true, [] (const OwnedScratch& s) { return s.folder ("settings", 0755, nobody); },
          nullptr, accounts::OwnerChange::failed },
        { "another folder put at the name while the helper ran", true,
          [] (const OwnedScratch& s) { return s.folder ("settings", 0755, nobody); },
          "mv \"$6\" \"$6.old\" && mkdir \"$6\" && chown 1 \"$6\"", accounts::OwnerChange::replaced },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.needsRoot && ! root)
            continue;
        OwnedScratch scratch;
        const auto folder = c.make (scratch);
        const auto ownerBefore = ownerAt (folder);
        FakePrograms programs;
        // The fake helper runs the case's script, then "$@", so its own arguments execute as the
        // chown. In the replaced case `$6` is the folder. The script moves the folder aside and
        // makes a new one owned by uid 1. The chown `--from=65534` then leaves the new folder
        // untouched.
        programs.add ("pkexec", 0, c.helper == nullptr ? juce::String() : juce::String (c.helper) + "\n\"$@\"");

        // Only refused setups must be reported as unchangeable up front.
        EXPECT_EQ (accounts::mayChangeOwnerAsAdministrator (juce::File (folder)), c.expected != accounts::OwnerChange::refused);
        EXPECT_EQ (accounts::changeOwnerAsAdministrator (me, juce::File (folder)), c.expected);
        // The helper leaves a record only when it runs, so refused cases must never reach it.
        EXPECT_EQ (programs.record.existsAsFile(), c.expected != accounts::OwnerChange::refused) << "the helper ran";
        if (c.expected == accounts::OwnerChange::done)
            EXPECT_EQ (ownerAt (folder), ::getuid());
        else if (c.expected == accounts::OwnerChange::replaced)
            EXPECT_EQ (ownerAt (folder), 1u) << "what was put there keeps its owner: only the owner seen is changed";
        else
            EXPECT_EQ (ownerAt (folder), ownerBefore);
    }
}

// With no pkexec to be found, the result is `unavailable`, which tells this case apart from a
// helper that ran and `failed`.
TEST (UserAccounts, OwnerChangeReportsAMissingHelper)
{
    OwnedScratch scratch;
    const auto folder = scratch.folder ("settings");
    FakePrograms none;
    none.hideSystemPrograms();
    EXPECT_EQ (accounts::changeOwnerAsAdministrator ("someone", juce::File (folder)), accounts::OwnerChange::unavailable);
}

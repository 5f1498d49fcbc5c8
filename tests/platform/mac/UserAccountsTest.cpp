#include "platform/mac/UserAccounts.h"

#include "framework/files/DescriptorFiles.h"

#include "support/FakePrograms.h"

#include <gtest/gtest.h>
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
    const auto expected = gecos.upToFirstOccurrenceOf (",", false, false).trim();
    EXPECT_EQ (accounts::fullUserName(), expected.isNotEmpty() ? expected : juce::String (entry->pw_name));
}

TEST (UserAccounts, OwnerOfAPath)
{
    const auto file = juce::File::createTempFile ("owned");
    file.replaceWithText ("x");
    EXPECT_EQ (accounts::ownerOf (file), std::optional<juce::uint32> (::getuid()));
    EXPECT_FALSE (accounts::ownerOf (file.getSiblingFile ("missing-here")).has_value());
    file.deleteFile();
}

// The name and the path reach the helper as separate arguments, quotes and all.
TEST (UserAccounts, OwnerChangeGoesThroughTheHelperWithoutAShell)
{
    {
        FakePrograms programs;
        programs.add ("pkexec");
        const juce::File folder ("/tmp/Velmora Labs \"x\" $(touch PWNED)");
        const juce::String user ("o'brien\"; touch PWNED");

        EXPECT_EQ (accounts::changeOwnerAsAdministrator (user, folder), accounts::OwnerChange::done);
        const auto call = programs.waitForCall();
        ASSERT_EQ (call.size(), 6);
        // Run from the file judged: a script names it through its descriptor.
        EXPECT_TRUE (call[0].endsWith ("/pkexec") || call[0].startsWith ("/dev/fd/")) << call[0];
        EXPECT_TRUE (call[1].startsWith ("/") && call[1].endsWith ("/chown"));
        EXPECT_EQ (call[2], "--no-dereference") << "a link put at the name is changed, never what it leads to";
        EXPECT_EQ (call[3], "--");
        EXPECT_EQ (call[4], user);
        EXPECT_EQ (call[5], folder.getFullPathName());
    }

    // Where the folder is there, the change holds only while it has the owner seen.
    const auto there = juce::File::createTempFile ("owned");
    ASSERT_TRUE (there.createDirectory());
    FakePrograms again;
    again.add ("pkexec");
    EXPECT_EQ (accounts::changeOwnerAsAdministrator ("someone", there), accounts::OwnerChange::done);
    const auto checked = again.waitForCall();
    ASSERT_EQ (checked.size(), 7);
    EXPECT_EQ (checked[3], "--from=" + juce::String (::getuid()));
    removeTree (there);
}

TEST (UserAccounts, OwnerChangeReportsFailureAndAMissingHelper)
{
    FakePrograms programs;
    programs.add ("pkexec", 126);
    EXPECT_EQ (accounts::changeOwnerAsAdministrator ("someone", juce::File ("/tmp/x")), accounts::OwnerChange::failed);

    FakePrograms none;
    none.hideSystemPrograms();
    EXPECT_EQ (accounts::changeOwnerAsAdministrator ("someone", juce::File ("/tmp/x")), accounts::OwnerChange::unavailable);
}

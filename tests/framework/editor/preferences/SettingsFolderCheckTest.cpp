#include "framework/editor/preferences/SettingsFolderCheck.h"

#include "framework/editor/preferences/support/ScriptedPrompts.h"
#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/support/TempHome.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/files/FileHooks.h"
#include "platform/mac/DesktopLauncher.h"
#include "platform/mac/UserAccounts.h"
#include "platform/mac/support/FakePrograms.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "support/MessagePump.h"
#include "support/TestTree.h"

namespace
{
struct CheckPlace
{
    CheckPlace() : launcher ([this] (const juce::String& t) { opened.add (t); return true; })
    {
        root = juce::File::createTempFile ("check");
        root.createDirectory();
        folder = root.getChildFile ("Velmora Labs");
    }
    ~CheckPlace() { removeTestTree (root); }

    juce::File root, folder;
    juce::StringArray opened;
    desktop::ScopedLauncher launcher;
    ScriptedPrompts prompts;
};

mode_t modeOf (const juce::File& f)
{
    struct stat info {};
    ::lstat (f.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 07777;
}

/** The names in folder, as their bytes. */
std::vector<std::string> namesIn (const juce::File& folder)
{
    Descriptor opened (openFolder (pathBytes (folder), FolderUse::listNames, LinkRule::read));
    std::vector<std::string> names;
    EXPECT_TRUE (opened.fd >= 0 && namesInFolder (opened.fd, names)) << folder.getFullPathName();
    return names;
}

const juce::String cannotWrite ("Can't get write access to config directory: ");
} // namespace

TEST (SettingsFolderCheck, AWritableFolderPassesSilentlyAndKeepsNoProbe)
{
    CheckPlace place;
    checkSettingsFolderAccess (place.folder); // missing: made, empty
    EXPECT_TRUE (place.folder.isDirectory());
    EXPECT_TRUE (namesIn (place.folder).empty());

    // A probe a killed run left goes, and so does the empty file an earlier build's probe left
    // under the probe's old name.
    place.folder.getChildFile ("..tmp.tmp-1-abc").replaceWithText ("");
    ASSERT_EQ (::close (::open (place.folder.getChildFile (".tmp").getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)), 0);
    checkSettingsFolderAccess (place.folder);
    EXPECT_TRUE (namesIn (place.folder).empty());
    EXPECT_TRUE (place.prompts.prompts.empty());
    EXPECT_TRUE (place.opened.isEmpty());
}

// A settings folder refused whole (here: under a folder every user may write) is no folder to
// check: nothing is probed, asked or shown beyond the notice that names it and what to change.
TEST (SettingsFolderCheck, ARefusedSettingsFolderIsNeitherProbedNorReportedAsUnwritable)
{
    TempHome home;
    CheckPlace place;
    const juce::File config (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    ASSERT_TRUE (config.createDirectory());
    ASSERT_EQ (::chmod (config.getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_TRUE (makerDataFolderFault().isNotEmpty());
    checkSettingsFolderAccess();
    EXPECT_TRUE (place.prompts.prompts.empty()) << place.prompts.titles().joinIntoString ("|");
    EXPECT_TRUE (place.opened.isEmpty());
    EXPECT_TRUE (namesIn (config).empty());
}

// Under the probe's old name only what an earlier build's probe could have left goes, an empty
// file: anything else there is the user's and stays as it is, and a link there leads nowhere.
TEST (SettingsFolderCheck, WhatNoProbeLeftAtTheProbesOldNameStays)
{
    const struct
    {
        const char* what;
        std::function<void (const std::string& probe, const juce::File& victim)> make;
    } cases[] = {
        { "a file with something in it", [] (const std::string& probe, const juce::File&) { ASSERT_TRUE (juce::File (probe).replaceWithText ("notes")); } },
        { "a link to a file", [] (const std::string& probe, const juce::File& victim) { ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), probe.c_str()), 0); } },
        { "a link to nothing",
          [] (const std::string& probe, const juce::File& victim) {
              ASSERT_EQ (::symlink (victim.getSiblingFile ("nothing").getFullPathName().toRawUTF8(), probe.c_str()), 0);
          } },
        { "a pipe", [] (const std::string& probe, const juce::File&) { ASSERT_EQ (::mkfifo (probe.c_str(), 0600), 0); } },
        { "a folder", [] (const std::string& probe, const juce::File&) { ASSERT_TRUE (juce::File (probe + "/kept").create()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CheckPlace place;
        const auto victim = place.root.getChildFile ("victim");
        ASSERT_TRUE (victim.create());
        ASSERT_TRUE (place.folder.createDirectory());
        const auto probe = pathBytes (place.folder.getChildFile (".tmp"));
        c.make (probe, victim);
        struct stat before, after;
        ASSERT_EQ (::lstat (probe.c_str(), &before), 0);

        checkSettingsFolderAccess (place.folder);
        EXPECT_EQ (namesIn (place.folder), std::vector<std::string> { ".tmp" });
        ASSERT_EQ (::lstat (probe.c_str(), &after), 0);
        EXPECT_TRUE (after.st_ino == before.st_ino && after.st_size == before.st_size);
        EXPECT_EQ (victim.getSize(), 0);
        EXPECT_FALSE (victim.getSiblingFile ("nothing").exists());
        EXPECT_TRUE (place.prompts.prompts.empty());
    }
}

// Write access comes back for the owner only: never for the group or everyone.
TEST (SettingsFolderCheck, RestoresTheOwnersWritePermissionOnly)
{
    CheckPlace place;
    place.folder.getChildFile ("sub").createDirectory();
    const auto file = place.folder.getChildFile ("sub/global.conf");
    file.replaceWithText ("x");
    const auto outside = place.root.getChildFile ("outside.txt");
    outside.replaceWithText ("y");
    outside.createSymbolicLink (place.folder.getChildFile ("link"), true);
    ::chmod (outside.getFullPathName().toRawUTF8(), 0444);
    ::chmod (file.getFullPathName().toRawUTF8(), 0440);
    // A name that is not UTF-8 (Latin-1 "À la carte") is the user's file as much as any other.
    const auto latin1 = place.folder.getFullPathName().toStdString() + "/sub/\xc0 la carte.conf";
    ::close (::open (latin1.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0400));
    ::chmod (place.folder.getChildFile ("sub").getFullPathName().toRawUTF8(), 0550);
    ::chmod (place.folder.getFullPathName().toRawUTF8(), 0500);

    makeWritableForOwner (place.folder);
    struct stat latin1Info;
    ASSERT_EQ (::stat (latin1.c_str(), &latin1Info), 0);
    EXPECT_EQ (latin1Info.st_mode & 07777, 0600u);
    EXPECT_EQ (modeOf (place.folder), 0700u);
    EXPECT_EQ (modeOf (place.folder.getChildFile ("sub")), 0750u);
    EXPECT_EQ (modeOf (file), 0640u);
    EXPECT_EQ (modeOf (outside), 0444u); // a link's target is not ours to change
}

// A tree deeper than the descriptors a process may hold is made writable to its last level: the
// walk holds a few descriptors at any depth. Tried on 300 read-only levels in a child process
// allowed 64 descriptors, as the ordinary user nobody when the test can become one (root passes
// every permission).
TEST (SettingsFolderCheck, ATreeDeeperThanTheDescriptorsAProcessMayHoldIsMadeWritableWhole)
{
    CheckPlace place;
    constexpr int levels = 300;
    const auto* nobody = ::geteuid() == 0 ? ::getpwnam ("nobody") : nullptr;
    ASSERT_TRUE (place.folder.createDirectory());
    ::chmod (place.root.getFullPathName().toRawUTF8(), 0755);
    for (int i = 0, at = openFolder (pathBytes (place.folder), FolderUse::listNames, LinkRule::read); at >= 0; ++i)
    {
        if (nobody != nullptr)
        {
            EXPECT_EQ (::fchown (at, nobody->pw_uid, nobody->pw_gid), 0);
        }
        const int next = i < levels && ::mkdirat (at, "d", 0700) == 0 ? openFolder (at, "d") : -1;
        EXPECT_EQ (::fchmod (at, 0555), 0);
        ::close (at);
        at = next;
    }

    const auto child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        const struct rlimit few { 64, 64 };
        const bool asUser = nobody == nullptr
                            || (::setgroups (0, nullptr) == 0 && ::setgid (nobody->pw_gid) == 0 && ::setuid (nobody->pw_uid) == 0);
        ::_exit (asUser && ::setrlimit (RLIMIT_NOFILE, &few) == 0 && makeWritableForOwner (place.folder) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    int writable = 0;
    for (int at = openFolder (pathBytes (place.folder), FolderUse::listNames, LinkRule::read); at >= 0;)
    {
        struct stat info;
        if (::fstat (at, &info) == 0 && (info.st_mode & 07777) == 0755)
            ++writable;
        const int next = openFolder (at, "d");
        ::close (at);
        at = next;
    }
    EXPECT_EQ (writable, levels + 1);
}

// What is made writable is the folder that was looked at: another folder moved into its place
// meanwhile keeps its mode, and so does everything in it.
TEST (SettingsFolderCheck, AFolderMovedInDuringTheWalkKeepsItsMode)
{
    CheckPlace place;
    const auto sub = place.folder.getChildFile ("sub");
    const auto moved = place.root.getChildFile ("moved");
    const auto other = place.root.getChildFile ("other");
    ASSERT_TRUE (sub.createDirectory());
    ASSERT_TRUE (other.createDirectory());
    ASSERT_TRUE (other.getChildFile ("kept.txt").replaceWithText ("not ours to open"));
    ::chmod (other.getChildFile ("kept.txt").getFullPathName().toRawUTF8(), 0400);
    ::chmod (other.getFullPathName().toRawUTF8(), 0500);
    ::chmod (sub.getFullPathName().toRawUTF8(), 0500);

    int swaps = 0;
    // Moving a folder into another folder rewrites its "..", which an ordinary user may do only
    // while the folder is writable: each is opened up for its move and given its 0500 back.
    const auto moveFolder = [] (const juce::File& from, const juce::File& to) {
        ASSERT_EQ (::chmod (pathBytes (from).c_str(), 0700), 0);
        ASSERT_EQ (::rename (pathBytes (from).c_str(), pathBytes (to).c_str()), 0);
        ASSERT_EQ (::chmod (pathBytes (to).c_str(), 0500), 0);
    };
    fileHooks().walking = [&] (const std::string& name) {
        if (name != "sub" || swaps++ > 0)
            return;
        moveFolder (sub, moved);
        moveFolder (other, sub);
    };
    EXPECT_FALSE (makeWritableForOwner (place.folder)) << "the walk stops where the tree moved";
    fileHooks().walking = nullptr;

    EXPECT_EQ (swaps, 1);
    EXPECT_EQ (modeOf (moved), 0700u) << "the folder looked at is the one changed";
    EXPECT_EQ (modeOf (sub), 0500u);
    EXPECT_EQ (modeOf (sub.getChildFile ("kept.txt")), 0400u);
}

TEST (SettingsFolderCheck, AFolderOfTheUserThatCannotBeWrittenIsReportedAndShown)
{
    CheckPlace place;
    place.folder.replaceWithText ("a file where the folder should be");

    checkSettingsFolderAccess (place.folder);
    ASSERT_EQ (place.prompts.prompts.size(), 1u);
    const auto& message = place.prompts.prompts[0];
    EXPECT_EQ (message.title, "VLM Kestrum");
    EXPECT_EQ (message.icon, UserPrompts::Icon::warning);
    EXPECT_EQ (message.text, cannotWrite + place.folder.getFullPathName() + "\nPlease verify the access rights for your computer user.");
    EXPECT_EQ (message.buttons, "OK");
    EXPECT_EQ (place.opened.size(), 1);
}

// A folder of another account: the warning names both accounts; only once it is dismissed does
// the privilege helper run, with the name and the path as plain arguments, on a job's thread: the
// editor goes on while the helper waits for a password, and the messages follow on the message
// thread once it ends.
TEST (SettingsFolderCheck, AnotherOwnerIsWarnedAboutThenHandedOverThroughTheHelper)
{
    const auto* nobody = ::getpwnam ("nobody");
    if (nobody == nullptr || ::geteuid() != 0)
        GTEST_SKIP() << "needs root and the account 'nobody' to give a folder away";
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto me = accounts::loginNameOf (accounts::currentUserId()).value_or ("");

    for (const bool helperExists : { true, false })
    {
        CheckPlace place;
        FakePrograms programs;
        // The helper waits, as its password dialog does, until the test lets it go (giving up
        // after twenty seconds, and saying so), then really runs the change it is given, as an
        // administrator's would.
        const auto waiting = place.root.getChildFile ("waiting"), release = place.root.getChildFile ("release"),
                   gaveUp = place.root.getChildFile ("gave-up");
        const auto quoted = [] (const juce::File& f) { return "'" + f.getFullPathName() + "'"; };
        programs.add ("pkexec", 0,
                      "touch " + quoted (waiting) + "; i=0; while [ ! -e " + quoted (release) + " ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done\n"
                      "[ -e " + quoted (release) + " ] || touch " + quoted (gaveUp) + "\n\"$@\"");
        if (! helperExists)
            programs.folder.getChildFile ("pkexec").deleteFile();
        place.folder.replaceWithText ("not writable as a folder");
        ::chown (place.folder.getFullPathName().toRawUTF8(), nobody->pw_uid, nobody->pw_gid);

        place.prompts.dismissAtOnce = false;
        checkSettingsFolderAccess (place.folder);
        ASSERT_EQ (place.prompts.prompts.size(), 1u);
        EXPECT_EQ (place.prompts.prompts[0].text, "Warning: The config directory is currently owned by 'nobody'. To function properly, "
                                                  "the owner should be '" + me + "'. Press 'OK' to fix it.");
        EXPECT_EQ (accounts::ownerOf (place.folder), std::optional<juce::uint32> (nobody->pw_uid));

        place.prompts.dismissAtOnce = true;
        place.prompts.dismissNext();
        if (helperExists)
        {
            while (! waiting.existsAsFile())
                juce::Thread::sleep (1);
            EXPECT_EQ (place.prompts.prompts.size(), 1u) << "nothing follows before the helper ends";
            ASSERT_TRUE (release.create());
        }
        ASSERT_TRUE (kestrum::test::pumpMessagesUntil ([&] { return place.prompts.prompts.size() == (helperExists ? 3u : 2u); }, 30000));
        EXPECT_FALSE (gaveUp.exists()) << "the message thread went on while the helper waited";
        if (helperExists)
        {
            EXPECT_EQ (place.prompts.prompts[1].text, "The ownership of the config directory has been corrected.");
            EXPECT_EQ (place.prompts.prompts[1].icon, UserPrompts::Icon::info);
            EXPECT_EQ (accounts::ownerOf (place.folder), std::optional<juce::uint32> (::getuid()));
        }
        else
        {
            EXPECT_EQ (accounts::ownerOf (place.folder), std::optional<juce::uint32> (nobody->pw_uid));
        }
        EXPECT_TRUE (place.prompts.prompts.back().text.startsWith (cannotWrite));
        EXPECT_EQ (place.opened.size(), 1);
        BackgroundJobs::waitForAll();
    }
}

// Where someone else may put another entry at the folder's path while the helper asks for a
// password (the folder above is another user's, or others may write it, sticky or not), the
// helper is never offered: the user is told the folder cannot be written.
TEST (SettingsFolderCheck, TheHelperIsOfferedOnlyWhereNobodyElseMayChangeTheWay)
{
    const auto* nobody = ::getpwnam ("nobody");
    if (nobody == nullptr || ::geteuid() != 0)
        GTEST_SKIP() << "needs root and the account 'nobody' to give a folder away";
    const struct
    {
        const char* what;
        mode_t mode;
        uid_t owner;
    } cases[] = {
        { "the folder above is another user's", 0755, nobody->pw_uid },
        { "others may write the folder above", 0777, 0 },
        { "every user may write the folder above, sticky", 01777, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CheckPlace place;
        FakePrograms programs;
        programs.add ("pkexec", 0, "\"$@\"");
        place.folder.replaceWithText ("not writable as a folder");
        ::chown (place.folder.getFullPathName().toRawUTF8(), nobody->pw_uid, nobody->pw_gid);
        ::chown (place.root.getFullPathName().toRawUTF8(), c.owner, c.owner);
        ::chmod (place.root.getFullPathName().toRawUTF8(), c.mode);

        checkSettingsFolderAccess (place.folder);
        ASSERT_EQ (place.prompts.prompts.size(), 1u);
        EXPECT_TRUE (place.prompts.prompts[0].text.startsWith (cannotWrite)) << place.prompts.prompts[0].text;
        EXPECT_FALSE (programs.record.exists()) << "the helper never ran";
        EXPECT_EQ (accounts::ownerOf (place.folder), std::optional<juce::uint32> (nobody->pw_uid));
    }
}

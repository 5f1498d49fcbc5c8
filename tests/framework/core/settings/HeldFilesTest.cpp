// The clean-up of what writers and imports leave, as a user who is not root meets it.
#include "framework/core/settings/HeldFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr uid_t nobody = 65534;

void makeFolder (const std::string& path, mode_t mode)
{
    ASSERT_EQ (::mkdir (path.c_str(), 0700), 0) << path;
    ASSERT_EQ (::chown (path.c_str(), nobody, nobody), 0);
    ASSERT_EQ (::chmod (path.c_str(), mode), 0);
}
} // namespace

// A package may bring back folders their owner may not write or enter: removing a staged or
// replaced folder still takes everything in them. Root passes any permission, so the removal runs
// in a child process of an ordinary user.
TEST (HeldFiles, AFolderTreeGoesWithFoldersItsOwnerMayNotWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    juce::TemporaryFile base;
    const auto root = base.getFile().getFullPathName().toStdString();
    makeFolder (root, 0755);
    const auto tree = root + "/tree";
    makeFolder (tree, 0700);
    makeFolder (tree + "/read-only", 0700);
    const auto file = tree + "/read-only/keys.txt";
    ASSERT_TRUE (juce::File (file).replaceWithText ("k"));
    ASSERT_EQ (::chown (file.c_str(), nobody, nobody), 0);
    ASSERT_EQ (::chmod ((tree + "/read-only").c_str(), 0500), 0);
    makeFolder (tree + "/closed", 0000);

    const auto child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
        ::_exit (::setgid (nobody) == 0 && ::setuid (nobody) == 0 && removeFolderTree (juce::File (tree)) ? 0 : 1);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    EXPECT_FALSE (juce::File (tree).exists());
    juce::File (root).deleteRecursively();
}

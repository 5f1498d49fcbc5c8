// The settings folder shared with another user through its group or an ACL: a link that user put
// in place of the settings file leads no read of kestrum-host's to a file only root may read, and
// the folder is not used at all, named with what to change.
#include "support/HostRun.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

TEST (SharedSettingsFolder, AnotherUsersLinkInPlaceOfTheSettingsFileIsNotReadThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, which alone can give a link to another user";
    constexpr uid_t nobody = 65534;
    constexpr gid_t nogroup = 65534; // nobody's, shared with other accounts
    const struct
    {
        const char* what;
        std::function<void (const std::string& folder)> share;
        const char* mend;
    } rows[] = {
        { "a named user's ACL entry", [] (const std::string& folder)
          { ASSERT_EQ (runProgram ({ "setfacl", "-m", "u:nobody:rwx", juce::String (folder) }).exitCode, 0); },
          "(setfacl -b " },
        { "its group, which has other members", [] (const std::string& folder)
          {
              ASSERT_EQ (::chown (folder.c_str(), 0, nogroup), 0);
              ASSERT_EQ (::chmod (folder.c_str(), 0775), 0);
          },
          "(chmod go-w " },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        TestHome home ("kestrum-shared-settings");
        const auto folder = home.settings().getParentDirectory();
        ASSERT_TRUE (folder.createDirectory());
        const auto victim = home.path ("root-only.conf").toStdString();
        const std::string held = R"(<VelmoraLabs><presets><preset _No_="1000" _Name_="MARKER-ROOT-ONLY" freq="2000"/></presets></VelmoraLabs>)";
        std::ofstream (victim) << held;
        ASSERT_EQ (::chmod (victim.c_str(), 0600), 0);
        row.share (folder.getFullPathName().toStdString());

        const auto link = home.settings().getFullPathName().toStdString();
        ASSERT_EQ (::symlink (victim.c_str(), link.c_str()), 0);
        ASSERT_EQ (::lchown (link.c_str(), nobody, nobody), 0);

        for (const char* command : { "presets", "params" })
        {
            SCOPED_TRACE (command);
            // Standard output to a file of its own: what the pipe reads is standard error alone.
            const auto out = home.path ("out.txt").toStdString();
            const int outFd = ::open (out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE (outFd, 0);
            int readFrom = -1;
            const auto pid = startProgram (home.path ({}).toStdString(), { KESTRUM_HOST_EXE, command }, readFrom, (uid_t) -1, outFd);
            ::close (outFd);
            ASSERT_GT (pid, 0);
            const auto r = finishProgram (pid, readFrom);
            const auto standardOutput = fileBytes (juce::File (out));
            EXPECT_EQ (r.exitCode, 0) << r.output;
            EXPECT_FALSE (r.output.contains ("MARKER-ROOT-ONLY") || standardOutput.find ("MARKER-ROOT-ONLY") != std::string::npos) << r.output;
            // A folder others may write is refused whole, as OpenSSH refuses a key file's: the user
            // is told which, by whom, and what to change.
            EXPECT_TRUE (r.output.contains ("\"" + folder.getFullPathName() + "\", the settings folder, may be written by ")
                         && r.output.contains (row.mend))
                << r.output;
        }
        EXPECT_EQ (fileBytes (juce::File (victim)), held);
        EXPECT_TRUE (home.settings().isSymbolicLink()) << "the link is left where it was: nothing of it was read";
    }
}

#include "framework/files/DesktopFileChooser.h"

#include "framework/files/StartedProgram.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/InChild.h"
#include "support/ScopedVariable.h"
#include "support/TestTree.h"

namespace
{
/** A folder of its own for a test, removed after it. */
struct Scratch
{
    Scratch()
    {
        char pattern[] = "/tmp/desktop-chooser-XXXXXX";
        path = ::mkdtemp (pattern);
    }
    ~Scratch() { removeTestTree (juce::File (path)); }
    std::string at (const std::string& name) const { return path + "/" + name; }
    std::string path;
};

/** A stand-in chooser program at path: it writes its arguments, one a line, and its WINDOWID to
    path + ".args", then runs body (shell). */
void writeChooser (const std::string& path, const std::string& body)
{
    const auto text = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + path + ".args'\necho \"WINDOWID=$WINDOWID\" >> '"
                    + path + ".args'\n" + body + "\n";
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    ASSERT_GE (fd, 0) << path;
    ASSERT_EQ (::write (fd, text.data(), text.size()), (ssize_t) text.size());
    ::close (fd);
}

juce::StringArray argsOf (const std::string& program)
{
    juce::StringArray lines;
    lines.addLines (juce::File (program + ".args").loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}
} // namespace

// The desktop's chooser program is found only as every program is (an absolute folder of PATH),
// asked with the request's words, and its answer read: a whole path is the file, a cancel or a
// stop nothing, a failure or no program at all nullopt (JUCE's own browser then asks).
TEST (DesktopFileChooser, TheChooserProgramIsAskedAndItsAnswerRead)
{
    const struct
    {
        const char* what;
        const char* program; ///< in the folder PATH names; nullptr: only in a relative folder of PATH
        bool kdeSession;
        const char* body;
        std::optional<juce::String> answer; ///< a path; "" for the empty file
    } cases[] = {
        { "zenity: a file chosen", "zenity", false, "echo /chosen/out.zip", juce::String ("/chosen/out.zip") },
        { "zenity: cancelled", "zenity", false, "exit 1", juce::String() },
        { "zenity: failed", "zenity", false, "exit 5", std::nullopt },
        { "zenity: an answer that is no whole path", "zenity", false, "echo out.zip", juce::String() },
        { "zenity: a name with a newline in it", "zenity", false, "printf '/chosen/a\\nb.zip\\n'", juce::String ("/chosen/a\nb.zip") },
        { "kdialog in a KDE session", "kdialog", true, "printf /chosen/k.zip", juce::String ("/chosen/k.zip") },
        { "kdialog where zenity is missing", "kdialog", false, "printf /chosen/k.zip", juce::String ("/chosen/k.zip") },
        { "only in the working folder", nullptr, false, "echo /chosen/out.zip", std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scratch scratch;
        ASSERT_EQ (::mkdir (scratch.at ("bin").c_str(), 0700), 0);
        ASSERT_EQ (::mkdir (scratch.at ("start").c_str(), 0700), 0);
        const auto program = c.program != nullptr ? scratch.at ("bin/") + c.program : scratch.at ("zenity");
        writeChooser (program, c.body);
        // In a KDE session kdialog asks, zenity installed or not.
        if (c.kdeSession)
            writeChooser (scratch.at ("bin/zenity"), "exit 5");
        char here[4096];
        ASSERT_NE (::getcwd (here, sizeof (here)), nullptr);
        ASSERT_EQ (::chdir (scratch.path.c_str()), 0);
        const ScopedVariable path ("PATH", (":.:" + scratch.at ("bin")).c_str());
        const ScopedVariable session ("KDE_FULL_SESSION", c.kdeSession ? "true" : nullptr);
        const ScopedVariable window ("WINDOWID", nullptr);
        const DesktopFileRequest request { true, "File to be exported", juce::File (scratch.at ("start")), "*.zip", 42 };
        const auto chosen = askDesktopChooser (request, [] { return false; });
        ASSERT_EQ (::chdir (here), 0);

        ASSERT_EQ (chosen.has_value(), c.answer.has_value());
        if (c.answer.has_value())
        {
            EXPECT_EQ (chosen->getFullPathName(), *c.answer);
        }
        if (c.program == nullptr)
        {
            EXPECT_FALSE (juce::File (program + ".args").exists()) << "never run from the working folder";
            continue;
        }
        const auto args = argsOf (program);
        EXPECT_FALSE (c.kdeSession && juce::File (scratch.at ("bin/zenity.args")).exists());
        const auto expected = juce::String (c.program) == "zenity"
                                  ? "--file-selection\n--save\n--confirm-overwrite\n--title=File to be exported\n--file-filter=*.zip\n--filename="
                                        + juce::String (scratch.at ("start/")) + "\nWINDOWID=42"
                                  : "--title=File to be exported\n--attach\n42\n--getsavefilename\n" + juce::String (scratch.at ("start"))
                                        + "\n(*.zip)\nWINDOWID=";
        EXPECT_EQ (args.joinIntoString ("\n"), expected);
    }
}

// A chooser the plug-in stops (it goes away while the dialog is open) ends at once with nothing
// chosen, and one that leaves something of its own holding its output open is not waited for.
TEST (DesktopFileChooser, AStopEndsTheChooserAndNothingItLeftHoldsTheAnswerUp)
{
    for (const bool stopped : { true, false })
    {
        SCOPED_TRACE (stopped ? "stopped while the user chooses" : "a program it started keeps the pipe open");
        Scratch scratch;
        ASSERT_EQ (::mkdir (scratch.at ("bin").c_str(), 0700), 0);
        const auto program = scratch.at ("bin/zenity");
        const auto pidFile = scratch.at ("pid");
        // The sleeper writes its own process id, so the test knows it runs (and can end it).
        writeChooser (program, stopped ? "echo $$ > '" + pidFile + "'; exec sleep 600"
                                       : "sh -c 'echo $$ > \"" + pidFile + "\"; exec sleep 600' & echo /chosen/out.zip");
        const ScopedVariable path ("PATH", (scratch.at ("bin") + ":/usr/bin:/bin").c_str());
        const ScopedVariable session ("KDE_FULL_SESSION", nullptr);
        const DesktopFileRequest request { false, "Pick", juce::File (scratch.path), "*.zip", 0 };
        // Stopped once the program is seen running.
        const auto chosen = askDesktopChooser (request, [&] { return stopped && juce::File (pidFile).existsAsFile(); });
        ASSERT_TRUE (chosen.has_value());
        EXPECT_EQ (chosen->getFullPathName(), stopped ? juce::String() : juce::String ("/chosen/out.zip"));
        // What it left writes its id in its own time.
        while (juce::File (pidFile).loadFileAsString().trim().isEmpty())
            ::usleep (1000);
        const auto pid = juce::File (pidFile).loadFileAsString().trim().getIntValue();
        ASSERT_GT (pid, 0);
        if (stopped)
        {
            EXPECT_NE (::kill (pid, 0), 0) << "the chooser is gone";
            continue;
        }
        EXPECT_EQ (::kill (pid, SIGKILL), 0) << "what it left was still running";
    }
}

// A chooser is a program of the desktop's, not ours: whatever it does, the wait for it ends and
// nothing of ours reaches it. One that writes without end is cut at the bound and ended; a host
// that ignores SIGCHLD (which reaps it unseen) still gets its answer; one started with no standard
// output of its own still answers through the pipe; it gets no descriptor of ours; and only a
// program that nobody but root and the runner may change is run.
TEST (DesktopFileChooser, AChooserThatMisbehavesEndsAndNothingOfOursReachesIt)
{
    Scratch scratch;
    ASSERT_EQ (::mkdir (scratch.at ("bin").c_str(), 0700), 0);
    const auto program = scratch.at ("bin/zenity");
    const ScopedVariable path ("PATH", (scratch.at ("bin") + ":/usr/bin:/bin").c_str());
    const ScopedVariable session ("KDE_FULL_SESSION", nullptr);
    const DesktopFileRequest request { false, "Pick", juce::File (scratch.path), "*.zip", 0 };
    const auto ask = [&] { return askDesktopChooser (request, [] { return false; }); };

    {
        SCOPED_TRACE ("writes without end");
        writeChooser (program, "echo $$ > '" + scratch.at ("pid") + "'; exec yes /chosen/out.zip");
        EXPECT_FALSE (ask().has_value()) << "no answer past the bound";
        const auto pid = juce::File (scratch.at ("pid")).loadFileAsString().trim().getIntValue();
        ASSERT_GT (pid, 0);
        EXPECT_NE (::kill (pid, 0), 0) << "ended";
    }
    ::unlink (program.c_str());
    writeChooser (program, "ls -l /proc/$$/fd > '" + scratch.at ("fds") + "'; echo /chosen/out.zip");
    {
        SCOPED_TRACE ("SIGCHLD ignored");
        EXPECT_EQ (inChild ([&] {
                       ::signal (SIGCHLD, SIG_IGN);
                       const auto chosen = ask();
                       return chosen.has_value() && chosen->getFullPathName() == "/chosen/out.zip" ? 0 : 1;
                   }),
                   0);
    }
    {
        SCOPED_TRACE ("no standard input or output of its own");
        EXPECT_EQ (inChild ([&] {
                       ::close (STDIN_FILENO);
                       ::close (STDOUT_FILENO);
                       const auto chosen = ask();
                       return chosen.has_value() && chosen->getFullPathName() == "/chosen/out.zip" ? 0 : 1;
                   }),
                   0);
    }
    {
        SCOPED_TRACE ("a descriptor of ours not closed on exec");
        int pair[2];
        ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM, 0, pair), 0);
        struct stat socketInfo {};
        ASSERT_EQ (::fstat (pair[0], &socketInfo), 0);
        const auto chosen = ask();
        ::close (pair[0]);
        ::close (pair[1]);
        ASSERT_TRUE (chosen.has_value());
        const auto fds = juce::File (scratch.at ("fds")).loadFileAsString();
        EXPECT_FALSE (fds.contains ("socket:[" + juce::String ((juce::int64) socketInfo.st_ino) + "]")) << fds;
    }
    {
        SCOPED_TRACE ("in a folder others may write");
        ASSERT_EQ (::chmod (scratch.at ("bin").c_str(), 0777), 0);
        EXPECT_EQ (programInPath ("zenity"), "");
        EXPECT_FALSE (ask().has_value()) << "not run";
        ASSERT_EQ (::chmod (scratch.at ("bin").c_str(), 0700), 0);
        EXPECT_EQ (programInPath ("zenity"), program);
    }
    {
        SCOPED_TRACE ("a link to a program in a folder others may write");
        ASSERT_EQ (::mkdir (scratch.at ("open").c_str(), 0777), 0);
        ASSERT_EQ (::chmod (scratch.at ("open").c_str(), 0777), 0);
        ASSERT_EQ (::rename (program.c_str(), scratch.at ("open/zenity").c_str()), 0);
        ASSERT_EQ (::symlink (scratch.at ("open/zenity").c_str(), program.c_str()), 0);
        EXPECT_EQ (programInPath ("zenity"), "") << "the folder of the file the link leads to is judged";
        ASSERT_EQ (::chmod (scratch.at ("open").c_str(), 0700), 0);
        EXPECT_EQ (programInPath ("zenity"), scratch.at ("open/zenity")) << "named where the file is";
        ASSERT_EQ (::unlink (program.c_str()), 0);
        ASSERT_EQ (::rename (scratch.at ("open/zenity").c_str(), program.c_str()), 0);
    }
    {
        SCOPED_TRACE ("a folder of PATH reached through a link");
        // The path given back names the file held, through no link: one handed on to another
        // program (the privilege helper runs it by name) can be changed by nobody on the way.
        ASSERT_EQ (::symlink (scratch.at ("bin").c_str(), scratch.at ("linked").c_str()), 0);
        const ScopedVariable linkedPath ("PATH", scratch.at ("linked").c_str());
        EXPECT_EQ (programInPath ("zenity"), program);
    }
    if (::geteuid() == 0)
    {
        SCOPED_TRACE ("another user's program");
        ASSERT_EQ (::chown (program.c_str(), 65534, 65534), 0);
        EXPECT_EQ (programInPath ("zenity"), "");
    }
}

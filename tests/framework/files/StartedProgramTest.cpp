// What a started program is, inherits and runs: every program starts through one start, only a
// program the rule accepts (and its interpreter, at any depth) runs, and what it gets from us is
// chosen, whatever the host or another user set up.
#include "framework/files/DescriptorFiles.h"
#include "framework/files/FileHooks.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/StartedProgram.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/InChild.h"
#include "support/OwnedScratch.h"
#include "support/ScopedVariable.h"

namespace
{
constexpr uid_t nobody = 65534;

/** What the file at path holds once it is there (a program writes it, then renames it into
    place), waited for up to ten seconds; empty where it never came. */
std::string waitForFile (const std::string& path)
{
    for (int tries = 0; tries < 10000; ++tries)
    {
        if (juce::File (path).existsAsFile())
            return juce::File (path).loadFileAsString().toStdString();
        ::usleep (1000);
    }
    return {};
}

/** The value of the line "name=value" of text, nullopt where there is none. */
std::optional<std::string> valueIn (const std::string& text, const std::string& name)
{
    const auto at = text.find ("\n" + name + "=");
    if (at == std::string::npos)
        return std::nullopt;
    const auto start = at + name.size() + 2;
    return text.substr (start, text.find ('\n', start) - start);
}

unsigned long long hexIn (const std::string& text, const std::string& name)
{
    return std::stoull (valueIn (text, name).value_or ("ffffffffffffffff"), nullptr, 16);
}
} // namespace

// Whatever the host set up (signals it ignores or holds back, SIGCHLD ignored so that it reaps
// nothing, a descriptor it left open across exec, its working folder, an environment that would
// change the code a program loads or where it finds its helpers), a started program gets what is
// chosen for it, by each start: detached, and run for its answer.
TEST (StartedProgram, WhatAProgramInheritsIsChosen)
{
    OwnedScratch scratch;
    const auto bin = scratch.folder ("bin");
    const auto open = scratch.folder ("open", 0777);
    const auto sticky = scratch.folder ("sticky", 01777);
    const auto data = scratch.folder ("data");
    const auto home = scratch.folder ("home");
    const auto here = scratch.folder ("here", 0755, ::geteuid() == 0 ? nobody : ::geteuid());
    const auto report = scratch.at ("report");
    // A session bus and an X authority file of the runner's, and the same where others may write.
    const auto socketAt = [] (const std::string& path) {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", path.c_str());
        const bool bound = fd >= 0 && ::bind (fd, (const sockaddr*) &address, sizeof (address)) == 0;
        if (fd >= 0)
            ::close (fd); // the socket file stays
        return bound;
    };
    ASSERT_TRUE (socketAt (data + "/bus") && socketAt (open + "/bus"));
    scratch.file ("data/xauth", "");
    scratch.file ("open/xauth", "");
    // Perl, which takes its signal mask as it finds it (a shell clears its own).
    scratch.file ("bin/prog", "#!/usr/bin/perl\n"
                              "my @fds = map { 'fd' . (split m{/})[-1] . '=' . (readlink || '') } glob ('/proc/self/fd/*');\n"
                              "open my $status, '<', '/proc/self/status' or die;\n"
                              "my @signals = map { /^(Sig\\w+):\\s*(\\S+)/ ? \"$1=$2\" : () } <$status>;\n"
                              "open my $out, '>', '" + report + ".part' or die;\n"
                              "print $out \"\\ncwd=\", readlink ('/proc/self/cwd'), \"\\n\", map ({ \"$_\\n\" } @fds, @signals), "
                              "map ({ \"$_=$ENV{$_}\\n\" } sort keys %ENV);\n"
                              "close $out or die;\n"
                              "rename '" + report + ".part', '" + report + "' or die;\n"
                              "print \"answered\\n\";\n"
                              "exit 7;\n");
    for (const bool detached : { true, false })
    {
        SCOPED_TRACE (detached ? "started detached" : "run for its answer");
        juce::File (report).deleteFile();
        int pair[2];
        ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM, 0, pair), 0);
        struct stat socketInfo {};
        ASSERT_EQ (::fstat (pair[0], &socketInfo), 0);
        const auto outcome = inChild ([&] {
            ::signal (SIGCHLD, SIG_IGN);
            ::signal (SIGTERM, SIG_IGN);
            sigset_t held;
            ::sigemptyset (&held);
            ::sigaddset (&held, SIGUSR1);
            ::sigprocmask (SIG_BLOCK, &held, nullptr);
            if (::chdir (here.c_str()) != 0)
                return 98;
            ::setenv ("PATH", (":.:relative:" + open + ":" + bin + ":" + sticky + ":/usr/bin:/bin").c_str(), 1);
            for (const auto* name : { "LD_PRELOAD", "LD_LIBRARY_PATH", "IFS", "ENV", "BASH_ENV", "PYTHONPATH", "PERL5LIB", "BROWSER", "GTK_MODULES" })
                ::setenv (name, (open + "/planted").c_str(), 1);
            ::setenv ("DISPLAY", ":77", 1);
            ::setenv ("LANG", "de_DE.UTF-8", 1);
            ::setenv ("LC_ALL", "de_DE.UTF-8", 1);
            ::setenv ("XDG_CURRENT_DESKTOP", "KDE", 1);
            ::setenv ("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + data + "/b%75s,guid=0;unix:path=" + data + "/bus").c_str(), 1);
            ::setenv ("WAYLAND_DISPLAY", (data + "/bus").c_str(), 1);
            ::setenv ("XAUTHORITY", (data + "/xauth").c_str(), 1);
            ::setenv ("HOME", home.c_str(), 1);
            ::setenv ("XDG_CONFIG_HOME", open.c_str(), 1);
            ::setenv ("XDG_DATA_HOME", here.c_str(), 1);
            ::setenv ("XDG_DATA_DIRS", (open + ":" + data + "::relative:" + sticky).c_str(), 1);
            if (detached)
                return startProgram ({ "prog" }) == 0 ? 0 : 1;
            const auto answer = runProgramForAnswer ({ "prog" }, { "WINDOWID=42", "LD_PRELOAD=" + open + "/given", "PATH=" + open,
                                                                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + data + "/bus;unix:abstract=/x",
                                                                "WAYLAND_DISPLAY=" + open + "/bus",
                                                                "XAUTHORITY=" + open + "/xauth" },
                                                     100, {});
            return answer.output == "answered\n" ? answer.status : 1;
        });
        ::close (pair[0]);
        ::close (pair[1]);
        EXPECT_EQ (outcome, detached ? 0 : 7) << "the status is the program's, SIGCHLD ignored or not";

        const auto got = waitForFile (report);
        ASSERT_FALSE (got.empty());
        EXPECT_EQ (valueIn (got, "cwd"), "/") << "a working folder chosen, not one another user owns";
        EXPECT_EQ (valueIn (got, "fd0"), "/dev/null");
        EXPECT_EQ (valueIn (got, "fd1").value_or ("").rfind (detached ? "/dev/null" : "pipe:", 0), 0u) << got;
        EXPECT_EQ (valueIn (got, "fd2"), "/dev/null");
        EXPECT_EQ (got.find ("socket:[" + std::to_string (socketInfo.st_ino) + "]"), std::string::npos) << "no descriptor of ours: " << got;
        EXPECT_EQ (hexIn (got, "SigBlk"), 0u) << "nothing held back";
        EXPECT_EQ (hexIn (got, "SigIgn") & (1ull << (SIGTERM - 1)), 0u) << "SIGTERM back at its default";

        EXPECT_EQ (valueIn (got, "PATH"), bin + ":/usr/bin:/bin") << "only the folders the rule accepts, whatever the caller gives";
        for (const auto* name : { "LD_PRELOAD", "LD_LIBRARY_PATH", "IFS", "ENV", "BASH_ENV", "PYTHONPATH", "PERL5LIB", "BROWSER", "GTK_MODULES" })
            EXPECT_FALSE (valueIn (got, name).has_value()) << name;
        EXPECT_EQ (valueIn (got, "DISPLAY"), ":77");
        EXPECT_EQ (valueIn (got, "LANG"), "de_DE.UTF-8");
        EXPECT_EQ (valueIn (got, "LC_ALL"), "de_DE.UTF-8");
        EXPECT_EQ (valueIn (got, "XDG_CURRENT_DESKTOP"), "KDE");
        // Another user's bus or authority file, where others may swap it, would answer the helper.
        EXPECT_EQ (valueIn (got, "DBUS_SESSION_BUS_ADDRESS"),
                   detached ? std::optional<std::string> ("unix:path=" + data + "/b%75s,guid=0;unix:path=" + data + "/bus") : std::nullopt);
        EXPECT_EQ (valueIn (got, "WAYLAND_DISPLAY"), detached ? std::optional<std::string> (data + "/bus") : std::nullopt);
        EXPECT_EQ (valueIn (got, "XAUTHORITY"), detached ? std::optional<std::string> (data + "/xauth") : std::nullopt);
        EXPECT_EQ (valueIn (got, "HOME"), home);
        EXPECT_FALSE (valueIn (got, "XDG_CONFIG_HOME").has_value()) << "a folder others may write chooses nothing";
        EXPECT_EQ (valueIn (got, "XDG_DATA_HOME").has_value(), ::geteuid() != 0) << "another user's folder chooses nothing";
        EXPECT_EQ (valueIn (got, "XDG_DATA_DIRS"), data);
        EXPECT_EQ (valueIn (got, "WINDOWID"), detached ? std::nullopt : std::optional<std::string> ("42"));
    }
}

// Only a program the rule accepts runs: found in a folder of PATH that nobody but root and the
// runner may change or write, reached through links of theirs only, a script only where its
// "#!" interpreter (by path, or the program "env" would find) passes the rule too, at any depth.
// Each program writes its name into a record once it runs.
TEST (StartedProgram, OnlyWhatTheRuleAcceptsRunsAtAnyDepth)
{
    const bool root = ::geteuid() == 0;
    const struct
    {
        const char* what;
        bool needsRoot;
        /** Makes the setup in scratch with a record file: PATH's folders before the good one (bin), and the program run. */
        std::function<std::vector<std::string> (const OwnedScratch&, const std::string& record, std::string& pathBefore)> make;
        const char* ran; ///< what the record holds after the run: the programs that ran, in order
    } cases[] = {
        { "a script of the runner's", false,
          [] (const OwnedScratch& s, const std::string& r, std::string&) {
              s.file ("bin/prog", "#!/bin/sh\necho prog >> '" + r + "'\n");
              return std::vector<std::string> { "prog" };
          },
          "prog" },
        { "the name in a folder of PATH others may write", false,
          [] (const OwnedScratch& s, const std::string& r, std::string& before) {
              before = s.folder ("open", 0777);
              s.file ("open/prog", "#!/bin/sh\necho planted >> '" + r + "'\n");
              return std::vector<std::string> { "prog" };
          },
          "" },
        { "the name in a sticky folder of PATH every user may write", false,
          [] (const OwnedScratch& s, const std::string& r, std::string& before) {
              before = s.folder ("sticky", 01777);
              s.file ("sticky/prog", "#!/bin/sh\necho planted >> '" + r + "'\n");
              return std::vector<std::string> { "prog" };
          },
          "" },
        { "an interpreter in a folder others may write", false,
          [] (const OwnedScratch& s, const std::string& r, std::string&) {
              s.folder ("open", 0777);
              const auto interpreter = s.file ("open/interp", "#!/bin/sh\necho interp >> '" + r + "'\nexec /bin/sh \"$@\"\n");
              s.file ("bin/prog", "#!" + interpreter + "\necho prog >> '" + r + "'\n");
              return std::vector<std::string> { "prog" };
          },
          "" },
        { "an interpreter's interpreter in a folder others may write", false,
          [] (const OwnedScratch& s, const std::string& r, std::string&) {
              s.folder ("open", 0777);
              const auto deep = s.file ("open/deep", "#!/bin/sh\necho deep >> '" + r + "'\nexec /bin/sh \"$@\"\n");
              const auto interpreter = s.file ("bin/interp", "#!" + deep + "\nexec /bin/sh \"$@\"\n");
              s.file ("bin/prog", "#! " + interpreter + " \t\necho prog >> '" + r + "'\n");
              return std::vector<std::string> { "prog" };
          },
          "" },
        { "a relative interpreter", false,
          [] (const OwnedScratch& s, const std::string& r, std::string&) {
              s.file ("bin/prog", "#!bin/sh\necho prog >> '" + r + "'\n");
              return std::vector<std::string> { "prog" };
          },
          "" },
        { "env finds a program others may write first", false,
          [] (const OwnedScratch& s, const std::string& r, std::string&) {
              s.file ("bin/prog", "#!/usr/bin/env helperx\necho prog >> '" + r + "'\n");
              s.file ("bin/helperx", "#!/bin/sh\necho helperx >> '" + r + "'\nexec /bin/sh \"$@\"\n", 0777);
              return std::vector<std::string> { "prog" };
          },
          "" },
        { "env -S finds a program others may write first", false,
          [] (const OwnedScratch& s, const std::string& r, std::string&) {
              s.file ("bin/prog", "#!/usr/bin/env -S helperx -e\necho prog >> '" + r + "'\n");
              s.file ("bin/helperx", "#!/bin/sh\necho helperx >> '" + r + "'\nexec /bin/sh \"$@\"\n", 0777);
              return std::vector<std::string> { "prog" };
          },
          "" },
        { "env looks only where the rule lets it", false,
          [] (const OwnedScratch& s, const std::string& r, std::string& before) {
              before = s.folder ("open", 0777);
              s.file ("open/helperx", "#!/bin/sh\necho planted >> '" + r + "'\nexec /bin/sh \"$@\"\n");
              s.file ("bin/helperx", "#!/bin/sh\necho helperx >> '" + r + "'\nexec /bin/sh \"$@\"\n");
              s.file ("bin/prog", "#!/usr/bin/env helperx\necho prog >> '" + r + "'\n");
              return std::vector<std::string> { "prog" };
          },
          "helperx\nprog" },
        { "env with nothing to run but the script", false,
          [] (const OwnedScratch& s, const std::string& r, std::string&) {
              s.file ("bin/prog", "#!/usr/bin/env\necho prog >> '" + r + "'\n");
              return std::vector<std::string> { "prog" };
          },
          "" },
        { "a program by path in a folder others may write", false,
          [] (const OwnedScratch& s, const std::string& r, std::string&) {
              s.folder ("open", 0777);
              return std::vector<std::string> { s.file ("open/prog", "#!/bin/sh\necho planted >> '" + r + "'\n") };
          },
          "" },
        { "another user's link in the runner's folder of PATH", true,
          [] (const OwnedScratch& s, const std::string& r, std::string&) {
              s.folder ("kept", 0755);
              const auto program = s.file ("kept/prog", "#!/bin/sh\necho prog >> '" + r + "'\n");
              EXPECT_EQ (::symlink (program.c_str(), s.at ("bin/prog").c_str()), 0);
              EXPECT_EQ (::lchown (s.at ("bin/prog").c_str(), nobody, nobody), 0);
              return std::vector<std::string> { "prog" };
          },
          "" },
        { "the runner's link in another user's folder of PATH", true,
          [] (const OwnedScratch& s, const std::string& r, std::string& before) {
              const auto program = s.file ("bin/real", "#!/bin/sh\necho real >> '" + r + "'\n");
              before = s.folder ("theirs", 0755, nobody);
              EXPECT_EQ (::symlink (program.c_str(), s.at ("theirs/prog").c_str()), 0);
              return std::vector<std::string> { "prog" };
          },
          "" },
        { "another user's interpreter in their own folder", true,
          [] (const OwnedScratch& s, const std::string& r, std::string&) {
              s.folder ("theirs", 0755, nobody);
              const auto interpreter = s.file ("theirs/interp", "#!/bin/sh\necho interp >> '" + r + "'\nexec /bin/sh \"$@\"\n", 0755, nobody);
              s.file ("bin/prog", "#!" + interpreter + "\necho prog >> '" + r + "'\n");
              return std::vector<std::string> { "prog" };
          },
          "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.needsRoot && ! root)
            continue;
        OwnedScratch scratch;
        const auto bin = scratch.folder ("bin");
        const auto record = scratch.at ("record");
        std::string before;
        const auto args = c.make (scratch, record, before);
        const ScopedVariable path ("PATH", ((before.empty() ? "" : before + ":") + bin + ":/usr/bin:/bin").c_str());
        // Bounded, should one run that runs for ever (env running the script again).
        const auto until = juce::Time::getMillisecondCounter() + 20000;
        const auto answer = runProgramForAnswer (args, {}, 100, [until] { return juce::Time::getMillisecondCounter() > until; });
        EXPECT_EQ (answer.status, *c.ran != 0 ? 0 : -1);
        EXPECT_EQ (juce::File (record).loadFileAsString().trim(), juce::String (c.ran));
        juce::File (record).deleteFile();
        EXPECT_EQ (startProgram (args), *c.ran != 0 ? 0 : -1) << "detached alike";
        if (*c.ran != 0)
            waitForFile (record);
    }
}

// A program runs from the file that was judged, never by its name again: a file put at the name
// after the look is not the one run, by either start.
TEST (StartedProgram, TheFileJudgedIsTheOneThatRuns)
{
    for (const bool detached : { false, true })
    {
        SCOPED_TRACE (detached ? "started detached" : "run for its answer");
        OwnedScratch scratch;
        scratch.folder ("bin");
        const auto record = scratch.at ("record");
        const auto program = scratch.file ("bin/prog", "#!/bin/sh\necho judged > '" + record + ".part'; mv '" + record + ".part' '" + record + "'\n");
        const auto other = scratch.file ("other", "#!/bin/sh\necho other > '" + record + ".part'; mv '" + record + ".part' '" + record + "'\n");
        fileHooks().starting = [&] (const std::string&) { ::rename (other.c_str(), program.c_str()); };
        const auto started = detached ? startProgram ({ program }) : runProgramForAnswer ({ program }, {}, 100, {}).status;
        fileHooks().starting = nullptr;
        EXPECT_EQ (started, 0);
        EXPECT_EQ (waitForFile (record), "judged\n");
    }
}

namespace
{
/** The processes whose parent is pid, from every thread's list of children. */
std::vector<pid_t> childrenOf (pid_t pid)
{
    std::vector<pid_t> found;
    const auto tasks = "/proc/" + std::to_string (pid) + "/task";
    const Descriptor folder (openFolder (tasks, FolderUse::listNames, LinkRule::read));
    std::vector<std::string> threads;
    if (folder.fd < 0 || ! namesInFolder (folder.fd, threads))
        return found;
    for (const auto& thread : threads)
        for (const auto& word : juce::StringArray::fromTokens (juce::File (tasks + "/" + thread + "/children").loadFileAsString(), false))
            if (word.getIntValue() > 0)
                found.push_back ((pid_t) word.getIntValue());
    return found;
}
} // namespace

// The process of ours that waits for a program may end before the program is asked to (killed by
// the user, say): the ask then fails, and never raises SIGPIPE in the host, which would end it.
TEST (StartedProgram, AnAskToAWaiterThatHasEndedNeverEndsTheHost)
{
    std::vector<pid_t> killed;
    const auto stop = [&killed] {
        if (killed.empty())
            for (const auto waiter : childrenOf (::getpid()))
            {
                for (const auto program : childrenOf (waiter))
                    killed.push_back (program), ::kill (program, SIGKILL);
                killed.push_back (waiter);
                ::kill (waiter, SIGKILL);
                // Ended, its descriptors closed: a zombie until the start reaps it.
                const auto state = "/proc/" + std::to_string (waiter) + "/stat";
                for (int tries = 0; tries < 10000 && ! juce::File (state).loadFileAsString().fromLastOccurrenceOf (")", false, false).trim().startsWith ("Z"); ++tries)
                    ::usleep (1000);
            }
        return true;
    };
    const auto answer = runProgramForAnswer ({ "/bin/sleep", "600" }, {}, 100, stop);
    EXPECT_FALSE (killed.empty()) << "no process of ours waited for the program";
    EXPECT_NE (answer.status, 0);
}

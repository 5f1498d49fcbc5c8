// kestrum-host render's outputs against hostile files and paths, failed writes and signals: refused
// quickly, nothing half-written left, and what a killed render left removed by the next one.
#include "support/KestrumHostFixture.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** A temporary of output's in folder (".output.…") that holds something by now, or none. */
juce::File temporaryHoldingAudio (const juce::File& folder, const std::string& output)
{
    // Matches names beginning with "." + output + ".", so "out.wav" matches ".out.wav.tmp-…" but
    // not "out.wav" itself. It returns the first such file whose size is above zero, so a
    // temporary that has been made but holds nothing yet doesn't count.
    for (const auto& name : namesIn (folder))
        if (name.rfind ("." + output + ".", 0) == 0)
            if (const auto file = folder.getChildFile (juce::String::fromUTF8 (name.data(), (int) name.size())); file.getSize() > 0)
                return file;
    // A default juce::File means none, and callers compare against it.
    return {};
}

/** Starts kestrum-host with words (after the program) in the background, its output thrown away:
    its process id, or 0. */
pid_t startQuietly (const std::vector<std::string>& words)
{
    // exe and the caller's words stay alive until posix_spawn returns, since args only holds their
    // c_str pointers.
    const std::string exe = KESTRUM_HOST_EXE;
    std::vector<const char*> args { exe.c_str() };
    for (auto& word : words)
        args.push_back (word.c_str());
    // The argument list handed to posix_spawn must end in a null pointer.
    args.push_back (nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init (&quiet);
    // These opens happen in the child only: the background render's stdout and stderr go to
    // /dev/null, and the test's own output is left alone.
    posix_spawn_file_actions_addopen (&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno. Any failure becomes pid 0,
    // which callers reject with ASSERT_GT or EXPECT_GT.
    if (posix_spawn (&pid, exe.c_str(), &quiet, nullptr, const_cast<char* const*> (args.data()), environ) != 0)
        pid = 0;
    // Runs whether or not the spawn succeeded, since the file actions were initialised either way.
    posix_spawn_file_actions_destroy (&quiet);
    return pid;
}
} // namespace

// Each case runs "render" with its arguments and must end within 30 seconds with exit code 1 and
// its message, not the usage text. The folder's snapshot must match the one taken just before that
// case.
TEST_F (KestrumHost, HostileFilesAndPathsAreRefusedQuicklyAndLeaveEverythingAsItWas)
{
    const auto in = writeInput ("in.wav", 2);
    const auto bytes = wavBytes (3, 2000, 32, 8000, 8000); // one frame of 2,000 channels
    folder.getChildFile ("wide.wav").replaceWithData (bytes.getData(), bytes.getSize());
    folder.getChildFile ("precious.txt").replaceWithText ("keep me");
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("folder.wav").createDirectory();
    // /dev/full is a character device whose writes fail with "No space left on device". Linking to
    // it gives an output that is not a regular file.
    ASSERT_EQ (::symlink ("/dev/full", path ("device.wav").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("in.wav", path ("link.wav").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("precious.txt", path ("link.json").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("nowhere.wav", path ("gone.wav").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("gone.json", path ("gone.json").toRawUTF8()), 0); // a loop
    // Without read permission.
    writeInput ("locked.wav", 1);
    folder.getChildFile ("locked.json").replaceWithText ("{}");
    // Mode 0 takes away read permission. The cases that depend on it are marked locked, and a
    // non-empty cannotLock gives the reason they are skipped.
    ASSERT_EQ (::chmod (path ("locked.wav").toRawUTF8(), 0), 0);
    ASSERT_EQ (::chmod (path ("locked.json").toRawUTF8(), 0), 0);
    folder.getChildFile ("shut").createDirectory();
    // Mode 0555 leaves the folder listable but not writable, so no state file can be made inside
    // it.
    ASSERT_EQ (::chmod (path ("shut").toRawUTF8(), 0555), 0);
    const auto cannotLock = lockFiles (folder.getChildFile ("locked.json"));

    const auto out = path ("out.wav");
    const struct
    {
        const char* name;
        juce::StringArray args;
        juce::String message;
        // Marks the cases that rely on the permissions set above. It is also handed to run as its
        // third argument.
        bool locked = false;
    } cases[] = {
        { "unreadable input", { path ("locked.wav"), out }, "locked.wav': Permission denied", true },
        { "unreadable sidechain", { in, out, "--sidechain", path ("locked.wav") }, "locked.wav': Permission denied", true },
        { "unreadable state", { in, out, "--state-in", path ("locked.json") }, "cannot read the state file '" + path ("locked.json") + "': Permission denied", true },
        { "large frame", { path ("wide.wav"), out }, "has 2000 channels" },
        { "output is the input", { in, in }, "name the same file" },
        { "output is the input through ..", { in, path ("sub/../in.wav") }, "name the same file" },
        { "output is the input through a link", { in, path ("link.wav") }, "name the same file" },
        { "report is the input", { in, out, "--report", in }, "name the same file" },
        { "report is the output", { in, out, "--report", out }, "name the same file" },
        { "state is the output", { in, out, "--state-out", out }, "name the same file" },
        { "report is the state restored", { in, out, "--state-in", path ("precious.txt"), "--report", path ("link.json") }, "name the same file" },
        { "a device as output", { in, path ("device.wav") }, "not a regular file" },
        // A write that fails names the file by its role, as every message does.
        { "a device that takes nothing as report", { in, out, "--report", "/dev/full" }, "cannot write --report ('/dev/full'): No space left on device" },
        { "a folder as output", { in, path ("folder.wav") }, "cannot write the output ('" + path ("folder.wav") + "'): it is a folder" },
        { "a folder as report", { in, out, "--report", path ("sub") }, "cannot write --report ('" + path ("sub") + "'): it is a folder" },
        { "a state in a folder its user may not write", { in, out, "--state-out", path ("shut/state.json") },
          "cannot write --state-out ('" + path ("shut/state.json") + "'): Permission denied", true },
        { "a link to nothing as output", { in, path ("gone.wav") }, "it is a symbolic link to 'nowhere.wav', which leads to no file" },
        { "a link to nothing as report", { in, out, "--report", path ("gone.json") }, "it is a symbolic link to 'gone.json'" },
        { "a report that cannot be made", { in, out, "--state-out", path ("state.json"), "--report", "/proc/kestrum-report.json" }, "cannot write --report ('/proc/kestrum-report.json')" },
        { "a state that cannot be made", { in, out, "--report", path ("report.json"), "--state-out", "/proc/kestrum-state.json" }, "cannot write --state-out ('/proc/kestrum-state.json')" },
    };
    // Skipped case names are collected so that every other case still runs and the skip is
    // reported once, after the loop.
    juce::StringArray notRun;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.locked && cannotLock.isNotEmpty())
        {
            notRun.add (c.name);
            continue;
        }
        // The snapshot is taken per case, so a failing case is caught on its own rather than
        // hiding in the cases after it.
        const auto before = snapshot (folder);
        auto args = c.args;
        // The fixture's run takes the subcommand as part of its arguments, so "render" goes first.
        args.insert (0, "render");
        const auto r = run (args, std::chrono::seconds (30), c.locked);
        EXPECT_FALSE (r.timedOut);
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
        EXPECT_FALSE (r.output.contains ("usage:")) << "a clear error, not the usage";
        EXPECT_TRUE (snapshot (folder) == before) << "nothing written, replaced or left behind";
    }
    // Both device cases must leave /dev/full a character device, not replace it with a regular
    // file.
    struct stat device {};
    ASSERT_EQ (::stat ("/dev/full", &device), 0);
    EXPECT_TRUE (S_ISCHR (device.st_mode)) << "the device is still a device";
    // GTEST_SKIP comes after the loop, so the results of the cases that did run still count.
    if (! notRun.isEmpty())
        GTEST_SKIP() << "every case ran but " << notRun.joinIntoString (", ") << ", since " << cannotLock;
}

// Two renders of the same long input: one whose writes fail, and one stopped by SIGINT. Both must
// leave the folder exactly as the snapshot found it.
TEST_F (KestrumHost, AWriteThatFailsOrAnInterruptLeavesNothingBehind)
{
    // A minute of stereo silence, long enough at "Insane" to be interrupted while it renders.
    const auto bytes = wavBytes (3, 2, 32, 60 * 48000 * 8, 60 * 48000 * 8);
    folder.getChildFile ("long.wav").replaceWithData (bytes.getData(), bytes.getSize());
    folder.getChildFile ("out.wav").replaceWithText ("the user's old output");
    const auto before = snapshot (folder);

    // A file size limit fails the output's writes as a full disk would.
    juce::ChildProcess limited;
    // prlimit caps the host's file size at 200,000 bytes. A minute of audio is far larger, so the
    // output's writes fail part-way with "File too large".
    ASSERT_TRUE (limited.start (juce::StringArray { "prlimit", "--fsize=200000", "--", KESTRUM_HOST_EXE, "render", path ("long.wav"),
                                                    path ("out.wav"), "--state-out", path ("state.json") },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    // Reads until the process closes its pipes, then waits up to 60 seconds for it to end before
    // taking its exit code.
    const auto output = limited.readAllProcessOutput();
    limited.waitForProcessToFinish (60000);
    EXPECT_EQ (limited.getExitCode(), 1u) << output;
    EXPECT_TRUE (output.contains ("cannot write the output ('" + path ("out.wav") + "'): File too large")) << output;
    // The snapshot holds the old text in out.wav, so equality means the old output is untouched
    // and neither state.json nor a temporary exists.
    EXPECT_TRUE (snapshot (folder) == before) << "the old output stays, no state file, no temporary";

    // Interrupted once its temporary output exists.
    const auto pid = startQuietly ({ "render", path ("long.wav").toStdString(), path ("out.wav").toStdString(), "--report",
                                     path ("report.json").toStdString(), "--set", "Precision=Insane" });
    ASSERT_GT (pid, 0);
    // The interrupt is sent only once the temporary holds audio, so it lands while the render is
    // writing, not before its output exists.
    const bool rendering = waitInFolder (folder, [&] { return temporaryHoldingAudio (folder, "out.wav") != juce::File(); }, 30000);
    ASSERT_TRUE (rendering) << "no temporary output appeared";
    ::kill (pid, SIGINT);
    int status = 0;
    // Reaps the child and fills status, which the check below reads.
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    // WIFSIGNALED with SIGINT means the process ended from the signal, not by finishing and
    // exiting.
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGINT) << "ended by the interrupt, before the render finished";
    // report.json was asked for too, so equality shows that neither it nor the temporary output
    // remains.
    EXPECT_TRUE (snapshot (folder) == before) << "the temporary output and report are gone";
}

// A stopped render stands for a slow but live writer, and a SIGKILLed one leaves its temporary
// behind. A later render to another file must remove only the dead one's leftover.
TEST_F (KestrumHost, TheNextRenderRemovesWhatAKilledOneLeftButNotWhatALiveOneWrites)
{
    // A minute of stereo silence in blocks of one frame renders for many seconds: each render is
    // stopped or killed long before it could end.
    const auto bytes = wavBytes (3, 2, 32, 60 * 48000 * 8, 60 * 48000 * 8);
    folder.getChildFile ("long.wav").replaceWithData (bytes.getData(), bytes.getSize());
    const auto in = writeInput ("in.wav", 2, false, 48000.0, 0.2);
    // Another program's temporary of the same pattern, of a file kestrum-host never writes.
    folder.getChildFile (".notes.txt.tmp-123-abcdef").replaceWithText ("not ours");

    // Renders long.wav one frame per block to the named output, in the background.
    const auto start = [&] (const char* output) {
        const auto pid = startQuietly ({ "render", path ("long.wav").toStdString(), path (output).toStdString(), "--block", "1" });
        EXPECT_GT (pid, 0);
        return pid;
    };
    // The render's temporary, once it holds audio: held by then, as it is from its making.
    const auto temporaryOf = [&] (const char* output) {
        juce::File found;
        // The assignment inside the predicate keeps the file last found. If the 30-second wait
        // runs out, found stays empty and the caller's ASSERT_NE reports it.
        waitInFolder (folder, [&] { return (found = temporaryHoldingAudio (folder, output)) != juce::File(); }, 30000);
        return found;
    };
    // Returns true only if waitpid reaped this very pid and its status shows SIGKILL. pid is
    // zeroed either way so that Ender never signals an id already reaped.
    const auto end = [] (pid_t& pid) {
        ::kill (pid, SIGKILL);
        int status = 0;
        const bool killed = ::waitpid (pid, &status, 0) == pid && WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL;
        pid = 0;
        return killed;
    };
    pid_t live = 0, killed = 0;
    // Whatever fails, no render is left running or stopped.
    struct Ender
    {
        // References, so the destructor sees the pids assigned after ender is made.
        pid_t& a;
        pid_t& b;
        ~Ender()
        {
            // SIGKILL also ends a process stopped by SIGSTOP, so the stopped live render is ended
            // and reaped too. A kill that fails means there is no such process and nothing to wait
            // for.
            for (auto pid : { a, b })
                if (pid > 0 && ::kill (pid, SIGKILL) == 0)
                    ::waitpid (pid, nullptr, 0);
        }
    } const ender { live, killed };

    live = start ("live.wav");
    const auto liveTemporary = temporaryOf ("live.wav");
    ASSERT_NE (liveTemporary, juce::File()) << "no temporary output appeared";
    ::kill (live, SIGSTOP); // a writer that takes its time: alive, and holding its temporary

    killed = start ("killed.wav");
    const auto killedTemporary = temporaryOf ("killed.wav");
    ASSERT_NE (killedTemporary, juce::File()) << "no temporary output appeared";
    // SIGKILL cannot be caught, so the render has no chance to remove its temporary, which the
    // next check relies on.
    ASSERT_TRUE (end (killed));
    ASSERT_TRUE (killedTemporary.existsAsFile()) << "SIGKILL leaves the temporary behind";

    // The next render, to next.wav, removes the killed render's temporary but must keep the
    // stopped one's, because that process still exists.
    ASSERT_EQ (run ({ "render", in, path ("next.wav") }).exitCode, 0);
    EXPECT_FALSE (killedTemporary.exists()) << "the killed render's leftover is gone";
    EXPECT_TRUE (liveTemporary.existsAsFile()) << "the live render's temporary stays";

    // Once the live render is killed as well, a second render finds its temporary a leftover too.
    ASSERT_TRUE (end (live));
    ASSERT_EQ (run ({ "render", in, path ("next.wav") }).exitCode, 0);
    EXPECT_FALSE (liveTemporary.exists()) << "once its render ended, it is a leftover too";
    // Each expected name is erased from the copy; erase returns 1 when the name was present.
    auto after = snapshot (folder);
    for (auto* name : { "long.wav", "in.wav", "next.wav", ".notes.txt.tmp-123-abcdef" })
        EXPECT_EQ (after.erase (name), 1u) << name;
    // The message, with its after.begin(), is only built when the check fails, that is when after
    // is not empty.
    EXPECT_TRUE (after.empty()) << "nothing else: " << after.begin()->first;
}

// In a folder every user may write (root's, 1777), a render removes only its own leftovers:
// another user's files whose names look like a killed render's stay.
TEST_F (KestrumHost, AnotherUsersLookAlikeLeftoversInASharedFolderStayAfterARender)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to plant another user's files";
    const auto shared = folder.getChildFile ("shared");
    ASSERT_TRUE (shared.createDirectory());
    // Mode 01777 makes the folder writable by everyone, with the sticky bit set, like a shared
    // temporary folder.
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
    const char* theirs[] = { ".mix.wav.tmp-4242-0123456789abcdef", ".notes.wave.tmp-77-00000000000000ff", ".out.wav.tmp-4242-0123456789abcdef" };
    for (const auto* name : theirs)
    {
        ASSERT_TRUE (shared.getChildFile (name).replaceWithText ("theirs"));
        // Hands each file to uid and gid 65534, an owner other than the root user running the
        // test.
        ASSERT_EQ (::chown (shared.getChildFile (name).getFullPathName().toRawUTF8(), 65534, 65534), 0);
    }
    const auto in = writeInput ("in.wav", 2, false, 48000.0, 0.1);

    // Running as root, the render could remove any of these files; they must stay because they are
    // not its own.
    ASSERT_EQ (run ({ "render", in, shared.getChildFile ("out.wav").getFullPathName() }).exitCode, 0);
    for (const auto* name : theirs)
        EXPECT_TRUE (shared.getChildFile (name).existsAsFile()) << name;
    for (const auto* name : theirs)
        ASSERT_EQ (::chown (shared.getChildFile (name).getFullPathName().toRawUTF8(), 0, 0), 0);
}

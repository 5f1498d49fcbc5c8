// The one check every file a kestrum-host command writes passes, driven through the real program
// from a folder of the user's, with every file's bytes taken before and after each run.
#include "AudioClip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr uid_t nobody = 65534;

struct HostRun
{
    int exitCode = -1;
    int signal = 0; ///< the signal that ended it, if one did
    juce::String output; ///< stdout and stderr together
};

/** A program started in folder cwd with args, as a user starts it from a shell there: signals at
    their defaults, no core file; as user uid when one is given. Its process id; output is read
    from readFrom. */
pid_t start (const juce::File& cwd, const juce::StringArray& args, int& readFrom, uid_t uid = (uid_t) -1)
{
    int out[2];
    if (::pipe2 (out, O_CLOEXEC) != 0)
        return -1;
    std::vector<std::string> words;
    for (auto& a : args)
        words.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back (w.data());
    argv.push_back (nullptr);

    const auto pid = ::fork();
    if (pid == 0)
    {
        ::dup2 (out[1], STDOUT_FILENO);
        ::dup2 (out[1], STDERR_FILENO);
        for (int s = 1; s < NSIG; ++s)
            ::signal (s, SIG_DFL);
        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
        const struct rlimit noCore {};
        ::setrlimit (RLIMIT_CORE, &noCore);
        if (uid != (uid_t) -1 && (::setgid (uid) != 0 || ::setuid (uid) != 0))
            ::_exit (126);
        if (::chdir (cwd.getFullPathName().toRawUTF8()) != 0)
            ::_exit (126);
        ::execvp (argv[0], argv.data());
        ::_exit (127);
    }
    ::close (out[1]);
    readFrom = out[0];
    return pid;
}

HostRun finish (pid_t pid, int readFrom)
{
    HostRun r;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read (readFrom, buffer, sizeof (buffer))) != 0;)
        if (n > 0)
            text.append (buffer, (size_t) n);
        else if (errno != EINTR)
            break;
    ::close (readFrom);
    int status = 0;
    if (::waitpid (pid, &status, 0) == pid)
    {
        r.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        r.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    }
    r.output = juce::String::fromUTF8 (text.data(), (int) text.size());
    return r;
}

HostRun runIn (const juce::File& cwd, const juce::StringArray& args, uid_t uid = (uid_t) -1)
{
    int readFrom = -1;
    const auto pid = start (cwd, args, readFrom, uid);
    return pid > 0 ? finish (pid, readFrom) : HostRun {};
}

/** Every entry under folder with its bytes (a link with where it leads, a folder as such), hidden
    ones too, but what the plug-in and the desktop keep in the home. */
std::map<juce::String, std::string> snapshot (const juce::File& folder)
{
    std::map<juce::String, std::string> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        const auto name = file.getRelativePathFrom (folder);
        if (name.startsWith (".config") || name.startsWith (".cache")) // the home's, the plug-in's and the desktop's
            continue;
        struct stat info {};
        ::lstat (file.getFullPathName().toRawUTF8(), &info);
        std::string what = "mode " + std::to_string (info.st_mode) + ": ";
        if (S_ISLNK (info.st_mode))
            what += "link to " + file.getLinkedTarget().getFullPathName().toStdString();
        else if (S_ISREG (info.st_mode))
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            what += std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }
        files[name] = what;
    }
    return files;
}

/** The names whose entries differ between two snapshots, for a failure's message. */
juce::String differences (const std::map<juce::String, std::string>& a, const std::map<juce::String, std::string>& b)
{
    juce::StringArray names;
    for (auto& [name, what] : a)
        if (auto other = b.find (name); other == b.end() || other->second != what)
            names.add (name);
    for (auto& [name, what] : b)
        if (a.count (name) == 0)
            names.add (name);
    return names.joinIntoString (", ");
}

/** Waits on folder's change notices until ready() holds; false when limitMs pass without it. */
bool waitInFolder (const juce::File& folder, const std::function<bool()>& ready, juce::uint32 limitMs)
{
    const int fd = ::inotify_init1 (IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
    {
        if (fd >= 0)
            ::close (fd);
        return false;
    }
    const auto deadline = juce::Time::getMillisecondCounter() + limitMs;
    bool done = ready();
    for (auto now = juce::Time::getMillisecondCounter(); ! done && now < deadline; now = juce::Time::getMillisecondCounter())
    {
        pollfd notices { fd, POLLIN, 0 };
        if (::poll (&notices, 1, (int) (deadline - now)) > 0)
        {
            char buffer[4096];
            [[maybe_unused]] const auto n = ::read (fd, buffer, sizeof (buffer));
        }
        done = ready();
    }
    ::close (fd);
    return done;
}

/** A folder of the user's, also the home of the plug-in's settings files. */
class OutputGuard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("kestrum-guard");
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
        folder.deleteRecursively();
    }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** seconds of a quiet stereo tone. */
    void writeSong (const juce::String& name, double seconds = 0.25) const
    {
        AudioClip clip;
        clip.sampleRate = 48000.0;
        clip.buffer.setSize (2, (int) (seconds * clip.sampleRate));
        for (int i = 0; i < clip.numFrames(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                clip.buffer.setSample (ch, i, 0.1f * (float) std::sin (i * 0.05));
        ASSERT_EQ (writeFloatWavFile (file (name), clip), "");
    }

    void link (const char* target, const char* name) const
    {
        ASSERT_EQ (::symlink (target, file (name).getFullPathName().toRawUTF8()), 0) << name;
    }

    /** kestrum-host with args, run in the folder. */
    HostRun host (juce::StringArray args, uid_t uid = (uid_t) -1) const
    {
        args.insert (0, KESTRUM_HOST_EXE);
        return runIn (folder, args, uid);
    }

    juce::File folder;
};
} // namespace

TEST_F (OutputGuard, EveryWrittenFileOfEveryCommandPassesOneCheckAndNamesMeanWhatTheSystemOpens)
{
    writeSong ("song.wav");
    file ("notes.txt").replaceWithText ("my notes");
    file ("-6").replaceWithText ("a file named -6");
    file ("state.png").replaceWithText ("{}");
    file ("dir.wav").createDirectory();
    file ("folder.png").createDirectory();
    file ("other/deep").createDirectory();
    writeSong ("other/take.wav");
    file ("o.wav").replaceWithText ("not the file the user named");
    link ("song.wav", "link.wav");
    link ("notes.txt", "pic.png");
    link ("nowhere.png", "gone.png");
    link ("nowhere.wav", "gone.wav");
    link ("other/deep", "ld");
    // The longest name a folder takes less four bytes: the output's own fits, its temporary too.
    const auto longName = juce::String::repeatedString ("x", 247) + ".wav";

    const struct
    {
        const char* name;
        juce::StringArray args;
        int exitCode;
        juce::String said;
        juce::StringArray written = {}; ///< the files the run adds; every other one stays as it was
    } cases[] = {
        { "render onto its input", { "render", "song.wav", "song.wav" }, 1, "name the same file" },
        { "render's report onto its input", { "render", "song.wav", "out.wav", "--report", "song.wav" }, 1, "name the same file" },
        { "render's state onto its output", { "render", "song.wav", "out.wav", "--state-out", "out.wav" }, 1, "name the same file" },
        { "render into a link to nothing", { "render", "song.wav", "gone.wav" }, 1, "leads to no file" },
        { "render into a folder", { "render", "song.wav", "dir.wav" }, 1, "it is a folder" },
        { "render's report into a link to nothing", { "render", "song.wav", "out.wav", "--report", "gone.png" }, 1, "leads to no file" },
        { "render through a linked folder and ..", { "render", "song.wav", "ld/../o.wav" }, 0, "Output: ", { "other/o.wav" } },
        { "render from a linked folder and ..", { "render", "ld/../take.wav", "out.wav" }, 0, "Output: ", { "out.wav" } },
        { "render through a folder that is not there and ..", { "render", "song.wav", "nosuch/../o2.wav" }, 1,
          "its folder does not exist ('nosuch/..')" },
        { "render from a folder that is not there and ..", { "render", "nosuch/../song.wav", "out.wav" }, 1,
          "its folder does not exist ('nosuch/..')" },
        { "render into the longest name", { "render", "song.wav", longName }, 0, "Output: ", { longName } },
        { "the screenshot onto the editor's input", { "editor", "--input", "song.wav", "--screenshot", "song.wav" }, 1,
          "kestrum-host writes a PNG picture there, and its name does not end in .png" },
        { "the screenshot onto notes", { "editor", "--test-signal", "--screenshot", "notes.txt" }, 1, "does not end in .png" },
        { "the screenshot onto a link to a recording", { "editor", "--test-signal", "--screenshot", "link.wav" }, 1, "does not end in .png" },
        { "the screenshot onto a file named -6", { "editor", "--test-signal", "--screenshot=-6" }, 1, "does not end in .png" },
        { "the screenshot through a link to notes", { "editor", "--test-signal", "--screenshot", "pic.png" }, 1,
          "it is a symbolic link to '" + file ("notes.txt").getFullPathName() + "', whose name does not end in .png" },
        { "the screenshot into a link to nothing", { "editor", "--test-signal", "--screenshot", "gone.png" }, 1, "leads to no file" },
        { "the screenshot into a folder", { "editor", "--test-signal", "--screenshot", "folder.png" }, 1, "it is a folder" },
        { "the screenshot onto the state it restores", { "editor", "--state-in", "state.png", "--screenshot", "state.png" }, 1,
          "name the same file" },
        { "the screenshot through a folder that is not there", { "editor", "--test-signal", "--screenshot", "nosuch/../s.png" }, 1,
          "its folder does not exist ('nosuch/..')" },
        { "the screenshot through a linked folder and ..",
          { "editor", "--test-signal", "--screenshot", "ld/../shot.png", "--after", "0" }, 0, "", { "other/shot.png" } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (auto& name : c.written)
            file (name).deleteFile();
        const auto before = snapshot (folder);
        auto args = c.args;
        if (args[0] == "editor")
        {
            args.insert (0, KESTRUM_HOST_EXE);
            args.insert (0, KESTRUM_WITH_OWN_DISPLAY);
        }
        else
            args.insert (0, KESTRUM_HOST_EXE);
        const auto r = runIn (folder, args);
        EXPECT_EQ (r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE (r.output.contains (c.said)) << r.output;
        auto after = snapshot (folder);
        for (auto& name : c.written)
        {
            EXPECT_EQ (after.count (name), 1u) << name;
            after.erase (name);
        }
        EXPECT_TRUE (after == before) << "every other file byte for byte as it was, and nothing else written: "
                                      << differences (before, after);
    }
    const auto shot = juce::ImageFileFormat::loadFrom (file ("other/shot.png"));
    EXPECT_GT (shot.getWidth(), 100) << "the screenshot is a picture";
}

// Root may write any file; an ordinary user may not replace a read-only one, as cp does not.
TEST_F (OutputGuard, AFileItsUserMayNotWriteIsNotReplaced)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as an ordinary user";
    writeSong ("song.wav");
    writeSong ("ro.wav");
    file ("ro.json").replaceWithText ("{\"mine\": true}");
    file ("ro.png").replaceWithText ("a picture of mine");
    for (auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        ASSERT_EQ (::chown (entry.getFile().getFullPathName().toRawUTF8(), nobody, nobody), 0);
    ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), nobody, nobody), 0);
    for (auto* name : { "ro.wav", "ro.json", "ro.png" })
        ASSERT_EQ (::chmod (file (name).getFullPathName().toRawUTF8(), 0444), 0);

    const struct
    {
        const char* name;
        juce::StringArray args;
    } cases[] = {
        { "the output", { "render", "song.wav", "ro.wav" } },
        { "the report", { "render", "song.wav", "out.wav", "--report", "ro.json" } },
        { "the state", { "render", "song.wav", "out.wav", "--state-out", "ro.json" } },
        { "the screenshot", { "editor", "--test-signal", "--screenshot", "ro.png" } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = snapshot (folder);
        const auto r = host (c.args, nobody);
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (r.output.contains ("its user may not write it (Permission denied); nothing was written")) << r.output;
        EXPECT_TRUE (snapshot (folder) == before) << "nothing written, replaced or left behind: " << differences (before, snapshot (folder));
    }
    // The same user renders where it may write.
    const auto r = host ({ "render", "song.wav", "out.wav" }, nobody);
    EXPECT_EQ (r.exitCode, 0) << r.output;
}

// A temporary is removed whichever signal that ends the program ends a render.
TEST_F (OutputGuard, ARenderEndedBySignalLeavesNothingBehind)
{
    // A minute of silence, long enough at "Insane" to be ended while it renders.
    AudioClip silence;
    silence.sampleRate = 48000.0;
    silence.buffer.setSize (2, 60 * 48000);
    silence.buffer.clear();
    ASSERT_EQ (writeFloatWavFile (file ("long.wav"), silence), "");
    file ("out.wav").replaceWithText ("the user's old output");
    const auto before = snapshot (folder);

    for (int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM })
    {
        SCOPED_TRACE (::strsignal (signal));
        int readFrom = -1;
        const auto pid = start (folder, { KESTRUM_HOST_EXE, "render", "long.wav", "out.wav", "--report", "report.json", "--set",
                                          "Precision=Insane" },
                                readFrom);
        ASSERT_GT (pid, 0);
        const bool rendering = waitInFolder (folder, [&] {
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".out.wav.*", juce::File::findFiles))
                if (entry.getFile().getSize() > 0)
                    return true;
            return false;
        }, 60000);
        ::kill (pid, rendering ? signal : SIGKILL);
        const auto r = finish (pid, readFrom);
        ASSERT_TRUE (rendering) << "no temporary output appeared: " << r.output;
        EXPECT_EQ (r.signal, signal) << "ended by the signal, before the render finished: " << r.output;
        EXPECT_TRUE (snapshot (folder) == before) << "the temporary output and report are gone: " << differences (before, snapshot (folder));
    }
}

// scripts/run reads names from the folder it is run in, wherever its checkout is.
TEST_F (OutputGuard, ScriptsRunReadsNamesFromTheUsersFolder)
{
    // A build folder whose programs are these, with nothing to set up or build: a cmake that only
    // says it was run stands in for the real one.
    const auto built = file ("built");
    built.getChildFile ("host").createDirectory();
    ASSERT_EQ (::symlink (KESTRUM_HOST_EXE, built.getChildFile ("host/kestrum-host").getFullPathName().toRawUTF8()), 0);
    built.getChildFile ("build.ninja").create();
    built.getChildFile ("CMakeCache.txt").replaceWithText ("CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\nCMAKE_GENERATOR:INTERNAL=Ninja\n");
    built.getChildFile (".scripts-setup-done").create();
    const auto tools = file ("tools");
    tools.createDirectory();
    tools.getChildFile ("cmake").replaceWithText ("#!/bin/sh\necho \"cmake was run\" >&2\n", false, false, "\n");
    ASSERT_EQ (::chmod (tools.getChildFile ("cmake").getFullPathName().toRawUTF8(), 0755), 0);
    const juce::String searchPath = ::getenv ("PATH");
    ::setenv ("PATH", (tools.getFullPathName() + ":" + searchPath).toRawUTF8(), 1);
    ::setenv ("BUILD_DIR", built.getFullPathName().toRawUTF8(), 1);

    const auto music = file ("music");
    music.createDirectory();
    writeSong ("music/song.wav");
    const juce::String script = juce::String (KESTRUM_SOURCE_DIR) + "/scripts/run";
    const juce::File checkout (KESTRUM_SOURCE_DIR);

    const struct
    {
        const char* name;
        juce::StringArray args;
        const char* written;
    } cases[] = {
        { "both names relative", { "song.wav", "out.wav" }, "out.wav" },
        { "an absolute input", { music.getChildFile ("song.wav").getFullPathName(), "abs.wav" }, "abs.wav" },
        { "the test signal", { "render", "--test-signal", "signal.wav", "--report", "report.json" }, "signal.wav" },
    };
    const auto started = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (2);
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto args = c.args;
        args.insert (0, script);
        args.insert (0, "bash");
        const auto r = runIn (music, args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_FALSE (r.output.contains ("cannot find")) << r.output;
        EXPECT_TRUE (music.getChildFile (c.written).existsAsFile()) << r.output;
        for (auto* name : { c.written, "report.json" })
            if (const auto misplaced = checkout.getChildFile (name); misplaced.existsAsFile() && ! misplaced.isSymbolicLink()
                                                                     && misplaced.getLastModificationTime() >= started)
            {
                ADD_FAILURE() << "nothing lands in the checkout: " << name;
                misplaced.deleteFile();
            }
    }
    EXPECT_TRUE (music.getChildFile ("report.json").existsAsFile());
    ::setenv ("PATH", searchPath.toRawUTF8(), 1);
    ::unsetenv ("BUILD_DIR");
}

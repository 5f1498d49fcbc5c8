// The one check every file a kestrum-host command writes passes, driven through the real program
// from a folder of the user's, with every file's bytes taken before and after each run: the files
// of a run judged whole before any work and put in place together, streams written in place,
// names as bytes in every part of a path.
#include "AudioClip.h"
#include "HostOptions.h"
#include "PluginBundle.h"
#include "support/HostRun.h"
#include "support/WavFileWriting.h"

#include "framework/files/DescriptorFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr uid_t nobody = 65534;

std::string bytesOf (const juce::File& file)
{
    std::ifstream in (pathBytes (file), std::ios::binary);
    return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
}

/** A copy of a file, with its mode. */
void copyFile (const std::string& from, const std::string& to, mode_t mode)
{
    std::ifstream in (from, std::ios::binary);
    std::ofstream (to, std::ios::binary) << in.rdbuf();
    ASSERT_EQ (::chmod (to.c_str(), mode), 0) << to;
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
        removeTree (folder);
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
        return runProgramIn (pathBytes (folder), args, uid);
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
    file ("pictures").createDirectory();
    file ("pictures/old.png").replaceWithText ("an old picture");
    writeSong ("other/take.wav");
    file ("o.wav").replaceWithText ("not the file the user named");
    file ("log.txt").replaceWithText ("earlier lines\n");
    link ("song.wav", "link.wav");
    link ("notes.txt", "pic.png");
    link ("nowhere.png", "gone.png");
    link ("nowhere.wav", "gone.wav");
    link ("loop1.json", "loop2.json");
    link ("loop2.json", "loop1.json");
    link ("other/deep", "ld");
    link ("pictures/old.png", "shot-link.png");
    link ("/dev/stdout", "tl.json");
    file ("empty.aaxplugin").createDirectory();
    ASSERT_EQ (::mkfifo (file ("bundle.pipe").getFullPathName().toRawUTF8(), 0600), 0);
    // A folder whose name is not UTF-8, holding a recording.
    const std::string cafe = "caf\xe9";
    ASSERT_EQ (::mkdir ((pathBytes (folder) + "/" + cafe).c_str(), 0755), 0);
    copyFile (pathBytes (file ("song.wav")), pathBytes (folder) + "/" + cafe + "/song.wav", 0644);
    const auto inCafe = [&cafe] (const char* name) { return commandLineWord ((cafe + "/" + name).c_str()); };
    // A copy of the program, run as itself; it loads the bundle built beside the original.
    copyFile (KESTRUM_HOST_EXE, pathBytes (file ("kestrum-copy")), 0755);
    // The longest name a folder takes less four bytes: the output's own fits, its temporary too.
    const auto longName = juce::String::repeatedString ("x", 247) + ".wav";
    const auto tooLong = juce::String::repeatedString ("r", 251) + ".json";
    // The plug-in's settings, as a first run leaves them.
    ASSERT_EQ (host ({ "render", "song.wav", "first.wav" }).exitCode, 0);
    file ("first.wav").deleteFile();
    ASSERT_TRUE (file (".config/Velmora Labs/VLM Kestrum.conf").existsAsFile());
    // The settings of a run told to keep them in "~/cfg2", as the plug-in reads that name.
    file ("cfg2/Velmora Labs").createDirectory();
    copyFile (pathBytes (file (".config/Velmora Labs/VLM Kestrum.conf")), pathBytes (file ("cfg2/Velmora Labs/VLM Kestrum.conf")), 0644);
    // A recording whose name would drive the terminal.
    copyFile (pathBytes (file ("song.wav")), pathBytes (folder) + "/son\x1b[7mg.wav", 0644);
    const auto shell = [] (const juce::String& command) { return juce::StringArray { "sh", "-c", command.replace ("HOST", "'" + juce::String (KESTRUM_HOST_EXE) + "'") }; };

    const struct
    {
        const char* name;
        juce::StringArray args;
        int exitCode;
        juce::String said;
        juce::StringArray written = {}; ///< the files the run adds; every other one stays as it was
        juce::StringArray changed = {}; ///< files it writes anew, there before
        /** Done while the program has judged its files and not yet written (it stops itself). */
        std::function<void()> meanwhile = {};
        const char* appendedTo = nullptr; ///< a file its stdout is appended to, which must keep its lines
        const char* settingsFile = nullptr; ///< one of the plug-in's, which must stay as it was
    } cases[] = {
        { "render onto its input", { "render", "song.wav", "song.wav" }, 1, "name the same file" },
        { "render's report onto its input", { "render", "song.wav", "out.wav", "--report", "song.wav" }, 1, "name the same file" },
        { "render's state onto its output", { "render", "song.wav", "out.wav", "--state-out", "out.wav" }, 1, "name the same file" },
        { "render into a link to nothing", { "render", "song.wav", "gone.wav" }, 1, "leads to no file" },
        { "render's report into a loop of links", { "render", "song.wav", "out.wav", "--report", "loop1.json" }, 1,
          "it is a symbolic link to 'loop2.json', in a loop of links that leads to no file ever" },
        { "render into a folder", { "render", "song.wav", "dir.wav" }, 1, "it is a folder" },
        { "render's report into a link to nothing", { "render", "song.wav", "out.wav", "--report", "gone.png" }, 1, "leads to no file" },
        { "render's report under a name longer than a folder takes, before the render",
          { "render", "song.wav", "o.wav", "--report", tooLong }, 1, "bytes long, and a name in its folder has at most 255" },
        { "render's report onto the settings file", { "render", "song.wav", "out.wav", "--report", ".config/Velmora Labs/VLM Kestrum.conf" }, 1,
          "lies in the settings folder", {}, {}, {}, nullptr, ".config/Velmora Labs/VLM Kestrum.conf" },
        { "render's report onto the settings file, its folder named from the home as the plug-in names it",
          shell ("XDG_CONFIG_HOME='~/cfg2' exec HOST render song.wav out.wav --report 'cfg2/Velmora Labs/VLM Kestrum.conf'"), 1,
          "lies in the settings folder", {}, {}, {}, nullptr, "cfg2/Velmora Labs/VLM Kestrum.conf" },
        { "the report to standard output, appended to the settings file",
          shell ("exec HOST render song.wav out.wav --report /dev/stdout >> '.config/Velmora Labs/VLM Kestrum.conf'"), 1,
          "it is a file in the settings folder", {}, {}, {}, nullptr, ".config/Velmora Labs/VLM Kestrum.conf" },
        { "render's report onto the program itself",
          { "./kestrum-copy", "render", "song.wav", "out.wav", "--bundle", KESTRUM_BUNDLE_DIR, "--report", "kestrum-copy" }, 1,
          "kestrum-host itself" },
        { "a pipe as the bundle", { "describe", "--bundle", "bundle.pipe" }, 1, "it is a pipe, and kestrum-host reads only regular files" },
        { "the output swapped for a link to the input while it renders", { "render", "song.wav", "o.wav" }, 1,
          "it became a symbolic link while kestrum-host ran; nothing was written", {}, {},
          [this] {
              file ("o.wav").deleteFile();
              link ("song.wav", "o.wav");
          } },
        { "the report to standard output, appended to a log",
          { "sh", "-c", juce::String ("exec '") + KESTRUM_HOST_EXE + "' render song.wav out.wav --report /dev/stdout >> log.txt" }, 0,
          "Output: ", { "out.wav" }, {}, {}, "log.txt" },
        { "the report through a link to standard output, appended to a log", shell ("exec HOST render song.wav out.wav --report tl.json >> log.txt"), 0,
          "Output: ", { "out.wav" }, {}, {}, "log.txt" },
        // What is said goes to the stream the report leaves alone.
        { "the report to standard error with a warning, appended to a log",
          shell ("exec HOST render song.wav out.wav --set Range=-30 --report /dev/stderr 2>> log.txt"), 0,
          "kestrum-host: warning: Range -30 is beyond its range", { "out.wav" }, {}, {}, "log.txt" },
        { "the state to standard error with a warning, appended to a log",
          shell ("exec HOST render song.wav out.wav --set Range=-30 --state-out /dev/stderr 2>> log.txt"), 0,
          "kestrum-host: warning: Range -30 is beyond its range", { "out.wav" }, {}, {}, "log.txt" },
        { "the report and the state to both standard streams, with a warning the report holds",
          shell ("HOST render song.wav out.wav --set Range=-30 --report /dev/stdout --state-out /dev/stderr >> log.txt 2> state.txt"
                 " && ! grep -q kestrum-host state.txt"), 0,
          "", { "out.wav", "state.txt" }, {}, {}, "log.txt" },
        { "render through a linked folder and ..", { "render", "song.wav", "ld/../o.wav" }, 0, "Output: ", { "other/o.wav" } },
        { "render from a linked folder and ..", { "render", "ld/../take.wav", "out.wav" }, 0, "Output: ", { "out.wav" } },
        { "render in a folder whose name is not UTF-8", { "render", inCafe ("song.wav"), inCafe ("o.wav") }, 0, "Output: ",
          { inCafe ("o.wav") } },
        { "a folder whose name is not UTF-8 named with its byte escaped", { "render", "song.wav", inCafe ("nosuch/o.wav") }, 1,
          "its folder does not exist ('caf\\351/nosuch')" },
        { "a folder whose name is not UTF-8 and turns and breaks the line, named escaped",
          { "render", "song.wav", commandLineWord ("caf\xe9\xe2\x80\xae\xe2\x80\xa8/o.wav") }, 1,
          "its folder does not exist ('caf\\351\\342\\200\\256\\342\\200\\250')" },
        { "the nearest name to a missing input, named escaped", { "render", commandLineWord ("son\x1b[7mg.wa"), "out.wav" }, 1,
          "did you mean 'son\\033[7mg.wav'?" },
        { "one name only, named escaped", { "render", commandLineWord ("son\x1b[7mg.wav") }, 2, "got only 'son\\033[7mg.wav', which exists" },
        { "a bundle whose folder is not there", { "describe", "--bundle", "nosuchdir/x.aaxplugin" }, 1, "name another with --bundle" },
        { "a bundle folder without its library", { "describe", "--bundle", "empty.aaxplugin" }, 1, "name another with --bundle" },
        { "a copy of the program with no bundle beside it", { "./kestrum-copy", "describe" }, 1, "name another with --bundle" },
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
        { "the screenshot through a link to a picture, which stays a link",
          { "editor", "--test-signal", "--screenshot", "shot-link.png", "--after", "0" }, 0, "", {}, { "pictures/old.png" } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (auto& name : c.written)
            ::unlink ((pathBytes (folder) + "/" + name.toStdString()).c_str());
        auto args = c.args;
        if (args[0] == "editor")
        {
            args.insert (0, KESTRUM_HOST_EXE);
            args.insert (0, KESTRUM_WITH_OWN_DISPLAY);
        }
        else if (args[0] != "sh" && ! args[0].startsWith ("./"))
            args.insert (0, KESTRUM_HOST_EXE);

        auto before = folderSnapshot (folder);
        const auto settingsBefore = c.settingsFile != nullptr ? bytesOf (file (c.settingsFile)) : std::string();
        HostRun r;
        if (c.meanwhile)
        {
            ::setenv ("KESTRUM_HOST_STOP_AFTER_CHECKS", "1", 1);
            int readFrom = -1;
            const auto pid = startProgram (pathBytes (folder), args, readFrom);
            ::unsetenv ("KESTRUM_HOST_STOP_AFTER_CHECKS");
            ASSERT_GT (pid, 0);
            int status = 0;
            const bool stopped = ::waitpid (pid, &status, WUNTRACED) == pid && WIFSTOPPED (status);
            c.meanwhile();
            // As the change left the folder, but for the temporary the program has made by now.
            before = folderSnapshot (folder);
            for (auto at = before.begin(); at != before.end();)
                at = at->first.find (".tmp-") != std::string::npos ? before.erase (at) : std::next (at);
            ::kill (pid, SIGCONT);
            r = finishProgram (pid, readFrom);
            EXPECT_TRUE (stopped) << "it stopped once its files were judged";
        }
        else
            r = runProgramIn (pathBytes (folder), args);
        EXPECT_EQ (r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE (r.output.contains (c.said)) << r.output;

        auto after = folderSnapshot (folder);
        for (auto& name : c.written)
        {
            EXPECT_EQ (after.count (name.toStdString()), 1u) << name;
            after.erase (name.toStdString());
        }
        for (auto& name : c.changed)
        {
            EXPECT_NE (after[name.toStdString()], before[name.toStdString()]) << name;
            after.erase (name.toStdString());
            before.erase (name.toStdString());
        }
        if (c.settingsFile != nullptr)
        {
            EXPECT_EQ (bytesOf (file (c.settingsFile)), settingsBefore) << "the settings file is as it was";
        }
        if (c.appendedTo != nullptr)
        {
            // Its earlier lines kept, then the JSON alone: the summary and the warnings went to the
            // other stream.
            const auto was = before[c.appendedTo];
            const auto now = after[c.appendedTo];
            const auto appended = now.substr (std::min (was.size(), now.size()));
            EXPECT_EQ (now.substr (0, was.size()), was);
            EXPECT_EQ (appended.substr (0, 1), "{") << now;
            EXPECT_EQ (appended.substr (std::max (appended.size(), (size_t) 2) - 2), "}\n") << now;
            EXPECT_EQ (appended.find ("kestrum-host"), std::string::npos) << now;
            EXPECT_EQ (appended.find ("Output: "), std::string::npos) << now;
            EXPECT_TRUE (appended.find ("\"gainReductionDb\"") != std::string::npos || appended.find ("\"chunks\"") != std::string::npos)
                << "the report or the state: " << now;
            before.erase (c.appendedTo);
            after.erase (c.appendedTo);
        }
        EXPECT_TRUE (after == before) << "every other file byte for byte as it was, and nothing else written: "
                                      << snapshotDifferences (before, after);
    }
    const auto shot = juce::ImageFileFormat::loadFrom (file ("other/shot.png"));
    EXPECT_GT (shot.getWidth(), 100) << "the screenshot is a picture";
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file ("pictures/old.png")).isValid()) << "written through the link";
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
    // The program and the bundle's code where that user may run them, wherever the build folder
    // lies (under a home of 0700, as root's is, it cannot reach them there).
    file ("program").createDirectory();
    copyFile (KESTRUM_HOST_EXE, pathBytes (file ("program/kestrum-host")), 0755);
    copyFile (PluginBundle::libraryPathOf (KESTRUM_BUNDLE_DIR), pathBytes (file ("program/kestrum.so")), 0755);
    ASSERT_EQ (runProgram ({ "chown", "-R", "65534:65534", folder.getFullPathName() }).exitCode, 0);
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
    const auto asNobody = [this] (juce::StringArray args)
    {
        args.insert (0, file ("program/kestrum-host").getFullPathName());
        args.addArray ({ "--bundle", file ("program/kestrum.so").getFullPathName() });
        return runProgramIn (pathBytes (folder), args, nobody);
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = folderSnapshot (folder);
        const auto r = asNobody (c.args);
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (r.output.contains ("its user may not write it (Permission denied); nothing was written")) << r.output;
        EXPECT_TRUE (folderSnapshot (folder) == before) << "nothing written, replaced or left behind: " << snapshotDifferences (before, folderSnapshot (folder));
    }
    // The same user renders where it may write.
    const auto r = asNobody ({ "render", "song.wav", "out.wav" });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    // A settings folder out of its reach, as root's is, is one no output can be written into
    // through it either: it stops no command.
    ASSERT_TRUE (file ("locked/config/Velmora Labs").createDirectory());
    ASSERT_EQ (::chmod (file ("locked").getFullPathName().toRawUTF8(), 0700), 0);
    ::setenv ("XDG_CONFIG_HOME", file ("locked/config").getFullPathName().toRawUTF8(), 1);
    const auto unreachable = asNobody ({ "render", "song.wav", "out2.wav" });
    EXPECT_EQ (unreachable.exitCode, 0) << unreachable.output;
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
    const auto before = folderSnapshot (folder);

    for (int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM })
    {
        SCOPED_TRACE (::strsignal (signal));
        int readFrom = -1;
        const auto pid = startProgram (pathBytes (folder), { KESTRUM_HOST_EXE, "render", "long.wav", "out.wav", "--report", "report.json", "--set",
                                          "Precision=Insane" },
                                readFrom);
        ASSERT_GT (pid, 0);
        const bool rendering = waitInFolder (folder, [&] {
            Descriptor listing (openFolderAt (AT_FDCWD, pathBytes (folder)));
            std::vector<std::string> names;
            namesInFolder (listing.fd, names);
            for (auto& name : names)
                if (struct stat info {}; name.rfind (".out.wav.", 0) == 0 && ::fstatat (listing.fd, name.c_str(), &info, 0) == 0 && info.st_size > 0)
                    return true;
            return false;
        }, 60000);
        ::kill (pid, rendering ? signal : SIGKILL);
        const auto r = finishProgram (pid, readFrom);
        ASSERT_TRUE (rendering) << "no temporary output appeared: " << r.output;
        EXPECT_EQ (r.signal, signal) << "ended by the signal, before the render finished: " << r.output;
        EXPECT_TRUE (folderSnapshot (folder) == before) << "the temporary output and report are gone: " << snapshotDifferences (before, folderSnapshot (folder));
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
        const auto r = runProgramIn (pathBytes (music), args);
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

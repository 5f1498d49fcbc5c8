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
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/TestTree.h"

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
        for (auto& f : { folder, programs })
            if (f != juce::File())
            {
                ::chmod (f.getFullPathName().toRawUTF8(), 0700);
                removeTestTree (f);
            }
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
    /** Copies of the program and the bundle that cases run and load, beside the folder: large
        files that stay as they are, left out of its snapshots. */
    juce::File programs;
};
} // namespace

TEST_F (OutputGuard, EveryWrittenFileOfEveryCommandPassesOneCheckAndNamesMeanWhatTheSystemOpens)
{
    writeSong ("song.wav");
    file ("notes.txt").replaceWithText ("my notes");
    file ("-6").replaceWithText ("a file named -6");
    file ("-e.log").replaceWithText ("earlier lines of a log whose name begins with a dash\n");
    file ("--e.log").replaceWithText ("earlier lines of a log whose name begins with two dashes\n");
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
    // The plug-in's settings and a state, as a first run leaves them.
    ASSERT_EQ (host ({ "render", "song.wav", "first.wav", "--state-out", "st.json" }).exitCode, 0);
    file ("first.wav").deleteFile();
    ASSERT_TRUE (file (".config/Velmora Labs/VLM Kestrum.conf").existsAsFile());
    copyFile (pathBytes (file ("st.json")), pathBytes (file ("held.json")), 0644);
    file ("r.json").replaceWithText ("{\"an old report\": true}");
    // Beside the folder: a copy of the bundle (none is beside kestrum-copy), its library by itself,
    // and a second copy of the program with the bundle beside it; in it, a bundle renamed.
    programs = folder.getSiblingFile (folder.getFileName() + "-programs");
    const auto program = [this] (const juce::String& name) { return programs.getChildFile (name); };
    for (auto* name : { "", "lib", "beside" })
        ASSERT_TRUE (program (name).createDirectory());
    ASSERT_EQ (runProgram ({ "cp", "-a", KESTRUM_BUNDLE_DIR, programs.getFullPathName() }).exitCode, 0);
    const auto bundle = program ("VLM Kestrum.aaxplugin").getFullPathName();
    const auto pageTable = (bundle + "/Contents/Resources/VLM Kestrum.xml").toStdString();
    const auto bundleLibrary = bundle + "/Contents/" + KESTRUM_BUNDLE_PLATFORM + "/VLM Kestrum.so";
    ASSERT_EQ (::link (bundleLibrary.toRawUTF8(), program ("lib/kestrum.so").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::link (file ("kestrum-copy").getFullPathName().toRawUTF8(), program ("beside/kestrum-copy").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (bundle.toRawUTF8(), program ("beside/VLM Kestrum.aaxplugin").getFullPathName().toRawUTF8()), 0);
    file ("renamed.aaxplugin").createDirectory();
    link ((bundle + "/Contents").toRawUTF8(), "renamed.aaxplugin/Contents");
    // Root, which the kernel lets follow any link where fs.protected_symlinks is 0, beside
    // links another user planted: in a shared folder with the sticky bit (as /tmp), one to a
    // victim in a folder only root may enter, one to that folder, one to a state there; in a
    // sticky folder of that user's own, one to a recording; in a folder anyone may write, root's
    // own links; and, where a copy of the program looks for the bundle the build puts beside it,
    // that user's folder by the bundle's name.
    const bool root = ::geteuid() == 0;
    if (root)
    {
        const auto asNobody = [this] (const juce::StringArray& command)
        {
            juce::StringArray args { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };
            args.addArray (command);
            ASSERT_EQ (runProgramIn (pathBytes (folder), args).exitCode, 0) << args.joinIntoString (" ");
        };
        const auto folderOf = [this] (const char* name, mode_t mode)
        {
            ASSERT_TRUE (file (name).createDirectory());
            ASSERT_EQ (::chmod (file (name).getFullPathName().toRawUTF8(), mode), 0) << name;
        };
        for (auto& f : { folder, programs })
            ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), 0711), 0);
        folderOf ("shared", 01777);
        folderOf ("private", 0700);
        file ("private/victim.conf").replaceWithText ("the victim's settings");
        copyFile (pathBytes (file ("st.json")), pathBytes (file ("private/state.json")), 0600);
        asNobody ({ "ln", "-s", "../private/victim.conf", "shared/kestrum-report.json" });
        asNobody ({ "ln", "-s", "../private", "shared/dir" });
        asNobody ({ "ln", "-s", "../private/state.json", "shared/state.json" });
        folderOf ("nobodys", 01777);
        ASSERT_EQ (::chown (file ("nobodys").getFullPathName().toRawUTF8(), nobody, nobody), 0);
        asNobody ({ "ln", "-s", "../song.wav", "nobodys/song.wav" });
        link ("kestrum-report.json", "shared/roots.json");
        folderOf ("nobodys-own", 0755);
        ASSERT_EQ (::chown (file ("nobodys-own").getFullPathName().toRawUTF8(), nobody, nobody), 0);
        asNobody ({ "ln", "-s", "../private/victim.conf", "nobodys-own/r.json" });
        // That user's own files, in the shared folder and in that user's folder.
        asNobody ({ "sh", "-c", "echo theirs > shared/theirs.json && echo theirs > nobodys-own/theirs.json" });
        folderOf ("open", 0777);
        link ("../private/r.json", "open/r.json");
        link ("../song.wav", "open/song.wav");
        link (bundle.toRawUTF8(), "open/VLM Kestrum.aaxplugin");
        ASSERT_TRUE (program ("shared/host").createDirectory());
        ASSERT_EQ (::chmod (program ("shared").getFullPathName().toRawUTF8(), 01777), 0);
        ASSERT_EQ (::link (file ("kestrum-copy").getFullPathName().toRawUTF8(), program ("shared/host/kestrum-copy").getFullPathName().toRawUTF8()), 0);
        asNobody ({ "mkdir", "-p", program ("shared/plugin/VLM Kestrum.aaxplugin").getFullPathName() });
        // Bundles root is handed: beside copies of the program, one whose library a group with
        // other members may write and one whose Contents every user may write; named, one another
        // user made, and one whose platform folder is root's own link to a folder of that user's.
        for (auto* name : { "grouped", "opened", "theirs", "linked" })
        {
            ASSERT_TRUE (program (name).createDirectory());
            ASSERT_EQ (runProgram ({ "cp", "-a", KESTRUM_BUNDLE_DIR, program (name).getFullPathName() }).exitCode, 0);
        }
        for (auto* name : { "grouped/kestrum-copy", "opened/kestrum-copy" })
            ASSERT_EQ (::link (file ("kestrum-copy").getFullPathName().toRawUTF8(), program (name).getFullPathName().toRawUTF8()), 0);
        const auto inBundle = [&program] (const char* at, const juce::String& part) { return program (at).getChildFile ("VLM Kestrum.aaxplugin/" + part).getFullPathName(); };
        const auto groupedLibrary = inBundle ("grouped", "Contents/" KESTRUM_BUNDLE_PLATFORM "/VLM Kestrum.so");
        ASSERT_EQ (::chown (groupedLibrary.toRawUTF8(), (uid_t) -1, nobody), 0);
        ASSERT_EQ (::chmod (groupedLibrary.toRawUTF8(), 0775), 0);
        ASSERT_EQ (::chmod (inBundle ("opened", "Contents").toRawUTF8(), 0777), 0);
        ASSERT_EQ (runProgram ({ "chown", "-R", "65534:65534", program ("theirs").getFullPathName() }).exitCode, 0);
        // The platform folder, root's still, moved into a folder of another user's, who may move it
        // and put another in its place.
        ASSERT_TRUE (program ("nobodys-home").createDirectory());
        ASSERT_EQ (::chown (program ("nobodys-home").getFullPathName().toRawUTF8(), nobody, nobody), 0);
        ASSERT_EQ (::rename (inBundle ("linked", "Contents/" KESTRUM_BUNDLE_PLATFORM).toRawUTF8(), program ("nobodys-home/lib").getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::symlink (program ("nobodys-home/lib").getFullPathName().toRawUTF8(), inBundle ("linked", "Contents/" KESTRUM_BUNDLE_PLATFORM).toRawUTF8()), 0);
        // Bundles whose ACL lets others write them, where the bits alone show no one: a library
        // another user may write, named; a Contents another user may write, beside a copy of the
        // program; a platform folder a group of other members may write; and a library the root
        // group may write, whose sole member is root.
        for (auto* name : { "acl-user", "acl-beside", "acl-group", "root-group", "acl-sticky" })
        {
            ASSERT_TRUE (program (name).createDirectory());
            ASSERT_EQ (runProgram ({ "cp", "-a", KESTRUM_BUNDLE_DIR, program (name).getFullPathName() }).exitCode, 0);
        }
        ASSERT_EQ (::link (file ("kestrum-copy").getFullPathName().toRawUTF8(), program ("acl-beside/kestrum-copy").getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (runProgram ({ "setfacl", "-m", "u:nobody:rw", inBundle ("acl-user", "Contents/" KESTRUM_BUNDLE_PLATFORM "/VLM Kestrum.so") }).exitCode, 0);
        ASSERT_EQ (runProgram ({ "setfacl", "-m", "u:nobody:rwx", inBundle ("acl-beside", "Contents") }).exitCode, 0);
        ASSERT_EQ (runProgram ({ "setfacl", "-m", "g:daemon:rwx", inBundle ("acl-group", "Contents/" KESTRUM_BUNDLE_PLATFORM) }).exitCode, 0);
        // A Contents an ACL lets another user write, with the sticky bit: as /tmp, no one else may
        // rename or remove what is root's in it.
        ASSERT_EQ (runProgram ({ "setfacl", "-m", "u:nobody:rwx", inBundle ("acl-sticky", "Contents") }).exitCode, 0);
        ASSERT_EQ (runProgram ({ "chmod", "+t", inBundle ("acl-sticky", "Contents") }).exitCode, 0);
        const auto rootGroupLibrary = inBundle ("root-group", "Contents/" KESTRUM_BUNDLE_PLATFORM "/VLM Kestrum.so");
        ASSERT_EQ (::chown (rootGroupLibrary.toRawUTF8(), 0, 0), 0);
        ASSERT_EQ (::chmod (rootGroupLibrary.toRawUTF8(), 0775), 0);
        // Another user's link, in that user's folder, to root's own bundle.
        folderOf ("nd", 0755);
        ASSERT_EQ (::chown (file ("nd").getFullPathName().toRawUTF8(), nobody, nobody), 0);
        asNobody ({ "ln", "-s", bundle, "nd/VLM Kestrum.aaxplugin" });
        // Root's bundle in root's folder, which lies in another user's, who may move it away and
        // put another in its place, however the bundle is named from there.
        ASSERT_TRUE (program ("nobodys-above/roots").createDirectory());
        ASSERT_EQ (::chown (program ("nobodys-above").getFullPathName().toRawUTF8(), nobody, nobody), 0);
        ASSERT_EQ (runProgram ({ "cp", "-a", KESTRUM_BUNDLE_DIR, program ("nobodys-above/roots").getFullPathName() }).exitCode, 0);
    }
    // A copy of the program beside a bundle renamed, as a user may keep a second one.
    ASSERT_TRUE (program ("renamed").createDirectory());
    ASSERT_EQ (::link (file ("kestrum-copy").getFullPathName().toRawUTF8(), program ("renamed/kestrum-copy").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (runProgram ({ "cp", "-a", KESTRUM_BUNDLE_DIR, program ("renamed/VLM Kestrum 2.aaxplugin").getFullPathName() }).exitCode, 0);
    // A folder an output is written into, moved away while the program runs.
    ASSERT_TRUE (file ("d").createDirectory());
    // The settings of a run told to keep them in "~/cfg2", as the plug-in reads that name.
    file ("cfg2/Velmora Labs").createDirectory();
    copyFile (pathBytes (file (".config/Velmora Labs/VLM Kestrum.conf")), pathBytes (file ("cfg2/Velmora Labs/VLM Kestrum.conf")), 0644);
    // A recording whose name would drive the terminal.
    copyFile (pathBytes (file ("song.wav")), pathBytes (folder) + "/son\x1b[7mg.wav", 0644);
    const auto shell = [] (const juce::String& command) { return juce::StringArray { "sh", "-c", command.replace ("HOST", "'" + juce::String (KESTRUM_HOST_EXE) + "'") }; };
    const auto belowNobodys = "'" + program ("nobodys-above").getFullPathName() + "' belongs to user 'nobody'";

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
        bool asRoot = false; ///< needs the links another user planted, which only root can plant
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
        { "a bundle folder without its library", { "describe", "--bundle", "empty.aaxplugin" }, 1,
          "a bundle's library bears the bundle's name, less its ending ('empty.aaxplugin/Contents/" KESTRUM_BUNDLE_PLATFORM "/empty.so')" },
        { "a renamed bundle", { "describe", "--bundle", "renamed.aaxplugin" }, 1,
          "a renamed bundle is loaded by naming its library with --bundle" },
        { "a copy of the program with no bundle beside it", { "./kestrum-copy", "describe" }, 1,
          "kestrum-host looks for it beside itself ('" + file ("VLM Kestrum.aaxplugin").getFullPathName() + "'), then where the build puts it" },
        { "a copy of the program with the bundle beside it", { program ("beside/kestrum-copy").getFullPathName(), "describe" }, 0, "\"manufacturer\"" },
        { "the library swapped after the checks", { "render", "song.wav", "out.wav", "--bundle", program ("lib/kestrum.so").getFullPathName() }, 0,
          "Output: ", { "out.wav" }, {},
          [program] {
              program ("lib/new.so").replaceWithText ("not a library");
              ASSERT_EQ (::rename (program ("lib/new.so").getFullPathName().toRawUTF8(), program ("lib/kestrum.so").getFullPathName().toRawUTF8()), 0);
          } },
        { "a report into the bundle whose library --bundle names",
          { "render", "song.wav", "out.wav", "--bundle", bundleLibrary, "--report", bundle + "/Contents/Resources/VLM Kestrum.xml" }, 1,
          "it lies in the plug-in bundle ('" + bundle + "')" },
        { "the state appended to itself", shell ("exec HOST render song.wav out.wav --state-in st.json --state-out /dev/stdout >> st.json"), 1,
          "--state-in ('st.json') and --state-out ('/dev/stdout') name the same file" },
        { "the state appended to itself through another descriptor",
          shell ("exec HOST render song.wav out.wav --state-in st.json --state-out /dev/fd/3 3>> st.json"), 1,
          "--state-in ('st.json') and --state-out ('/dev/fd/3') name the same file" },
        { "the state read through the descriptor judged, whatever stands at its name meanwhile",
          { "render", "song.wav", "out.wav", "--state-in", "held.json" }, 0, "Output: ", { "out.wav" }, {},
          [this] {
              file ("new.json").replaceWithText ("not a state");
              ASSERT_EQ (::rename (file ("new.json").getFullPathName().toRawUTF8(), file ("held.json").getFullPathName().toRawUTF8()), 0);
          } },
        { "two streams to one device", { "render", "song.wav", "out.wav", "--report", "/dev/null", "--state-out", "/dev/null" }, 0, "Output: ", { "out.wav" } },
        { "the report and the state to standard output and error, one pipe",
          { "render", "song.wav", "out.wav", "--report", "/dev/stdout", "--state-out", "/dev/stderr" }, 0, "\"controls\"", { "out.wav" } },
        { "the report and the state to standard output and error, one file",
          shell ("HOST render song.wav out.wav --report /dev/stdout --state-out /dev/stderr > both.txt 2>&1; code=$?; cat both.txt; rm both.txt; exit $code"), 1,
          "--state-out ('/dev/stderr') and --report ('/dev/stdout') name the same file" },
        { "the report through /proc/thread-self/fd/1, appended to a log", shell ("exec HOST render song.wav out.wav --report /proc/thread-self/fd/1 >> log.txt"),
          0, "Output: ", { "out.wav" }, {}, {}, "log.txt" },
        { "what the program prints, appended to the report it replaces", shell ("exec HOST render song.wav out.wav --report r.json >> r.json"), 1,
          "its standard output leads to --report ('r.json'), which the run replaces" },
        { "what the program prints, appended to its input", shell ("exec HOST render song.wav out.wav >> song.wav"), 1,
          "its standard output leads to the input ('song.wav'), which the run reads" },
        { "a link another user planted in a shared folder, as --report", { "render", "song.wav", "out.wav", "--report", "shared/kestrum-report.json" }, 1,
          "will not write --report ('shared/kestrum-report.json'): it is a symbolic link that belongs to user 'nobody', in a folder every user may write that has "
          "the sticky bit", {}, {}, {}, nullptr, nullptr, true },
        { "a link another user planted in a shared folder, on the way to --state-out", { "render", "song.wav", "out.wav", "--state-out", "shared/dir/s.json" },
          1, "'shared/dir' is a symbolic link that belongs to user 'nobody'", {}, {}, {}, nullptr, nullptr, true },
        { "a link another user planted in a shared folder, as --state-in", { "render", "song.wav", "out.wav", "--state-in", "shared/state.json" }, 1,
          "cannot read the state file 'shared/state.json': it is a symbolic link that belongs to user 'nobody'", {}, {}, {}, nullptr, nullptr, true },
        { "root's link in a shared folder to a link another user planted beside it, as --report",
          { "render", "song.wav", "out.wav", "--report", "shared/roots.json" }, 1,
          "'shared/kestrum-report.json' is a symbolic link that belongs to user 'nobody'", {}, {}, {}, nullptr, nullptr, true },
        { "another user's link in that user's own folder, as --report", { "render", "song.wav", "out.wav", "--report", "nobodys-own/r.json" }, 1,
          "will not write --report ('nobodys-own/r.json'): it is a symbolic link that belongs to user 'nobody': kestrum-host writes through a link only "
          "where it belongs to the user who runs it or to root", {}, {}, {}, nullptr, nullptr, true },
        // Another user's file is not the runner's to replace, root included: refused before
        // anything is put in place, so the output that comes first is not written either.
        { "another user's file in a shared folder, as --report", { "render", "song.wav", "o-shared.wav", "--report", "shared/theirs.json" }, 1,
          "will not replace --report ('shared/theirs.json'): it is a file that belongs to user ", {}, {}, {}, nullptr, nullptr, true },
        { "another user's file in that user's folder, as --state-out", { "render", "song.wav", "o-nobodys.wav", "--state-out", "nobodys-own/theirs.json" }, 1,
          "will not replace --state-out ('nobodys-own/theirs.json'): it is a file that belongs to user ", {}, {}, {}, nullptr, nullptr, true },
        { "a link the owner of a sticky folder made there", { "render", "nobodys/song.wav", "out.wav" }, 0, "Output: ", { "out.wav" }, {}, {}, nullptr,
          nullptr, true },
        { "a link in a folder anyone may write, without the sticky bit, as --report", { "render", "song.wav", "out.wav", "--report", "open/r.json" }, 1,
          "it is a symbolic link in a folder every user may write that lacks the sticky bit", {}, {}, {}, nullptr, nullptr, true },
        { "root's own link to its bundle in a folder anyone may write, without the sticky bit", { "describe", "--bundle", "open/VLM Kestrum.aaxplugin" }, 1,
          "cannot load 'open/VLM Kestrum.aaxplugin': it is a symbolic link in a folder every user may write that lacks the sticky bit, where anyone may "
          "put another link in its place: kestrum-host loads code through no link there",
          {}, {}, {}, nullptr, nullptr, true },
        { "a link in a folder anyone may write, without the sticky bit, read through", { "render", "open/song.wav", "out.wav" }, 0, "Output: ", { "out.wav" },
          {}, {}, nullptr, nullptr, true },
        { "a bundle another user put where the program looks for it", { program ("shared/host/kestrum-copy").getFullPathName(), "describe" }, 1,
          "'" + program ("shared/plugin/VLM Kestrum.aaxplugin").getFullPathName() + "' belongs to user 'nobody'", {}, {}, {}, nullptr, nullptr, true },
        { "a bundle beside the program whose library a group with other members may write",
          { program ("grouped/kestrum-copy").getFullPathName(), "describe" }, 1,
          "which kestrum-host found by itself: '" + program ("grouped/VLM Kestrum.aaxplugin/Contents/" KESTRUM_BUNDLE_PLATFORM "/VLM Kestrum.so").getFullPathName()
              + "' may be written by group 'nogroup', which is not its owner's alone",
          {}, {}, {}, nullptr, nullptr, true },
        { "a bundle beside the program whose Contents every user may write", { program ("opened/kestrum-copy").getFullPathName(), "describe" }, 1,
          "'" + program ("opened/VLM Kestrum.aaxplugin/Contents").getFullPathName() + "' may be written by every user", {}, {}, {}, nullptr, nullptr, true },
        { "another user's bundle, named", { "describe", "--bundle", program ("theirs/VLM Kestrum.aaxplugin").getFullPathName() }, 1,
          "will not load the plug-in bundle ('" + program ("theirs/VLM Kestrum.aaxplugin").getFullPathName() + "'): '"
              + program ("theirs/VLM Kestrum.aaxplugin").getFullPathName() + "' belongs to user 'nobody'",
          {}, {}, {}, nullptr, nullptr, true },
        { "root's bundle whose platform folder is a link into another user's folder", { "describe", "--bundle", program ("linked/VLM Kestrum.aaxplugin").getFullPathName() },
          1, "'" + program ("nobodys-home").getFullPathName() + "' belongs to user 'nobody'", {}, {}, {}, nullptr, nullptr, true },
        { "a named bundle whose library an ACL lets another user write",
          { "describe", "--bundle", program ("acl-user/VLM Kestrum.aaxplugin").getFullPathName() }, 1,
          "'" + program ("acl-user/VLM Kestrum.aaxplugin/Contents/" KESTRUM_BUNDLE_PLATFORM "/VLM Kestrum.so").getFullPathName()
              + "' may be written by user 'nobody' by its ACL",
          {}, {}, {}, nullptr, nullptr, true },
        { "a bundle beside the program whose Contents an ACL lets another user write", { program ("acl-beside/kestrum-copy").getFullPathName(), "describe" }, 1,
          "'" + program ("acl-beside/VLM Kestrum.aaxplugin/Contents").getFullPathName() + "' may be written by user 'nobody' by its ACL", {}, {}, {}, nullptr,
          nullptr, true },
        { "a named bundle whose platform folder an ACL lets a group of other members write",
          { "describe", "--bundle", program ("acl-group/VLM Kestrum.aaxplugin").getFullPathName() }, 1,
          "'" + program ("acl-group/VLM Kestrum.aaxplugin/Contents/" KESTRUM_BUNDLE_PLATFORM).getFullPathName()
              + "' may be written by group 'daemon' by its ACL, which is not its owner's alone",
          {}, {}, {}, nullptr, nullptr, true },
        { "a named bundle whose Contents an ACL lets another user write, with the sticky bit",
          { "describe", "--bundle", program ("acl-sticky/VLM Kestrum.aaxplugin").getFullPathName() }, 0, "\"manufacturer\"", {}, {}, {}, nullptr, nullptr,
          true },
        { "a named bundle whose library the root group may write, root its sole member",
          { "describe", "--bundle", program ("root-group/VLM Kestrum.aaxplugin").getFullPathName() }, 0, "\"manufacturer\"", {}, {}, {}, nullptr, nullptr,
          true },
        { "another user's link in that user's folder to root's bundle", { "describe", "--bundle", "nd/VLM Kestrum.aaxplugin" }, 1,
          "cannot load 'nd/VLM Kestrum.aaxplugin': it is a symbolic link that belongs to user 'nobody': kestrum-host loads code through a link only where "
          "it belongs to the user who runs it or to root",
          {}, {}, {}, nullptr, nullptr, true },
        { "root's library named through its platform folder, a link into another user's folder",
          { "describe", "--bundle", program ("linked/VLM Kestrum.aaxplugin/Contents/" KESTRUM_BUNDLE_PLATFORM "/VLM Kestrum.so").getFullPathName() }, 1,
          "'" + program ("nobodys-home").getFullPathName() + "' belongs to user 'nobody'", {}, {}, {}, nullptr, nullptr, true },
        // Named from a folder below another user's, from the working folder or through /proc,
        // the folders above the one the name starts in are judged as those on the way are.
        { "root's bundle below another user's folder, named from its folder",
          shell ("cd '" + program ("nobodys-above/roots").getFullPathName() + "' && exec HOST describe --bundle 'VLM Kestrum.aaxplugin'"), 1, belowNobodys,
          {}, {}, {}, nullptr, nullptr, true },
        { "the same bundle named by './'",
          shell ("cd '" + program ("nobodys-above/roots").getFullPathName() + "' && exec HOST describe --bundle './VLM Kestrum.aaxplugin'"), 1, belowNobodys,
          {}, {}, {}, nullptr, nullptr, true },
        { "the same bundle named through the working folder's /proc link",
          shell ("cd '" + program ("nobodys-above/roots").getFullPathName() + "' && exec HOST describe --bundle '/proc/self/cwd/VLM Kestrum.aaxplugin'"), 1,
          belowNobodys, {}, {}, {}, nullptr, nullptr, true },
        { "the same bundle named through an open folder's /proc link",
          shell ("exec HOST describe --bundle '/proc/self/fd/3/VLM Kestrum.aaxplugin' 3< '" + program ("nobodys-above/roots").getFullPathName() + "'"), 1,
          belowNobodys, {}, {}, {}, nullptr, nullptr, true },
        { "the same bundle's library named through an open file's /proc link",
          shell ("exec HOST describe --bundle /proc/self/fd/3 3< '" + program ("nobodys-above/roots/VLM Kestrum.aaxplugin/Contents/" KESTRUM_BUNDLE_PLATFORM "/VLM Kestrum.so").getFullPathName() + "'"),
          1, belowNobodys, {}, {}, {}, nullptr, nullptr, true },
        { "the same bundle's library named from the bundle",
          shell ("cd '" + program ("nobodys-above/roots/VLM Kestrum.aaxplugin").getFullPathName() + "' && exec HOST describe --bundle 'Contents/" KESTRUM_BUNDLE_PLATFORM "/VLM Kestrum.so'"),
          1, belowNobodys, {}, {}, {}, nullptr, nullptr, true },
        // Named from inside by "." or "..", the bundle's library bears the folder's own name.
        { "the bundle named as '.' from inside it", shell ("cd '" + bundle + "' && exec HOST describe --bundle ."), 0, "\"manufacturer\"" },
        { "the bundle named as '..' from its Contents", shell ("cd '" + bundle + "/Contents' && exec HOST describe --bundle .."), 0, "\"manufacturer\"" },
        // The root folder has no name for a library to bear, however it is named.
        { "the root folder named as the bundle", { "describe", "--bundle", "/" }, 1,
          "cannot load '/': it is the root folder, and a plug-in bundle is a folder of its own (as 'VLM Kestrum.aaxplugin')" },
        { "the root folder named as the bundle by '..'", shell ("cd / && exec HOST describe --bundle .."), 1, "cannot load '..': it is the root folder" },
        { "a renamed bundle beside the program", { program ("renamed/kestrum-copy").getFullPathName(), "describe" }, 1,
          "and by that name alone ('VLM Kestrum.aaxplugin'): a renamed bundle is loaded by naming its library with --bundle" },
        // Standard error is written in place as standard output is: never into a file the run
        // reads or replaces, and its refusal is said on standard output, or nowhere.
        { "a warning appended to the state the render reads", shell ("exec HOST render song.wav out.wav --state-in st.json --set Range=-30 2>> st.json"), 1,
          "will not start: its standard error leads to --state-in ('st.json'), which the run reads; nothing was written" },
        { "the refusal of a report on standard error, which is appended to the state read",
          shell ("exec HOST render song.wav out.wav --state-in st.json --report /dev/stderr 2>> st.json"), 1,
          "--state-in ('st.json') and --report ('/dev/stderr') name the same file" },
        { "standard error appended to the settings file", shell ("exec HOST presets 2>> '.config/Velmora Labs/VLM Kestrum.conf'"), 1,
          "its standard error leads to a file in the settings folder", {}, {}, {}, nullptr, ".config/Velmora Labs/VLM Kestrum.conf" },
        { "standard error appended to the input", shell ("exec HOST render song.wav out.wav 2>> song.wav"), 1,
          "its standard error leads to the input ('song.wav'), which the run reads" },
        { "standard error appended to the bundle's page table",
          shell ("exec HOST describe --bundle '" + bundle + "' 2>> '" + bundle + "/Contents/Resources/VLM Kestrum.xml'"), 1,
          "its standard error leads to a file in the plug-in bundle" },
        { "the version appended to the settings file", shell ("exec HOST --version >> '.config/Velmora Labs/VLM Kestrum.conf'"), 1,
          "will not print: its standard output leads to a file in the settings folder", {}, {}, {}, nullptr, ".config/Velmora Labs/VLM Kestrum.conf" },
        // Whatever word ends the line early, what is printed goes into no file the line names.
        { "render's help appended to the input the line names", shell ("exec HOST render song.wav out.wav --help >> song.wav"), 1,
          "will not print: its standard output leads to 'song.wav', which the command line names; nothing was written" },
        { "render's help appended to the state the line names", shell ("exec HOST render song.wav out.wav --state-in st.json -h >> st.json"), 1,
          "its standard output leads to 'st.json', which the command line names" },
        { "the version with a word after it, appended to that file", shell ("exec HOST --version song.wav >> song.wav"), 2,
          "'--version' takes no other word, got 'song.wav'" },
        { "help of a command with a word after it, appended to that file", shell ("exec HOST help render notes.txt >> notes.txt"), 2,
          "help takes the name of one command, got 'render' and 'notes.txt'" },
        { "a listing into a file named as the command", shell ("exec HOST params > params"), 0, "", { "params" } },
        { "the help appended to the page table of the bundle found beside the program",
          shell ("exec '" + program ("beside/kestrum-copy").getFullPathName() + "' --help >> '" + bundle + "/Contents/Resources/VLM Kestrum.xml'"), 1,
          "will not print: its standard output leads to a file in the plug-in bundle", {}, {}, {}, nullptr, pageTable.c_str() },
        { "an error with the first file named, said into the settings file",
          shell ("exec HOST render notes.txt/ o.wav 2>> '.config/Velmora Labs/VLM Kestrum.conf'"), 1, "cannot read 'notes.txt/'", {}, {}, {}, nullptr,
          ".config/Velmora Labs/VLM Kestrum.conf" },
        { "an error with the first file named, said into the bundle's page table",
          shell ("exec HOST render /tmp o.wav --bundle '" + bundle + "' 2>> '" + bundle + "/Contents/Resources/VLM Kestrum.xml'"), 1, "cannot read '/tmp'",
          {}, {}, {}, nullptr, pageTable.c_str() },
        { "a mistake on the command line said into the settings file",
          shell ("exec HOST rendr 2>> '.config/Velmora Labs/VLM Kestrum.conf'"), 2, "'rendr'", {}, {}, {}, nullptr, ".config/Velmora Labs/VLM Kestrum.conf" },
        // A mistake on the command line is said into no file the line names, wherever it names
        // it, in whatever role: said on standard output, the files as they were.
        { "a mistake on the command line said into the state it restores",
          shell ("exec HOST render song.wav out.wav --state-in st.json --bogus 2>> st.json"), 2, "unknown option '--bogus'" },
        { "a mistake on the command line said into its input", shell ("exec HOST render song.wav out.wav --bogus 2>> song.wav"), 2, "'--bogus'" },
        { "a mistake on the command line said into its sidechain",
          shell ("exec HOST render song.wav out.wav --sidechain other/take.wav --bogus 2>> other/take.wav"), 2, "'--bogus'" },
        { "a mistake on the command line said into the editor's input", shell ("exec HOST editor --input song.wav --bogus 2>> song.wav"), 2,
          "'--bogus'" },
        { "a mistake on the command line said into the report it replaces",
          shell ("exec HOST render song.wav out.wav --report r.json --bogus 2>> r.json"), 2, "'--bogus'" },
        { "a mistake on the command line said into the state it replaces, named with =",
          shell ("exec HOST render song.wav out.wav --state-out=held.json --bogus 2>> held.json"), 2, "'--bogus'" },
        { "a mistake on the command line said into a file it names that begins with a dash", shell ("exec HOST render -e.log 2>> ./-e.log"), 2,
          "'-e.log'" },
        { "a mistake on the command line said into a file it names that begins with two dashes",
          shell ("exec HOST render song.wav out.wav --e.log 2>> ./--e.log"), 2, "'--e.log'" },
        { "a mistake on the command line before the bundle named, said into its page table",
          shell ("exec HOST describe --bogus --bundle '" + bundle + "' 2>> '" + bundle + "/Contents/Resources/VLM Kestrum.xml'"), 2, "'--bogus'", {},
          {}, {}, nullptr, pageTable.c_str() },
        { "an error with the input said into the report it replaces", shell ("exec HOST render notes.txt/ out.wav --report r.json 2>> r.json"), 1,
          "cannot read 'notes.txt/'" },
        { "both standard streams appended to the input: nothing said", shell ("exec HOST render song.wav out.wav >> song.wav 2>&1"), 1, "" },
        { "the output's folder moved while it renders", { "render", "song.wav", "d/o.wav" }, 1,
          "d.old/o.wav', not at 'd/o.wav': its folder was moved while kestrum-host ran", { "d.old/o.wav" }, {},
          [this] {
              ASSERT_EQ (::rename (file ("d").getFullPathName().toRawUTF8(), file ("d.old").getFullPathName().toRawUTF8()), 0);
              ASSERT_TRUE (file ("d").createDirectory());
          } },
        { "the report named as a folder, where a file stands", { "render", "song.wav", "out.wav", "--report", "notes.txt/" }, 1,
          "cannot write --report ('notes.txt/'): its name ends in '/', which names a folder, and 'notes.txt' is a file: name the file without the '/'" },
        { "the report named as a folder, where nothing stands", { "render", "song.wav", "out.wav", "--report", "none.json/" }, 1,
          "its name ends in '/', which names a folder, and there is no folder 'none.json'" },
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
    juce::StringArray notRun;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.asRoot && ! root)
        {
            notRun.add (c.name);
            continue;
        }
        for (auto& name : c.written)
            ::unlink ((pathBytes (folder) + "/" + name.toStdString()).c_str());
        auto args = c.args;
        if (args[0] == "editor")
        {
            args.insert (0, KESTRUM_HOST_EXE);
            args.insert (0, KESTRUM_WITH_OWN_DISPLAY);
        }
        else if (args[0] != "sh" && ! args[0].startsWith ("./") && ! args[0].startsWith ("/"))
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
    if (! notRun.isEmpty())
        GTEST_SKIP() << "every case ran but " << notRun.joinIntoString (", ")
                     << ": they run only as root, which alone can plant links as another user (setpriv)";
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

    // Root's file that every user may write, in a folder every user may write with the sticky
    // bit: its user may write it, but not replace it, and is told so before anything is placed.
    ASSERT_TRUE (file ("shared").createDirectory());
    ASSERT_EQ (::chmod (file ("shared").getFullPathName().toRawUTF8(), 01777), 0);
    file ("shared/roots.json").replaceWithText ("{\"root's\": true}");
    ASSERT_EQ (::chmod (file ("shared/roots.json").getFullPathName().toRawUTF8(), 0666), 0);
    const juce::String mayNotWrite = "its user may not write it (Permission denied); nothing was written";

    const struct
    {
        const char* name;
        juce::StringArray args;
        juce::String said;
    } cases[] = {
        { "the output", { "render", "song.wav", "ro.wav" }, mayNotWrite },
        { "the report", { "render", "song.wav", "out.wav", "--report", "ro.json" }, mayNotWrite },
        { "the state", { "render", "song.wav", "out.wav", "--state-out", "ro.json" }, mayNotWrite },
        { "the screenshot", { "editor", "--test-signal", "--screenshot", "ro.png" }, mayNotWrite },
        { "another user's file in a shared folder", { "render", "song.wav", "out.wav", "--report", "shared/roots.json" },
          "will not replace --report ('shared/roots.json'): it is a file that belongs to user " },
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
        EXPECT_TRUE (r.output.contains (c.said)) << r.output;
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

// The bundle's code runs as the user who runs the program: an ordinary user is told of a bundle
// another user owns and that user named, and never loads one that others may write.
TEST_F (OutputGuard, AnOrdinaryUserIsToldOfAnotherUsersBundleAndLoadsNoneOthersMayWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as an ordinary user and to give files to another";
    file ("program").createDirectory();
    copyFile (KESTRUM_HOST_EXE, pathBytes (file ("program/kestrum-host")), 0755);
    for (auto* name : { "theirs", "grouped", "open" })
    {
        ASSERT_TRUE (file (name).createDirectory());
        ASSERT_EQ (runProgram ({ "cp", "-a", KESTRUM_BUNDLE_DIR, file (name).getFullPathName() }).exitCode, 0);
    }
    ASSERT_EQ (runProgram ({ "chown", "-R", "65534:65534", folder.getFullPathName() }).exitCode, 0);
    constexpr uid_t another = 4321;
    for (auto* name : { "theirs", "grouped" })
        ASSERT_EQ (runProgram ({ "chown", "-R", "4321:4321", file (name).getFullPathName() }).exitCode, 0);
    const auto platform = juce::String ("VLM Kestrum.aaxplugin/Contents/") + KESTRUM_BUNDLE_PLATFORM;
    ASSERT_EQ (::chmod (file ("grouped/" + platform).getFullPathName().toRawUTF8(), 0775), 0);
    ASSERT_EQ (::chmod (file ("open/" + platform + "/VLM Kestrum.so").getFullPathName().toRawUTF8(), 0757), 0);

    const struct
    {
        const char* name;
        const char* bundle;
        int exitCode;
        juce::String said;
    } cases[] = {
        { "another user's, which no one else may write", "theirs", 0,
          "kestrum-host: warning: the plug-in bundle ('theirs/VLM Kestrum.aaxplugin'): 'theirs/VLM Kestrum.aaxplugin' belongs to user " + juce::String (another) + ", who may change the code kestrum-host runs as you" },
        { "another user's, whose platform folder that user's group may write", "grouped", 1,
          "will not load the plug-in bundle ('grouped/VLM Kestrum.aaxplugin'): '" + file ("grouped/" + platform).getFullPathName()
              + "' may be written by group " + juce::String (another) },
        { "the user's own, whose library every user may write", "open", 1,
          "'open/" + platform + "/VLM Kestrum.so' may be written by every user" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = runProgramIn (pathBytes (folder),
                                     { file ("program/kestrum-host").getFullPathName(), "describe", "--bundle", juce::String (c.bundle) + "/VLM Kestrum.aaxplugin" },
                                     nobody);
        EXPECT_EQ (r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE (r.output.contains (c.said)) << r.output;
    }
}

// A signal the program was started with ignored (nohup, a shell's background job) stays ignored:
// the render goes on to its end.
TEST_F (OutputGuard, ASignalIgnoredAtStartStaysIgnored)
{
    writeSong ("song.wav");
    for (int signal : { SIGHUP, SIGINT, SIGTERM })
    {
        SCOPED_TRACE (::strsignal (signal));
        file ("out.wav").deleteFile();
        ::setenv ("KESTRUM_HOST_STOP_AFTER_CHECKS", "1", 1);
        int readFrom = -1;
        const auto pid = startProgram (pathBytes (folder),
                                       { "sh", "-c", "trap '' " + juce::String (signal) + "; exec \"$0\" render song.wav out.wav", KESTRUM_HOST_EXE }, readFrom);
        ::unsetenv ("KESTRUM_HOST_STOP_AFTER_CHECKS");
        ASSERT_GT (pid, 0);
        int status = 0;
        const bool stopped = ::waitpid (pid, &status, WUNTRACED) == pid && WIFSTOPPED (status);
        ::kill (pid, signal);
        ::kill (pid, SIGCONT);
        const auto r = finishProgram (pid, readFrom);
        EXPECT_TRUE (stopped) << "it stopped once its files were judged";
        EXPECT_EQ (r.signal, 0) << r.output;
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (file ("out.wav").existsAsFile()) << r.output;
    }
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
            Descriptor listing (openFolder (pathBytes (folder), FolderUse::listNames, LinkRule::read));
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

namespace
{
/** Whether the process pid is in a write(2) now, as the kernel shows it. */
bool inWrite (pid_t pid)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/syscall");
    long number = -1;
    return (in >> number) && number == SYS_write;
}

/** Waits until ready() holds, asking it again as soon as others have run; false once limitMs pass. */
bool waitUntil (const std::function<bool()>& ready, juce::uint32 limitMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + limitMs;
    for (; ! ready(); ::sched_yield())
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
    return true;
}

/** Waits until the child pid ends; false once limitMs pass without it. */
bool endsWithin (pid_t pid, int limitMs)
{
    const Descriptor process ((int) ::syscall (SYS_pidfd_open, pid, 0));
    pollfd ended { process.fd, POLLIN, 0 };
    return process.fd >= 0 && ::poll (&ended, 1, limitMs) == 1;
}

/** Runs kestrum-host in folder cwd with the rest of args, stopped (the test seam) once the first
    file is in place, then sends it SIGTERM and lets it go on; whether it stopped so, and the run.
    Its stdout goes to standardOutput where one is given. */
/** Runs the program until it has put its first file in place, does meanwhile (given its id),
    then lets it go on to its end. */
HostRun whilePlacing (const std::string& cwd, const juce::StringArray& args, bool& stopped, const std::function<void (pid_t)>& meanwhile,
                      int standardOutput = -1)
{
    ::setenv ("KESTRUM_HOST_STOP_WHILE_PLACING", "1", 1);
    int readFrom = -1;
    const auto pid = startProgram (cwd, args, readFrom, (uid_t) -1, standardOutput);
    ::unsetenv ("KESTRUM_HOST_STOP_WHILE_PLACING");
    if (pid <= 0)
        return {};
    int status = 0;
    stopped = ::waitpid (pid, &status, WUNTRACED) == pid && WIFSTOPPED (status);
    meanwhile (pid);
    ::kill (pid, SIGCONT);
    return finishProgram (pid, readFrom);
}

HostRun terminatedWhilePlacing (const std::string& cwd, const juce::StringArray& args, bool& stopped, int standardOutput = -1)
{
    return whilePlacing (cwd, args, stopped, [] (pid_t pid) { ::kill (pid, SIGTERM); }, standardOutput);
}
} // namespace

// A signal that ends the program ends a run at once while a stream waits (a full pipe), leaving
// every file as it was; one that comes while the files are put in place waits until they all
// are, and the run then ends with the status and the last line that say so.
TEST_F (OutputGuard, ASignalWaitsOnlyWhileTheFilesArePutInPlace)
{
    writeSong ("song.wav");
    file ("out.wav").replaceWithText ("the user's old output");
    {
        SCOPED_TRACE ("a report to standard output, a pipe nobody reads that is full");
        int full[2];
        ASSERT_EQ (::pipe2 (full, O_CLOEXEC), 0);
        ::fcntl (full[1], F_SETFL, O_NONBLOCK);
        for (const std::string block (4096, 'x'); ::write (full[1], block.data(), block.size()) > 0;)
            ;
        ::fcntl (full[1], F_SETFL, 0);
        const auto before = folderSnapshot (folder);
        int readFrom = -1;
        const auto pid = startProgram (pathBytes (folder), { KESTRUM_HOST_EXE, "render", "song.wav", "out.wav", "--report", "/dev/stdout" }, readFrom,
                                       (uid_t) -1, full[1]);
        ::close (full[1]);
        ASSERT_GT (pid, 0);
        const bool writing = waitUntil ([pid] { return inWrite (pid); }, 60000);
        ::kill (pid, SIGTERM);
        const bool ended = endsWithin (pid, 60000);
        if (! ended)
            ::kill (pid, SIGKILL);
        const auto r = finishProgram (pid, readFrom);
        ::close (full[0]);
        EXPECT_TRUE (writing) << "it never came to write into the pipe: " << r.output;
        EXPECT_TRUE (ended) << "the signal was held while the stream waited";
        EXPECT_EQ (r.signal, SIGTERM) << r.output;
        EXPECT_TRUE (folderSnapshot (folder) == before) << "the old output stays, no temporary: " << snapshotDifferences (before, folderSnapshot (folder));
    }
    {
        SCOPED_TRACE ("the first of three files put in place");
        const auto before = folderSnapshot (folder);
        bool stopped = false;
        const auto r = terminatedWhilePlacing (
            pathBytes (folder), { KESTRUM_HOST_EXE, "render", "song.wav", "out.wav", "--state-out", "state.json", "--report", "report.json" }, stopped);
        EXPECT_TRUE (stopped) << "it stopped once the first file was in place";
        EXPECT_EQ (r.signal, 0) << r.output;
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.endsWith ("kestrum-host: every output is in place: the output ('out.wav'), --state-out ('state.json'), --report "
                                        "('report.json'); SIGTERM ended the program there\n"))
            << r.output;
        EXPECT_FALSE (r.output.contains ("Output: ")) << "the summary is not printed: " << r.output;
        auto after = folderSnapshot (folder);
        EXPECT_NE (after["out.wav"], before.at ("out.wav")) << "the new output is in place";
        for (auto* name : { "out.wav", "state.json", "report.json" })
            EXPECT_EQ (after.erase (name), 1u) << name;
        auto was = before;
        was.erase ("out.wav");
        EXPECT_TRUE (after == was) << "nothing else, no temporary: " << snapshotDifferences (was, after);
    }
    {
        SCOPED_TRACE ("the report on standard error, which takes nothing else: the last line on standard output");
        int said[2];
        ASSERT_EQ (::pipe2 (said, O_CLOEXEC), 0);
        bool stopped = false;
        const auto r = terminatedWhilePlacing (
            pathBytes (folder), { KESTRUM_HOST_EXE, "render", "song.wav", "out.wav", "--state-out", "state.json", "--report", "/dev/stderr" }, stopped,
            said[1]);
        ::close (said[1]);
        std::string onOutput;
        char buffer[4096];
        for (ssize_t n; (n = ::read (said[0], buffer, sizeof (buffer))) > 0;)
            onOutput.append (buffer, (size_t) n);
        ::close (said[0]);
        EXPECT_TRUE (stopped) << "it stopped once the first file was in place";
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (juce::JSON::parse (r.output).isObject()) << "standard error holds the report alone: " << r.output;
        EXPECT_EQ (onOutput, "kestrum-host: every output is in place: --report ('/dev/stderr'), the output ('out.wav'), --state-out ('state.json'); "
                             "SIGTERM ended the program there\n");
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

// A file that cannot be put in place once another is says what became of its temporary, and
// names what is already written.
TEST_F (OutputGuard, AFileThatCannotBePutInPlaceAfterAnotherSaysWhatBecameOfItsTemporary)
{
    writeSong ("song.wav");
    const auto temporary = [this]
    {
        const Descriptor listing (openFolder (pathBytes (file ("e")), FolderUse::listNames, LinkRule::read));
        std::vector<std::string> names;
        EXPECT_TRUE (namesInFolder (listing.fd, names));
        for (auto& name : names)
            if (name.rfind (".r2.json.", 0) == 0)
                return pathBytes (file ("e")) + "/" + name;
        ADD_FAILURE() << "no temporary of the report";
        return std::string();
    };
    const struct
    {
        const char* name;
        std::function<void()> meanwhile;
        juce::String said;
    } cases[] = {
        { "replaced by another file",
          [&] {
              file ("planted").replaceWithText ("another file");
              ASSERT_EQ (::rename (file ("planted").getFullPathName().toRawUTF8(), temporary().c_str()), 0);
          },
          "') was replaced by another file while kestrum-host wrote it; nothing was put in its place; already written: the output ('o.wav')" },
        { "removed", [&] { ASSERT_EQ (::unlink (temporary().c_str()), 0); },
          "') was removed while kestrum-host wrote it; nothing was put in its place; already written: the output ('o.wav')" },
        { "removed with its folder",
          [&] {
              ASSERT_EQ (::unlink (temporary().c_str()), 0);
              ASSERT_EQ (::rmdir (file ("e").getFullPathName().toRawUTF8()), 0);
          },
          "') was removed with its folder while kestrum-host wrote it; nothing was put in its place; already written: the output ('o.wav')" },
        { "moved away", [&] { ASSERT_EQ (::rename (temporary().c_str(), file ("e/kept").getFullPathName().toRawUTF8()), 0); },
          "') was moved to '" + file ("e/kept").getFullPathName() + "' while kestrum-host wrote it; nothing was put in its place" },
        // The system names the file by no path then: it is not said moved to one.
        { "linked elsewhere, then removed",
          [&] {
              const auto name = temporary();
              ASSERT_EQ (::link (name.c_str(), file ("e/kept").getFullPathName().toRawUTF8()), 0);
              ASSERT_EQ (::unlink (name.c_str()), 0);
          },
          "') was removed while kestrum-host wrote it (another name, which kestrum-host cannot tell, still holds what it wrote); nothing was put in "
          "its place; already written: the output ('o.wav')" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        removeTestTree (file ("e"));
        ASSERT_TRUE (file ("e").createDirectory());
        file ("o.wav").deleteFile();
        bool stopped = false;
        const auto r = whilePlacing (pathBytes (folder), { KESTRUM_HOST_EXE, "render", "song.wav", "o.wav", "--report", "e/r2.json" }, stopped,
                                     [&c] (pid_t) { c.meanwhile(); });
        EXPECT_TRUE (stopped) << "it stopped once the first file was in place";
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (r.output.contains ("kestrum-host: will not put --report ('e/r2.json') in place: its temporary ('e/.r2.json.")) << r.output;
        EXPECT_TRUE (r.output.contains (c.said)) << r.output;
        EXPECT_TRUE (file ("o.wav").existsAsFile());
        EXPECT_FALSE (file ("e/r2.json").exists()) << "nothing in the report's place";
    }
}

// Once a file put in place no longer stands at its name (another file or link took it, it was
// removed, its folder moved, another run of the same outputs put its own there), the command
// says what stands there and where what it wrote is, and puts none of the rest in place: the
// folder is left as it found it then, never half of one run and half of another.
// A name where nothing stood when it was judged takes the run's file only while nothing stands
// there: a file put there since (another user's, in a folder they may write) is neither replaced
// nor removed, and the run says so.
TEST_F (OutputGuard, AFilePutAtAnEmptyOutputNameAfterTheCheckIsNeverReplaced)
{
    writeSong ("song.wav");
    for (auto* name : { "o4.wav", "r4.json" })
        ::unlink (file (name).getFullPathName().toRawUTF8());
    bool stopped = false;
    const auto r = whilePlacing (pathBytes (folder), { KESTRUM_HOST_EXE, "render", "song.wav", "o4.wav", "--report", "r4.json" }, stopped,
                                 [this] (pid_t) { file ("r4.json").replaceWithText ("put there meanwhile"); });
    EXPECT_TRUE (stopped);
    EXPECT_EQ (r.exitCode, 1) << r.output;
    EXPECT_TRUE (r.output.contains ("will not write --report ('r4.json'): a file was put at its name after kestrum-host looked there, and was left as it is"))
        << r.output;
    EXPECT_EQ (file ("r4.json").loadFileAsString(), "put there meanwhile");
}

TEST_F (OutputGuard, AFileWhoseNameChangesHandsOnceInPlaceSaysWhatStandsThereAndPlacesNoMore)
{
    writeSong ("song.wav");
    writeSong ("other.wav", 0.3);
    const struct
    {
        const char* name;
        const char* output;
        std::function<void()> meanwhile;
        juce::String said;
    } cases[] = {
        { "a symbolic link put at its name", "o.wav",
          [this] {
              ASSERT_EQ (::unlink (file ("o.wav").getFullPathName().toRawUTF8()), 0);
              link ("song.wav", "o.wav");
          },
          "the output ('o.wav') was put in place, and then a symbolic link took its name while kestrum-host ran: what it wrote is gone" },
        { "moved away, another file put at its name", "o.wav",
          [this] {
              ASSERT_EQ (::rename (file ("o.wav").getFullPathName().toRawUTF8(), file ("kept.wav").getFullPathName().toRawUTF8()), 0);
              file ("o.wav").replaceWithText ("another file");
          },
          "the output ('o.wav') was put in place, and then another file took its name while kestrum-host ran: what it wrote is at '"
              + file ("kept.wav").getFullPathName() + "' now" },
        { "removed", "o.wav", [this] { ASSERT_EQ (::unlink (file ("o.wav").getFullPathName().toRawUTF8()), 0); },
          "the output ('o.wav') was put in place, and then removed while kestrum-host ran: what it wrote is gone" },
        { "its folder moved", "d/o.wav",
          [this] {
              ASSERT_EQ (::rename (file ("d").getFullPathName().toRawUTF8(), file ("d.old").getFullPathName().toRawUTF8()), 0);
              ASSERT_TRUE (file ("d").createDirectory());
          },
          "the output ('d/o.wav') is in '" + file ("d.old/o.wav").getFullPathName() + "', not at 'd/o.wav': its folder was moved while kestrum-host ran" },
        // Where the system names the file by no path, it is said where it is all the same: at its
        // name in the folder moved, or kept under another name.
        { "its folder moved, the file at its name by another link", "d/o.wav",
          [this] {
              ASSERT_EQ (::rename (file ("d").getFullPathName().toRawUTF8(), file ("d.old").getFullPathName().toRawUTF8()), 0);
              ASSERT_TRUE (file ("d").createDirectory());
              ASSERT_EQ (::link (file ("d.old/o.wav").getFullPathName().toRawUTF8(), file ("d.old/kept.wav").getFullPathName().toRawUTF8()), 0);
              ASSERT_EQ (::unlink (file ("d.old/o.wav").getFullPathName().toRawUTF8()), 0);
              ASSERT_EQ (::rename (file ("d.old/kept.wav").getFullPathName().toRawUTF8(), file ("d.old/o.wav").getFullPathName().toRawUTF8()), 0);
          },
          "the output ('d/o.wav') is in '" + file ("d.old/o.wav").getFullPathName() + "', not at 'd/o.wav': its folder was moved while kestrum-host ran" },
        { "linked elsewhere, then removed", "o.wav",
          [this] {
              ASSERT_EQ (::link (file ("o.wav").getFullPathName().toRawUTF8(), file ("kept.wav").getFullPathName().toRawUTF8()), 0);
              ASSERT_EQ (::unlink (file ("o.wav").getFullPathName().toRawUTF8()), 0);
          },
          "the output ('o.wav') was put in place, and then moved away while kestrum-host ran: what it wrote is kept only under another name, which "
          "kestrum-host cannot tell" },
        { "another run of the same outputs, to its end", "o.wav",
          [this] {
              const auto b = host ({ "render", "other.wav", "o.wav", "--state-out", "s3.json", "--report", "r3.json" });
              ASSERT_EQ (b.exitCode, 0) << b.output;
          },
          "the output ('o.wav') was put in place, and then another file took its name while kestrum-host ran: what it wrote is gone" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (auto* name : { "o.wav", "kept.wav", "s3.json", "r3.json" })
            ::unlink (file (name).getFullPathName().toRawUTF8());
        for (auto* name : { "d", "d.old" })
            removeTestTree (file (name));
        ASSERT_TRUE (file ("d").createDirectory());
        std::map<std::string, std::string> left;
        bool stopped = false;
        const auto r = whilePlacing (pathBytes (folder), { KESTRUM_HOST_EXE, "render", "song.wav", c.output, "--state-out", "s3.json", "--report", "r3.json" },
                                     stopped,
                                     [&] (pid_t)
                                     {
                                         c.meanwhile();
                                         // As the change left the folder, but for the temporaries the program holds.
                                         left = folderSnapshot (folder);
                                         for (auto at = left.begin(); at != left.end();)
                                             at = at->first.find (".tmp-") != std::string::npos ? left.erase (at) : std::next (at);
                                     });
        EXPECT_TRUE (stopped) << "it stopped once the first file was in place";
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (r.output.contains (c.said + "; not put in place: --state-out ('s3.json'), --report ('r3.json')\n")) << r.output;
        EXPECT_TRUE (folderSnapshot (folder) == left) << "nothing more put in place, no temporary left: " << snapshotDifferences (left, folderSnapshot (folder));
    }
}

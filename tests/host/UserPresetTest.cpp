// --preset of a user preset: rendered when the settings file holds it, reported when it cannot be
// read, never quietly replaced by the defaults.
#include "support/HeldByAnotherProcess.h"
#include "support/HostRun.h"
#include "support/KestrumHostFixture.h"
#include "support/SparseWav.h"
#include "support/TestHome.h"

#include "framework/files/DescriptorFiles.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>


#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
class UserPreset : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (home.settings().getParentDirectory().createDirectory()); }

    juce::File settings() const { return home.settings(); }

    HostRun render (const juce::String& preset) const
    {
        return run ({ "render", "--test-signal", home.path ("out.wav"), "--preset", preset });
    }

    HostRun run (juce::StringArray args) const { return runHost (std::move (args)); }

    TestHome home { "kestrum-user-preset" };
    const juce::File& folder = home.folder;
};
} // namespace

TEST_F (UserPreset, ASavedUserPresetRendersAndOneThatCannotBeReadIsReported)
{
    settings().replaceWithText (R"(<VelmoraLabs><presets><preset _No_="1000" _Name_="Mine" freq="2000"/></presets></VelmoraLabs>)");
    const auto saved = render ("Mine");
    EXPECT_EQ (saved.exitCode, 0) << saved.output;

    // Listed after the factory presets with its number, which --preset takes as it takes the name.
    const auto list = run ({ "presets" });
    ASSERT_EQ (list.exitCode, 0) << list.output;
    juce::StringArray lines;
    lines.addLines (list.output.trimEnd());
    ASSERT_EQ (lines.size(), 13) << list.output;
    EXPECT_TRUE (lines[12].endsWith ("  Mine")) << lines[12];
    const auto number = lines[12].trim().upToFirstOccurrenceOf (" ", false, false);
    EXPECT_GE (number.getIntValue(), 11) << "after the factory presets";
    EXPECT_EQ (render (number).exitCode, 0);
    EXPECT_EQ (render ("mine").exitCode, 0);
    // A number that names no preset is told with the numbers that do.
    const auto beyond = render ("40");
    EXPECT_EQ (beyond.exitCode, 1);
    EXPECT_TRUE (beyond.output.contains ("there is no preset number 40; the presets are numbered "
                                         + (number == "11" ? juce::String ("0 to 11") : "0 to 10 and " + number)))
        << beyond.output;

    // A damaged file is moved aside: its preset is not there to render.
    settings().replaceWithText (R"(<VelmoraLabs><presets><preset _No_="1000" _Name_="Mine" freq="2)");
    const auto damaged = render ("11");
    EXPECT_NE (damaged.exitCode, 0);
    EXPECT_TRUE (damaged.output.contains ("there is no preset number 11; the presets are numbered 0 to 10 ")) << damaged.output;
}

// Names that look alike, or that the cut would make alike, are shown apart, in the listing and in
// the render's summary alike: escaped and cut as the editor shows a name, its start, its end and
// the tag of the whole name kept.
TEST_F (UserPreset, NamesAlikeAreShownApart)
{
    const auto u = [] (juce::juce_wchar c) { return juce::String::charToString (c); };
    const auto many = [] (const char* piece, int count) { return juce::String::repeatedString (piece, count); };
    const struct
    {
        const char* what;
        juce::String a, b;
        bool rendered; ///< each is rendered too, and named so in the summary
        juce::String aShown = {}; ///< how the listing shows a, where it is short
    } rows[] = {
        { "alike at their start", many ("A", 300) + "one", many ("A", 300) + "two", true },
        { "different only in the middle", "M" + many ("y", 2000) + "1" + many ("y", 2000), "M" + many ("y", 2000) + "2" + many ("y", 2000), true },
        { "an ellipsis of its own where the cut leaves out", many ("x", 300) + u (0x2026) + many ("y", 300), many ("x", 300) + many ("y", 300), false },
        { "a combining grapheme joiner", "a" + u (0x34f) + "b", "ab", false, "a\\315\\217b" },
        { "a no-break space", "nb" + u (0xa0) + "sp", "nb sp", false, "nb\\302\\240sp" },
        { "a space at the end", "trail ", "trail", false, "trail\\040" },
    };
    const auto shown = [] (const juce::String& line) { return line.trim().fromFirstOccurrenceOf ("  ", false, false); };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        juce::XmlElement root ("VelmoraLabs");
        auto* presets = root.createNewChildElement ("presets");
        int slot = 1000;
        for (const auto* name : { &row.a, &row.b })
        {
            auto* preset = presets->createNewChildElement ("preset");
            preset->setAttribute ("_No_", slot++);
            preset->setAttribute ("_Name_", *name);
            preset->setAttribute ("freq", 2000);
        }
        ASSERT_TRUE (settings().replaceWithText (root.toString()));
        const auto list = run ({ "presets" });
        ASSERT_EQ (list.exitCode, 0) << list.output;
        juce::StringArray lines;
        lines.addLines (list.output.trimEnd());
        ASSERT_EQ (lines.size(), 14) << list.output;
        EXPECT_NE (shown (lines[12]), shown (lines[13])) << lines[12];
        if (row.aShown.isNotEmpty())
        {
            EXPECT_EQ (shown (lines[12]), row.aShown);
        }
        for (const auto& line : { lines[12], lines[13] })
        {
            EXPECT_LE (shown (line).length(), 255) << line;
            if (! row.rendered)
                continue;
            const auto number = line.trim().upToFirstOccurrenceOf (" ", false, false);
            const auto rendered = render (number);
            ASSERT_EQ (rendered.exitCode, 0) << rendered.output;
            EXPECT_TRUE (rendered.output.contains (", preset \"" + shown (line) + "\" (" + number + ")")) << rendered.output;
        }
    }

    // A typed name that names no preset is told cut as every name is: two that differ past the
    // cut are told apart, and a cut one never looks like a name that ends in "...".
    const auto typedX = render (many ("a", 70) + "X"), typedY = render (many ("a", 70) + "Y");
    EXPECT_EQ (typedX.exitCode, 1);
    EXPECT_NE (typedX.output, typedY.output);
    EXPECT_FALSE (typedX.output.contains ("...'")) << typedX.output;
    EXPECT_TRUE (render ("Mine...").output.contains ("unknown preset 'Mine...'"));
}

TEST_F (UserPreset, ADamagedSettingsFileMovedAsideIsToldWithWhereItsBytesAreKept)
{
    const juce::String bytes = R"(<VelmoraLabs><presets><preset _No_="1000" _Name_="Mine" freq="2)";
    const auto report = folder.getChildFile ("report.json");
    const struct
    {
        const char* name;
        juce::StringArray args;
        const char* keptAs; ///< the name the damaged bytes are kept under
        bool reported;
    } cases[] = {
        { "presets", { "presets" }, "VLM Kestrum.conf.unreadable", false },
        // A second damaged file finds the first name taken.
        { "a render", { "render", "--test-signal", folder.getChildFile ("out.wav").getFullPathName(), "--report", report.getFullPathName() },
          "VLM Kestrum.conf.unreadable-2", true },
        { "a render that fails", { "render", "--test-signal", folder.getChildFile ("out.wav").getFullPathName(), "--preset", "11" },
          "VLM Kestrum.conf.unreadable-3", false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settings().replaceWithText (bytes);
        const auto r = run (c.args);
        const auto kept = settings().getSiblingFile (c.keptAs);
        EXPECT_EQ (fileBytes (kept), bytes.toStdString()) << "the user's bytes, as they were";
        const auto warning = "the plug-in could not read its settings file '" + settings().getFullPathName()
                           + "' (it is not XML that the reader takes) and moved it aside: its bytes are kept as '" + kept.getFullPathName() + "'";
        EXPECT_TRUE (r.output.contains ("kestrum-host: warning: " + warning)) << r.output;
        EXPECT_EQ (r.output.indexOf ("moved it aside"), r.output.lastIndexOf ("moved it aside")) << "told once";
        EXPECT_FALSE (r.output.contains ("Mine")) << "not listed nor rendered";
        if (c.reported)
        {
            const auto warnings = juce::JSON::parse (report)["warnings"];
            EXPECT_TRUE (warnings.size() == 1 && warnings[0].toString().startsWith (warning)) << report.loadFileAsString();
        }
    }
}

TEST_F (UserPreset, ADamagedSettingsFileThatCannotBeMovedAsideIsToldOnce)
{
    // In a folder the user made read-only, the damaged file stays where it is, and unused.
    const juce::String bytes = R"(<VelmoraLabs><presets><preset _No_="1000" _Name_="Mine" freq="2)";
    settings().replaceWithText (bytes);
    const auto settingsFolder = settings().getParentDirectory();
    ASSERT_EQ (::chmod (settingsFolder.getFullPathName().toRawUTF8(), 0555), 0);

    const auto r = run ({ "presets" });
    ::chmod (settingsFolder.getFullPathName().toRawUTF8(), 0755);

    EXPECT_EQ (r.exitCode, 0) << r.output;
    const auto warning = "kestrum-host: warning: the plug-in could not read its settings file '" + settings().getFullPathName()
                       + "' (it is not XML that the reader takes) and could not move it aside (the file or its folder is read-only, or every name beside it is "
                         "taken): the plug-in reads nothing from it and saves nothing to it until the file is repaired, "
                         "moved or removed";
    EXPECT_TRUE (r.output.contains (warning)) << r.output;
    EXPECT_EQ (r.output.indexOf ("could not move it aside"), r.output.lastIndexOf ("could not move it aside")) << "told once";
    EXPECT_FALSE (r.output.contains ("Mine")) << "not listed";
    EXPECT_EQ (fileBytes (settings()), bytes.toStdString());
    for (const auto& name : namesIn (settingsFolder))
        EXPECT_EQ (name.find (".unreadable"), std::string::npos) << name;
}

// A settings lock file that locks nothing keeps the plug-in from saving settings: every command
// says so, naming the file and what it is, once, and goes on.
TEST_F (UserPreset, ASettingsLockThatLocksNothingIsTold)
{
    const auto lock = settings().getSiblingFile (".settings.lock");
    ASSERT_EQ (::mkfifo (lock.getFullPathName().toRawUTF8(), 0600), 0);
    for (const auto& args : { juce::StringArray { "presets" }, juce::StringArray { "params" },
                              juce::StringArray { "render", "--test-signal", folder.getChildFile ("out.wav").getFullPathName() } })
    {
        SCOPED_TRACE (args[0]);
        const auto r = run (args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        const auto warning = "kestrum-host: warning: the plug-in cannot take its settings lock '" + lock.getFullPathName()
                           + "': it is a pipe, not a regular file, so the plug-in saves no settings until it is repaired or removed";
        EXPECT_TRUE (r.output.contains (warning)) << r.output;
        EXPECT_EQ (r.output.indexOf ("settings lock"), r.output.lastIndexOf ("settings lock")) << "told once";
    }
}

// A settings file past a limit of the reader is moved aside like any damaged one, and the warning
// names the limit: the user sees why a file that looks whole was not read.
TEST_F (UserPreset, ASettingsFilePastALimitOfTheReaderIsToldWithTheLimit)
{
    const auto bytes = "<VelmoraLabs><presets>" + juce::String::repeatedString ("<preset _No_=\"1000\" _Name_=\"Mine\"/>", 16667)
                     + "</presets></VelmoraLabs>";
    settings().replaceWithText (bytes);
    const auto r = run ({ "presets" });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    const auto kept = settings().getSiblingFile ("VLM Kestrum.conf.unreadable");
    EXPECT_TRUE (r.output.contains ("kestrum-host: warning: the plug-in could not read its settings file '" + settings().getFullPathName()
                                    + "' (it holds more than 50,000 elements and attributes, the reader's limit) and moved it aside: "
                                      "its bytes are kept as '" + kept.getFullPathName() + "'"))
        << r.output;
    EXPECT_EQ (kept.loadFileAsString(), bytes);
}

// What stands at the settings file's name may be no file, or one the user may not read: every
// user preset is out of sight while it stands. Every command says so, naming the file and what it
// is, once, and goes on; the thing itself is left as it is.
TEST_F (KestrumHost, ASettingsFileThatCannotBeReadIsToldAndLeftAsItIs)
{
    const auto settings = home.settings();
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    const auto path = settings.getFullPathName().toStdString();
    const auto cannotLock = [&]
    {
        const auto probe = folder.getChildFile ("probe");
        probe.replaceWithText ("x");
        ::chmod (probe.getFullPathName().toRawUTF8(), 0);
        return lockFiles (probe);
    }();
    const struct
    {
        const char* name;
        std::function<void()> make;
        const char* what;
        bool asUser = false; ///< root's override of permissions dropped
    } cases[] = {
        { "a pipe", [&] { ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0); }, "is a pipe, not a regular file" },
        { "a socket", [&]
          {
              sockaddr_un address {};
              address.sun_family = AF_UNIX;
              ASSERT_LT (path.size(), sizeof (address.sun_path));
              std::copy (path.begin(), path.end(), address.sun_path);
              const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
              ASSERT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
              ::close (fd);
          },
          "is a socket, not a regular file" },
        { "a link to a device", [&] { ASSERT_EQ (::symlink ("/dev/zero", path.c_str()), 0); }, "is a link to a device, not to a regular file" },
        { "a folder", [&] { ASSERT_EQ (::mkdir (path.c_str(), 0700), 0); }, "is a folder, not a regular file" },
        { "a file of mode 0000", [&]
          {
              settings.replaceWithText ("<VelmoraLabs><presets><preset _No_=\"1000\" _Name_=\"Mine\"/></presets></VelmoraLabs>");
              ASSERT_EQ (::chmod (path.c_str(), 0), 0);
          },
          "cannot be read (Permission denied)", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.asUser && cannotLock.isNotEmpty())
        {
            ADD_FAILURE() << cannotLock.toStdString();
            continue;
        }
        c.make();
        struct stat before {};
        ASSERT_EQ (::lstat (path.c_str(), &before), 0);

        for (const auto& args : { juce::StringArray { "presets" }, juce::StringArray { "params" } })
        {
            SCOPED_TRACE (args[0]);
            const auto r = run (args, std::chrono::seconds (120), c.asUser);
            EXPECT_EQ (r.exitCode, 0) << r.output;
            const auto warning = "kestrum-host: warning: the plug-in could not read its settings file '" + settings.getFullPathName()
                               + "': it " + c.what + "; the plug-in reads nothing from it and saves nothing to it until it is "
                                 "replaced or removed";
            EXPECT_TRUE (r.output.contains (warning)) << r.output;
            EXPECT_EQ (r.output.indexOf ("could not read its settings file"), r.output.lastIndexOf ("could not read its settings file"))
                << "told once";
            EXPECT_FALSE (r.output.contains ("Mine"));
        }

        struct stat after {};
        ASSERT_EQ (::lstat (path.c_str(), &after), 0);
        EXPECT_EQ (after.st_ino, before.st_ino) << "left as it is";
        EXPECT_EQ (after.st_mode, before.st_mode);
        EXPECT_EQ (after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        ::chmod (path.c_str(), 0600);
        removeTree (settings);
    }
}

// A listing, a render and a look at the parameters only read the user's settings files: a file
// that lacks the keys and snap lists an instance starts with, and holds what the reader does not
// keep (a comment, the user's layout), stays as it is, byte for byte.
TEST_F (KestrumHost, ACommandThatOnlyReadsLeavesTheSettingsFilesAsTheyAre)
{
    const auto settings = home.settings();
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    const juce::String conf ("<?xml version=\"1.0\"?>\n<!-- my presets, kept by hand -->\n<VelmoraLabs>\n"
                             "  <presets><preset _No_=\"1000\" _Name_=\"Mine\" freq=\"2000\"/></presets>\n</VelmoraLabs>\n");
    const juce::String global ("<VelmoraLabs>\n  <!-- mine -->\n  <id>4242</id>\n</VelmoraLabs>\n");
    ASSERT_TRUE (settings.replaceWithData (conf.toRawUTF8(), conf.getNumBytesAsUTF8()));
    ASSERT_TRUE (settings.getSiblingFile ("global.conf").replaceWithData (global.toRawUTF8(), global.getNumBytesAsUTF8()));
    const auto inodeOf = [] (const juce::File& f)
    {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (juce::int64) info.st_ino : (juce::int64) -1;
    };
    const auto confInode = inodeOf (settings), globalInode = inodeOf (settings.getSiblingFile ("global.conf"));

    const auto in = writeInput ("in.wav", 1, false, 48000.0, 0.1);
    for (const auto& args : { juce::StringArray { "presets" }, juce::StringArray { "params" },
                              juce::StringArray { "render", in, path ("out.wav"), "--preset", "Mine" } })
    {
        SCOPED_TRACE (args[0]);
        const auto r = run (args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_EQ (settings.loadFileAsString(), conf);
        EXPECT_EQ (inodeOf (settings), confInode) << "not written anew either";
        EXPECT_EQ (settings.getSiblingFile ("global.conf").loadFileAsString(), global);
        EXPECT_EQ (inodeOf (settings.getSiblingFile ("global.conf")), globalInode);
    }
    EXPECT_TRUE (run ({ "presets" }).output.contains ("Mine")) << "and read";
}

// Another process holding the settings lock: a listing or a render changes none of the user's
// settings, so it neither waits for the lock nor says a word of it, on a first run too (no
// settings file yet, whose new files are not made under the hold), however long it runs.
TEST_F (UserPreset, ASettingsLockHeldElsewhereHoldsUpNoListingOrRender)
{
    const auto lock = settings().getSiblingFile (".settings.lock");
    ASSERT_TRUE (lock.create());
    // Small blocks keep the plug-in at work well past the second after which a wait is told.
    const auto longInput = folder.getChildFile ("long.wav");
    writeSparseWav (longInput, 30 * 48000, 1);
    const auto out = folder.getChildFile ("out.wav").getFullPathName();
    const struct
    {
        const char* name;
        juce::StringArray args;
        juce::String said;
    } cases[] = {
        { "presets", { "presets" }, " 0  Default\n" },
        { "params", { "params" }, "Frequency" },
        { "render", { "render", "--test-signal", out }, "Output: " },
        { "long render", { "render", longInput.getFullPathName(), out, "--block", "1" }, "Output: " },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_FALSE (settings().exists()) << "a first run";
        ASSERT_FALSE (settings().getSiblingFile ("global.conf").exists());
        kestrum::test::HeldByAnotherProcess holder (lock.getFullPathName().toStdString());
        ASSERT_TRUE (holder.holding);
        const auto r = run (c.args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_FALSE (r.output.contains ("settings lock")) << r.output;
        EXPECT_TRUE (r.output.contains (c.said)) << r.output;
        EXPECT_TRUE (holder.letGo()) << "held throughout";
    }
    EXPECT_TRUE (folder.getChildFile ("out.wav").existsAsFile());
    // Made by the first run without the hold.
    EXPECT_EQ (run ({ "presets" }).exitCode, 0);
    EXPECT_TRUE (settings().existsAsFile());
    EXPECT_TRUE (settings().getSiblingFile ("global.conf").existsAsFile());
}

// A configuration folder named by bytes that are not UTF-8 holds none of the plug-in's settings:
// every command says so once, naming the variable, and goes on; no folder is made.
TEST_F (UserPreset, AConfigurationFolderWhoseNameIsNotUtf8IsTold)
{
    const auto config = folder.getFullPathName().toStdString() + "/caf\xe9";
    ASSERT_EQ (::mkdir (config.c_str(), 0755), 0);
    const std::string before = std::getenv ("XDG_CONFIG_HOME");
    ::setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    for (const auto& args : { juce::StringArray { "presets" },
                              juce::StringArray { "render", "--test-signal", folder.getChildFile ("out.wav").getFullPathName() } })
    {
        SCOPED_TRACE (args[0]);
        const auto r = run (args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        const juce::String warning = "kestrum-host: warning: XDG_CONFIG_HOME is not UTF-8 text: no settings are saved";
        EXPECT_TRUE (r.output.contains (warning)) << r.output;
        EXPECT_EQ (r.output.indexOf (warning), r.output.lastIndexOf (warning)) << "told once";
    }
    ::setenv ("XDG_CONFIG_HOME", before.c_str(), 1);
    struct stat info {};
    EXPECT_NE (::stat ((config + "/Velmora Labs").c_str(), &info), 0) << "no settings folder made";
}

// --preset of a user preset: rendered when the settings file holds it, reported when it cannot be
// read, never quietly replaced by the defaults.
#include "support/HostRun.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>


#include <cstdlib>
#include <string>
#include <sys/stat.h>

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
                           + "' and moved it aside: its bytes are kept as '" + kept.getFullPathName() + "'";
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
                       + "' and could not move it aside (the file or its folder is read-only, or every name beside it is "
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

// The settings folder and the cached settings document of "VLM Kestrum.conf".
#include "framework/core/parameters/FrequencyParameter.h"
#include "framework/core/settings/SettingsFile.h"
#include "framework/core/support/TempHome.h"
#include "framework/files/DescriptorFiles.h"
#include "support/AwkwardNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
const juce::String confName ("VLM Kestrum.conf");

juce::String get (SettingsFile& settings, const juce::String& section, const juce::String& key,
                  const juce::String& fallback = {})
{
    juce::String out ("<none>");
    return settings.getValue (section, key, fallback, out) ? out : juce::String ("<none>");
}
} // namespace

TEST (SettingsFile, FolderFollowsXdgConfigHomeOrHome)
{
    TempHome home;
    const juce::String config (std::getenv ("XDG_CONFIG_HOME"));
    EXPECT_EQ (getMakerDataFolder ({}), config + "/Velmora Labs");
    EXPECT_EQ (getMakerDataFolder ("global.conf"), config + "/Velmora Labs/global.conf");

    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (getMakerDataFolder ({}), juce::String (std::getenv ("HOME")) + "/.config/Velmora Labs");
}

// A home or configuration folder named by bytes that are not UTF-8 (a folder "caf\351" made under
// another locale) holds no settings, and the user is told once, by the variable: no folder is made
// anywhere, neither there nor at a name its bytes would be converted to, and no settings file is
// read or said to be damaged. Each reason is told once in the process.
TEST (SettingsFile, AFolderWhoseNameIsNotUtf8HoldsNoSettingsAndIsToldOnce)
{
    const struct
    {
        const char* variable;
        const char* name; ///< made in the test's own home
    } cases[] = {
        { "XDG_CONFIG_HOME", "caf\xe9" },
        { "HOME", "\xff\xfe home" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.variable);
        TempHome home;
        for (MovedAsideNotice earlier; takeMovedAsideNotice (earlier);) {}
        const std::string top = std::getenv ("HOME");
        const std::string base = top + "/" + c.name;
        ASSERT_EQ (::mkdir (base.c_str(), 0755), 0);
        ::setenv (c.variable, base.c_str(), 1);
        if (std::string (c.variable) == "HOME")
            ::unsetenv ("XDG_CONFIG_HOME");

        EXPECT_EQ (getMakerDataFolder ({}), juce::String());
        for (const auto* value : { "no", "yes" })
        {
            SettingsFile settings (confName);
            EXPECT_FALSE (settings.setValue ("rendering", "always_highest_quality", value));
            SettingsFile::releaseDocument();
        }
        Descriptor folder (openFolder (top, FolderUse::listNames, LinkRule::read));
        std::vector<std::string> names;
        ASSERT_TRUE (namesInFolder (folder.fd, names));
        EXPECT_EQ (names, std::vector<std::string> { c.name }) << "nothing made beside it";
        Descriptor inside (openFolder (base, FolderUse::listNames, LinkRule::read));
        names.clear();
        ASSERT_TRUE (namesInFolder (inside.fd, names));
        EXPECT_TRUE (names.empty()) << "nothing made in it";

        MovedAsideNotice notice;
        ASSERT_TRUE (takeMovedAsideNotice (notice));
        EXPECT_EQ (notice.original, juce::File());
        EXPECT_EQ (notice.lockRefusal, juce::String (c.variable) + " is not UTF-8 text: no settings are saved");
        EXPECT_FALSE (takeMovedAsideNotice (notice)) << "told once";
    }
}

TEST (SettingsFile, FirstKeyCreatesTheFileInTheFrameworksFormat)
{
    TempHome home;
    SettingsFile settings (confName);
    EXPECT_EQ (get (settings, "rendering", "always_highest_quality"), "<none>");
    EXPECT_FALSE (home.file (confName).exists()); // a missing file is an empty document in memory

    const auto before = SettingsFile::getChangeCount();
    settings.setValue ("rendering", "always_highest_quality", "no");
    EXPECT_GT (SettingsFile::getChangeCount(), before);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (home.file (confName).loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                 "<VelmoraLabs>\r\n"
                                 "  <rendering always_highest_quality=\"no\"/>\r\n"
                                 "</VelmoraLabs>\r\n");
    EXPECT_EQ (settings.getFilePath(), home.file (confName).getFullPathName());
    EXPECT_EQ (get (settings, "rendering", "always_highest_quality"), "no");
}

// Every editor reloads and lays itself out again when the change counter moves: a look at a file
// that is not there, as it was not at the last read, moves nothing. A file that comes, or one that
// goes after a write, is read.
TEST (SettingsFile, NoFileWhereThereWasNoneIsNothingToReadAgain)
{
    TempHome home;
    SettingsFile settings (confName);
    EXPECT_EQ (get (settings, "editor", "scale"), "<none>");
    ASSERT_FALSE (home.file (confName).exists());
    auto count = SettingsFile::getChangeCount();
    settings.reloadIfChanged();
    settings.reloadIfChanged();
    EXPECT_EQ (SettingsFile::getChangeCount(), count) << "still no file";

    home.write (confName, "<VelmoraLabs><editor scale=\"150\"/></VelmoraLabs>");
    settings.reloadIfChanged();
    EXPECT_GT (SettingsFile::getChangeCount(), count) << "a file came";
    EXPECT_EQ (get (settings, "editor", "scale"), "150");

    settings.setValue ("editor", "scale", "125");
    ASSERT_TRUE (home.file (confName).deleteFile());
    count = SettingsFile::getChangeCount();
    settings.reloadIfChanged();
    EXPECT_GT (SettingsFile::getChangeCount(), count) << "the written file went";
    EXPECT_EQ (get (settings, "editor", "scale"), "<none>");
    count = SettingsFile::getChangeCount();
    settings.reloadIfChanged();
    EXPECT_EQ (SettingsFile::getChangeCount(), count) << "and stays gone";
}

TEST (SettingsFile, LongElementsWrapTheirAttributesAt255)
{
    TempHome home;
    SettingsFile settings (confName);
    for (int i = 0; i < 20; ++i)
        settings.setValue ("snap", "parameter" + juce::String (i), "20,40,80,160,320,640,1280");

    juce::StringArray lines;
    lines.addTokens (home.file (confName).loadFileAsString(), "\n", {});
    int snapLines = 0;
    for (const auto& line : lines)
    {
        EXPECT_TRUE (line.isEmpty() || line.endsWithChar ('\r')) << line;
        if (! line.contains ("parameter"))
            continue;
        ++snapLines;
        // A new line starts before the attribute that follows more than 255 characters of them.
        auto attributes = line.trim();
        if (attributes.startsWith ("<snap"))
            attributes = attributes.substring (5);
        EXPECT_LE (attributes.upToLastOccurrenceOf (" parameter", false, false).length(), 255) << line;
    }
    EXPECT_EQ (snapLines, 3);
}

TEST (SettingsFile, WritingTheValueAKeyHoldsLeavesTheFileAlone)
{
    TempHome home;
    SettingsFile settings (confName);
    settings.setValue ("rendering", "always_highest_quality", "no");

    const auto file = home.file (confName);
    const auto old = juce::Time (2001, 0, 1, 0, 0);
    file.setLastModificationTime (old);
    const auto text = file.loadFileAsString();
    const auto count = SettingsFile::getChangeCount();

    settings.setValue ("rendering", "always_highest_quality", "no");
    EXPECT_EQ (file.getLastModificationTime(), old);
    EXPECT_EQ (file.loadFileAsString(), text);
    EXPECT_EQ (SettingsFile::getChangeCount(), count);
}

TEST (SettingsFile, AnOutsideEditSurvivesTheNextWrite)
{
    TempHome home;
    SettingsFile settings (confName);
    settings.setValue ("rendering", "always_highest_quality", "no");

    home.write (confName, "<VelmoraLabs><rendering always_highest_quality=\"yes\"/><editor scale=\"150\"/></VelmoraLabs>");
    home.touchLater (confName);
    EXPECT_EQ (get (settings, "editor", "scale"), "<none>"); // reads use the cached copy

    settings.setValue ("on_load", "AAX_useLegacyPluginID", "0");
    EXPECT_EQ (get (settings, "editor", "scale"), "150");
    EXPECT_EQ (get (settings, "rendering", "always_highest_quality"), "yes");

    SettingsFile::releaseDocument();
    SettingsFile fresh (confName);
    EXPECT_EQ (get (fresh, "editor", "scale"), "150");
    EXPECT_EQ (get (fresh, "on_load", "AAX_useLegacyPluginID"), "0");
}

TEST (SettingsFile, SectionsIgnoreCaseKeysDoNot)
{
    TempHome home;
    home.write (confName, "<VelmoraLabs><Snap FREQ=\"1\" bw=\"2\"/><snap freq=\"3\"/><other old=\"4\"/></VelmoraLabs>");
    SettingsFile settings (confName);

    struct Case { const char* section; const char* key; const char* fallback; const char* value; };
    const Case cases[] = {
        { "snap", "bw", "", "2" },
        { "SNAP", "bw", "", "2" },
        { "snap", "freq", "", "<none>" }, // only the first section counts, and FREQ is not freq
        { "snap", "FREQ", "", "1" },
        { "other", "new", "old", "4" },  // the fallback key
        { "other", "new", "", "<none>" },
        { "missing", "bw", "", "<none>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (get (settings, c.section, c.key, c.fallback), c.value) << c.section << "/" << c.key;

    settings.setValue ("SNAP", "freq", "5"); // written into the first section
    const auto root = readXmlFile (home.file (confName));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("freq"), "5");
    EXPECT_EQ (root->getChildElement (1)->getStringAttribute ("freq"), "3");
    EXPECT_EQ (root->getNumChildElements(), 3);
}

TEST (SettingsFile, ADamagedFileIsMovedAsideAndANewOneStarted)
{
    const std::string contents[] = {
        "<VelmoraLabs><rendering always_highest_quality=\"yes\">",
        "<VelmoraLabs><rendering always_highest_quality=\"yes\"/>",
        "this is not XML",
        std::string ("\x01\x02\xff\xfe\0garbage", 12),
        "<VelmoraLabs><rendering always_highest_quality=\"\xff\xfe\"/></VelmoraLabs>", // not UTF-8
        // What JUCE's lenient check took and then read as something else: an overlong NUL ended
        // the name there, an encoded surrogate was written back as a reference no reader takes.
        "<VelmoraLabs><presets><preset _Name_=\"Mine\xc0\x80Tail\"/></presets></VelmoraLabs>",
        "<VelmoraLabs><presets><preset _Name_=\"Mine\xe0\x80\x80Tail\"/></presets></VelmoraLabs>",
        "<VelmoraLabs><presets><preset _Name_=\"\xed\xa0\x80\"/></presets></VelmoraLabs>",
        "<VelmoraLabs><presets><preset _Name_=\"Smile \xed\xa0\xbd\xed\xb8\x80\"/></presets></VelmoraLabs>", // CESU-8
        std::string ("\xff\xfe<\0V\0/\0>\0", 10), // UTF-16: every file of ours is UTF-8
    };
    for (const auto& text : contents)
    {
        TempHome home;
        home.folder().createDirectory();
        const auto file = home.file (confName);
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        SettingsFile settings (confName);

        EXPECT_EQ (get (settings, "rendering", "always_highest_quality"), "<none>") << text;
        FrequencyParameter freq ("freq", "", "Hz", 2, "", 0, 20.0, 20000.0, 4000.0);
        settings.applySnapValues (freq, "100,1000");
        EXPECT_EQ (freq.getSnapValuesAsString(), "20,100,1000,20000") << text;

        EXPECT_TRUE (settings.setValue ("rendering", "always_highest_quality", "no"));
        juce::MemoryBlock bytes;
        home.file (confName + ".unreadable").loadFileAsData (bytes);
        EXPECT_EQ (std::string ((const char*) bytes.getData(), bytes.getSize()), text);
        EXPECT_EQ (readXmlFile (file)->getChildByName ("rendering")->getStringAttribute ("always_highest_quality"), "no");
    }
}

// What the framework writes reads back as it was written, whatever a name holds; a string made of
// bytes that are no text (a name a host or a clipboard handed over) is written with U+FFFD for
// each of them, never as something the reader refuses, which would take the whole file with it.
TEST (SettingsFile, WhatIsWrittenReadsBackAsItWasWritten)
{
    const auto names = kestrum::test::awkwardNames();
    TempHome home;
    {
        SettingsFile settings (confName);
        for (int i = 0; i < (int) names.size(); ++i)
            ASSERT_TRUE (settings.setValue ("names", "k" + juce::String (i), names[(size_t) i].given));
    }
    SettingsFile::releaseDocument();

    // From the disk, through the reader every settings file goes through.
    const auto read = readXmlFile (home.file (confName));
    ASSERT_NE (read, nullptr);
    const auto* section = read->getChildByName ("names");
    ASSERT_NE (section, nullptr);
    for (int i = 0; i < (int) names.size(); ++i)
        EXPECT_EQ (section->getStringAttribute ("k" + juce::String (i)), names[(size_t) i].readBack) << i;

    SettingsFile again (confName);
    EXPECT_EQ (get (again, "names", "k0"), "Mine");
    EXPECT_FALSE (home.file (confName + ".unreadable").exists());
}

TEST (SettingsFile, AFolderThatCannotBeCreatedChangesNothing)
{
    TempHome home;
    home.folder().getParentDirectory().createDirectory();
    home.folder().replaceWithText ("a file where the folder should be");

    SettingsFile settings (confName);
    settings.setValue ("rendering", "always_highest_quality", "no");
    EXPECT_EQ (get (settings, "rendering", "always_highest_quality"), "<none>");
    EXPECT_TRUE (home.folder().existsAsFile());
}

TEST (SettingsFile, RewritesReplaceTheFileInsteadOfWritingIntoIt)
{
    TempHome home;
    SettingsFile settings (confName);
    settings.setValue ("rendering", "always_highest_quality", "no");

    // A second name for the old file: a write into it would show through, a replacement does not.
    const auto file = home.file (confName);
    const auto link = home.file ("before.conf");
    ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto old = link.loadFileAsString();

    settings.setValue ("rendering", "always_highest_quality", "yes");
    EXPECT_EQ (link.loadFileAsString(), old);
    EXPECT_TRUE (file.loadFileAsString().contains ("\"yes\""));
    // No temporary left: the two names and the settings lock's file.
    EXPECT_EQ (home.names().size(), 3u);
    EXPECT_TRUE (home.file (settingsLockFileName).existsAsFile());
}

TEST (SettingsFile, SnapListsComeFromTheFileOrTheDefault)
{
    TempHome home;
    home.write (confName, "<VelmoraLabs><snap freq=\"50,500\" bw=\":1:100:1e-17L\"/></VelmoraLabs>");
    SettingsFile settings (confName);

    FrequencyParameter freq ("freq", "", "Hz", 2, "", 0, 20.0, 20000.0, 4000.0);
    settings.applySnapValues (freq, "100,1000");
    EXPECT_EQ (freq.getSnapValuesAsString(), "20,50,500,20000");

    FrequencyParameter bw ("bw", "", "", 1, "", 0, 1.0, 100.0, 10.0);
    settings.applySnapValues (bw, "2,4"); // the stored list is unbounded
    EXPECT_EQ (bw.getSnapValuesAsString(), "1,2,4,100");

    FrequencyParameter other ("other", "", "", 1, "", 0, 1.0, 100.0, 10.0);
    settings.applySnapValues (other, "10");
    EXPECT_EQ (other.getSnapValuesAsString(), "1,10,100");
}

TEST (SettingsFile, EditDocumentWritesOnlyWhatChanged)
{
    TempHome home;
    SettingsFile settings (confName);
    EXPECT_FALSE (settings.editDocument ([] (juce::XmlElement&) { return false; }));
    EXPECT_FALSE (home.file (confName).exists());

    EXPECT_TRUE (settings.editDocument ([] (juce::XmlElement& root) {
        setChildAttribute (root, "snap", "freq", "40,80");
        setChildAttribute (root, "snap", "bw", "1,2");
        return true;
    }));
    SettingsFile::releaseDocument();
    EXPECT_EQ (get (settings, "snap", "bw"), "1,2");
    EXPECT_EQ (get (settings, "snap", "freq"), "40,80");
}

TEST (SettingsFile, ChildAttributeHelpers)
{
    juce::XmlElement root ("VelmoraLabs");
    root.addTextElement ("text first");
    setChildAttribute (root, "Editor", "scale", "100");
    setChildAttribute (root, "editor", "scale", "150");
    setChildAttribute (root, "editor", "theme", "dark");
    EXPECT_EQ (root.getNumChildElements(), 2);

    juce::String out ("unchanged");
    EXPECT_TRUE (getChildAttribute (root.getFirstChildElement(), "EDITOR", "scale", {}, out));
    EXPECT_EQ (out, "150");
    EXPECT_FALSE (getChildAttribute (root.getFirstChildElement(), "editor", "size", {}, out));
    EXPECT_EQ (out, "150");
    EXPECT_FALSE (getChildAttribute (nullptr, "editor", "scale", {}, out));
}

// A settings file that had to be moved aside is never silent: the editor's banner names the
// file and where its bytes were kept, once; and so is one that could not be moved aside.
#include "gui/editor/support/EditorRig.h"

#include "framework/editor/overlays/InfoBanner.h"

#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace kestrum::test;

namespace
{
bool waitTicks (RecordingEditor& editor, int n)
{
    const int target = editor.ticks + n;
    return pumpUntil ([&] { return editor.ticks >= target; }, 5000);
}

/** The editor at the product editor's narrowest width, drawing often. */
RecordingEditor& openAtTheNarrowest (EditorRig& rig)
{
    auto& editor = rig.open();
    editor.contentWidth = 690;
    editor.setSize (690, 328);
    editor.setFrameRate (100);
    return editor;
}

/** The banner on screen, once the curtain of the first frames is gone: the amber bar over the
    toolbar with dark text in it, the whole text on one line or two. */
void expectBannerOnScreen (RecordingEditor& editor, const juce::String& pictureName)
{
    EXPECT_TRUE (editor.infoBanner->showsWhole()) << editor.infoBanner->lines().joinIntoString ("|");
    EXPECT_EQ (editor.infoBanner->lines().joinIntoString (" ").removeCharacters (" "), editor.infoBanner->text.removeCharacters (" "));
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 5; }, 5000));
    pump (30);
    const auto picture = snapshot (editor, pictureName);
    const auto bar = InfoBanner::barColour (juce::Colour (0xffe8a33a));
    EXPECT_COLOUR_NEAR (picture.getPixelAt (editor.getWidth() - 60, 2), bar, 3);
    int dark = 0;
    for (int x = 6; x < editor.getWidth() / 2; ++x)
        for (int y = 4; y < editor.toolbarHeight - 4; ++y)
            dark += picture.getPixelAt (x, y).getPerceivedBrightness() < 0.3f ? 1 : 0;
    EXPECT_GT (dark, 50) << "the text is drawn";
}
/** Closed by the user, the banner does not come back. */
void expectClosedForGood (RecordingEditor& editor)
{
    editor.infoBanner->timerCallback();
    ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner == nullptr; }, 2000));
    ASSERT_TRUE (waitTicks (editor, 10));
    EXPECT_EQ (editor.infoBanner, nullptr);
}
} // namespace

TEST (MovedAsideBanner, NamesTheFileKeptAndWhereOnce)
{
    struct Case
    {
        const char* file;
        std::string bytes;
        bool beforeTheProcessor; // else written while the editor is open
        const char* shown;
    };
    // A crash can leave a file whose first bytes are zero: it is not an empty file.
    const std::string nulLed = std::string (1, '\0') + "VelmoraLabs><sliderMode>linear</sliderMode><id>12345</id></VelmoraLabs>";
    for (const auto& c : { Case { "VLM Kestrum.conf", "<VelmoraLabs><rendering", true,
                                  "\"VLM Kestrum.conf\" is not XML that the reader takes: kept as ~/.config/Velmora Labs/VLM Kestrum.conf.unreadable" },
                           Case { "global.conf", "<Other/>", false,
                                  "\"global.conf\" is not a settings file: its root element is not VelmoraLabs: kept as ~/.config/Velmora "
                                  "Labs/global.conf.unreadable" },
                           Case { "global.conf", nulLed, false,
                                  "\"global.conf\" is not text: it holds a NUL byte or bytes that are not UTF-8: kept as ~/.config/Velmora "
                                  "Labs/global.conf.unreadable" } })
    {
        SCOPED_TRACE (c.file);
        EditorRig rig (c.beforeTheProcessor ? std::optional<juce::String> (c.bytes) : std::nullopt);
        auto& editor = openAtTheNarrowest (rig);
        TestWindow window (editor);
        if (! c.beforeTheProcessor)
        {
            // Another program damages it; the editor's look at the file (once a second) finds it.
            rig.home.file (c.file).replaceWithData (c.bytes.data(), c.bytes.size());
            rig.home.touchLater (c.file);
        }

        ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner != nullptr; }, 5000));
        EXPECT_EQ (editor.infoBanner->text, c.shown);
        EXPECT_TRUE (rig.home.file (juce::String (c.file) + ".unreadable").existsAsFile());
        juce::MemoryBlock kept;
        rig.home.file (juce::String (c.file) + ".unreadable").loadFileAsData (kept);
        EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), c.bytes);

        expectBannerOnScreen (editor, juce::String ("moved-aside-banner-") + c.file
                                          + (c.bytes.empty() || c.bytes[0] != 0 ? "" : "-nul-led"));

        expectClosedForGood (editor);
    }
}

// The user's configuration folder may be named anything: the banner shows its name escaped, on
// one line, with no control reaching the screen.
TEST (MovedAsideBanner, AFolderNamedWithControlsIsShownEscaped)
{
    EditorRig rig;
    const auto config = rig.home.folder().getParentDirectory().getSiblingFile ("conf\n\033]0;x\007");
    ASSERT_EQ (::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1), 0);
    SettingsFile::releaseDocument();
    rig.home.write ("VLM Kestrum.conf", "<VelmoraLabs><rendering");
    rig.processor = std::make_unique<TestProcessor> (testset::make());
    auto& editor = openAtTheNarrowest (rig);
    TestWindow window (editor);

    ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner != nullptr; }, 5000));
    EXPECT_EQ (editor.infoBanner->text, "\"VLM Kestrum.conf\" is not XML that the reader takes: kept as "
                                        "~/conf\\n\\033]0;x\\a/Velmora Labs/VLM Kestrum.conf.unreadable");
    expectBannerOnScreen (editor, "escaped-folder-banner");
    expectClosedForGood (editor);
}

TEST (MovedAsideBanner, ADamagedFileThatCannotBeMovedAsideIsToldOnce)
{
    EditorRig rig;
    auto& editor = openAtTheNarrowest (rig);
    TestWindow window (editor);

    // Another program damages the file in a folder the user made read-only: it stays as it is.
    const auto file = rig.home.file ("global.conf");
    ASSERT_TRUE (file.replaceWithText ("<Other/>"));
    ASSERT_EQ (::chmod (rig.home.folder().getFullPathName().toRawUTF8(), 0555), 0);
    rig.home.touchLater ("global.conf");

    ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner != nullptr; }, 5000));
    EXPECT_EQ (editor.infoBanner->text, "\"global.conf\" is not a settings file: its root element is not VelmoraLabs, and cannot be "
                                        "moved aside: not used, nothing saved");
    EXPECT_EQ (file.loadFileAsString(), "<Other/>");
    expectBannerOnScreen (editor, "cannot-move-aside-banner");

    expectClosedForGood (editor);

    ::chmod (rig.home.folder().getFullPathName().toRawUTF8(), 0755);
}

// A settings lock file that locks nothing (a pipe at its name) keeps every settings write from
// going on unlocked: the banner says so, naming the file, once.
TEST (MovedAsideBanner, ALockFileThatLocksNothingIsToldOnce)
{
    EditorRig rig;
    auto& editor = openAtTheNarrowest (rig);
    TestWindow window (editor);

    const auto lock = rig.home.file (".settings.lock");
    ::unlink (lock.getFullPathName().toRawUTF8());
    ASSERT_EQ (::mkfifo (lock.getFullPathName().toRawUTF8(), 0600), 0);
    for (const auto* theme : { "dark", "light" })
        EXPECT_FALSE (rig.processor->paramController.setSettingsValue ("editor", "theme", theme));

    ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner != nullptr; }, 5000));
    EXPECT_EQ (editor.infoBanner->text, "\".settings.lock\" is a pipe, not a regular file: nothing saved");
    expectBannerOnScreen (editor, "lock-refused-banner");

    expectClosedForGood (editor);
    ::unlink (lock.getFullPathName().toRawUTF8());
}

// What stands at the settings file's name may be no file (a pipe, a folder, a link to a device):
// every user preset is out of sight while it stands, so the banner names the file and what it
// is, once; the thing itself is left as it is.
TEST (MovedAsideBanner, SomethingElseThanAFileAtTheSettingsFilesNameIsToldOnce)
{
    const struct
    {
        const char* name;
        int (*make) (const char* path);
        const char* shown;
    } cases[] = {
        { "pipe", [] (const char* path) { return ::mkfifo (path, 0600); },
          "\"VLM Kestrum.conf\" is a pipe, not a regular file: not used, nothing saved" },
        { "folder", [] (const char* path) { return ::mkdir (path, 0700); },
          "\"VLM Kestrum.conf\" is a folder, not a regular file: not used, nothing saved" },
        { "link-to-a-device", [] (const char* path) { return ::symlink ("/dev/zero", path); },
          "\"VLM Kestrum.conf\" is a link to a device, not to a regular file: not used, nothing saved" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorRig rig;
        const auto file = rig.home.file ("VLM Kestrum.conf");
        ASSERT_TRUE (rig.home.folder().createDirectory());
        ASSERT_EQ (c.make (file.getFullPathName().toRawUTF8()), 0);
        struct stat before {};
        ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &before), 0);

        auto& editor = openAtTheNarrowest (rig);
        TestWindow window (editor);
        ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner != nullptr; }, 5000));
        EXPECT_EQ (editor.infoBanner->text, c.shown);
        expectBannerOnScreen (editor, juce::String ("not-a-file-banner-") + c.name);
        expectClosedForGood (editor);

        struct stat after {};
        ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &after), 0);
        EXPECT_EQ (after.st_ino, before.st_ino) << "left as it is";
        EXPECT_EQ (after.st_mode, before.st_mode);
    }
}

// A configuration folder named by bytes that are not UTF-8 holds no settings: the banner names
// the variable and says so, whole at the narrowest editor, once; a folder named from the home
// folder ("~/cfg") is named by the home folder's bytes too.
TEST (MovedAsideBanner, AConfigurationFolderWhoseNameIsNotUtf8IsToldOnce)
{
    const struct
    {
        const char* name;
        bool throughHome;
        const char* shown;
    } cases[] = {
        { "XDG_CONFIG_HOME", false, "XDG_CONFIG_HOME is not UTF-8 text: no settings are saved" },
        { "~/cfg with such a HOME", true, "XDG_CONFIG_HOME starts from HOME, which is not UTF-8 text: no settings are saved" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorRig rig;
        auto& editor = openAtTheNarrowest (rig);
        TestWindow window (editor);

        const auto folder = rig.home.folder().getParentDirectory().getFullPathName().toStdString() + "/caf\xe9";
        ASSERT_EQ (::mkdir (folder.c_str(), 0755), 0);
        ::setenv (c.throughHome ? "HOME" : "XDG_CONFIG_HOME", folder.c_str(), 1);
        if (c.throughHome)
            ::setenv ("XDG_CONFIG_HOME", "~/cfg", 1);
        SettingsFile::releaseDocument(); // found anew, as by an instance that starts so
        for (const auto* theme : { "dark", "light" })
            EXPECT_FALSE (rig.processor->paramController.setSettingsValue ("editor", "theme", theme));

        ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner != nullptr; }, 5000));
        EXPECT_EQ (editor.infoBanner->text, c.shown);
        expectBannerOnScreen (editor, juce::String ("unsaved-folder-banner-") + (c.throughHome ? "home" : "xdg"));

        expectClosedForGood (editor);
        ::rmdir (folder.c_str());
    }
}

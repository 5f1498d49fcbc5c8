// Another process holding the settings lock never freezes the editor: it opens and takes clicks at
// once, a banner says whose hold a change waits for, and what the user changed meanwhile is written
// when the hold ends, or said not to be when the wait gives up.
#include "gui/editor/support/EditorRig.h"

#include "framework/editor/menu/EditorCommands.h"
#include "framework/editor/overlays/ConfirmationOverlay.h"
#include "framework/editor/overlays/InfoBanner.h"
#include "framework/core/jobs/BackgroundJobs.h"
#include "support/HeldByAnotherProcess.h"

#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrum::test;

namespace
{
/** The lock file held by a child process, and a processor built while it holds it. */
struct HeldSettingsLock
{
    explicit HeldSettingsLock (EditorRig& rig)
    {
        const auto lock = rig.home.file (settingsLockFileName);
        lock.create();
        holder = std::make_unique<HeldByAnotherProcess> (lock.getFullPathName().toStdString());
        // Built on the message thread, as a host builds it: it must not wait either.
        rig.processor.reset();
        SettingsFile::releaseDocument();
        rig.processor = std::make_unique<TestProcessor> (testset::make());
    }

    std::unique_ptr<HeldByAnotherProcess> holder;
};

/** The editor at the product editor's narrowest width, which it keeps at each scale, ticking at
    the product's rate: where a lock banner has the least room. */
RecordingEditor& openAtTheNarrowest (EditorRig& rig)
{
    auto& editor = rig.openTicking();
    editor.contentWidth = 690;
    editor.setSize (690, 328);
    return editor;
}

/** A right-click on the editor's background and a click on the menu's row named title. */
void chooseFromContextMenu (RecordingEditor& editor, TestWindow& window, const juce::String& title)
{
    // Once the editor shows: a click on the first frames may reach nothing.
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 5; }, 5000));
    for (int tries = 0; tries < 5 && findMenuRow (title, &window.window()) == nullptr; ++tries)
    {
        // Mid-way down: a scaled editor's bottom rows may lie past the window.
        click (editor, { editor.getWidth() / 2, editor.getHeight() / 2 }, MouseButton::right);
        pumpUntil ([&] { return findMenuRow (title, &window.window()) != nullptr; }, 2000);
    }
    ASSERT_NE (findMenuRow (title, &window.window()), nullptr);
    // A list takes no click in its first moments: the click is made again while it stays open.
    for (int tries = 0; tries < 20; ++tries)
    {
        auto* row = findMenuRow (title, &window.window());
        if (row == nullptr)
            return;
        click (*row, { 20, row->getHeight() / 2 });
        pumpUntil ([&] { return findMenuRow (title, &window.window()) == nullptr; }, 500);
    }
}

/** What the plug-in tells the program that runs it of its waits for the lock, in order: 'w' a
    wait that has lasted a second, 'g' one that gave up and lost what waited. */
class ToldWaits
{
public:
    ToldWaits()
    {
        const std::lock_guard<std::mutex> guard (lock());
        told().clear();
        setSettingsLockWaitReporter ([] (void*, const char*, int gaveUpAfter) {
            const std::lock_guard<std::mutex> g (lock());
            told() += gaveUpAfter == 0 ? 'w' : 'g';
        }, nullptr);
    }
    ~ToldWaits() { setSettingsLockWaitReporter (nullptr, nullptr); }

    std::string said() const
    {
        const std::lock_guard<std::mutex> guard (lock());
        return told();
    }

private:
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static std::string& told()
    {
        static std::string t;
        return t;
    }
};

/** The banner drawn over the toolbar in its colour, with its text in it. */
void expectBannerDrawn (RecordingEditor& editor, juce::Colour colour, const juce::String& pictureName)
{
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 5; }, 5000));
    pump (30);
    const auto picture = snapshot (editor, pictureName);
    EXPECT_COLOUR_NEAR (picture.getPixelAt (editor.getWidth() - 60, 2), InfoBanner::barColour (colour), 3);
    EXPECT_GT (countWhere (picture, [] (juce::Colour c) { return c.getPerceivedBrightness() < 0.3f; },
                           { 6, 3, editor.getWidth() / 2, editor.toolbarHeight - 6 }),
               50)
        << "the text is drawn";
}
/** A lock banner drawn in its colour with its text, between the presets and the buttons at the
    toolbar's right end, which show as they do without it; a click on the presets box opens its
    list, as without the banner. */
void expectLockBannerDrawn (RecordingEditor& editor, TestWindow& window, juce::Colour colour, const juce::String& pictureName)
{
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 5; }, 5000));
    pump (30);
    const auto picture = snapshot (editor, pictureName);
    const auto bar = InfoBanner::barColour (colour);
    const auto banner = editor.infoBanner->getBounds();
    EXPECT_COLOUR_NEAR (picture.getPixelAt (banner.getCentreX(), 2), bar, 3);
    EXPECT_GT (countWhere (picture, [] (juce::Colour c) { return c.getPerceivedBrightness() < 0.3f; }, banner.reduced (6, 3)), 50)
        << "the text is drawn";
    EXPECT_TRUE (editor.infoBanner->showsWhole()) << editor.infoBanner->text;
    const std::pair<const char*, juce::Component*> uncovered[] = { { "undo", &editor.undoButton },
                                                                  { "the presets box", &editor.presetComboBox },
                                                                  { "the previous preset", &editor.previousPresetButton },
                                                                  { "help", &editor.helpButton },
                                                                  { "settings", &editor.settingsButton } };
    for (const auto& [name, control] : uncovered)
    {
        EXPECT_FALSE (control->getBounds().intersects (banner)) << name;
        EXPECT_EQ (countWhere (picture, [&] (juce::Colour c) { return coloursNear (c, bar, 3); }, control->getBounds()), 0)
            << "the banner's colour over " << name;
    }
    click (editor.presetComboBox, editor.presetComboBox.getLocalBounds().getCentre());
    EXPECT_TRUE (pumpUntil ([&] { return findMenuRow ("Default", &window.window()) != nullptr; }, 3000)) << "the presets list opens";
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([&] { return findMenuRow ("Default", &window.window()) == nullptr; }, 3000);
}
} // namespace

TEST (SettingsLockWait, TheEditorGoesOnAndSavesTheChangeWhenTheHoldEnds)
{
    EditorRig rig (settingsText ({ { { "ui_scale", "scale" }, "1.00" } }));
    HeldSettingsLock held (rig);
    ASSERT_TRUE (held.holder->holding);

    auto& editor = openAtTheNarrowest (rig);
    TestWindow window (editor);

    // A click applies at once; the file is not written under another process's hold, and the
    // change's wait is named within a second: the message thread never waited.
    chooseFromContextMenu (editor, window, "125%");
    ASSERT_TRUE (pumpUntil ([&] { return editor.scale == 1.25f; }, 3000));
    ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner != nullptr && editor.infoBanner->text.startsWith ("Settings lock held by process "); },
                            1000));
    EXPECT_TRUE (editor.infoBanner->text.endsWith (": waiting to save changes")) << editor.infoBanner->text;
    EXPECT_EQ (settingsLockWatch().phase, SettingsLockWatch::Phase::waiting) << "said long before the wait's limit";
    expectLockBannerDrawn (editor, window, juce::Colour (0xffe8a33a), "settings-lock-waiting");
    EXPECT_EQ (rig.stored ("ui_scale", "scale"), juce::String ("1.00"));

    EXPECT_TRUE (held.holder->letGo()) << "held all along";
    ASSERT_TRUE (pumpUntil ([&] { return rig.stored ("ui_scale", "scale") == juce::String ("1.25"); }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner == nullptr; }, 3000)) << "the banner goes with the wait";
    EXPECT_TRUE (rig.home.file ("global.conf").existsAsFile()) << "the new preferences file, made meanwhile, is written too";
}

TEST (SettingsLockWait, AWaitThatGivesUpIsSaidInTheWindow)
{
    EditorRig rig (settingsText ({ { { "ui_scale", "scale" }, "1.00" } }));
    HeldSettingsLock held (rig);
    ASSERT_TRUE (held.holder->holding);

    auto& editor = openAtTheNarrowest (rig);
    TestWindow window (editor);
    chooseFromContextMenu (editor, window, "150%");
    ASSERT_TRUE (pumpUntil ([&] { return editor.scale == 1.5f; }, 3000));

    ASSERT_TRUE (pumpUntil ([&] { return settingsLockWatch().phase == SettingsLockWatch::Phase::gaveUp; }, 30000));
    ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner != nullptr && editor.infoBanner->text.contains ("over 10 s"); }, 3000));
    EXPECT_TRUE (editor.infoBanner->text.startsWith ("Settings lock held by process ")) << editor.infoBanner->text;
    EXPECT_TRUE (editor.infoBanner->text.endsWith ("over 10 s: changes not saved")) << editor.infoBanner->text;
    expectLockBannerDrawn (editor, window, juce::Colour (0xffb03a2e), "settings-lock-gave-up");
    EXPECT_EQ (rig.stored ("ui_scale", "scale"), juce::String ("1.00"));
    EXPECT_TRUE (held.holder->letGo());
}

// A change the watch's wait gave up on is not lost while the window is open: it waits among the
// keys of the next write, which writes it once the hold has ended (the window then no longer says
// it is not saved), or the editor's close writes it then. Only what still waits for the hold as
// the editor closes is lost, and only that is told as a give-up (kestrum-host's error and status).
TEST (SettingsLockWait, AChangeAWaitGaveUpOnIsWrittenOnceTheHoldEndsAndLostOnlyWhereItLasts)
{
    enum class After { changedTwice, closed, closedWhileHeld };
    const struct
    {
        const char* name;
        After after;
        const char* stored;
        const char* told;
    } cases[] = {
        { "changed twice once the hold ended, then closed", After::changedTwice, "1.25", "w" },
        { "closed once the hold ended, nothing changed since", After::closed, "1.25", "w" },
        { "closed while the hold lasts", After::closedWhileHeld, "1.00", "wg" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorRig rig (settingsText ({ { { "ui_scale", "scale" }, "1.00" } }));
        HeldSettingsLock held (rig);
        ASSERT_TRUE (held.holder->holding);
        ToldWaits told;
        auto& editor = openAtTheNarrowest (rig);
        {
            TestWindow window (editor);
            chooseFromContextMenu (editor, window, "125%");
            ASSERT_TRUE (pumpUntil ([&] { return editor.scale == 1.25f; }, 3000));
            ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner != nullptr && editor.infoBanner->text.endsWith ("changes not saved"); }, 30000));
            EXPECT_EQ (rig.stored ("ui_scale", "scale"), juce::String ("1.00"));

            if (c.after != After::closedWhileHeld)
            {
                ASSERT_TRUE (held.holder->letGo()) << "held all along";
            }
            if (c.after == After::changedTwice)
            {
                chooseFromContextMenu (editor, window, "150%");
                ASSERT_TRUE (pumpUntil ([&] { return rig.stored ("ui_scale", "scale") == juce::String ("1.50"); }, 5000));
                chooseFromContextMenu (editor, window, "125%");
                ASSERT_TRUE (pumpUntil ([&] { return rig.stored ("ui_scale", "scale") == juce::String ("1.25"); }, 5000));
                EXPECT_TRUE (pumpUntil ([&] { return editor.infoBanner == nullptr; }, 3000))
                    << "still said not saved: " << (editor.infoBanner != nullptr ? editor.infoBanner->text : juce::String());
            }
        }
        // Closed: what still waits goes to a job of its own.
        rig.editor.reset();
        BackgroundJobs::waitForAll();
        EXPECT_EQ (rig.stored ("ui_scale", "scale"), juce::String (c.stored));
        EXPECT_EQ (told.said(), c.told);
        held.holder->letGo();
    }
}

// A hold that holds up no change of the user's is no news: no banner while it lasts, nor when its
// wait ends at the limit with nothing lost; a first load's new preferences file is no change of
// the user's either.
TEST (SettingsLockWait, AHoldThatHoldsUpNoChangeShowsNoBanner)
{
    const struct
    {
        const char* name;
        bool firstLoad;
    } cases[] = { { "a settings file and no change", false }, { "a first load, no file yet", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorRig rig (settingsText ({ { { "ui_scale", "scale" }, "1.00" } }));
        if (c.firstLoad)
        {
            ASSERT_TRUE (rig.home.file ("VLM Kestrum.conf").deleteFile());
            ASSERT_TRUE (rig.home.file ("global.conf").deleteFile());
        }
        HeldSettingsLock held (rig);
        ASSERT_TRUE (held.holder->holding);

        auto& editor = openAtTheNarrowest (rig);
        TestWindow window (editor);
        juce::StringArray shown;
        const auto look = [&]
        {
            if (editor.infoBanner != nullptr)
                shown.addIfNotAlreadyThere (editor.infoBanner->text);
        };
        // Past the ticks that follow the watch's naming of the holder, a banner would be up.
        ASSERT_TRUE (pumpUntil ([&] { look(); return settingsLockWatch().holder.startsWith ("process "); }, 5000));
        const auto named = editor.ticks;
        ASSERT_TRUE (pumpUntil ([&] { look(); return editor.ticks >= named + 10; }, 5000));
        EXPECT_EQ (settingsLockWatch().phase, SettingsLockWatch::Phase::waiting);
        const auto picture = snapshot (editor, juce::String ("settings-lock-no-banner-") + (c.firstLoad ? "first-load" : "file"));
        EXPECT_FALSE (coloursNear (picture.getPixelAt (editor.getWidth() - 60, 2), InfoBanner::barColour (juce::Colour (0xffe8a33a)), 3))
            << "no banner over the toolbar";

        ASSERT_TRUE (pumpUntil ([&] { look(); return settingsLockWatch().phase == SettingsLockWatch::Phase::gaveUp; }, 30000));
        const auto ended = editor.ticks;
        ASSERT_TRUE (pumpUntil ([&] { look(); return editor.ticks >= ended + 10; }, 5000));
        EXPECT_TRUE (shown.isEmpty()) << shown.joinIntoString (" | ");
        EXPECT_FALSE (settingsLockWatch().unsaved) << "nothing was lost";
        EXPECT_EQ (rig.stored ("ui_scale", "scale"), c.firstLoad ? std::nullopt : std::optional<juce::String> ("1.00"));
        EXPECT_TRUE (held.holder->letGo());
    }
}

// A preset change the file cannot take while the hold lasts changes nothing, and says why; refused
// at once, it waits for nothing, and no wait is told of it (kestrum-host says none), through the
// watch's limit.
TEST (SettingsLockWait, APresetDeletedDuringTheHoldStaysAndTheBannerSaysWhy)
{
    ToldWaits told;
    EditorRig rig (settingsText ({}));
    const int slot = rig.processor->paramController.params->numFactory;
    rig.processor->paramController.selectPreset (slot);
    ASSERT_TRUE (rig.processor->paramController.saveCurrentPreset());
    HeldSettingsLock held (rig);
    ASSERT_TRUE (held.holder->holding);
    auto& controller = rig.processor->paramController;
    controller.selectPreset (slot);
    ASSERT_TRUE (controller.params->slots[(size_t) slot].filled);

    auto& editor = openAtTheNarrowest (rig);
    TestWindow window (editor);
    ASSERT_TRUE (pumpUntil ([&] { return settingsLockWatch().holder.startsWith ("process "); }, 5000));
    const auto holder = settingsLockWatch().holder;

    editor.handleCommand (editorCommands::deleteUserPreset);
    auto* dialog = dynamic_cast<ConfirmationOverlay*> (editor.dialogContent);
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return dialog->isShowing(); }));
    pump (30);
    click (dialog->confirmButton, dialog->confirmButton.getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner != nullptr && editor.infoBanner->text.startsWith ("The preset could not be deleted"); }, 3000));
    EXPECT_EQ (editor.infoBanner->text, "The preset could not be deleted from the settings file: " + holder + " holds the settings lock.");
    EXPECT_TRUE (controller.params->slots[(size_t) slot].filled);
    ASSERT_TRUE (pumpUntil ([&] { return editor.dialogWindow == nullptr; }));
    expectBannerDrawn (editor, juce::Colour (0xffb03a2e), "settings-lock-delete-refused");
    ASSERT_TRUE (pumpUntil ([&] { return settingsLockWatch().phase == SettingsLockWatch::Phase::gaveUp; }, 30000));
    EXPECT_EQ (told.said(), "") << "a wait told where nothing waited";
    EXPECT_FALSE (settingsLockWatch().unsaved);
    EXPECT_TRUE (held.holder->letGo());
}

// Who holds the lock, as the banner names it: the holder's process and its command's name.
TEST (SettingsLockWait, TheHolderIsNamed)
{
    EditorRig rig;
    const auto lock = rig.home.file (settingsLockFileName);
    lock.create();
    EXPECT_EQ (settingsLockHolder (lock.getFullPathName()), "another process") << "nobody holds it";
    HeldByAnotherProcess holder (lock.getFullPathName().toStdString());
    ASSERT_TRUE (holder.holding);
    const auto named = settingsLockHolder (lock.getFullPathName());
    EXPECT_TRUE (named.startsWith ("process ")) << named;
    EXPECT_NE (named, "process " + juce::String ((int) ::getpid())) << "the child, not this process";
    EXPECT_TRUE (holder.letGo());

    // A holder that took the lock, handed it to its child and exited (flock's pid, whose command
    // holds on): the recorded number is stale, and the holder is not named after it.
    int release[2];
    ASSERT_EQ (::pipe2 (release, O_CLOEXEC), 0);
    const auto taker = ::fork();
    if (taker == 0)
    {
        const int fd = ::open (lock.getFullPathName().toRawUTF8(), O_RDONLY);
        if (fd < 0 || ::flock (fd, LOCK_EX) != 0)
            ::_exit (1);
        if (::fork() == 0)
        {
            ::close (release[1]);
            char byte;
            [[maybe_unused]] const auto n = ::read (release[0], &byte, 1); // until the test closes its end
            ::_exit (0);
        }
        ::_exit (0);
    }
    ::close (release[0]);
    int status = 0;
    ASSERT_EQ (::waitpid (taker, &status, 0), taker);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    EXPECT_EQ (settingsLockHolder (lock.getFullPathName()), "another process");
    ::close (release[1]);
}

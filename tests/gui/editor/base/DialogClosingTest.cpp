// The editor's one dialog window: its close button deletes it once and leaves the editor
// without a dialog. Every box and browser the editor opens closes with it.
#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/editor/help/UserHelpFile.h"
#include "framework/editor/overlays/CannotCreatePresetOverlay.h"
#include "framework/editor/preferences/FileBrowserDialog.h"
#include "framework/editor/preferences/SettingsOverlay.h"
#include "gui/editor/support/EditorRig.h"

#include <csignal>

using namespace kestrum::test;

namespace
{
void openDialog (VelmoraLabsEditor& editor)
{
    auto overlay = std::make_unique<CannotCreatePresetOverlay> ("Presets");
    editor.dialogContent = overlay.get();
    editor.dialogWindow = VLMDialog::show (std::move (overlay), editor.scale, editor);
    editor.dialogWindow->addListener (&editor);
}
} // namespace

TEST (DialogClosing, TheCloseButtonDeletesTheWindowOnce)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.setSize (500, 300);
    editor.setFrameRate (100);
    TestWindow window (editor);
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 4; }));

    openDialog (editor);
    juce::Component::SafePointer<VLMDialog> dialog (editor.dialogWindow.get());
    ASSERT_TRUE (pumpUntil ([&] { return dialog->isShowing(); }));
    auto* closeButton = dialog->getCloseButton();
    ASSERT_NE (closeButton, nullptr);
    captureScreen (dialog->getScreenBounds(), "dialog");

    click (*closeButton, closeButton->getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return dialog == nullptr; }));
    EXPECT_EQ (editor.dialogWindow, nullptr);
    EXPECT_EQ (editor.dialogContent, nullptr);

    // A second dialog after the first: the editor holds at most one, and closing the editor
    // with one open deletes it with the editor.
    openDialog (editor);
    dialog = editor.dialogWindow.get();
    rig.editor.reset();
    EXPECT_EQ (dialog, nullptr);
}

TEST (DialogClosing, ANullDialogDeletesNothing)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.dialogClosed (nullptr);
    EXPECT_EQ (editor.dialogWindow, nullptr);
    EXPECT_EQ (editor.dialogContent, nullptr);
}

namespace
{
/** The first window on the desktop of type Window that is showing, or null. */
template <typename Window>
Window* shownWindow (const juce::String& name = {})
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<Window*> (desktop.getComponent (i)))
            if (window->isShowing() && (name.isEmpty() || window->getName() == name))
                return window;
    return nullptr;
}

/** How many windows are on the desktop besides the test's own. */
int windowsOnTheDesktopBut (const juce::Component& testWindow)
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i) != &testWindow)
            ++count;
    return count;
}

bool processEnded (pid_t pid) { return ::kill (pid, 0) != 0 && errno == ESRCH; }

/** The preferences page of editor, opened by its button and turned to "Local Data". */
SettingsOverlay& openLocalDataPage (VelmoraLabsEditor& editor)
{
    SettingsOverlay::lastSettingsPage = 4;
    click (editor.settingsButton, editor.settingsButton.getLocalBounds().getCentre());
    EXPECT_TRUE (pumpUntil ([&] { return editor.dialogWindow != nullptr && editor.dialogWindow->isShowing(); }));
    SettingsOverlay::lastSettingsPage = 0;
    return *dynamic_cast<SettingsOverlay*> (editor.dialogContent);
}

void clickButton (juce::Button& button) { click (button, button.getLocalBounds().getCentre()); }

/** The button of parent (at any depth) that reads text, or null. */
juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = findButton (*child, text))
            return found;
    }
    return nullptr;
}
} // namespace

// Every box, browser and program the editor opens goes with it: closing the editor (as a host
// does when the user closes its window) with each of them open leaves nothing on the desktop or
// in the modal manager's hands (which would delete a window it does not own as the plug-in
// unloads), answers nothing and ends the chooser program it waited for.
TEST (DialogClosing, EveryBoxAndBrowserOpenGoesWithTheEditor)
{
    const auto scratch = juce::File::createTempFile ("closing");
    ASSERT_TRUE (scratch.createDirectory());
    const auto bin = scratch.getChildFile ("bin"), pidFile = scratch.getChildFile ("pid");
    ASSERT_TRUE (bin.createDirectory());
    const juce::String previousPath (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "/usr/bin:/bin");
    ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);

    struct Row
    {
        const char* name;
        std::function<void (VelmoraLabsEditor&, TempHome&)> open;
    };
    const auto openBrowser = [] (VelmoraLabsEditor& editor, TempHome&) {
        clickButton (openLocalDataPage (editor).exportButton);
        ASSERT_TRUE (pumpUntil ([] { return shownWindow<juce::TopLevelWindow> ("File to be exported") != nullptr; }));
    };
    const Row rows[] = {
        { "the preferences page", [] (VelmoraLabsEditor& editor, TempHome&) { openLocalDataPage (editor); } },
        { "a question over the page",
          [] (VelmoraLabsEditor& editor, TempHome&) {
              clickButton (openLocalDataPage (editor).deleteButton);
              ASSERT_TRUE (pumpUntil ([] { return shownWindow<juce::AlertWindow> ("Deletion of local data") != nullptr; }));
          } },
        { "the browser of this process", openBrowser },
        { "the browser's question before it replaces a file",
          [openBrowser] (VelmoraLabsEditor& editor, TempHome& home) {
              const juce::File userHome (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
              ASSERT_TRUE (home.folder().isAChildOf (userHome));
              ASSERT_TRUE (userHome.getChildFile ("Untitled.zip").replaceWithText ("mine"));
              openBrowser (editor, home);
              clickButton (shownWindow<FileBrowserDialog>()->getAcceptButton());
              ASSERT_TRUE (pumpUntil ([] { return shownWindow<juce::AlertWindow> ("File already exists") != nullptr; }));
          } },
        { "the help file's error box",
          [] (VelmoraLabsEditor& editor, TempHome&) {
              ASSERT_TRUE (getUserHelpFile().replaceWithText ("{"));
              clickButton (editor.helpButton);
              ASSERT_TRUE (pumpUntil ([] { return shownWindow<juce::AlertWindow> ("Help.json Error") != nullptr; }));
          } },
        { "the desktop's chooser program",
          [&] (VelmoraLabsEditor& editor, TempHome&) {
              const auto zenity = bin.getChildFile ("zenity");
              ASSERT_TRUE (zenity.replaceWithText ("#!/bin/sh\necho $$ > '" + pidFile.getFullPathName() + "'\nexec /bin/sleep 600\n", false, false, "\n"));
              ASSERT_EQ (::chmod (zenity.getFullPathName().toRawUTF8(), 0700), 0);
              clickButton (openLocalDataPage (editor).exportButton);
              ASSERT_TRUE (pumpUntil ([&] { return pidFile.loadFileAsString().trim().getIntValue() > 0; }));
          } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        {
            EditorRig rig;
            rig.home.write ("global.conf", "<VelmoraLabs/>");
            auto& editor = rig.openTicking();
            TestWindow window (editor);
            ASSERT_TRUE (pumpUntil ([&] { return editor.curtain.getParentComponent() == nullptr; }));
            row.open (editor, rig.home);
            if (::testing::Test::HasFatalFailure())
                break;
            captureScreen (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea,
                           juce::String (row.name).replaceCharacter (' ', '-'));

            rig.editor.reset();
            EXPECT_EQ (windowsOnTheDesktopBut (window.window()), 0);
            EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
            // What was asked is never answered, nor a chooser's answer used.
            pump (50);
            EXPECT_EQ (windowsOnTheDesktopBut (window.window()), 0);
        }
        if (const auto pid = pidFile.loadFileAsString().trim().getIntValue(); pid > 0)
        {
            EXPECT_TRUE (pumpUntil ([pid] { return processEnded (pid); })) << "the chooser program still runs";
            EXPECT_TRUE (pumpUntil ([] { return BackgroundJobs::numRunning() == 0; }));
            ASSERT_TRUE (pidFile.deleteFile());
        }
    }
    ::setenv ("PATH", previousPath.toRawUTF8(), 1);
    removeTestTree (scratch);
}

// The browser of this process, as a user meets it where the desktop has no chooser program: in
// the dialogs' look with its path and name readable, above the preferences page, asking before it
// replaces a file, and the package written where the message says.
TEST (DialogClosing, TheBrowserOfThisProcessIsReadableAndAsksBeforeReplacing)
{
    const auto scratch = juce::File::createTempFile ("browser");
    ASSERT_TRUE (scratch.createDirectory());
    const juce::String previousPath (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "/usr/bin:/bin");
    ::setenv ("PATH", scratch.getFullPathName().toRawUTF8(), 1);
    {
        EditorRig rig;
        rig.home.write ("global.conf", "<VelmoraLabs/>");
        const juce::File userHome (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
        const auto taken = userHome.getChildFile ("Untitled.zip");
        ASSERT_TRUE (taken.replaceWithText ("mine"));
        auto& editor = rig.openTicking();
        TestWindow window (editor);
        ASSERT_TRUE (pumpUntil ([&] { return editor.curtain.getParentComponent() == nullptr; }));

        clickButton (openLocalDataPage (editor).exportButton);
        ASSERT_TRUE (pumpUntil ([] { return shownWindow<FileBrowserDialog>() != nullptr; }));
        auto& browser = *shownWindow<FileBrowserDialog>();
        pump (100);

        // What the screen shows over the browser is the browser: no other window lies above it.
        const auto isOnTop = [&browser] {
            const auto shown = captureScreen (browser.getScreenBounds(), "browser");
            const auto drawn = browser.createComponentSnapshot (browser.getLocalBounds());
            int differing = 0;
            for (int y = 0; y < drawn.getHeight(); y += 4)
                for (int x = 0; x < drawn.getWidth(); x += 4)
                    differing += coloursNear (shown.getPixelAt (x, y), drawn.getPixelAt (x, y), 24) ? 0 : 1;
            return differing < drawn.getWidth() * drawn.getHeight() / 16 / 50;
        };
        EXPECT_TRUE (pumpUntil (isOnTop));

        // The folder's path and the file's name in dark text on their light boxes, inside the
        // browser; the "file:" label whole beside the name.
        auto& files = browser.getBrowser();
        const auto shown = captureScreen (files.getScreenBounds(), "readable");
        const auto darkText = [] (juce::Colour c) { return c.getBrightness() < 0.35f; };
        juce::ComboBox* path = nullptr;
        juce::TextEditor* name = nullptr;
        juce::Label* label = nullptr;
        for (auto* child : files.getChildren())
        {
            if (auto* c = dynamic_cast<juce::ComboBox*> (child))
                path = c;
            if (auto* t = dynamic_cast<juce::TextEditor*> (child))
                name = t;
            if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && l->getText() == "file:")
                label = l;
        }
        ASSERT_TRUE (path != nullptr && name != nullptr && label != nullptr);
        EXPECT_EQ (path->getText(), userHome.getFullPathName());
        EXPECT_EQ (name->getText(), "Untitled.zip");
        for (auto* c : { static_cast<juce::Component*> (path), static_cast<juce::Component*> (name), static_cast<juce::Component*> (label) })
        {
            EXPECT_TRUE (files.getLocalBounds().contains (c->getBounds())) << c->getName();
            // The first character lies inside the box: the left edge's tenth shows text.
            const auto area = c->getBounds().withWidth (juce::jmax (8, c->getWidth() / 10));
            EXPECT_GT (countWhere (shown, darkText, area.reduced (0, 3)), 6) << c->getName();
        }
        EXPECT_GT (countWhere (shown, darkText, path->getBounds().reduced (2)), 30) << "the path is drawn dark";
        EXPECT_GT (countWhere (shown, darkText, name->getBounds().reduced (2)), 20) << "the name is drawn dark";

        // Save over the file there: asked, and "Cancel" leaves the browser open on top.
        clickButton (browser.getAcceptButton());
        ASSERT_TRUE (pumpUntil ([] { return shownWindow<juce::AlertWindow> ("File already exists") != nullptr; }));
        clickButton (*findButton (*shownWindow<juce::AlertWindow> ("File already exists"), "Cancel"));
        ASSERT_TRUE (pumpUntil ([] { return shownWindow<juce::AlertWindow> ("File already exists") == nullptr; }));
        EXPECT_EQ (taken.loadFileAsString(), "mine");
        ASSERT_EQ (shownWindow<FileBrowserDialog>(), &browser);
        EXPECT_TRUE (pumpUntil (isOnTop));
        // A click on the editor, which the browser blocks, leaves it on top too.
        click (editor, { 5, editor.getHeight() - 5 });
        EXPECT_TRUE (pumpUntil (isOnTop));

        // "Replace": the package is written over it, and the message says where it went.
        clickButton (browser.getAcceptButton());
        ASSERT_TRUE (pumpUntil ([] { return shownWindow<juce::AlertWindow> ("File already exists") != nullptr; }));
        clickButton (*findButton (*shownWindow<juce::AlertWindow> ("File already exists"), "Replace"));
        ASSERT_TRUE (pumpUntil ([] { return shownWindow<juce::AlertWindow> ("Local data export complete") != nullptr; }));
        EXPECT_EQ (shownWindow<FileBrowserDialog>(), nullptr);
        EXPECT_TRUE (shownWindow<juce::AlertWindow> ("Local data export complete")
                         ->getDescription()
                         .contains ("It was saved as \"" + taken.getFullPathName() + "\"."));
        EXPECT_EQ (juce::ZipFile (taken).getNumEntries(), 2);
    }
    ::setenv ("PATH", previousPath.toRawUTF8(), 1);
    removeTestTree (scratch);
}

// The settings folder's check runs as the preferences page opens, once the page is shown: its
// warning over the page takes the clicks (asked before the page was modal, it fell under it and
// could not be answered), and the page takes them again once it is answered. Here the folder is
// another user's, which is refused as a settings folder and offered to be handed over.
TEST (DialogClosing, TheSettingsFoldersWarningOverThePageIsAnswered)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a settings folder of another user's is made by root";
    const auto scratch = juce::File::createTempFile ("nochooser");
    ASSERT_TRUE (scratch.createDirectory());
    const juce::String previousPath (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "/usr/bin:/bin");
    ::setenv ("PATH", scratch.getFullPathName().toRawUTF8(), 1);
    {
        EditorRig rig;
        rig.home.write ("global.conf", "<VelmoraLabs/>");
        ASSERT_EQ (::chown (rig.home.folder().getFullPathName().toRawUTF8(), 65534, 65534), 0);
        auto& editor = rig.openTicking();
        TestWindow window (editor);
        ASSERT_TRUE (pumpUntil ([&] { return editor.curtain.getParentComponent() == nullptr; }));
        // The editor says the folder is refused in a banner over its toolbar, which the user closes.
        ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner != nullptr; }));
        clickButton (editor.infoBanner->closeButton);
        ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner == nullptr; }));

        auto& page = openLocalDataPage (editor);
        const auto warning = [] () -> juce::AlertWindow* {
            auto* box = shownWindow<juce::AlertWindow>();
            return box != nullptr && box->getDescription().contains ("is currently owned by 'nobody'") ? box : nullptr;
        };
        ASSERT_TRUE (pumpUntil ([&] { return warning() != nullptr; }));
        captureScreen (warning()->getScreenBounds(), "warning");
        clickButton (*findButton (*warning(), "OK"));
        ASSERT_TRUE (pumpUntil ([&] { return warning() == nullptr; })) << "the warning took no click";
        // The helper (none in this PATH) is done with; the page is the modal window again.
        EXPECT_TRUE (pumpUntil ([] { return BackgroundJobs::numRunning() == 0; }));
        EXPECT_TRUE (pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent() == editor.dialogWindow.get(); }));
        clickButton (page.tabButtons[1]);
        EXPECT_TRUE (pumpUntil ([&] { return page.tabButtons[1].getToggleState(); })) << "the page took no click";
    }
    ::setenv ("PATH", previousPath.toRawUTF8(), 1);
    removeTestTree (scratch);
}

// The preferences page in a real window: its layout per scale, its tabs and the page remembered
// across pages, what each control sends, the links handed to the desktop, and the local-data
// operations driven by clicks, with the file choosers and message boxes answered by a script.
#include "framework/core/aax/AaxOptions.h"
#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/core/presets/ParamController.h"
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/editor/localdata/LocalDataPackage.h"
#include "framework/editor/overlays/VLMDialog.h"
#include "framework/editor/preferences/SettingsMessages.h"
#include "framework/editor/preferences/SettingsOverlay.h"
#include "framework/editor/overlays/DialogOwner.h"
#include "framework/editor/preferences/FileBrowserDialog.h"
#include "framework/editor/preferences/support/ScriptedPrompts.h"
#include "framework/files/DescriptorFiles.h"
#include "gui/support/GuiTest.h"
#include "support/TestTree.h"
#include "platform/mac/DesktopLauncher.h"

#include <sys/stat.h>

using namespace kestrum::test;

namespace
{
// Implements the page's editor interface. It counts each version-status request and answers
// isUpdateAvailable from a flag the test sets.
struct FakeEditor : SettingsOverlay::Editor
{
    void updateVersionStatus() override { ++versionChecks; }
    bool isUpdateAvailable() const override { return updateAvailable; }
    bool updateAvailable = false;
    int versionChecks = 0;
};

// Keeps every action message the page broadcasts, in order, so a test can compare the whole
// sequence in one check.
struct MessageLog : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

// Gives each test one page over a temporary home and a real controller. The editor is a fake, the
// prompts are scripted, and the launcher only records targets. The destructor deletes window and
// page first, so all of these outlive the page that uses them.
class Preferences : public ::testing::Test
{
protected:
    Preferences()
    {
        // lastSettingsPage is static and shared by every page, so it is reset before and after
        // each test. Without that, a tab left open in one test would open the next test's page on
        // it.
        SettingsOverlay::lastSettingsPage = 0;
        page = makePage();
        window = std::make_unique<TestWindow> (*page);
    }

    ~Preferences() override
    {
        // The window shows the page, so it is deleted before the page.
        window.reset();
        page.reset();
        SettingsOverlay::lastSettingsPage = 0;
    }

    std::unique_ptr<SettingsOverlay> makePage()
    {
        auto p = std::make_unique<SettingsOverlay> ("SETTINGS", 0, &controller, &editor);
        // Every new page reports to the same log, so messages from a replaced page and its
        // successor land in one list.
        p->addActionListener (&log);
        return p;
    }

    void setScale (float s)
    {
        page->setScale (s);
        // fitContent resizes the window to the page's new size, keeping the whole page on screen
        // at each scale.
        window->fitContent();
    }

    /** Clicks the middle of a control of the page on view and lets the messages arrive. */
    void clickOn (juce::Component& c)
    {
        click (c, c.getLocalBounds().getCentre());
        // The 30 lets the messages posted by the click be handled before the test checks them.
        pump (30);
    }

    void showTab (int k) { clickOn (page->tabButtons[k]); }

    /** Chooses package for an import and waits for the message that reports it: the import runs
        off the message thread, which stays free meanwhile. */
    juce::String importAndWait (const juce::File& package)
    {
        // An import adds two prompts: the file chooser and the message with the outcome. The title
        // of the second is returned.
        const auto count = prompts.prompts.size();
        prompts.files.push_back (package);
        clickOn (page->importButton);
        EXPECT_TRUE (pumpUntil ([&] { return prompts.prompts.size() == count + 2; }, 60000));
        // The button is disabled while the import runs and enabled again once it has ended.
        EXPECT_TRUE (page->importButton.isEnabled());
        return prompts.prompts.back().title;
    }

    // The local data that the page exports, imports and deletes is the set of files written
    // through home.
    TempHome home;
    ParamController controller { testset::make() };
    FakeEditor editor;
    MessageLog log;
    ScriptedPrompts prompts;
    juce::StringArray opened;
    // Each target handed to the desktop is recorded and reported as opened, so nothing real is
    // launched.
    desktop::ScopedLauncher launcher { [this] (const juce::String& t) { opened.add (t); return true; } };
    std::unique_ptr<SettingsOverlay> page;
    std::unique_ptr<TestWindow> window;
};
} // namespace

TEST_F (Preferences, LayoutPerScale)
{
    // At scale 1 the page is 460 by 360. Every size below scales with it, for example 460 × 1.25 =
    // 575 and 360 × 1.5 = 540, and the page area's x moves from 120 to 150 to 180.
    EXPECT_EQ (page->getBounds().getWidth(), 460);
    EXPECT_EQ (page->getHeight(), 360);
    EXPECT_EQ (page->pageArea.getBounds(), juce::Rectangle<int> (120, 15, 325, 340));
    EXPECT_EQ (page->updateMarker.getBounds(), juce::Rectangle<int> (66, 113, 10, 10));
    EXPECT_EQ (page->mouseButtonsToggle.getBounds(), juce::Rectangle<int> (0, 204, 192, 56));
    EXPECT_EQ (page->exportButton.getBounds(), juce::Rectangle<int> (0, 191, 225, 22));
    EXPECT_EQ (page->importButton.getBounds(), juce::Rectangle<int> (0, 284, 325, 22));
    EXPECT_EQ (page->aboutText.getBounds(), juce::Rectangle<int> (0, 34, 325, 311));
    EXPECT_EQ (page->framerateSlider.getBounds(), juce::Rectangle<int> (0, 168, 60, 22));
    EXPECT_EQ (page->twitterButton.getBounds(), juce::Rectangle<int> (297, 0, 26, 22));
    // Tab 3 gets empty bounds. The other seven stack 23 pixels apart: a 22-pixel button and a
    // 1-pixel gap.
    const int tabYs[] = { 15, 38, 61, -1, 84, 107, 130, 153 };
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (page->tabButtons[k].getBounds(), k == 3 ? juce::Rectangle<int>() : juce::Rectangle<int> (15, tabYs[k], 100, 22)) << k;
    snapshot (*page, "scale100");

    setScale (1.25f);
    EXPECT_EQ (page->getWidth(), 575);
    EXPECT_EQ (page->getHeight(), 450);
    EXPECT_EQ (page->pageArea.getBounds(), juce::Rectangle<int> (150, 19, 406, 425));
    EXPECT_EQ (page->velocityButton.getBounds(), juce::Rectangle<int> (0, 43, 138, 28));
    EXPECT_EQ (page->pages[0].getBounds(), juce::Rectangle<int> (0, 0, 406, 425));
    // The status font scales too: 17.5 at scale 1.25 corresponds to 14 at scale 1.
    EXPECT_FLOAT_EQ (page->updateStatusText.getFont().getHeight(), 17.5f);
    snapshot (*page, "scale125");

    setScale (1.5f);
    EXPECT_EQ (page->getBounds().getWidth(), 690);
    EXPECT_EQ (page->getHeight(), 540);
    EXPECT_EQ (page->pageArea.getBounds(), juce::Rectangle<int> (180, 23, 487, 510));
    // At 1.5 the seven placed tabs step by 35 with 33-pixel buttons, and column skips index 3.
    const int tabYs15[] = { 23, 58, 93, 128, 163, 198, 233 };
    const int column[] = { 0, 1, 2, 4, 5, 6, 7 };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (page->tabButtons[column[i]].getBounds(), juce::Rectangle<int> (23, tabYs15[i], 150, 33));
    snapshot (*page, "scale150");
}

TEST_F (Preferences, TabsShowOnePageAndTheLastOneIsSharedAcrossPages)
{
    // The page opens on tab 0 because the fixture reset lastSettingsPage to 0.
    ASSERT_TRUE (page->tabButtons[0].getToggleState());
    showTab (5);
    EXPECT_TRUE (page->pages[5].isShowing());
    EXPECT_FALSE (page->pages[0].isShowing());
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (page->tabButtons[k].getToggleState(), k == 5) << k;

    // A click on the tab that is on keeps it on.
    showTab (5);
    EXPECT_TRUE (page->tabButtons[5].getToggleState());
    // Clicking a tab that is already on must not add another page: only the current page is a
    // child of the page area.
    EXPECT_EQ (page->pageArea.getNumChildComponents(), 1);
    snapshot (*page, "updates");

    // Tab 6 is left as the choice, and deleting the window and the page does not reset it.
    showTab (6);
    window.reset();
    page.reset();

    // Another instance's page opens where the last one was left.
    page = makePage();
    window = std::make_unique<TestWindow> (*page);
    EXPECT_TRUE (page->tabButtons[6].getToggleState());
    EXPECT_TRUE (page->pages[6].isShowing());
    // Switching tabs and opening a page send no action messages.
    EXPECT_TRUE (log.messages.isEmpty());
}

TEST_F (Preferences, ControlsSendTheirMessages)
{
    // Each click on the linear button sends sliderMode, so two clicks give two messages.
    clickOn (page->linearButton);
    clickOn (page->linearButton); // already on: stays on and still sends
    EXPECT_TRUE (page->linearButton.getToggleState());
    EXPECT_FALSE (page->velocityButton.getToggleState());

    // The toggles are set without notification, which fixes the start state without logging
    // anything.
    page->mouseButtonsToggle.setToggleState (true, juce::dontSendNotification);
    page->invertButtonsToggle.setToggleState (false, juce::dontSendNotification);
    const auto on = snapshot (page->mouseButtonsToggle, "mouse-on");
    // The two toggles stay opposite: clicking one flips the other, and each click sends
    // sliderIncrementMode.
    clickOn (page->mouseButtonsToggle);
    EXPECT_FALSE (page->mouseButtonsToggle.getToggleState());
    EXPECT_TRUE (page->invertButtonsToggle.getToggleState());
    const auto off = snapshot (page->mouseButtonsToggle, "mouse-off");
    // The labels swap sides: the picture changes at the left label.
    EXPECT_GT (countWhere (off, differsFrom (juce::Colours::transparentBlack, 0)), 0);
    // The average colour over the left label's area, 57 by 20 pixels at the origin, must differ
    // between the two states.
    EXPECT_NE (averageColour (on, { 0, 0, 57, 20 }).getARGB(), averageColour (off, { 0, 0, 57, 20 }).getARGB());
    clickOn (page->invertButtonsToggle);
    EXPECT_TRUE (page->mouseButtonsToggle.getToggleState());
    EXPECT_FALSE (page->invertButtonsToggle.getToggleState());

    showTab (1);
    // Choosing the 1.25 scale sends scale. The frame-rate slider is disabled and shows its value
    // as 100 FPS.
    clickOn (page->scale125Button);
    EXPECT_FALSE (page->framerateSlider.isEnabled());
    EXPECT_EQ (page->framerateSlider.getTextFromValue (page->framerateSlider.getValue()), "100 FPS");
    showTab (2);
    clickOn (page->highestQualityToggle);
    showTab (5);
    clickOn (page->autoUpdateCheckToggle);
    // checkUpdatesButton sends lookUpUpdateNow and shows the searching text straight away.
    clickOn (page->checkUpdatesButton);
    EXPECT_EQ (page->updateStatusText.getText(), "Searching...");

    // Two different values set synchronously give two mouseSensitivity messages.
    page->dragSensitivitySlider.setValue (120.0, juce::sendNotificationSync);
    page->dragSensitivitySlider.setValue (121.0, juce::sendNotificationSync);
    // The frame rate only shows: its slider sends nothing, whatever moves it.
    page->framerateSlider.setValue (30.0, juce::sendNotificationSync);
    pump (30);

    using namespace settingsMessages;
    // The log must match exactly, in click order. The first two messages come twice and every
    // later control sends once.
    EXPECT_EQ (log.messages, juce::StringArray ({ sliderMode, sliderMode, sliderIncrementMode, sliderIncrementMode, scale,
                                                  useHighestQualityRendering, checkForUpdate, lookUpUpdateNow,
                                                  mouseSensitivity, mouseSensitivity }))
        << log.messages.joinIntoString (", ");
}

// Each link reaches the desktop as one argument, the e-mail's subject percent-encoded.
TEST_F (Preferences, LinksGoToTheLauncher)
{
    showTab (6);
    snapshot (*page, "help");
    // The nine clicks in this test yield seven targets, and the product page appears twice.
    clickOn (page->manualButton);
    clickOn (page->videoTutorialButton);
    clickOn (page->bugReportButton);
    clickOn (page->supportButton);
    showTab (7);
    // The about text is fixed so the snapshot does not depend on the build.
    page->aboutText.setText ("Version: 1.0.8\nFormat: AAX 64bit (Intel)");
    snapshot (*page, "about");
    clickOn (page->websiteButton);
    clickOn (page->facebookButton);
    clickOn (page->twitterButton);
    clickOn (page->logoButton);
    showTab (5);
    clickOn (page->downloadButton);

    EXPECT_EQ (opened, juce::StringArray ({ "https://docs.velmoralabs.com/vlm-kestrum-manual/",
                                            "https://www.velmoralabs.com/fill-a-bug-report/",
                                            "mailto:support@velmoralabs.com?subject=Technical%20support%20for%20VLM%20Kestrum",
                                            "https://www.velmoralabs.com/vlm-kestrum/", "https://www.facebook.com/velmoralabs",
                                            "https://twitter.com/velmoralabs", "https://www.velmoralabs.com/vlm-kestrum/" }));
    // Links go only to the desktop: none of them broadcasts an action message.
    EXPECT_TRUE (log.messages.isEmpty());
}

TEST_F (Preferences, UpdateStatusFromTheStoredLookup)
{
    // With nothing stored, the status text is empty.
    page->refreshUpdateStatus ({});
    EXPECT_EQ (page->updateStatusText.getText(), "");

    // A stored version with no stored time reads as never searched, and download stays disabled.
    controller.setSettingsValue ("last_update_check", "version", "1.0.9");
    page->refreshUpdateStatus ({});
    EXPECT_EQ (page->updateStatusText.getText(), "Haven't searched for updates yet");
    EXPECT_FALSE (page->downloadButton.isEnabled());

    // Ninety minutes ago is shown as 1 hour(s): the time is reported in whole hours.
    const auto ninetyMinutesAgo = juce::Time::currentTimeMillis() - 90 * 60000;
    controller.setSettingsValue ("last_update_check", "time", juce::String (ninetyMinutesAgo));
    page->refreshUpdateStatus ({});
    EXPECT_EQ (page->updateStatusText.getText(), "Product is up to date.\nSearched for updates 1 hour(s) ago.");

    // Once the fake editor reports an update, the stored version is named and download is enabled.
    editor.updateAvailable = true;
    page->refreshUpdateStatus ({});
    EXPECT_EQ (page->updateStatusText.getText(), "A product update is available!\nPlease download version 1.0.9");
    EXPECT_TRUE (page->downloadButton.isEnabled());

    // A non-empty error string replaces the status and leaves the check button enabled for another
    // try.
    page->refreshUpdateStatus ("http error status: 404");
    EXPECT_EQ (page->updateStatusText.getText(), "Can't check update, http error status: 404\n");
    EXPECT_TRUE (page->checkUpdatesButton.isEnabled());
    // The page must also be an UpdateStatusView.
    EXPECT_TRUE (dynamic_cast<UpdateStatusView*> (static_cast<juce::Component*> (page.get())) != nullptr);

    // The badge as the editor shows it after a lookup (EditorUpdateLookupTest goes that way).
    EXPECT_FALSE (page->updateMarker.isVisible());
    // At scale 1 the marker sits at 66,113 and is 10 by 10, so pixel 68,118 lies inside it. That
    // pixel's colour is checked within a tolerance of 10.
    page->showUpdateMarker (true);
    showTab (0);
    const auto badge = snapshot (*page, "badge");
    EXPECT_COLOUR_NEAR (badge.getPixelAt (68, 118), juce::Colour (0xff0084f2u), 10);
}

TEST_F (Preferences, LocalDataExportImportDeleteAndReveal)
{
    // The hidden file is packaged too: three files plus the folder's own entry make the four
    // entries checked below.
    home.write ("global.conf", "<VelmoraLabs/>");
    home.write ("VLM Kestrum.conf", "<VelmoraLabs/>");
    home.write (".hidden", "h");
    showTab (4);
    snapshot (*page, "localdata");

    const auto zipFile = home.folder().getSiblingFile ("exported.zip");
    // The scripted chooser answers the save prompt with this file.
    prompts.files.push_back (zipFile);
    clickOn (page->exportButton);
    // The export has finished by the time clickOn returns: both the chooser and the completion
    // message are already recorded.
    ASSERT_EQ (prompts.prompts.size(), 2u);
    EXPECT_EQ (prompts.prompts[0].kind, "save");
    EXPECT_EQ (prompts.prompts[0].title, "File to be exported");
    EXPECT_EQ (prompts.prompts[0].pattern, "*.zip");
    EXPECT_EQ (prompts.prompts[1].title, "Local data export complete");
    EXPECT_EQ (prompts.prompts[1].buttons, "Ok");
    EXPECT_TRUE (prompts.prompts[1].hasOwner);
    EXPECT_EQ (juce::ZipFile (zipFile).getNumEntries(), 4); // and the folder's own mode

    // Changing the file before the import shows that the import restores the packaged contents.
    home.write ("global.conf", "changed");
    EXPECT_EQ (importAndWait (zipFile), "Local data import complete");
    EXPECT_EQ (home.file ("global.conf").loadFileAsString(), "<VelmoraLabs/>");

    // Cancelling a chooser ends the operation without a message.
    const auto count = prompts.prompts.size();
    // An empty file as the answer is a cancelled chooser, and only the chooser prompt is added.
    prompts.files.push_back ({});
    clickOn (page->importButton);
    EXPECT_EQ (prompts.prompts.size(), count + 1);

    clickOn (page->revealButton);
    // Reveal hands the folder's full path to the launcher.
    EXPECT_EQ (opened, juce::StringArray (home.folder().getFullPathName()));

    // Deleting asks twice; a "Cancel" at either question keeps everything.
    prompts.answers = { false };
    clickOn (page->deleteButton);
    prompts.answers = { true, false };
    clickOn (page->deleteButton);
    EXPECT_TRUE (home.file ("global.conf").existsAsFile());
    prompts.answers = { true, true };
    clickOn (page->deleteButton);
    EXPECT_FALSE (home.folder().exists());
    juce::StringArray last;
    // Collects the titles after the cancelled import: three delete attempts asking one, two and
    // two questions, then the final notice, six in all.
    for (auto i = count + 1; i < prompts.prompts.size(); ++i)
        last.add (prompts.prompts[i].title);
    EXPECT_EQ (last, juce::StringArray ({ "Deletion of local data", "Deletion of local data", "Confirm deletion of local data",
                                          "Deletion of local data", "Confirm deletion of local data", "Local data deleted" }));
    // count + 2 is the second attempt's first question, and count + 3 is its confirmation.
    EXPECT_EQ (prompts.prompts[count + 2].buttons, "Yes|Cancel");
    EXPECT_EQ (prompts.prompts[count + 3].buttons, "Yes, totally!|Cancel");
    EXPECT_EQ (prompts.prompts[count + 3].text, "You are absolutely sure?");
    // The first question's text holds a name in double quotes.
    EXPECT_TRUE (prompts.prompts[count + 1].text.contains ("\""));

    // With the folder gone, reveal does nothing, and export finds no local data.
    clickOn (page->revealButton);
    // opened still holds only the earlier reveal.
    EXPECT_EQ (opened.size(), 1);
    clickOn (page->exportButton);
    EXPECT_EQ (prompts.prompts.back().title, "Can't find local data");
    EXPECT_EQ (prompts.prompts.back().text, "Error: Invalid local data structure.");
}

TEST_F (Preferences, RefusedPackagesChangeNothingAndAreReported)
{
    home.write ("global.conf", "mine");
    // This package has one valid entry and one whose path climbs out of the folder. It is refused
    // as a whole, so even the valid global.conf is not written.
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream ("g", 1, true), 0, "global.conf", juce::Time::getCurrentTime());
    builder.addEntry (new juce::MemoryInputStream ("x", 1, true), 0, "../escaped.txt", juce::Time::getCurrentTime());
    const auto zipFile = home.folder().getSiblingFile ("bad.zip");
    {
        // Closing the stream at the end of the scope completes the file before it is imported.
        juce::FileOutputStream out (zipFile);
        builder.writeToStream (out, nullptr);
    }
    showTab (4);
    EXPECT_EQ (importAndWait (zipFile), "Invalid local data package");
    EXPECT_EQ (home.file ("global.conf").loadFileAsString(), "mine");
    EXPECT_FALSE (home.folder().getSiblingFile ("escaped.txt").exists());

    // A few kilobytes of deflated zeros that unpack to more than a settings folder ever holds.
    juce::ZipFile::Builder expanding;
    const juce::String global ("<VelmoraLabs/>");
    expanding.addEntry (new juce::MemoryInputStream (global.toRawUTF8(), global.getNumBytesAsUTF8(), false), 0, "global.conf",
                        juce::Time::getCurrentTime());
    // This is one byte over maxLocalDataBytes. Compressed at level 9, the package stays small
    // while its unpacked size exceeds the limit.
    juce::MemoryBlock zeros ((size_t) maxLocalDataBytes + 1, true);
    expanding.addEntry (new juce::MemoryInputStream (zeros, false), 9, "big.bin", juce::Time::getCurrentTime());
    const auto bigFile = home.folder().getSiblingFile ("big.zip");
    {
        juce::FileOutputStream out (bigFile);
        expanding.writeToStream (out, nullptr);
    }
    // The block is freed before the import, so the memory is not held while it runs.
    zeros.reset();
    EXPECT_EQ (importAndWait (bigFile), "Local data package too large");
    EXPECT_TRUE (prompts.prompts.back().text.contains ("64 MB")) << prompts.prompts.back().text;
    EXPECT_TRUE (prompts.prompts.back().hasOwner);
    EXPECT_EQ (home.file ("global.conf").loadFileAsString(), "mine");
    // The refused import leaves no ".old" sibling next to the folder.
    EXPECT_FALSE (home.folder().getSiblingFile (home.folder().getFileName() + ".old").exists());
    bigFile.deleteFile();
}

namespace
{
/** The alert window on the desktop titled title, or null. */
juce::AlertWindow* findAlert (const juce::String& title)
{
    // Desktop components are the top-level windows. Only a showing alert with exactly this title
    // counts, so one that is being dismissed no longer matches.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (alert->getName() == title && alert->isShowing())
                return alert;
    return nullptr;
}

juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    // Only direct children of parent are searched, with an exact match on the button text.
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

/** Waits for the alert, then clicks its button as a user would. */
void answerAlert (const juce::String& title, const juce::String& buttonText)
{
    // Waits for the alert, snapshots it under its title, clicks the button, then waits until it is
    // gone. A following call for the same title therefore cannot find this one.
    ASSERT_TRUE (pumpUntil ([&] { return findAlert (title) != nullptr; })) << title;
    auto* alert = findAlert (title);
    snapshot (*alert, title);
    auto* button = findButton (*alert, buttonText);
    ASSERT_NE (button, nullptr) << buttonText;
    click (*button, button->getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return findAlert (title) == nullptr; })) << title;
}

/** The preferences page opened on "Local Data" in a window, with JUCE's alert windows drawn as
    the editor draws them. */
struct LocalDataPageWithAlerts
{
    // Members are built in declaration order, so this runs before the page exists. The page then
    // opens on tab 4 and its alerts use the look-and-feel. In reverse order on exit, the page and
    // window are gone before the default is cleared.
    struct Setting
    {
        explicit Setting (juce::LookAndFeel& lookAndFeel)
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
            SettingsOverlay::lastSettingsPage = 4;
        }
        ~Setting()
        {
            SettingsOverlay::lastSettingsPage = 0;
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }
    };

    LookAndFeelOverlay defaultLookAndFeel;
    Setting setting { defaultLookAndFeel };
    // The page is built with no controller and no editor.
    SettingsOverlay page { "SETTINGS", 0, nullptr, nullptr };
    TestWindow window { page };
    /** The boxes and browsers the page opens are the editor's: here the page's window's. */
    DialogOwner dialogs { window.window() };
};
} // namespace

// The system's own alert windows, answered by real clicks: the folder goes only after "Yes" and
// "Yes, totally!".
TEST (PreferencesAlerts, DeleteAfterTwoConfirmations)
{
    TempHome home;
    home.write ("global.conf", "<VelmoraLabs/>");
    {
        LocalDataPageWithAlerts open;
        auto& page = open.page;

        // Each attempt starts with a real click. answerAlert waits for the alerts one after
        // another, so they must appear in this order.
        click (page.deleteButton, page.deleteButton.getLocalBounds().getCentre());
        answerAlert ("Deletion of local data", "Cancel");
        EXPECT_TRUE (home.file ("global.conf").existsAsFile());

        click (page.deleteButton, page.deleteButton.getLocalBounds().getCentre());
        answerAlert ("Deletion of local data", "Yes");
        answerAlert ("Confirm deletion of local data", "Cancel");
        EXPECT_TRUE (home.file ("global.conf").existsAsFile());

        click (page.deleteButton, page.deleteButton.getLocalBounds().getCentre());
        answerAlert ("Deletion of local data", "Yes");
        answerAlert ("Confirm deletion of local data", "Yes, totally!");
        answerAlert ("Local data deleted", "OK");
        EXPECT_FALSE (home.folder().exists());
    }
}

// The desktop's own chooser program, found in PATH, names the package an export writes: the
// user clicks "Export", picks a file in it, and the export says it is done; a cancel there
// exports nothing and says nothing.
TEST (PreferencesAlerts, TheDesktopsChooserNamesThePackageAnExportWrites)
{
    TempHome home;
    home.write ("global.conf", "<VelmoraLabs/>");
    const auto scratch = juce::File::createTempFile ("chooser");
    ASSERT_TRUE (scratch.createDirectory());
    // scratch holds a bin folder that becomes the whole PATH, so the only chooser program found is
    // the script written there.
    const auto bin = scratch.getChildFile ("bin"), zipFile = scratch.getChildFile ("chosen.zip"), ran = scratch.getChildFile ("ran");
    ASSERT_TRUE (bin.createDirectory());
    const auto chooser = bin.getChildFile ("zenity");
    const auto writeChooser = [&] (const juce::String& body) {
        // The script is rewritten for each case and made executable by its owner.
        ASSERT_TRUE (chooser.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n"));
        ASSERT_EQ (::chmod (chooser.getFullPathName().toRawUTF8(), 0700), 0);
    };
    // PATH is saved, with a fallback when it is unset, and restored after the page is gone.
    const juce::String previousPath (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "/usr/bin:/bin");
    ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
    {
        LocalDataPageWithAlerts open;
        auto& page = open.page;

        // The first script records that it ran and exits with 1. The export then shows no
        // completion alert and writes no package.
        writeChooser ("echo > '" + ran.getFullPathName() + "'; exit 1");
        click (page.exportButton, page.exportButton.getLocalBounds().getCentre());
        // Waits until the script has run and the background job has finished. It then pumps a
        // little more, so a late alert would have had time to appear.
        EXPECT_TRUE (pumpUntil ([&] { return ran.existsAsFile() && BackgroundJobs::numRunning() == 0; }));
        pump (30);
        EXPECT_EQ (findAlert ("Local data export complete"), nullptr);
        EXPECT_FALSE (zipFile.exists());

        // The second script prints the path that the export then writes to.
        writeChooser ("echo '" + zipFile.getFullPathName() + "'");
        click (page.exportButton, page.exportButton.getLocalBounds().getCentre());
        answerAlert ("Local data export complete", "Ok");
        // The two entries are the one file and the folder's own mode.
        EXPECT_EQ (juce::ZipFile (zipFile).getNumEntries(), 2); // global.conf and the folder's own mode

        // No chooser program: the browser of this process asks, and its "Cancel" ends it.
        ASSERT_TRUE (chooser.deleteFile());
        click (page.exportButton, page.exportButton.getLocalBounds().getCentre());
        // The in-process browser is a top-level window, not an alert, so it is searched for among
        // the showing top-level windows.
        const auto browser = [] () -> FileBrowserDialog* {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                if (auto* box = dynamic_cast<FileBrowserDialog*> (juce::TopLevelWindow::getTopLevelWindow (i)); box != nullptr && box->isShowing())
                    return box;
            return nullptr;
        };
        ASSERT_TRUE (pumpUntil ([&] { return browser() != nullptr; }));
        // The browser carries the same title as the save prompt.
        EXPECT_EQ (browser()->getName(), "File to be exported");
        auto& cancel = browser()->getCancelButton();
        click (cancel, cancel.getLocalBounds().getCentre());
        EXPECT_TRUE (pumpUntil ([&] { return browser() == nullptr; }));
        EXPECT_EQ (findAlert ("Local data export complete"), nullptr);
    }
    ::setenv ("PATH", previousPath.toRawUTF8(), 1);
    // The scratch tree is removed after PATH is restored.
    removeTestTree (scratch);
}

namespace
{
/** The file chooser's answer given at once; every alert is JUCE's own. */
struct ChosenFile final : UserPrompts
{
    // real must outlive this object. The tests take it from UserPrompts::current() before the
    // scoped replacement is installed, so the messages reach the prompts that were in place
    // before.
    ChosenFile (UserPrompts& alerts, juce::File chosenFile) : real (alerts), file (std::move (chosenFile)) {}
    void askForFile (const FileRequest&, std::function<void (const juce::File&)> chosen) override { chosen (file); }
    void showMessage (Icon icon, const ShownText& title, const ShownText& text, const ShownText& button, juce::Component* owner,
                      std::function<void()> dismissed) override
    {
        real.showMessage (icon, title, text, button, owner, std::move (dismissed));
    }
    void askOkCancel (Icon icon, const ShownText& title, const ShownText& text, const ShownText& ok, const ShownText& cancel,
                      juce::Component* owner, std::function<void (bool)> answered) override
    {
        real.askOkCancel (icon, title, text, ok, cancel, owner, std::move (answered));
    }
    UserPrompts& real;
    juce::File file;
};

/** Clicks button of the page as a user would and waits for the alert titled title: its title and
    message, as a screen reader hears them; empty when none came. */
juce::String clickForAlert (juce::Button& button, const juce::String& title)
{
    // The alert is left open; the caller answers it with answerAlert.
    click (button, button.getLocalBounds().getCentre());
    if (! pumpUntil ([&] { return findAlert (title) != nullptr; }, 60000))
        return {};
    return findAlert (title)->getDescription();
}
} // namespace

// What a package cannot hold as it is, the export leaves out and names in its message.
TEST (PreferencesAlerts, AnExportNamesWhatItsPackageCannotHold)
{
    TempHome home;
    home.write ("global.conf", "<VelmoraLabs/>");
    // A dangling link and a FIFO are two entries a package cannot hold as they are.
    ASSERT_EQ (::symlink ("nowhere.txt", home.file ("notes.txt").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (home.file ("pipe").getFullPathName().toRawUTF8(), 0600), 0);
    const auto package = home.folder().getSiblingFile ("backup.zip");
    // current() is read before ScopedUserPrompts replaces it, so chosen forwards to the previous
    // prompts.
    ChosenFile chosen (UserPrompts::current(), package);
    const ScopedUserPrompts prompts (chosen);

    {
        LocalDataPageWithAlerts open;
        const auto shown = clickForAlert (open.page.exportButton, "Local data export complete");
        ASSERT_TRUE (shown.isNotEmpty());
        EXPECT_TRUE (shown.contains ("The link \"notes.txt\" leads nowhere and was left out.")) << shown;
        EXPECT_TRUE (shown.contains ("\"pipe\" is neither a file nor a folder")) << shown;
        answerAlert ("Local data export complete", "Ok");
    }
    juce::ZipFile zip (package);
    // getIndexOfFileName gives -1 for a missing entry, so only global.conf made it into the
    // package.
    EXPECT_EQ (zip.getIndexOfFileName ("notes.txt"), -1);
    EXPECT_EQ (zip.getIndexOfFileName ("pipe"), -1);
    EXPECT_GE (zip.getIndexOfFileName ("global.conf"), 0);
}

// A backup of a settings folder holding a help file with a syntax error and a settings file no
// product has opened yet comes back whole, and the message that says so names both.
TEST (PreferencesAlerts, AnImportNamesTheDamagedFilesItBroughtBack)
{
    TempHome home;
    home.write ("global.conf", "<VelmoraLabs/>");
    home.write ("VLM Kestrum_help.json", "{ \"help\": { \"gain\": ");
    home.write ("Other Product.conf", "<VelmoraLabs><presets>");
    const auto package = home.folder().getSiblingFile ("backup.zip");
    // The export runs directly, not through the page, while the damaged files are in the folder.
    ASSERT_EQ (exportLocalDataPackage (LocalDataFolders::standard(), package).outcome, ExportOutcome::exported);
    // The files are then changed and one is removed, so only the import can bring back the
    // originals.
    home.write ("VLM Kestrum_help.json", "{}");
    home.file ("Other Product.conf").deleteFile();

    // The package is chosen as in the file chooser; the outcome is JUCE's own alert window.
    ChosenFile chosen (UserPrompts::current(), package);
    const ScopedUserPrompts prompts (chosen);

    {
        LocalDataPageWithAlerts open;
        const auto shown = clickForAlert (open.page.importButton, "Local data import complete");
        ASSERT_TRUE (shown.isNotEmpty());
        EXPECT_TRUE (shown.contains ("\"Other Product.conf\" is not readable")) << shown;
        EXPECT_TRUE (shown.contains ("\"VLM Kestrum_help.json\" is not readable")) << shown;
        answerAlert ("Local data import complete", "Ok");
    }
    EXPECT_EQ (home.file ("VLM Kestrum_help.json").loadFileAsString(), "{ \"help\": { \"gain\": ");
    EXPECT_EQ (home.file ("Other Product.conf").loadFileAsString(), "<VelmoraLabs><presets>");
}

// At 56 pixels high the labels are 14 pixels high, black on baseline 18 over white on 17: the
// left label ends at 30 % of the width, the right one starts at 70 %.
TEST (MouseToggleButtonPicture, LabelsAndMouse)
{
    MouseToggleButton button;
    button.setSize (192, 56);
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = snapshot (button, "on");
    // boundsWhere gives the box of pixels near the colour within the region. The top-left 60 by 30
    // holds the left label.
    const auto black = boundsWhere (image, near (juce::Colours::black, 60), { 0, 0, 60, 30 });
    const auto white = boundsWhere (image, near (juce::Colours::white, 60), { 0, 0, 60, 30 });
    // The label ends between 55 and 58, near 30 % of 192, which is 57.6.
    EXPECT_LE (black.getRight(), 58);
    EXPECT_GE (black.getRight(), 55);
    EXPECT_EQ (black.getBottom(), 18);
    EXPECT_EQ (white.getBottom(), 17);
    EXPECT_NEAR (black.getHeight(), 7, 2); // the capital C of a font 14 pixels high
    // The right label starts at or after 134, near 70 % of 192, which is 134.4.
    EXPECT_GE (boundsWhere (image, near (juce::Colours::black, 60), { 130, 0, 62, 30 }).getX(), 134);
    // The mouse fills the middle 60 % of the width, its full height.
    const auto mouse = boundsWhere (image, near (juce::Colour (0xff202020u), 4), { 38, 0, 116, 56 });
    EXPECT_GE (mouse.getX(), 38);
    EXPECT_LE (mouse.getRight(), 154);
    EXPECT_EQ (mouse.getY(), 0);
    EXPECT_EQ (mouse.getBottom(), 56);
}

TEST_F (Preferences, AaxOptionsStoreTheirFlagAndTellTheUser)
{
    // A cache file is planted so the test can see the page delete it when a flag changes.
    const auto cache = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                           .getChildFile ("Preferences/Avid/Pro Tools/InstalledAAXPlugIns");
    cache.getParentDirectory().createDirectory();
    cache.replaceWithText ("cache");

    page->oldStepModeToggle.setToggleState (true, juce::dontSendNotification);
    // buttonClicked is called directly after setting the state without notification, so each flag
    // is handled exactly once.
    page->buttonClicked (&page->oldStepModeToggle);
    page->legacyPluginIdToggle.setToggleState (false, juce::dontSendNotification);
    page->buttonClicked (&page->legacyPluginIdToggle);

    juce::String step, legacy;
    controller.getSettingsValue (AaxOptions::section, AaxOptions::forceOldStepMode, {}, step);
    controller.getSettingsValue (AaxOptions::section, AaxOptions::useLegacyPluginId, {}, legacy);
    // Flags are stored as "1" and "0".
    EXPECT_EQ (step, "1");
    EXPECT_EQ (legacy, "0");
    EXPECT_FALSE (cache.exists());
    // There is one message for each changed flag.
    ASSERT_EQ (prompts.prompts.size(), 2u);
    EXPECT_EQ (prompts.prompts[0].title, "Flag updated");
    EXPECT_EQ (prompts.prompts[0].text, "Old step mode is now active. Please reload the affected session.");
    EXPECT_EQ (prompts.prompts[1].text, "Legacy Plugin ID support is now inactive. Please restart Pro Tools and reload the affected session.");
    removeTree (cache.getParentDirectory());
}

// Shown as the editor shows it: in its dialog window at the editor's scale, then rescaled.
TEST (PreferencesWindow, OpensInItsDialogWindowAtTheEditorsScale)
{
    TempHome home;
    ScriptedPrompts prompts;
    LookAndFeelOverlay defaultLookAndFeel;
    // The default look-and-feel is set before any window exists and cleared after the block, so no
    // window outlives it.
    juce::LookAndFeel::setDefaultLookAndFeel (&defaultLookAndFeel);
    {
        juce::Component editor;
        editor.setSize (700, 500);
        TestWindow editorWindow (editor);
        // VLMDialog::show sizes the page at scale 1.25: 460 × 1.25 = 575 and 360 × 1.25 = 450.
        auto window = VLMDialog::show (std::make_unique<SettingsOverlay> ("SETTINGS", 0, nullptr, nullptr), 1.25f, editor);
        auto* page = dynamic_cast<SettingsOverlay*> (window->getOverlay());
        ASSERT_NE (page, nullptr);
        pump (50);
        EXPECT_EQ (page->getWidth(), 575);
        EXPECT_EQ (page->getHeight(), 450);
        EXPECT_EQ (window->getName(), "SETTINGS");
        captureScreen (window->getScreenBounds(), "scale125");

        // The window and the page are rescaled separately, as DialogHost::setScale does.
        window->setScale (1.0f);
        page->setScale (1.0f);
        pump (50);
        EXPECT_EQ (page->getWidth(), 460);
        EXPECT_EQ (page->pageArea.getBounds(), juce::Rectangle<int> (120, 15, 325, 340));
        // The window is deleted inside the block, before editor and the look-and-feel go.
        window.reset();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

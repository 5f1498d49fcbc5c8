// How the editor wires its dialogs' and preferences page's choices: real dialogs in their windows
// over a real editor, used with real keys and clicks, reach the controller, the host and the
// banners; the presets, the settings file and the preferences are read back afterwards. What the
// preset operations themselves do is the controller's (PresetOperationsTest).
#include "framework/editor/menu/EditorCommands.h"
#include "framework/editor/overlays/AddUserPresetOverlay.h"
#include "framework/editor/overlays/CannotCreatePresetOverlay.h"
#include "framework/editor/overlays/DeleteUserPresetOverlay.h"
#include "framework/editor/overlays/InfoBanner.h"
#include "framework/editor/overlays/OverwriteDefaultPresetOverlay.h"
#include "framework/editor/overlays/OverwriteUserPresetOverlay.h"
#include "framework/editor/overlays/RevertDefaultPresetOverlay.h"
#include "framework/editor/preferences/SettingsMessages.h"
#include "framework/editor/preferences/SettingsOverlay.h"
#include "framework/files/DescriptorFiles.h"
#include "gui/editor/support/EditorRig.h"
#include "platform/mac/DesktopLauncher.h"

#include <sys/stat.h>

using namespace kestrum::test;

namespace
{
// Lets the settings page be built without any version check: it reports no update and ignores
// requests to refresh the status.
struct NoUpdates : SettingsOverlay::Editor
{
    void updateVersionStatus() override {}
    bool isUpdateAvailable() const override { return false; }
};

class DialogActions : public ::testing::Test
{
protected:
    // The editor member is a reference into the rig. It is declared after rig, so the rig is fully
    // built before rig.open() runs.
    DialogActions() : editor (rig.open())
    {
        editor.setSize (600, 300);
        window = std::make_unique<TestWindow> (editor);
    }

    ~DialogActions() override
    {
        // dialogContent points at the overlay that was handed to the dialog window. It is cleared
        // first, then the dialog window goes, and only then the test window that holds the editor.
        editor.dialogContent = nullptr;
        editor.dialogWindow.reset();
        window.reset();
    }

    /** Opens a dialog the way the editor does: it listens to the overlay and the window. */
    template <typename Overlay>
    Overlay& open (std::unique_ptr<Overlay> overlay)
    {
        // Any dialog still open is closed first, in the same order the destructor uses.
        editor.dialogContent = nullptr;
        editor.dialogWindow.reset();
        // The reference is taken before the move, because the unique_ptr is empty once it has been
        // passed to VLMDialog::show.
        auto& o = *overlay;
        // The editor hears the overlay's action messages and the window's events, as it would for
        // a dialog it opened itself.
        o.addActionListener (&editor);
        editor.dialogContent = overlay.get();
        editor.dialogWindow = VLMDialog::show (std::move (overlay), editor.scale, editor);
        editor.dialogWindow->addListener (&editor);
        // Waits until the dialog is on screen, then pumps 30 more times before returning, so
        // clicks land on laid-out controls.
        EXPECT_TRUE (pumpUntil ([&] { return o.isShowing(); }));
        pump (30);
        return o;
    }

    void clickOn (juce::Component& c)
    {
        // The pump lets the messages the click sends reach the editor before the test checks the
        // result.
        click (c, c.getLocalBounds().getCentre());
        pump (30);
    }

    /** Types a name into a name dialog and confirms it with its button. */
    void enterName (NameEntryOverlay& dialog, const juce::String& name, const juce::String& label)
    {
        // A click near the left edge focuses the field. Select-all and backspace then clear any
        // preset name, so the typed name replaces it instead of being appended.
        click (dialog.nameEditor, { 5, dialog.nameEditor.getHeight() / 2 });
        pressKey (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
        pressKey (juce::KeyPress (juce::KeyPress::backspaceKey));
        typeText (name);
        pump (30);
        // Captured before confirming, so the picture shows the typed name in the dialog.
        captureScreen (editor.dialogWindow->getScreenBounds(), label);
        clickOn (dialog.confirmButton);
    }

    ParamManager& params() { return *rig.processor->paramController.params; }
    ParamController& controller() { return rig.processor->paramController; }
    UndoRing& history() { return controller().history; }

    // Read fresh on each call, so tests can compare the file before and after an action.
    juce::String settingsFileText() { return rig.home.file ("VLM Kestrum.conf").loadFileAsString(); }

    EditorRig rig;
    RecordingEditor& editor;
    std::unique_ptr<TestWindow> window;
};
} // namespace

TEST_F (DialogActions, CreatingAPresetStoresItUnderTheTypedNameAndMakesItCurrent)
{
    params().getParameter (testset::freq).setValue (1234.0, true);

    // The title is passed straight to the overlay; the controller is what the dialog writes the
    // preset through.
    auto& dialog = open (std::make_unique<AddUserPresetOverlay> ("CREATE USER PRESET", &controller()));
    enterName (dialog, "Warm Vox", "typed");

    // The first user slot's index equals numFactory, and that is the slot expected for a first new
    // preset.
    const int slot = params().numFactory;
    EXPECT_EQ (params().currentIndex, slot);
    EXPECT_EQ (params().slots[(size_t) slot].name, "Warm Vox");
    EXPECT_TRUE (params().slots[(size_t) slot].filled);
    // The value set before the dialog opened, 1234, is what the stored preset holds.
    EXPECT_DOUBLE_EQ (params().slots[(size_t) slot].getValue (testset::freq), 1234.0);
    // The next tick shows it in the presets box, selected.
    EXPECT_TRUE (pumpUntil ([&] { return editor.presetComboBox.getItemText (slot) == "Warm Vox"
                                         && editor.presetComboBox.getSelectedId() == slot + 1; }));
    EXPECT_TRUE (settingsFileText().contains ("Warm Vox"));
}

TEST_F (DialogActions, AFailedSaveShowsAnError)
{
    // The settings file cannot be written (a folder stands in its place): the preset is not
    // stored and the user is told.
    auto& dialog = open (std::make_unique<AddUserPresetOverlay> ("CREATE USER PRESET", &controller()));
    auto file = rig.home.file ("VLM Kestrum.conf");
    // A folder is put where the settings file should be, so the write fails.
    file.deleteFile();
    ASSERT_TRUE (file.createDirectory());
    enterName (dialog, "Lost", "typed");
    // The folder is removed before any assertion can stop the test, so it never outlives a
    // failure.
    removeTree (file);

    ASSERT_NE (editor.infoBanner, nullptr);
    EXPECT_TRUE (editor.infoBanner->isVisible());
    // The first user slot stays empty after the failed write.
    EXPECT_FALSE (params().slots[(size_t) params().numFactory].filled);
    snapshot (editor, "error-banner");
}

TEST_F (DialogActions, ACreateThatFindsTheLastSlotTakenMeanwhileSaysSo)
{
    auto& dialog = open (std::make_unique<AddUserPresetOverlay> ("CREATE USER PRESET", &controller()));

    // While the name is typed, another instance fills every user slot that is left.
    {
        // A second processor sharing the rig's settings file fills every user slot. The extra
        // create returning noFreeSlot proves none is left.
        TestProcessor other (testset::make());
        auto& o = other.paramController;
        o.refreshUserPresets();
        for (int n = 0; n < o.params->numUser; ++n)
            ASSERT_EQ (o.createUserPreset ("Theirs " + juce::String (n)), ParamController::PresetWrite::written);
        ASSERT_EQ (o.createUserPreset ("One too many"), ParamController::PresetWrite::noFreeSlot);
    }
    const auto fileBefore = settingsFileText();
    enterName (dialog, "Mine", "typed");

    ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner != nullptr; }));
    EXPECT_EQ (editor.infoBanner->text, "All available preset slots are already in use; the preset was not saved.");
    // The file text taken before confirming is unchanged, so "Mine" was never written.
    EXPECT_EQ (settingsFileText(), fileBefore);
    EXPECT_FALSE (settingsFileText().contains ("Mine"));
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 5; })); // the curtain is gone
    editor.setSize (690, 300); // the product editor's narrowest
    pump (30);
    snapshot (editor, "no-free-slot-banner");
}

TEST_F (DialogActions, OverwritingRenamesAndSavesThePresetUnderTheTypedName)
{
    controller().selectPreset (params().numFactory);
    // Fills the first user slot, so the overwrite dialog has a stored preset to rename.
    ASSERT_TRUE (controller().saveCurrentPreset());

    auto& dialog = open (std::make_unique<OverwriteUserPresetOverlay> ("OVERWRITE USER PRESET", &controller()));
    enterName (dialog, "Renamed", "typed");
    EXPECT_EQ (params().slots[(size_t) params().numFactory].name, "Renamed");
    // The rename is recorded as one undo step of type presetRename.
    EXPECT_EQ (history().getUndoRecord()->type, UndoRecord::presetRename);
    EXPECT_TRUE (settingsFileText().contains ("Renamed"));
    EXPECT_EQ (editor.infoBanner, nullptr);
}

TEST_F (DialogActions, DeletingActsOnTheConfirmedPresetEvenWhenAnotherBecameCurrent)
{
    // Two user slots are filled, so the current preset can move to the second while the dialog
    // asks about the first.
    const int d = params().numFactory, other = d + 1;
    for (int s : { d, other })
    {
        controller().selectPreset (s);
        ASSERT_TRUE (controller().saveCurrentPreset());
    }
    controller().selectPreset (d);

    // Opened as the context menu's item opens it: the dialog names the preset current now.
    editor.dialogContent = nullptr;
    editor.dialogWindow.reset();
    editor.handleCommand (editorCommands::deleteUserPreset);
    // The dialog records presetIndex when it opens; the later click must act on that slot,
    // whatever is current by then.
    auto* dialog = dynamic_cast<DeleteUserPresetOverlay*> (editor.dialogContent);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->presetIndex, d);
    ASSERT_TRUE (pumpUntil ([&] { return dialog->isShowing(); }));
    pump (30);
    controller().selectPreset (other); // the host changed the program meanwhile
    clickOn (dialog->confirmButton);

    EXPECT_EQ (params().currentIndex, other);
    // A new processor reads the file, so these checks show what was actually written, not the
    // editor's memory.
    TestProcessor fresh (testset::make());
    fresh.paramController.refreshUserPresets();
    EXPECT_FALSE (fresh.paramController.params->slots[(size_t) d].filled);
    EXPECT_TRUE (fresh.paramController.params->slots[(size_t) other].filled);
}

TEST_F (DialogActions, TheDefaultDialogsStoreAndRevertTheDefault)
{
    // The default store is expected to hold 800, which the settings file text then contains.
    params().getParameter (testset::freq).setValue (800.0, true);
    auto& store = open (std::make_unique<OverwriteDefaultPresetOverlay> ("OVERWRITE DEFAULT"));
    clickOn (store.confirmButton);
    EXPECT_EQ (params().currentIndex, 0);
    EXPECT_TRUE (params().slots[0].filled);
    EXPECT_TRUE (settingsFileText().contains ("800"));

    controller().selectPreset (params().numFactory);
    auto& revert = open (std::make_unique<RevertDefaultPresetOverlay> ("REVERT DEFAULT"));
    clickOn (revert.confirmButton);
    EXPECT_EQ (params().currentIndex, 0);
    // After reverting, freq reads 4000, not the 800 stored a moment earlier.
    EXPECT_DOUBLE_EQ (params().getParameter (testset::freq).getValue(), 4000.0);
    EXPECT_EQ (history().getUndoRecord()->type, UndoRecord::presetRestore);
}

TEST_F (DialogActions, ADeleteTheSettingsFileDoesNotTakeShowsAnErrorAndChangesNothing)
{
    // The settings folder takes no writes (made read-only by its user) when the user confirms:
    // the preset, or the saved default, stays where it was and the user is told.
    struct Case { const char* what; bool revertDefault; };
    // Runs once through the delete command and once through revert default; both must fail the
    // same way.
    for (const auto& c : { Case { "delete", false }, Case { "revert default", true } })
    {
        SCOPED_TRACE (c.what);
        const int d = params().numFactory;
        // Each round fills the default slot and the first user slot again, so both cases start
        // with stored presets.
        controller().selectPreset (0);
        ASSERT_EQ (controller().storeDefaultPreset(), ParamController::PresetWrite::written);
        controller().selectPreset (d);
        ASSERT_TRUE (controller().saveCurrentPreset());
        const auto fileBefore = settingsFileText();
        // Counts the undo steps, to show the failed confirmation adds none.
        const auto stepsBefore = history().getCursor() - history().getStart();

        editor.infoBanner.reset();
        const auto folder = rig.home.folder().getFullPathName();
        // Mode 0555 leaves the folder readable but not writable; chmod returns 0 on success.
        ASSERT_EQ (::chmod (folder.toRawUTF8(), 0555), 0);
        // Opened as the context menu's items open them.
        editor.dialogContent = nullptr;
        editor.dialogWindow.reset();
        editor.handleCommand (c.revertDefault ? editorCommands::revertDefaultState : editorCommands::deleteUserPreset);
        auto* dialog = dynamic_cast<ConfirmationOverlay*> (editor.dialogContent);
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return dialog->isShowing(); }));
        clickOn (dialog->confirmButton);
        ::chmod (folder.toRawUTF8(), 0755);

        ASSERT_NE (editor.infoBanner, nullptr);
        EXPECT_TRUE (editor.infoBanner->isVisible());
        // The message is the same for both cases.
        EXPECT_EQ (editor.infoBanner->text, "The preset could not be deleted from the settings file.");
        EXPECT_EQ (params().currentIndex, d);
        EXPECT_TRUE (params().slots[(size_t) d].filled);
        EXPECT_TRUE (params().slots[0].filled);
        EXPECT_EQ (history().getCursor() - history().getStart(), stepsBefore);
        EXPECT_EQ (settingsFileText(), fileBefore);
        // On screen once the dialog has gone: the banner's fill across the top of the editor.
        ASSERT_TRUE (pumpUntil ([&] { return editor.dialogWindow == nullptr; }));
        // Pixel (2, 2) of the toolbar strip must match the banner's bar colour within 2 per
        // channel. The capture is retried until the banner is drawn.
        const auto fill = InfoBanner::barColour (editor.infoBanner->colour);
        EXPECT_TRUE (pumpUntil ([&] {
            const auto shown = captureScreen (editor.getScreenBounds().withHeight (editor.toolbarHeight),
                                              juce::String ("delete-error-") + (c.revertDefault ? "default" : "preset"));
            const auto p = shown.getPixelAt (2, 2);
            return std::abs (p.getRed() - fill.getRed()) <= 2 && std::abs (p.getGreen() - fill.getGreen()) <= 2
                   && std::abs (p.getBlue() - fill.getBlue()) <= 2;
        }));
    }
}

TEST_F (DialogActions, PreferencesFollowThePageControls)
{
    NoUpdates noUpdates;
    // Set before the overlay is built, so the page it opens on is fixed before construction.
    SettingsOverlay::lastSettingsPage = 1;
    auto& page = open (std::make_unique<SettingsOverlay> ("SETTINGS", 0, &controller(), &noUpdates));
    clickOn (page.scale125Button);
    EXPECT_FLOAT_EQ (editor.scale, 1.25f);

    clickOn (page.scale150Button);
    EXPECT_FLOAT_EQ (editor.scale, 1.5f);
    captureScreen (editor.dialogWindow->getScreenBounds(), "at-150");
    clickOn (page.scale100Button);
    EXPECT_FLOAT_EQ (editor.scale, 1.0f);

    auto& prefs = rig.processor->globalParams;
    // dontSendNotification keeps the control from sending its own message; the explicit
    // actionListenerCallback is the only delivery. The (int) cast accepts any stored value from 57
    // up to below 58.
    page.dragSensitivitySlider.setValue (57.9, juce::dontSendNotification);
    editor.actionListenerCallback (settingsMessages::mouseSensitivity);
    EXPECT_EQ ((int) prefs.getParameter (GlobalParamList::mouseSensitivity).getValue(), 57);

    page.autoUpdateCheckToggle.setToggleState (false, juce::dontSendNotification);
    // Unchecking the automatic check also turns off update notifications.
    editor.actionListenerCallback (settingsMessages::checkForUpdate);
    EXPECT_EQ (prefs.getParameter (GlobalParamList::checkForUpdate).getValue(), 0.0);
    EXPECT_EQ (prefs.getParameter (GlobalParamList::showUpdateNotifications).getValue(), 0.0);

    page.mouseButtonsToggle.setToggleState (true, juce::dontSendNotification);
    // The dirty flag is cleared first, so the check below shows that this message set it.
    editor.sliderSettingsDirty = false;
    editor.actionListenerCallback (settingsMessages::sliderIncrementMode);
    // value_or("") makes a missing entry compare unequal to "0" instead of failing on an empty
    // optional.
    EXPECT_EQ (rig.stored ("sliderIncrement", "mode").value_or (""), "0");
    EXPECT_TRUE (editor.sliderSettingsDirty);

    page.highestQualityToggle.setToggleState (true, juce::dontSendNotification);
    editor.actionListenerCallback (settingsMessages::useHighestQualityRendering);
    EXPECT_TRUE (rig.processor->alwaysHighestQuality);
    EXPECT_EQ (rig.stored ("rendering", "always_highest_quality").value_or (""), "yes");
}

TEST_F (DialogActions, MessagesNeedTheirDialog)
{
    juce::StringArray opened;
    // The launcher records each requested address and reports success, so nothing is opened for
    // real.
    desktop::ScopedLauncher launcher ([&] (const juce::String& t) { opened.add (t); return true; });

    // No page open: a preferences message does nothing; the product page opens anyway.
    editor.actionListenerCallback (settingsMessages::scale);
    editor.actionListenerCallback ("deleteUserPresetOverlay_delete");
    editor.actionListenerCallback ("editInstanceNamerOverlay_rename");
    EXPECT_FLOAT_EQ (editor.scale, 1.0f);
    // The download message is sent once with no dialog and once with one open. Both reach the
    // launcher, giving two entries.
    editor.actionListenerCallback ("updateNotificationBanner_download");
    open (std::make_unique<CannotCreatePresetOverlay> ("PRESETS"));
    editor.actionListenerCallback ("updateNotificationBanner_download");
    ASSERT_EQ (opened.size(), 2);
    EXPECT_TRUE (opened[0].endsWith ("/vlm-kestrum/"));
}

TEST_F (DialogActions, ADeleteOrOverwriteOfAPresetReplacedMeanwhileChangesNothingAndSaysSo)
{
    struct Case { int command; const char* said; };
    for (const auto& c : { Case { editorCommands::deleteUserPreset, "deleted" },
                           Case { editorCommands::overwriteUserPreset, "overwritten" } })
    {
        SCOPED_TRACE (c.said);
        const int slot = params().numFactory;
        controller().selectPreset (slot);
        // The slot is renamed and saved each round, so the dialog asks about a stored preset
        // called "Mine".
        controller().renamePreset (slot, "Mine");
        ASSERT_TRUE (controller().saveCurrentPreset());

        // The dialog asks about "Mine"...
        editor.dialogContent = nullptr;
        editor.dialogWindow.reset();
        editor.handleCommand (c.command);
        auto* dialog = editor.dialogContent;
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return dialog->isShowing(); }));

        // ...while another instance deletes it and saves its own preset into the free slot.
        {
            TestProcessor other (testset::make());
            auto& o = other.paramController;
            o.refreshUserPresets();
            // The other instance marks the slot deleted in the file, then creates its own preset.
            // Its currentIndex shows the new preset went into that same slot.
            ASSERT_TRUE (o.params->markPresetDeletedInFile (o.getSettingsFileName(), slot));
            o.params->getParameter (testset::freq).setValue (2000.0, true);
            ASSERT_EQ (o.createUserPreset ("Theirs"), ParamController::PresetWrite::written);
            ASSERT_EQ (o.params->currentIndex, slot);
        }

        // The delete dialog is a ConfirmationOverlay and the overwrite dialog a NameEntryOverlay;
        // whichever it is, its confirm button is pressed.
        auto* confirm = dynamic_cast<ConfirmationOverlay*> (dialog);
        clickOn (confirm != nullptr ? confirm->confirmButton : dynamic_cast<NameEntryOverlay*> (dialog)->confirmButton);

        ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner != nullptr; }));
        EXPECT_EQ (editor.infoBanner->text,
                   juce::String ("The preset was changed in another instance meanwhile; nothing was ") + c.said + ".");
        ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 5; })); // the curtain is gone
        pump (30);
        snapshot (editor, juce::String ("preset-changed-elsewhere-") + c.said);
        TestProcessor fresh (testset::make());
        fresh.paramController.refreshUserPresets();
        // A fresh read still finds the other instance's preset, name and freq of 2000, so neither
        // confirmation wrote anything.
        EXPECT_EQ (fresh.paramController.getPresetName (slot), "Theirs");
        EXPECT_NEAR (fresh.paramController.params->slots[(size_t) slot].getValue (testset::freq), 2000.0, 0.01);
        // Cleared so the next round's wait sees a new banner, not this one.
        editor.infoBanner.reset();
    }
}

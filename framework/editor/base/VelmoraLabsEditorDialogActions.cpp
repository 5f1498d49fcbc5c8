// What the editor does with the action messages of its dialogs, its preferences page and its
// banners: the dialogs only report the user's choice, the editor carries it out here.
#include "framework/editor/base/VelmoraLabsEditor.h"

#include "framework/editor/overlays/AddUserPresetOverlay.h"
#include "framework/editor/overlays/DeleteUserPresetOverlay.h"
#include "framework/editor/overlays/OverwriteUserPresetOverlay.h"
#include "framework/editor/preferences/PreferencesLinks.h"
#include "framework/editor/preferences/SettingsMessages.h"
#include "framework/editor/preferences/SettingsOverlay.h"
#include "platform/mac/DesktopLauncher.h"

namespace
{
// Shared by every error banner in this file: the preset save, delete and conflict messages.
const juce::Colour errorBannerColour (0xffb03a2e);
constexpr int errorBannerMs = 6000;

/** Writes a global preference the way a user's change does, so that the next tick applies it. */
void setPreference (GlobalParamList& preferences, int index, double value)
{
    auto& parameter = preferences.getParameter (index);
    // The value is given in the parameter's own range, such as 0 or 1 for the slider mode. It is
    // converted to the 0..1 form before it is set.
    parameter.setNormalisedValue (parameter.convertTo0to1 (value), true, 0xffff);
}
} // namespace

// Messages with the settings prefix are answered from the settings page's controls. All other
// messages go to the dialog handlers below, or open the product page.
void VelmoraLabsEditor::actionListenerCallback (const juce::String& message)
{
    auto& processor = getVelmoraLabsProcessor();
    auto& preferences = processor.globalParams;
    // This is null whenever the open dialog is not the settings page, and also when no dialog is
    // open.
    auto* settingsPage = dynamic_cast<SettingsOverlay*> (dialogContent);

    if (message.startsWith (settingsMessages::prefix))
    {
        // The page's controls are read as they are now; the message carries no value.
        if (settingsPage == nullptr)
            return;
        auto& page = *settingsPage;

        if (message == settingsMessages::scale)
        {
            // If both buttons report on, 1.25 wins. If neither is on, the scale goes back to 1.0.
            setScale (page.scale125Button.getToggleState()   ? 1.25f
                      : page.scale150Button.getToggleState() ? 1.5f
                                                             : 1.0f);
        }
        else if (message == settingsMessages::sliderMode)
        {
            setPreference (preferences, GlobalParamList::sliderMode, page.linearButton.getToggleState() ? 1 : 0);
            preferences.save();
        }
        else if (message == settingsMessages::sliderIncrementMode)
        {
            // The value is inverted: the toggle on writes "0", off writes "1". It goes to the
            // controller's settings rather than to the global preferences, so nothing is saved
            // here; sliderSettingsDirty is set instead.
            controller->setSettingsValue ("sliderIncrement", "mode", page.mouseButtonsToggle.getToggleState() ? "0" : "1");
            sliderSettingsDirty = true;
        }
        else if (message == settingsMessages::mouseSensitivity)
        {
            // The slider's value is truncated to an int before it is converted.
            setPreference (preferences, GlobalParamList::mouseSensitivity, (int) page.dragSensitivitySlider.getValue());
            preferences.save();
        }
        else if (message == settingsMessages::checkForUpdate)
        {
            // One toggle drives both the update check and the update notifications, and they are
            // saved together.
            const int on = page.autoUpdateCheckToggle.getToggleState() ? 1 : 0;
            setPreference (preferences, GlobalParamList::checkForUpdate, on);
            setPreference (preferences, GlobalParamList::showUpdateNotifications, on);
            preferences.save();
        }
        else if (message == settingsMessages::useHighestQualityRendering)
        {
            const bool on = page.highestQualityToggle.getToggleState();
            // The processor's flag takes effect at once, and the choice is also stored as "yes" or
            // "no".
            processor.alwaysHighestQuality = on;
            controller->setSettingsValue ("rendering", "always_highest_quality", on ? "yes" : "no");
        }
        // A prefixed message that matches none of the above is dropped here and never reaches the
        // dialog dispatch.
        return;
    }

    if (message == "addUserPresetOverlay_add")
        createPresetFromDialog();
    else if (message == "overwriteUserPresetOverlay_add")
        renamePresetFromDialog();
    else if (message == "deleteUserPresetOverlay_delete")
        deletePresetFromDialog();
    else if (message == "revertDefaultPresetOverlay_revert")
        revertDefaultFromDialog();
    else if (message == "overwriteDefaultPresetOverlay_overwrite")
        storeDefaultFromDialog();
    else if (message == settingsMessages::lookUpUpdateNow)
        startVersionRequest();
    else if (message == "updateNotificationBanner_download")
    {
        const auto page = preferencesLinks::productPage();
        // Nothing opens when productPage gives an empty string.
        if (page.isNotEmpty())
            desktop::open (page);
    }
}

void VelmoraLabsEditor::showPresetSaveError()
{
    // settingsLockReason is spliced in before the full stop, so the reason ends the sentence.
    showInfoBanner (errorBannerColour, "The preset could not be saved to the settings file" + settingsLockReason() + ".", {},
                    errorBannerMs);
}

void VelmoraLabsEditor::showPresetDeleteError()
{
    showInfoBanner (errorBannerColour, "The preset could not be deleted from the settings file" + settingsLockReason() + ".", {},
                    errorBannerMs);
}

void VelmoraLabsEditor::showPresetChangedElsewhere (const ShownText& action)
{
    // action completes the sentence: with "deleted" it reads "…nothing was deleted."
    showInfoBanner (errorBannerColour, "The preset was changed in another instance meanwhile; nothing was " + action + ".",
                    {}, errorBannerMs);
}

void VelmoraLabsEditor::createPresetFromDialog()
{
    auto* dialog = dynamic_cast<AddUserPresetOverlay*> (dialogContent);
    // An OverwriteUserPresetOverlay is turned away even when it passes the first cast, so a create
    // never runs on the overwrite dialog's data.
    if (dialog == nullptr || dynamic_cast<OverwriteUserPresetOverlay*> (dialogContent) != nullptr)
        return;

    // The free slot is looked for again here, in the same hold of the settings lock as the write:
    // another instance may have taken it since the dialog opened. The user is told, as when the
    // slots were full before the dialog opened.
    const auto outcome = controller->createUserPreset (dialog->presetName);
    // A lost slot stops here, before the host display is refreshed.
    if (outcome == ParamController::PresetWrite::noFreeSlot)
    {
        showInfoBanner (errorBannerColour, "All available preset slots are already in use; the preset was not saved.", {},
                        errorBannerMs);
        return;
    }
    // Every other outcome refreshes the host display, a failed write included, before the error
    // banner.
    getVelmoraLabsProcessor().updateHostDisplayIfIdle();

    // Any outcome other than written counts as a failed save here.
    if (outcome != ParamController::PresetWrite::written)
        showPresetSaveError();
}

void VelmoraLabsEditor::renamePresetFromDialog()
{
    auto* dialog = dynamic_cast<OverwriteUserPresetOverlay*> (dialogContent);
    if (dialog == nullptr)
        return;

    // Only over the preset the user was asked about: another instance may have replaced or
    // deleted it since.
    const bool renamed = dialog->presetName != controller->getCurrentSlotName();
    const auto outcome = controller->overwriteUserPreset (dialog->presetIndex, dialog->presetText, dialog->presetName);
    if (renamed)
        getVelmoraLabsProcessor().updateHostDisplayIfIdle();

    // A conflict gets its own banner; every other failure gets the save error.
    if (outcome == ParamController::PresetWrite::changedElsewhere)
        showPresetChangedElsewhere ("overwritten");
    else if (outcome != ParamController::PresetWrite::written)
        showPresetSaveError();
}

void VelmoraLabsEditor::deletePresetFromDialog()
{
    auto* dialog = dynamic_cast<DeleteUserPresetOverlay*> (dialogContent);
    if (dialog == nullptr)
        return;

    const auto outcome = controller->deleteUserPreset (dialog->presetIndex, dialog->presetText);
    if (outcome == ParamController::PresetWrite::changedElsewhere)
    {
        showPresetChangedElsewhere ("deleted");
        return;
    }
    // Only notWritten shows the delete error. Any other outcome goes on to tell the host of
    // parameter changes and refresh its display.
    if (outcome == ParamController::PresetWrite::notWritten)
    {
        showPresetDeleteError();
        return;
    }
    getVelmoraLabsProcessor().notifyHostOfParameterChanges();
    getVelmoraLabsProcessor().updateHostDisplayIfIdle();
}

void VelmoraLabsEditor::revertDefaultFromDialog()
{
    // On notWritten, refreshDefaultStateSaved and the host notification are skipped.
    if (controller->revertDefaultPreset() == ParamController::PresetWrite::notWritten)
    {
        showPresetDeleteError();
        return;
    }
    refreshDefaultStateSaved();
    getVelmoraLabsProcessor().notifyHostOfParameterChanges();
}

void VelmoraLabsEditor::storeDefaultFromDialog()
{
    const auto outcome = controller->storeDefaultPreset();
    // The saved-default flag is refreshed whatever the outcome, and only then does a failure show
    // its banner.
    refreshDefaultStateSaved();
    if (outcome == ParamController::PresetWrite::notWritten)
        showPresetSaveError();
}

// What the editor does with the action messages of its dialogs, its preferences page and its
// banners: the dialogs only report the user's choice, the editor carries it out here.
#include "framework/editor/VelmoraLabsEditor.h"

#include "framework/core/settings/SettingsFile.h"
#include "framework/editor/overlays/AddUserPresetOverlay.h"
#include "framework/editor/overlays/DeleteUserPresetOverlay.h"
#include "framework/editor/overlays/OverwriteUserPresetOverlay.h"
#include "framework/editor/preferences/PreferencesLinks.h"
#include "framework/editor/preferences/SettingsMessages.h"
#include "framework/editor/preferences/SettingsOverlay.h"
#include "platform/mac/DesktopLauncher.h"

namespace
{
const juce::Colour errorBannerColour (0xffb03a2e);
constexpr int errorBannerMs = 6000;

/** Makes slot s current without an undo record: the values and defaults it holds go live. */
void applySlotInline (ParamManager& p, int s)
{
    p.captureCurrentValues();
    p.makeLive (p.slots[(size_t) s], true);
    if (p.currentIndex != s)
    {
        p.currentIndex = s;
        p.currentPresetChanged = true;
    }
}

/** The live values and attributes into slot s. */
void fillSlotFromCurrentState (ParamManager& p, int s)
{
    p.captureInto (p.slots[(size_t) s]);
}

/** Writes a global preference the way a user's change does, so that the next tick applies it. */
void setPreference (GlobalParamList& preferences, int index, double value)
{
    auto& parameter = preferences.getParameter (index);
    parameter.setNormalisedValue (parameter.convertTo0to1 (value), true, 0xffff);
}

/**
    Drops every undo step that belongs to the deleted preset (one made while it was current, or
    that selects it) and every redo step. current is the slot current now. Returns the slot that
    was current before the newest selection of the deleted one, or -1 when there is none.
*/
int purgeDeletedPresetFromHistory (UndoRing& ring, int deleted, int current)
{
    std::vector<UndoRecord> steps; // newest first
    for (int i = 1, n = ring.getNumUndoSteps(); i <= n; ++i)
        steps.push_back (ring.getRecord (ring.getCursor() - i));

    int fallback = -1;
    int p = current; // the slot that was current after the step looked at
    for (auto& step : steps)
    {
        switch (step.type)
        {
            case UndoRecord::parameterValue:
            case UndoRecord::presetRestore:
            case UndoRecord::presetRename:
            case UndoRecord::severalValues:
                if (p == deleted)
                    step.type = UndoRecord::empty;
                break;
            case UndoRecord::presetSelection:
                p = step.presetIndex;
                if (fallback < 0 && p != deleted)
                    fallback = p;
                if (p == deleted)
                    step.type = UndoRecord::empty;
                break;
            default:
                break;
        }
    }

    // A selection that would now leave a slot for the same slot does nothing: drop it.
    int q = current;
    for (auto& step : steps)
    {
        if (step.type != UndoRecord::presetSelection)
            continue;
        if (step.presetIndex != q)
            q = step.presetIndex;
        else
            step.type = UndoRecord::empty;
    }

    std::vector<UndoRecord> kept;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (it->type != UndoRecord::empty)
            kept.push_back (*it);

    // The newest step returning to the fallback is what the deletion itself now does.
    if (! kept.empty() && kept.back().type == UndoRecord::presetSelection && kept.back().presetIndex == fallback)
        kept.pop_back();

    ring.replaceHistory (kept);
    return fallback;
}
} // namespace

void VelmoraLabsEditor::actionListenerCallback (const juce::String& message)
{
    auto& processor = getVelmoraLabsProcessor();
    auto& preferences = processor.globalParams;
    auto* settingsPage = dynamic_cast<SettingsOverlay*> (dialogContent);

    if (message.startsWith (settingsMessages::prefix))
    {
        // The page's controls are read as they are now; the message carries no value.
        if (settingsPage == nullptr)
            return;
        auto& page = *settingsPage;

        if (message == settingsMessages::scale)
        {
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
            controller->setSettingsValue ("sliderIncrement", "mode", page.mouseButtonsToggle.getToggleState() ? "0" : "1");
            sliderSettingsDirty = true;
        }
        else if (message == settingsMessages::mouseSensitivity)
        {
            setPreference (preferences, GlobalParamList::mouseSensitivity, (int) page.dragSensitivitySlider.getValue());
            preferences.save();
        }
        else if (message == settingsMessages::checkForUpdate)
        {
            const int on = page.autoUpdateCheckToggle.getToggleState() ? 1 : 0;
            setPreference (preferences, GlobalParamList::checkForUpdate, on);
            setPreference (preferences, GlobalParamList::showUpdateNotifications, on);
            preferences.save();
        }
        else if (message == settingsMessages::useHighestQualityRendering)
        {
            const bool on = page.highestQualityToggle.getToggleState();
            processor.alwaysHighestQuality = on;
            controller->setSettingsValue ("rendering", "always_highest_quality", on ? "yes" : "no");
        }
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
        if (page.isNotEmpty())
            desktop::open (page);
    }
}

void VelmoraLabsEditor::showPresetSaveError()
{
    showInfoBanner (errorBannerColour, "The preset could not be saved to the settings file.", {}, errorBannerMs);
}

void VelmoraLabsEditor::showPresetChangedElsewhere (const juce::String& action)
{
    showInfoBanner (errorBannerColour, "The preset was changed in another instance meanwhile; nothing was " + action + ".",
                    {}, errorBannerMs);
}

void VelmoraLabsEditor::createPresetFromDialog()
{
    auto* dialog = dynamic_cast<AddUserPresetOverlay*> (dialogContent);
    if (dialog == nullptr || dynamic_cast<OverwriteUserPresetOverlay*> (dialogContent) != nullptr)
        return;

    // The free slot is looked for again here, in the same hold of the settings lock as the write:
    // another instance may have taken it since the dialog opened.
    const auto outcome = controller->createUserPreset (dialog->presetName);
    if (outcome == ParamController::PresetWrite::noFreeSlot)
        return;
    getVelmoraLabsProcessor().updateHostDisplayIfIdle();

    if (outcome != ParamController::PresetWrite::written)
        showPresetSaveError();
}

void VelmoraLabsEditor::renamePresetFromDialog()
{
    auto* dialog = dynamic_cast<OverwriteUserPresetOverlay*> (dialogContent);
    if (dialog == nullptr)
        return;

    auto& c = *controller;
    juce::String currentName;
    int current;
    {
        const juce::ScopedLock sl (c.mutex);
        current = c.params->currentIndex;
        currentName = c.params->slots[(size_t) current].name;
    }

    auto outcome = ParamController::PresetWrite::written;
    if (dialog->presetIndex >= 0)
    {
        // Only over the preset the user was asked about: another instance may have replaced or
        // deleted it since.
        outcome = c.overwriteUserPreset (dialog->presetIndex, dialog->presetText, dialog->presetName);
    }
    else
    {
        if (dialog->presetName != currentName)
            c.renamePreset (current, dialog->presetName);
        if (! c.saveCurrentPreset())
            outcome = ParamController::PresetWrite::notWritten;
    }
    if (dialog->presetName != currentName)
        getVelmoraLabsProcessor().updateHostDisplayIfIdle();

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

    auto& c = *controller;
    auto& p = *c.params;
    bool changedElsewhere = false;
    {
        const juce::ScopedLock sl (c.mutex);
        const ScopedSettingsLock fileLock (SettingsFile::getFileLock());

        // The preset the user confirmed, even when another became current meanwhile (the host
        // can change the program while the dialog is open).
        const int current = p.currentIndex;
        const int deleted = dialog->presetIndex >= 0 ? dialog->presetIndex : current;

        // Only the preset the user confirmed: another instance may have deleted it, or saved
        // another into its slot, since the dialog opened.
        if (dialog->presetIndex >= 0 && ! c.isConfirmedPresetInFile (deleted, dialog->presetText))
        {
            changedElsewhere = true;
        }
        else if (p.isUserSlot (deleted))
        {
            if (p.markPresetDeletedInFile (c.getSettingsFileName(), deleted))
            {
                // Gone from the presets box too, not only from the file.
                p.slots[(size_t) deleted].filled = false;
                p.storedSlots[(size_t) deleted].filled = false;
            }
            if (deleted == current)
                c.restorePresetValues();
            else
                c.refreshUserPresets();

            const int fallback = purgeDeletedPresetFromHistory (c.history, deleted, current);
            c.undoChanged = true;

            if (deleted == current)
            {
                const int s = fallback >= 0 ? fallback : 0;
                if (s < p.getNumSlots())
                {
                    p.captureCurrentValues();
                    p.applySnapshot (p.slots[(size_t) s]);
                    if (p.currentIndex != s)
                    {
                        p.currentIndex = s;
                        p.currentPresetChanged = true;
                    }
                }
            }
            p.presetListChanged = true;
        }
    }
    if (changedElsewhere)
    {
        showPresetChangedElsewhere ("deleted");
        return;
    }
    getVelmoraLabsProcessor().notifyHostOfParameterChanges();
    getVelmoraLabsProcessor().updateHostDisplayIfIdle();
}

void VelmoraLabsEditor::revertDefaultFromDialog()
{
    auto& c = *controller;
    auto& p = *c.params;
    {
        const juce::ScopedLock sl (c.mutex);

        if (c.undoRecording)
        {
            // Recorded under the default slot's own name: undoing puts the values back on the
            // default slot, which must keep its name.
            std::vector<double> values;
            for (int i = 0; i < p.getNumParameters(); ++i)
                values.push_back (p.getParameter (i).getValue());
            const auto defaultName = p.getNumSlots() > 0 ? p.slots[0].name : juce::String();
            c.recordPresetRestore (defaultName, values.data(), p.attributes);
            c.undoChanged = true;
        }

        const ScopedSettingsLock fileLock (SettingsFile::getFileLock());
        if (p.getNumSlots() > 0)
            applySlotInline (p, 0);
        p.markPresetDeletedInFile (c.getSettingsFileName(), 0);
        p.revertCurrentPreset();
    }
    refreshDefaultStateSaved();
    getVelmoraLabsProcessor().notifyHostOfParameterChanges();
}

void VelmoraLabsEditor::storeDefaultFromDialog()
{
    auto& c = *controller;
    auto& p = *c.params;
    if (p.getNumSlots() == 0)
        return;

    bool saved;
    {
        const juce::ScopedLock sl (c.mutex);
        const ScopedSettingsLock fileLock (SettingsFile::getFileLock());

        fillSlotFromCurrentState (p, 0);
        applySlotInline (p, 0);
        saved = p.saveCurrentPresetToFile (c.getSettingsFileName());
    }
    refreshDefaultStateSaved();
    if (! saved)
        showPresetSaveError();
}

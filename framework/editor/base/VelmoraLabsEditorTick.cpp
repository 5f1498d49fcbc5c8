// The base editor's per-frame work on the message thread. Everything here is polled: whatever
// wants the editor to react raises a flag or moves a counter, and the tick acts on it once. What
// touches files or allocates runs only behind such a flag, a counter or a time.
#include "framework/editor/base/VelmoraLabsEditor.h"

#include "framework/core/parameters/NumberText.h"
#include "framework/core/settings/SettingsFile.h"
#include "framework/editor/help/DynamicHelpOverlay.h"
#include "framework/editor/tick/BannerRules.h"
#include "framework/editor/tick/QueuedWindowEvents.h"
#include "framework/editor/tick/SettingsValues.h"
#include "framework/files/UserFolders.h"

namespace
{
// The colour of notices about the user's files: the amber of a warning, not the red of a failure.
const juce::Colour movedAsideBannerColour (0xffe8a33a);
// The most characters of a path a banner shows: with the rest of its notice, two lines at the
// narrowest editor.
constexpr int longestShownPath = 80;
// A change that was not saved: the red of a failure.
const juce::Colour lockGaveUpBannerColour (0xffb03a2e);
} // namespace

void VelmoraLabsEditor::timerThreadCallback()
{
    auto& processor = getVelmoraLabsProcessor();
    auto& globals = processor.globalParams;

    // The curtain hides the first frames, which a product builds in bits: it lets the editor
    // show through at the third tick and goes from the fourth on, once the toolbar is filled (a
    // loaded machine may take more ticks to get there; by the last counted tick it goes anyway).
    if (tickCount <= 49)
        ++tickCount;
    if (tickCount == 3)
        curtain.setAlpha (0.5f);
    else if (tickCount >= 4 && curtain.getParentComponent() == this && (isToolbarFilled() || tickCount >= 50))
        liftCurtain();
    notificationTickCount = BannerRules::nextNotificationTick (notificationTickCount);

    if (tickCount == 30 && globals.getParameter (GlobalParamList::checkForUpdate).getIntValue() == 1)
        startVersionRequest();

    QueuedWindowEvents::dispatchSoon();
    applySettingsChanges();
    dispatchPendingParameterChanges();
    globals.reloadIfChangedOnDisk();
    applySliderSettingsIfChanged();
    updateToolbarStates();
    updatePresetControls();
    updateComponentStates();
    showBannersIfDue();
    followSettingsLockWatch();
    showMovedAsideNotice();

    if (auto* help = dynamic_cast<DynamicHelpOverlay*> (helpOverlay.get()))
        addHelpRegions (*help);

    rebindSlidersWithNewDefaults();

    // The product's tick has read the fresh bits before calling this one.
    processor.clearUpdatedBits();
    processor.sendPendingRequests();
}

void VelmoraLabsEditor::updateComponentStates() {}

bool VelmoraLabsEditor::isToolbarFilled() const
{
    return presetComboBox.getNumItems() > 0 && presetComboBox.getText().isNotEmpty();
}

void VelmoraLabsEditor::liftCurtain()
{
    removeChildComponent (&curtain);
    // What the curtain uncovers is shown now, not whenever a busy message thread gets to paint.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
}

void VelmoraLabsEditor::applySettingsChanges()
{
    // Any effective write of the settings file in this process, by any instance, moves the
    // counter: the scale may have changed, and so may the user presets.
    const int count = SettingsFile::getChangeCount();
    if (count == seenSettingsChangeCount)
        return;
    seenSettingsChangeCount = count;

    if (controller->refreshUserPresets())
        controller->params->presetListChanged = true;
    refreshDefaultStateSaved();

    juce::String stored;
    if (controller->getSettingsValue ("ui_scale", "scale", {}, stored))
        setScale (SettingsValues::readTickScale (stored));
    else
        setScale (1.0f);
}

void VelmoraLabsEditor::refreshDefaultStateSaved()
{
    defaultStateSaved = controller->isDefaultPresetSaved();
}

void VelmoraLabsEditor::dispatchPendingParameterChanges()
{
    auto& manager = *controller->params;
    bool pending = false;
    for (int i = 0; i < manager.getNumParameters() && ! pending; ++i)
        pending = manager.getParameter (i).isDirty (Parameter::dirtyProcessor);
    if (! pending)
        return;

    // Only tried: while the audio thread holds it, it dispatches them itself after its chunk.
    auto& processor = getVelmoraLabsProcessor();
    const juce::ScopedTryLock lock (processor.getCallbackLock());
    if (lock.isLocked())
        processor.dispatchPendingParameterChangesIdle();
}

void VelmoraLabsEditor::applySliderSettingsIfChanged()
{
    auto& globals = getVelmoraLabsProcessor().globalParams;
    auto& mode = globals.getParameter (GlobalParamList::sliderMode);
    auto& sensitivity = globals.getParameter (GlobalParamList::mouseSensitivity);
    if (! (mode.testAndClearDirty (Parameter::dirtyEditor) || sensitivity.testAndClearDirty (Parameter::dirtyEditor)
           || sliderSettingsDirty))
        return;

    juce::String increment;
    controller->getSettingsValue ("sliderIncrement", "mode", {}, increment);
    setSliderMode (mode.getIntValue(), sensitivity.getIntValue(), NumberText::readLeadingInt (increment));
    sliderSettingsDirty = false;
}

void VelmoraLabsEditor::updateToolbarStates()
{
    const auto& manager = *controller->params;
    const auto& history = controller->history;
    const bool canUndo = controller->undoRecording && history.getNumUndoSteps() > 0;
    const bool canRedo = controller->undoRecording && history.getNumRedoSteps() > 0;
    undoButton.setEnabled (canUndo);
    redoButton.setEnabled (canRedo);

    const bool copyUseful = manager.abLinked || ! controller->abEqual;
    copyAToBButton.setEnabled (copyUseful);
    copyBToAButton.setEnabled (copyUseful);
    stateAButton.setEnabled (! manager.abLinked);
    stateBButton.setEnabled (! manager.abLinked);
    stateAButton.setVisible (! manager.activeIsB);
    copyAToBButton.setVisible (! manager.activeIsB);
    stateBButton.setVisible (manager.activeIsB);
    copyBToAButton.setVisible (manager.activeIsB);

    if (controller->undoChanged)
    {
        controller->undoChanged = false;
        undoButton.setTooltip (canUndo ? controller->describeUndoStep() : juce::String());
        redoButton.setTooltip (canRedo ? controller->describeRedoStep() : juce::String());
    }
}

void VelmoraLabsEditor::updatePresetControls()
{
    auto& manager = *controller->params;
    const int numSlots = manager.getNumSlots();
    const int current = manager.currentIndex;
    const auto holdsPreset = [&manager] (int slot)
    { return ! manager.isUserSlot (slot) || manager.slots[(size_t) slot].filled; };

    presetComboBox.resetEnabled = controller->presetModified;
    presetComboBox.isUserPreset = manager.isUserSlot (current);
    presetComboBox.deleteEnabled = manager.isUserSlot (current) && manager.slots[(size_t) current].filled;
    presetComboBox.userPresetsAvailable = manager.numUser > 0;
    // Slot 0 always holds the factory default; only a default the user saved can be reverted.
    presetComboBox.revertDefaultEnabled = defaultStateSaved;

    bool before = false, after = false;
    for (int slot = 0; slot < numSlots; ++slot)
        if (slot != current && holdsPreset (slot))
            (slot < current ? before : after) = true;
    previousPresetButton.setEnabled (before);
    nextPresetButton.setEnabled (after);

    if (manager.presetListChanged)
    {
        manager.presetListChanged = false;
        for (int slot = 0; slot < numSlots; ++slot)
        {
            const int id = slot + 1;
            if (presetComboBox.indexOfItemId (id) < 0)
                continue;
            presetComboBox.renamePreset (id, shownText (controller->getPresetName (slot)));
            presetComboBox.setItemEnabled (id, holdsPreset (slot));
        }
        presetComboBox.showName (shownText (controller->getCurrentPresetName()));
    }

    if (controller->takeCurrentPresetChange())
        presetComboBox.setSelectedId (manager.currentIndex + 1, juce::dontSendNotification);
}

void VelmoraLabsEditor::showBannersIfDue()
{
    auto& processor = getVelmoraLabsProcessor();
    if (processor.latencyChangedFromEditor.exchange (false))
        showInfoBanner (BannerRules::latencyBannerColour(),
                        BannerRules::latencyBannerText (processor.pendingLatency.load()), {},
                        BannerRules::latencyBannerMs);

    if (notificationTickCount != BannerRules::notificationTestTick || helpOverlay != nullptr
        || infoBanner != nullptr || ! updateAvailable
        || processor.globalParams.getParameter (GlobalParamList::showUpdateNotifications).getIntValue() != 1)
        return;

    juce::String lastPopup;
    controller->getSettingsValue ("last_update_check", "last_popup_time", {}, lastPopup);
    const auto now = juce::Time::currentTimeMillis();
    if (! BannerRules::isUpdatePopupDue (now, lastPopup))
        return;

    controller->setSettingsValue ("last_update_check", "last_popup_time", juce::String (now));
    showInfoBanner (BannerRules::updateBannerColour(), BannerRules::updateBannerText (latestVersion),
                    BannerRules::updateBannerAction(), BannerRules::updateBannerMs);
    updateAvailable = false;
}

void VelmoraLabsEditor::followSettingsLockWatch()
{
    const auto watch = settingsLockWatch();
    if (watch.freed != seenLockFrees)
    {
        // Let go: what waited for it is written now (another hold may have come meanwhile, and
        // then it waits again).
        seenLockFrees = watch.freed;
        controller->writeUnsavedSettings();
        getVelmoraLabsProcessor().globalParams.saveUnsaved();
    }

    // Only a change of the user's waits to be saved: a new file of defaults alone is made by the
    // next load, and a hold that holds up nothing is no news. A wait that gave up lost what
    // waited for it, and what is refused after it, until the lock file is next taken.
    const bool changeWaits = SettingsFile::hasUnsavedChanges() || getVelmoraLabsProcessor().globalParams.hasUnsavedUserChange();
    auto shown = LockBanner::none;
    if (watch.phase == SettingsLockWatch::Phase::waiting && changeWaits)
        shown = LockBanner::waiting;
    else if (watch.phase == SettingsLockWatch::Phase::gaveUp && (watch.unsaved || changeWaits))
        shown = LockBanner::notSaved;
    if (shown == shownLockBanner && (shown == LockBanner::none || watch.holder == shownLockHolder))
        return;
    shownLockBanner = shown;
    shownLockHolder = watch.holder;
    switch (shown)
    {
        case LockBanner::none:
            if (infoBanner != nullptr && infoBanner.get() == lockBanner)
                infoBanner->timerCallback();
            break;
        case LockBanner::waiting:
            showLockBanner (movedAsideBannerColour, "Settings lock held by " + shownText (watch.holder) + ": waiting to save changes");
            break;
        case LockBanner::notSaved:
            showLockBanner (lockGaveUpBannerColour, "Settings lock held by " + shownText (watch.holder) + " over "
                                                        + ShownText::number (settingsLockWaitLimitSeconds) + " s: changes not saved");
            break;
    }
}

void VelmoraLabsEditor::showLockBanner (juce::Colour colour, const ShownText& text)
{
    showInfoBanner (colour, text, {}, 0);
    lockBanner = infoBanner.get();
    infoBannerIsLockBanner = true;
    infoBanner->setBounds (infoBannerBounds());
}

ShownText VelmoraLabsEditor::settingsLockReason() const
{
    const auto watch = settingsLockWatch();
    if (watch.phase == SettingsLockWatch::Phase::none)
        return {};
    return ": " + shownText (watch.holder) + " holds the settings lock";
}

void VelmoraLabsEditor::showMovedAsideNotice()
{
    // One banner at a time; a notice waits for the shown one to close. Taken once for the whole
    // process, so it shows in one editor only. The text fits the product editor's narrowest width.
    MovedAsideNotice notice;
    if (infoBanner != nullptr || helpOverlay != nullptr || ! takeMovedAsideNotice (notice))
        return;

    if (notice.isLockRefusal() && notice.original == juce::File())
    {
        // Nothing is saved anywhere: the notice says why whole.
        showInfoBanner (movedAsideBannerColour, shownText (notice.lockRefusal), {}, 0);
        return;
    }
    if (notice.isLockRefusal())
    {
        // No settings are saved while the lock file locks nothing.
        showInfoBanner (movedAsideBannerColour,
                        "\"" + shownText (notice.original.getFileName()) + "\" " + shownText (notice.lockRefusal) + ": nothing saved", {}, 0);
        return;
    }
    if (! notice.judged)
    {
        // Not a file of the user's settings as far as anyone can tell (a pipe, a folder, one that
        // may not be read): left as it is, and every user preset in it out of sight meanwhile.
        showInfoBanner (movedAsideBannerColour,
                        "\"" + shownText (notice.original.getFileName()) + "\" " + shownText (notice.damage) + ": not used, nothing saved", {}, 0);
        return;
    }
    // Why, as kestrum-host says it too: the user may mend the file and put it back.
    const auto unreadable = "\"" + shownText (notice.original.getFileName()) + "\" " + shownText (notice.damage);
    if (! notice.wasMovedAside())
    {
        // Left where it is: nothing is read from it or saved to it.
        showInfoBanner (movedAsideBannerColour, unreadable + ", and cannot be moved aside: not used, nothing saved", {}, 0);
        return;
    }

    auto where = notice.keptAs.getFullPathName();
    const auto home = userHomeFolder().getFullPathName();
    if (home.length() > 1 && where.startsWith (home + "/"))
        where = "~" + where.substring (home.length());
    showInfoBanner (movedAsideBannerColour, unreadable + ": kept as " + shownName (where, longestShownPath), {}, 0);
}

void VelmoraLabsEditor::rebindSlidersWithNewDefaults()
{
    // A preset or an A/B state may carry other defaults; re-binding makes the slider's
    // double-click return to the parameter's default as it is now.
    for (auto* slider : sliders)
    {
        auto* parameter = slider->parameter;
        if (parameter == nullptr || slider->parameterIndex < 0
            || ! parameter->testAndClearDirty (Parameter::dirtyDefault))
            continue;
        slider->attachParameter (parameter, slider->parameterIndex);
        slider->updateText();
        slider->repaint();
    }
}

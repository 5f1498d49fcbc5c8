// The base editor's per-frame work as an open editor does it: undo tooltips, banners, the global
// preferences file, pending parameter changes, presets box, slider re-binding and the data
// channel's remote requests.
#include "gui/editor/support/EditorRig.h"

#include "framework/core/settings/SettingsFile.h"
#include "framework/editor/overlays/InfoBanner.h"
#include "framework/editor/tick/BannerRules.h"
#include "framework/editor/update/UpdateLookup.h"
#include "framework/editor/update/support/VersionServer.h"

#include <thread>

using namespace kestrum::test;

namespace
{
/** Runs until the editor has ticked n more times. */
bool waitTicks (RecordingEditor& editor, int n)
{
    // The target is fixed from the count as it is now, so ticks that land before pumpUntil starts
    // still count. pumpUntil runs the message thread for at most 5000 ms and returns false on
    // time-out, which every caller turns into an ASSERT failure.
    const int target = editor.ticks + n;
    return pumpUntil ([&] { return editor.ticks >= target; }, 5000);
}

// Sets a global parameter by its index in the processor's global list. The tests use it to switch
// update checking and update notices on or off, before or after the editor opens.
void setGlobal (VelmoraLabsAudioProcessor& processor, int index, double value)
{
    processor.globalParams.getParameter (index).setValue (value, true);
}

// A data-channel connection that only records: each send is kept as (code, payload as JSON text)
// and reports success, and receive never yields anything.
struct FakeRemote : RemoteDspConnection
{
    bool send (int code, const juce::var& payload) override
    {
        // The second argument of JSON::toString puts the payload on one line, so a test can
        // compare it with a short literal such as "[1, 5]".
        sent.push_back ({ code, juce::JSON::toString (payload, true) });
        return true;
    }
    bool receive (int&, juce::var&) override { return false; }
    std::vector<std::pair<int, juce::String>> sent;
};
} // namespace

TEST (EditorTickWork, UndoTooltipsFollowUndoAndRedo)
{
    EditorRig rig;
    auto& editor = rig.openTicking();
    TestWindow window (editor);
    auto& processor = *rig.processor;
    auto& controller = processor.paramController;
    ASSERT_TRUE (waitTicks (editor, 2));
    // Before any undo step, both the tooltip and the enabled state say there is nothing to undo.
    EXPECT_EQ (editor.undoButton.getTooltip(), "");
    EXPECT_FALSE (editor.undoButton.isEnabled());

    processor.setParameterFromEditor (testset::shape, 1.0f);
    processor.clock += 10000; // far enough apart not to merge into one step
    processor.setParameterFromEditor (testset::range, 0.0f);
    ASSERT_TRUE (waitTicks (editor, 2));
    // The undo tooltip describes only the latest step, Range, and names the value it would go back
    // to.
    EXPECT_EQ (editor.undoButton.getTooltip(), "Change \"Range\" parameter value back to 0.0 dB");
    EXPECT_EQ (editor.redoButton.getTooltip(), "");
    EXPECT_TRUE (editor.undoButton.isEnabled());
    EXPECT_FALSE (editor.redoButton.isEnabled());

    ASSERT_TRUE (controller.undo());
    ASSERT_TRUE (waitTicks (editor, 2));
    EXPECT_EQ (editor.undoButton.getTooltip(), "Change \"Shape\" parameter value back to Bell");
    // Only a prefix of the value Range would go forward to is checked, so the full text is
    // compared with the controller's own description of the redo step.
    EXPECT_EQ (editor.redoButton.getTooltip(), controller.describeRedoStep());
    EXPECT_TRUE (editor.redoButton.getTooltip().startsWith ("Change \"Range\" parameter value to "));
    EXPECT_TRUE (editor.redoButton.isEnabled());

    ASSERT_TRUE (controller.undo());
    ASSERT_TRUE (waitTicks (editor, 2));
    EXPECT_EQ (editor.undoButton.getTooltip(), "");
    EXPECT_FALSE (editor.undoButton.isEnabled());
    EXPECT_TRUE (editor.redoButton.getTooltip().startsWith ("Change \"Shape\" parameter value to "));

    ASSERT_TRUE (controller.redo());
    ASSERT_TRUE (waitTicks (editor, 2));
    EXPECT_EQ (editor.undoButton.getTooltip(), "Change \"Shape\" parameter value back to Bell");
    EXPECT_TRUE (editor.redoButton.getTooltip().startsWith ("Change \"Range\" parameter value to "));

    // The tooltip a user sees when resting on the undo button.
    moveMouse (editor.undoButton, editor.undoButton.getLocalBounds().getCentre());
    // Gives the tooltip time to appear before the screen is captured. The capture is kept as a
    // picture and asserts nothing.
    pump (1200);
    captureScreen (editor.getScreenBounds().withHeight (160), "undo-tooltip");

    // A preset's name, the user's own, is shown escaped: one line, no control.
    auto& params = *controller.params;
    // Slot 12 is made a filled user preset whose name holds a newline and other control
    // characters.
    params.slots[12].filled = true;
    params.slots[12].name = "Mine\n\033]0;x\007";
    // Selecting 12 and then 0 leaves an undo step whose "back to" target is the preset with the
    // odd name.
    controller.selectPreset (12);
    controller.selectPreset (0);
    ASSERT_TRUE (pumpUntil ([&] { return editor.undoButton.getTooltip().contains ("current preset"); }, 5000));
    EXPECT_EQ (editor.undoButton.getTooltip(), "Change the current preset back to \"Mine\\n\\033]0;x\\a\"");
    // Undone, the preset is one to go forward to.
    ASSERT_TRUE (controller.undo());
    ASSERT_TRUE (pumpUntil ([&] { return editor.redoButton.getTooltip().contains ("current preset"); }, 5000));
    // After the undo, the redo step leads back to preset 0, whose name here is "Default".
    EXPECT_EQ (editor.redoButton.getTooltip(), "Change the current preset to \"Default\"");
}

TEST (EditorTickWork, LatencyChangeShowsABannerThatClosesAfterASecond)
{
    EditorRig rig;
    auto& editor = rig.openTicking();
    TestWindow window (editor);
    auto& processor = *rig.processor;
    ASSERT_TRUE (waitTicks (editor, 5));
    ASSERT_EQ (editor.infoBanner, nullptr);

    // A latency change reported as made from the editor. The banner's text takes its number from
    // pendingLatency, and the tick clears the flag once it has acted on it.
    processor.pendingLatency = 64;
    processor.latencyChangedFromEditor = true;
    ASSERT_TRUE (pumpUntil ([&] { return editor.infoBanner != nullptr; }, 20000));
    EXPECT_FALSE (processor.latencyChangedFromEditor.load()) << "the flag is consumed";
    EXPECT_EQ (editor.infoBanner->text, "Plugin latency changed to 64 samples.");
    EXPECT_EQ (editor.infoBanner->actionMessage, "");
    // The banner covers exactly the toolbar strip across the editor's full width.
    EXPECT_EQ (editor.infoBanner->getBounds(), juce::Rectangle<int> (0, 0, editor.getWidth(), editor.toolbarHeight));
    const auto picture = snapshot (editor, "latency-banner");
    // A pixel near the top centre must match the bar colour derived from the banner's colour,
    // within 3 per channel.
    EXPECT_COLOUR_NEAR (picture.getPixelAt (editor.getWidth() / 2, 2),
                        InfoBanner::barColour (juce::Colours::greenyellow.withSaturation (0.5f)), 3);

    // The banner asks to be closed once its second is up: its timer is set to one second, and
    // it is its timer that closes it.
    EXPECT_TRUE (editor.infoBanner->isTimerRunning());
    EXPECT_EQ (editor.infoBanner->getTimerInterval(), 1000);
    // Counts the change messages the banner sends. The first one is taken as its request to be
    // closed.
    struct Closing : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } closing;
    editor.infoBanner->addChangeListener (&closing);
    ASSERT_TRUE (pumpUntil ([&] { return closing.calls != 0; }, 20000));
    EXPECT_TRUE (pumpUntil ([&] { return editor.infoBanner == nullptr; }, 20000)) << "the editor removes it";
    // closing is a local that dies with the test, so a banner that is still alive must drop it
    // first.
    if (editor.infoBanner != nullptr)
        editor.infoBanner->removeChangeListener (&closing);
    snapshot (editor, "latency-banner-closed");
}

TEST (EditorTickWork, UpdateBannerAtMostOncePerDay)
{
    // One hour in milliseconds, the unit of the stored notice time.
    const auto hour = (juce::int64) 3'600'000;
    // Each case is (hours since the last notice, banner expected). 10 hours is within a day, so no
    // banner; 25 hours is past a day, so the banner shows.
    for (const auto& [hoursAgo, shown] : { std::pair { 10, false }, std::pair { 25, true } })
    {
        SCOPED_TRACE (juce::String (hoursAgo) + " hours after the last notice");
        const auto lastPopup = juce::Time::currentTimeMillis() - hoursAgo * hour;
        // Each round gets its own home whose settings file holds only the last notice time.
        EditorRig rig (settingsText ({ { { "last_update_check", "last_popup_time" }, juce::String (lastPopup) } }));
        auto& editor = rig.openTicking();
        TestWindow window (editor);
        // Update checking is turned off so that no lookup runs. updateAvailable and latestVersion
        // are set by hand below instead.
        setGlobal (*rig.processor, GlobalParamList::checkForUpdate, 0.0);
        setGlobal (*rig.processor, GlobalParamList::showUpdateNotifications, 1.0);
        ASSERT_TRUE (waitTicks (editor, 5));

        editor.updateAvailable = true;
        editor.latestVersion = "1.0.9";
        editor.notificationTickCount = BannerRules::notificationTestTick - 1; // the next tick looks
        // Taken before the ticks. A stored time at or after it proves the notice time was written
        // during these ticks.
        const auto before = juce::Time::currentTimeMillis();
        ASSERT_TRUE (waitTicks (editor, 3));

        ASSERT_EQ (editor.infoBanner != nullptr, shown);
        // An empty string when the file or the value is missing, so the comparisons below still
        // work.
        const auto stored = rig.stored ("last_update_check", "last_popup_time").value_or ("");
        if (shown)
        {
            EXPECT_EQ (editor.infoBanner->text, "Version 1.0.9 now available! Click here to open the product page.");
            EXPECT_EQ (editor.infoBanner->actionMessage, "updateNotificationBanner_download");
            EXPECT_FALSE (editor.updateAvailable);
            EXPECT_GE (stored.getLargeIntValue(), before) << "the notice's time is stored";
            snapshot (editor, "update-banner");
            // It stays: no time-out.
            pump (1500);
            EXPECT_NE (editor.infoBanner, nullptr);
        }
        else
        {
            EXPECT_TRUE (editor.updateAvailable) << "tried again 200 ticks later";
            // The notice was not shown, and the stored time is left exactly as written.
            EXPECT_EQ (stored, juce::String (lastPopup));
        }
    }
}

TEST (EditorTickWork, UpdateBannerWaitsForHelpModeAndOtherBanners)
{
    EditorRig rig (settingsText ({ { { "last_update_check", "last_popup_time" }, "99999999999999999999999" } }));
    auto& editor = rig.openTicking();
    setGlobal (*rig.processor, GlobalParamList::checkForUpdate, 0.0);
    setGlobal (*rig.processor, GlobalParamList::showUpdateNotifications, 1.0);
    ASSERT_TRUE (waitTicks (editor, 5));
    editor.updateAvailable = true;

    // An absurd stored time neither overflows into "due" nor is rewritten.
    editor.notificationTickCount = BannerRules::notificationTestTick - 1;
    ASSERT_TRUE (waitTicks (editor, 2));
    EXPECT_EQ (editor.infoBanner, nullptr);
    EXPECT_TRUE (editor.updateAvailable);

    // Help mode holds the update notice back.
    ASSERT_TRUE (rig.processor->paramController.setSettingsValue ("last_update_check", "last_popup_time", "0"));
    editor.startHelpMode();
    editor.notificationTickCount = BannerRules::notificationTestTick - 1;
    ASSERT_TRUE (waitTicks (editor, 2));
    EXPECT_EQ (editor.infoBanner, nullptr);
    EXPECT_TRUE (editor.updateAvailable);
    // The overlay's change message is what ends help mode; the editor then drops helpOverlay.
    editor.helpOverlay->sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([&] { return editor.helpOverlay == nullptr; }));

    // So does another banner.
    editor.showInfoBanner (juce::Colours::red, "Other", {}, 0);
    editor.notificationTickCount = BannerRules::notificationTestTick - 1;
    ASSERT_TRUE (waitTicks (editor, 2));
    // The banner already showing is kept, not replaced by the update notice.
    EXPECT_EQ (editor.infoBanner->text, "Other");
    EXPECT_TRUE (editor.updateAvailable);
    // The time is still "0", so the held-back notice was not recorded as shown.
    EXPECT_EQ (rig.stored ("last_update_check", "last_popup_time"), juce::String ("0"));
}

TEST (EditorTickWork, GlobalConfEditedOutsideIsReloadedWithinASecond)
{
    EditorRig rig;
    auto& editor = rig.openTicking();
    auto& globals = rig.processor->globalParams;
    auto& sensitivity = globals.getParameter (GlobalParamList::mouseSensitivity);
    // Ten seconds ahead: the next tick looks, and the second of the list's clock starts there.
    juce::int64 time = juce::Time::currentTimeMillis() + 10'000;
    globals.now = [&time] { return time; };
    ASSERT_TRUE (waitTicks (editor, 3));
    // If 37 were already the value, the final check could pass without any reload.
    ASSERT_NE (sensitivity.getIntValue(), 37);

    // Another program rewrites the file.
    auto xml = juce::parseXML (globals.getFilePath());
    ASSERT_NE (xml, nullptr);
    auto* element = xml->getChildByName ("mouseSensitivity");
    ASSERT_NE (element, nullptr);
    element->deleteAllTextElements();
    element->addTextElement ("37");
    ASSERT_TRUE (xml->writeTo (globals.getFilePath()));
    globals.getFilePath().setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));

    // The ticks look at the file once a second of the list's clock: not before, but at the
    // first tick after it.
    time += 999;
    ASSERT_TRUE (waitTicks (editor, 3));
    EXPECT_NE (sensitivity.getIntValue(), 37) << "looked again within the second";
    // Now the full second has passed since the last look, so the next tick reloads the file.
    time += 1;
    EXPECT_TRUE (pumpUntil ([&] { return sensitivity.getIntValue() == 37; }, 20000));
    // The real clock is put back before time, a local, goes out of scope; otherwise the list would
    // keep a lambda over a dead variable.
    globals.now = [] { return juce::Time::currentTimeMillis(); };
}

TEST (EditorTickWork, PendingChangesAreDispatchedOnlyWhenTheCallbackLockIsFree)
{
    EditorRig rig;
    auto& editor = rig.openTicking();
    auto& processor = *rig.processor;
    ASSERT_TRUE (waitTicks (editor, 2));
    processor.dispatched.clear();

    // The audio thread signals held once it owns the callback lock, and keeps the lock until
    // release is signalled.
    juce::WaitableEvent held, release;
    std::thread audio ([&]
                       {
                           const juce::ScopedLock sl (processor.getCallbackLock());
                           held.signal();
                           release.wait();
                       });
    // Waits until the lock is really held, so the parameter change below is made while it is
    // taken.
    held.wait();

    // Passing false marks the parameter dirty for the processor instead of dispatching it at once;
    // the assertion that follows checks this.
    processor.parameter (testset::shape).setValue (2.0, false);
    ASSERT_TRUE (processor.parameter (testset::shape).isDirty (Parameter::dirtyProcessor));
    ASSERT_TRUE (waitTicks (editor, 5));
    EXPECT_TRUE (processor.dispatched.empty()) << "the tick only tries the lock";

    // The lock is freed and the thread joined before counting ticks, so the next tick finds the
    // lock free.
    release.signal();
    audio.join();
    ASSERT_TRUE (waitTicks (editor, 2));
    EXPECT_NE (std::find (processor.dispatched.begin(), processor.dispatched.end(), (int) testset::shape),
               processor.dispatched.end());
    // A dispatch clears the processor's dirty flag, so the change is sent only once.
    EXPECT_FALSE (processor.parameter (testset::shape).isDirty (Parameter::dirtyProcessor));
}

TEST (EditorTickWork, ABStatesAndPresetsBoxFollowTheController)
{
    EditorRig rig;
    auto& editor = rig.openTicking();
    TestWindow window (editor);
    auto& controller = rig.processor->paramController;
    ASSERT_TRUE (waitTicks (editor, 2));

    // Linked at the start: both copies offered, the states not.
    EXPECT_TRUE (editor.stateAButton.isVisible());
    EXPECT_FALSE (editor.stateBButton.isVisible());
    EXPECT_FALSE (editor.stateAButton.isEnabled());
    EXPECT_TRUE (editor.copyAToBButton.isEnabled());

    // Copying separates the states; then B is made live and changed.
    controller.copyAToB();
    controller.switchAB();
    rig.processor->setParameterFromEditor (testset::shape, 1.0f);
    ASSERT_TRUE (waitTicks (editor, 2));
    EXPECT_FALSE (editor.stateAButton.isVisible());
    EXPECT_TRUE (editor.stateBButton.isVisible());
    EXPECT_TRUE (editor.copyBToAButton.isVisible());
    EXPECT_FALSE (editor.copyAToBButton.isVisible());
    EXPECT_TRUE (editor.stateBButton.isEnabled());
    EXPECT_TRUE (editor.copyBToAButton.isEnabled()) << "B differs from A";
    snapshot (editor, "state-b");

    // Selecting a preset moves the box; renaming the current one renames its item.
    controller.selectPreset (2);
    controller.renamePreset (2, "Renamed");
    ASSERT_TRUE (waitTicks (editor, 2));
    EXPECT_EQ (editor.presetComboBox.getSelectedId(), 3);
    EXPECT_EQ (editor.presetComboBox.getItemText (editor.presetComboBox.indexOfItemId (3)), "Renamed");
    EXPECT_EQ (editor.presetComboBox.getText(), "Renamed");
    EXPECT_TRUE (editor.previousPresetButton.isEnabled());
    EXPECT_TRUE (editor.nextPresetButton.isEnabled());
    // The box offers a reset only while the controller reports the preset as modified.
    EXPECT_TRUE (editor.presetComboBox.resetEnabled == controller.presetModified);
}

TEST (EditorTickWork, UserPresetSavedByAnotherInstanceIsListed)
{
    EditorRig rig;
    auto& editor = rig.openTicking();
    ASSERT_TRUE (waitTicks (editor, 2));
    // Factory presets take ids 1..numFactory. The first user slot is therefore id numFactory + 1,
    // which is index numFactory for selectPreset.
    const int firstUserId = rig.processor->paramController.params->numFactory + 1;
    ASSERT_GE (editor.presetComboBox.indexOfItemId (firstUserId), 0);
    const auto before = editor.presetComboBox.getItemText (editor.presetComboBox.indexOfItemId (firstUserId));

    // A second instance in the process saves a user preset into the shared settings file.
    TestProcessor other (testset::make());
    auto& c = other.paramController;
    c.selectPreset (firstUserId - 1);
    c.renamePreset (firstUserId - 1, "From Elsewhere");
    ASSERT_TRUE (c.saveCurrentPreset());

    // The box must show the new name within 2000 ms without any action on this editor.
    ASSERT_TRUE (pumpUntil ([&]
                            {
                                const int index = editor.presetComboBox.indexOfItemId (firstUserId);
                                return editor.presetComboBox.getItemText (index) == "From Elsewhere";
                            }, 2000))
        << "was " << before;
}

// An instance in another process saves without moving this process's change counter: the list
// looks at the file as it opens, so a click shows the preset saved there.
TEST (EditorTickWork, APresetSavedInAnotherProcessIsListedWhenTheListOpens)
{
    // A settings file with only its root element, so there is a file to read and restore.
    EditorRig rig (settingsText ({}));
    const int firstUserId = rig.processor->paramController.params->numFactory + 1;
    const auto file = rig.home.file ("VLM Kestrum.conf");
    juce::MemoryBlock before, saved;
    ASSERT_TRUE (file.loadFileAsData (before));
    {
        // What the other process writes, made here; then the file as it was before, and this
        // process's instance built anew on it.
        TestProcessor other (testset::make());
        auto& c = other.paramController;
        c.selectPreset (firstUserId - 1);
        c.renamePreset (firstUserId - 1, "From Elsewhere");
        ASSERT_TRUE (c.saveCurrentPreset());
        ASSERT_TRUE (file.loadFileAsData (saved));
    }
    // The file is put back as it was before, and this process's processor is rebuilt after the
    // shared document is released, so it starts from these restored bytes.
    ASSERT_TRUE (file.replaceWithData (before.getData(), before.getSize()));
    rig.processor.reset();
    SettingsFile::releaseDocument();
    rig.processor = std::make_unique<TestProcessor> (testset::make());

    auto& editor = rig.openTicking();
    TestWindow window (editor);
    ASSERT_TRUE (waitTicks (editor, 5));
    // The other process's save arrives on disk behind this process's back. The five ticks after it
    // give the editor the chance to act on its own.
    ASSERT_TRUE (file.replaceWithData (saved.getData(), saved.getSize()));
    ASSERT_TRUE (waitTicks (editor, 5));

    auto& box = editor.presetComboBox;
    // A click in the box opens the list. That is the moment the list reads the file.
    click (box, { 40, box.getHeight() / 2 });
    ASSERT_TRUE (pumpUntil ([&] { return ! menuRows (&window.window()).empty(); }, 3000));
    auto* row = findMenuRow ("From Elsewhere", &window.window());
    ASSERT_NE (row, nullptr) << "the list shows what the file holds now";
    EXPECT_TRUE (isEnabledMenuRow (*row));
    // Escape closes the menu. The wait afterwards tidies up and asserts nothing.
    pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpUntil ([&] { return menuRows (&window.window()).empty(); }, 2000);
}

TEST (EditorTickWork, SliderIsBoundAgainWhenItsParametersDefaultChanges)
{
    EditorRig rig;
    auto& editor = rig.openTicking();
    auto& processor = *rig.processor;
    // The sliders live on the stack and are added to the editor's list. They are removed from it
    // at the end, before they are destroyed.
    BetterSlider changed ("changed"), unchanged ("unchanged");
    changed.attachParameter (&processor.parameter (testset::range), testset::range);
    unchanged.attachParameter (&processor.parameter (testset::freq), testset::freq);
    editor.sliders.add (&changed);
    editor.sliders.add (&unchanged);
    ASSERT_TRUE (waitTicks (editor, 2));
    const auto changedBefore = changed.getDoubleClickReturnValue();
    const auto unchangedBefore = unchanged.getDoubleClickReturnValue();

    // A preset carrying its own default and reset default for Range; Frequency's reset default
    // moves without its default changing.
    auto& range = processor.parameter (testset::range);
    // Range gets a new display range and a new default, so its default is flagged dirty and its
    // slider must be bound again.
    range.setDisplayRange (1, -18.0, 0.0, -6.0);
    range.setDefault (-6.0);
    auto& freq = processor.parameter (testset::freq);
    freq.setDisplayRange (2, 20.0, 20000.0, 1000.0);
    // Frequency's default flag is cleared by hand, so only Range is left flagged for the tick.
    freq.clearDirty (Parameter::dirtyDefault);
    ASSERT_TRUE (waitTicks (editor, 2));

    // The double-click value is the new default, -6 dB, in the parameter's 0-to-1 scale.
    EXPECT_DOUBLE_EQ (changed.getDoubleClickReturnValue(), range.convertTo0to1 (-6.0));
    EXPECT_NE (changed.getDoubleClickReturnValue(), changedBefore);
    EXPECT_FALSE (range.isDirty (Parameter::dirtyDefault));
    EXPECT_DOUBLE_EQ (unchanged.getDoubleClickReturnValue(), unchangedBefore) << "not bound again";
    editor.sliders.clear();
}

TEST (EditorTickWork, RemoteRequestsAreSentAndFreshBitsCleared)
{
    EditorRig rig;
    auto& editor = rig.openTicking();
    auto& processor = *rig.processor;
    ASSERT_TRUE (waitTicks (editor, 2));
    FakeRemote remote;

    // Without a connection nothing is sent, and the fresh bits are still cleared.
    processor.requestValue (2);
    // With no connection, the requested bits must still be cleared, so that nothing stays pending.
    processor.updateRequestedValues();
    ASSERT_TRUE (waitTicks (editor, 1));
    EXPECT_EQ (processor.getUpdatedBits(), 0u);

    processor.setRemoteConnection (&remote);
    // Requested as 5 and then 1, but sent as one request, [1, 5], in ascending order.
    processor.requestValue (5);
    processor.requestValue (1);
    ASSERT_TRUE (waitTicks (editor, 1));
    // The connection is detached before remote, declared after the rig, is destroyed.
    processor.setRemoteConnection (nullptr);
    ASSERT_FALSE (remote.sent.empty());
    EXPECT_EQ (remote.sent.front().first, DataInterface::requestCode);
    EXPECT_EQ (remote.sent.front().second, "[1, 5]");
}

TEST (EditorTickWork, AScaleChosenInOneEditorReachesTheOthers)
{
    // The stored scale is written with a comma. It must be read as 1.5.
    EditorRig rig (settingsText ({ { { "ui_scale", "scale" }, "1,5" } }));
    auto& first = rig.openTicking();
    TestProcessor secondProcessor (testset::make());
    // A second editor on its own processor, in the same home and so the same settings file.
    RecordingEditor second (secondProcessor);
    second.setFrameRate (100);
    ASSERT_TRUE (pumpUntil ([&] { return first.ticks >= 2 && second.ticks >= 2; }));
    EXPECT_FLOAT_EQ (first.scale, 1.5f) << "a comma reads as a decimal point";
    EXPECT_FLOAT_EQ (second.scale, 1.5f);

    first.setScale (1.25f);
    // The new scale reaches the second editor through the shared settings within 2000 ms.
    ASSERT_TRUE (pumpUntil ([&] { return second.scale == 1.25f; }, 2000));
    // 35 is 28, the toolbar height the other tests measure, times 1.25.
    EXPECT_EQ (second.toolbarHeight, 35);

    // A stored scale the tick clamps to 2.0, which is no step: 1.0.
    ASSERT_TRUE (rig.processor->paramController.setSettingsValue ("ui_scale", "scale", "3"));
    ASSERT_TRUE (pumpUntil ([&] { return first.scale == 1.0f && second.scale == 1.0f; }, 2000));
}

TEST (EditorTickWork, FirstUpdateLookupAtTick30OnlyWhenCheckingIsOn)
{
    for (const bool checking : { true, false })
    {
        SCOPED_TRACE (checking ? "checking" : "not checking");
        // A local version server that answers 200 with "1.0.8". Its request count shows whether a
        // lookup was made.
        VersionServer server (200, "1.0.8\n");
        EditorRig rig;
        // The lookup's server address is stored in the settings, so the editor asks this server.
        rig.processor->paramController.setSettingsValue (UpdateLookup::serverSection, UpdateLookup::serverKey,
                                                         server.address());
        setGlobal (*rig.processor, GlobalParamList::checkForUpdate, checking ? 1.0 : 0.0);
        auto& editor = rig.openTicking();

        ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 29; }));
        // No lookup is made before tick 30, whether checking is on or off.
        EXPECT_EQ (server.requests.load(), 0);
        if (checking)
        {
            EXPECT_TRUE (pumpUntil ([&] { return server.requests.load() == 1; }, 5000));
        }
        else
        {
            // Turned on after tick 30: no lookup for the rest of this editor's life.
            ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 31; }));
            // Checking is turned on only after tick 30 has passed, so the single lookup point is
            // already gone.
            setGlobal (*rig.processor, GlobalParamList::checkForUpdate, 1.0);
            ASSERT_TRUE (waitTicks (editor, 30));
            EXPECT_EQ (server.requests.load(), 0);
        }
        // Waits for the lookup thread to finish before the rig and the server are destroyed;
        // nothing is asserted here.
        pumpUntil ([&] { return ! editor.asyncUrl.isThreadRunning(); }, 5000);
    }
}

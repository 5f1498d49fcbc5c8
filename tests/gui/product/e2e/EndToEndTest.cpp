// The plug-in as a user meets it: the real processor rendering audio on a thread of its own while
// the editor is worked with real mouse and key events, with a picture of every state and a check
// that the processed audio follows the changes.
#include "framework/core/presets/ParamController.h"
#include "framework/core/support/TempHome.h"
#include "framework/editor/menu/EditorCommands.h"
#include "framework/editor/overlays/AddUserPresetOverlay.h"
#include "gui/product/editor/support/HostAudioThread.h"
#include "gui/support/GuiTest.h"
#include "product/editor/VlmSkyloftAudioProcessorEditor.h"
#include "product/processor/ProductParameters.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace kestrum::test;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** The smoothed output level once enough new blocks have passed for a change to settle (the
    detectors' release included). */
constexpr int settleBlocks = 120;

float settledLevel (HostAudioThread& audio)
{
    const auto start = audio.blocks.load();
    EXPECT_TRUE (pumpUntil ([&] { return audio.blocks.load() > start + settleBlocks; }, 20000));
    return audio.outputLevel.load();
}

/** The level a fresh instance given the live instance's state settles at on the same sine:
    what the live output must reach if the audio follows the editor. */
float referenceLevel (VlmSkyloftAudioProcessor& live, const HostAudioThread& audio)
{
    juce::MemoryBlock state;
    live.getStateInformation (state);
    VlmSkyloftAudioProcessor reference;
    reference.setStateInformation (state.getData(), (int) state.getSize());
    reference.setRateAndBufferSizeDetails (sampleRate, blockSize);
    reference.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> block (juce::jmax (reference.getTotalNumInputChannels(), reference.getTotalNumOutputChannels()),
                                    blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    float level = 0.0f;
    for (int b = 0; b < 2 * settleBlocks; ++b)
    {
        HostAudioThread::fillSine (block, phase, audio.sineHz.load() / sampleRate, (float) audio.amplitude.load());
        reference.processBlock (block, midi);
        level = HostAudioThread::followLevel (level, block);
    }
    reference.releaseResources();
    return level;
}

float decibels (float level) { return juce::Decibels::gainToDecibels (level, -200.0f); }

class EndToEnd : public ::testing::Test
{
protected:
    EndToEnd()
    {
        audio->start();
        // As a host opens it: the processor feeds its analysers only while an editor is open.
        editor.reset (dynamic_cast<VlmSkyloftAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
        window = std::make_unique<TestWindow> (*editor);
        EXPECT_TRUE (pumpUntil ([&] { return editor->display.getPlot().getFrameCount() > 0; }));
        // The curtain takes every click until the toolbar is filled, later on a loaded machine.
        EXPECT_TRUE (pumpUntil ([&] { return editor->curtain.getParentComponent() == nullptr; }, 20000));
        moveMouse (*editor, { 1, 1 });
        pump (100);
    }

    ~EndToEnd() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor->dialogContent = nullptr;
        editor->dialogWindow.reset();
        window.reset();
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        audio.reset();
    }

    Parameter& parameter (int index) { return processor->paramController.params->getParameter (index); }
    ParamController& controller() { return processor->paramController; }

    /** Points at the control first, as a hand does, then clicks and moves away again. */
    void clickOn (juce::Component& c)
    {
        moveMouse (c, c.getLocalBounds().getCentre());
        pump (150);
        click (c, c.getLocalBounds().getCentre());
        pump (60);
        moveMouse (*editor, { 1, 1 });
        pump (300);
    }

    void picture (const juce::String& label) { captureScreen (editor->getScreenBounds(), label); }

    /** Waits for the live output to settle and expects it where a fresh instance with the same
        state settles; returns the live level. */
    float expectAudioFollows (const char* change)
    {
        const auto live = settledLevel (*audio);
        const auto expected = referenceLevel (*processor, *audio);
        EXPECT_NEAR (decibels (live), decibels (expected), 0.5f) << "after " << change;
        return live;
    }

    /** Opens a menu with a click of the given button on c, then chooses the row that starts with
        title, as a user does. */
    void chooseFromMenu (juce::Component& c, juce::Point<int> at, MouseButton button, const juce::String& title)
    {
        click (c, at, button);
        ASSERT_TRUE (pumpUntil ([&] { return ! menuRows (&window->window()).empty(); }, 20000)) << title;
        pump (350); // a menu ignores clicks in its first moments
        auto* row = findMenuRow (title, &window->window());
        ASSERT_NE (row, nullptr) << title;
        ASSERT_TRUE (isEnabledMenuRow (*row)) << title;
        moveMouse (*row, row->getLocalBounds().getCentre());
        pump (100);
        click (*row, row->getLocalBounds().getCentre());
        ASSERT_TRUE (pumpUntil ([&] { return menuRows (&window->window()).empty(); }, 20000)) << title;
    }

    /** Waits for the editor's dialog, keeps its picture, and closes it with its close button. */
    void closeDialog (const juce::String& label)
    {
        ASSERT_TRUE (pumpUntil ([&] { return editor->dialogWindow != nullptr && editor->dialogWindow->isShowing(); }, 20000))
            << label;
        pump (100);
        captureScreen (editor->dialogWindow->getScreenBounds(), "dialog-" + label);
        auto* close = editor->dialogWindow->getCloseButton();
        ASSERT_NE (close, nullptr) << label;
        click (*close, close->getLocalBounds().getCentre());
        ASSERT_TRUE (pumpUntil ([&] { return editor->dialogWindow == nullptr; }, 20000)) << label;
    }

    TempHome home;
    std::unique_ptr<VlmSkyloftAudioProcessor> processor { std::make_unique<VlmSkyloftAudioProcessor>() };
    std::unique_ptr<HostAudioThread> audio { std::make_unique<HostAudioThread> (*processor, sampleRate, blockSize) };
    std::unique_ptr<VlmSkyloftAudioProcessorEditor> editor;
    std::unique_ptr<TestWindow> window;
};
} // namespace

TEST_F (EndToEnd, AUserSession)
{
    // The input spectrum shows the tone at its column.
    const auto& spectrum = editor->inLayerValues;
    ASSERT_TRUE (pumpUntil ([&] { return ! spectrum.empty() && *std::max_element (spectrum.begin(), spectrum.end()) > -40.0; }));
    const auto peak = (size_t) (std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin());
    EXPECT_NEAR (std::log2 (editor->inputCurve.getFrequencies()[peak] / 1000.0), 0.0, 1.0 / 12.0);
    picture ("opened");
    const auto opened = expectAudioFollows ("opening");
    ASSERT_GT (opened, 0.01f);

    // Solo: only the band around 4 kHz is heard, so most of the 1 kHz tone goes.
    clickOn (editor->soloButton);
    ASSERT_TRUE (parameter (ProductParams::solo).getBoolValue());
    const auto soloed = expectAudioFollows ("solo on");
    EXPECT_LT (decibels (soloed), decibels (opened) - 3.0f);

    // Drag the frequency knob down towards the tone: one undo step, which the undo button's
    // tooltip names, and the soloed band now holds the tone.
    auto& freq = parameter (ProductParams::freq);
    const auto freqBefore = freq.getValue();
    const auto undoSteps = controller().history.getNumUndoSteps();
    auto& knob = editor->freqKnob;
    const juce::Point<int> from { knob.getWidth() / 2, knob.getHeight() / 4 };
    drag (knob, from, from.translated (0, 220), MouseButton::left, {}, 16);
    pump (200);
    EXPECT_LT (freq.getValue(), freqBefore * 0.75);
    EXPECT_EQ (controller().history.getNumUndoSteps(), undoSteps + 1);
    ASSERT_TRUE (pumpUntil ([&] { return editor->undoButton.getTooltip().startsWith ("Change \"Frequency\" parameter value back to "); }))
        << editor->undoButton.getTooltip();
    picture ("frequency-dragged");
    const auto towardsTone = expectAudioFollows ("the frequency drag");
    EXPECT_GT (decibels (towardsTone), decibels (soloed) + 3.0f);

    // Undo with the toolbar's button: the frequency and the sound come back.
    clickOn (editor->undoButton);
    EXPECT_NEAR (freq.getValue(), freqBefore, freqBefore * 1e-6);
    picture ("undone");
    EXPECT_NEAR (decibels (expectAudioFollows ("undo")), decibels (soloed), 1.0f);

    clickOn (editor->soloButton);
    ASSERT_FALSE (parameter (ProductParams::solo).getBoolValue());
    EXPECT_NEAR (decibels (expectAudioFollows ("solo off")), decibels (opened), 1.0f);

    // Output gain down by dragging its slider; bypass brings the input's level back.
    auto& gain = editor->outputGainSlider;
    drag (gain, gain.getLocalBounds().getCentre(), gain.getLocalBounds().getCentre().translated (0, 300),
          MouseButton::left, {}, 20);
    pump (200);
    ASSERT_LT (parameter (ProductParams::outputGain).getValue(), -3.0);
    const auto quieter = expectAudioFollows ("the output gain drag");
    EXPECT_LT (decibels (quieter), decibels (opened) - 2.0f);
    clickOn (editor->bypassButton);
    EXPECT_TRUE (parameter (ProductParams::bypass).getBoolValue());
    EXPECT_GT (decibels (expectAudioFollows ("bypass on")), decibels (quieter) + 2.0f);
    picture ("bypassed");
    clickOn (editor->bypassButton);
    EXPECT_NEAR (decibels (expectAudioFollows ("bypass off")), decibels (quieter), 1.0f);

    // A factory preset from the box, with the keys of its menu.
    const auto freqBeforePreset = freq.getValue();
    clickOn (editor->presetComboBox);
    pressKey (juce::KeyPress (juce::KeyPress::downKey));
    pressKey (juce::KeyPress (juce::KeyPress::downKey));
    picture ("preset-menu");
    pressKey (juce::KeyPress (juce::KeyPress::returnKey));
    pump (200);
    EXPECT_NE (controller().params->currentIndex, 0);
    EXPECT_NE (freq.getValue(), freqBeforePreset);
    picture ("factory-preset");
    const auto presetLevel = expectAudioFollows ("the factory preset");

    // A/B: "A > B" separates the states; the one A/B button shows the active state and a click
    // switches to the other, which keeps its own values and its own sound.
    clickOn (editor->copyAToBButton);
    clickOn (editor->stateAButton);
    EXPECT_TRUE (controller().params->activeIsB);
    const bool soloInA = parameter (ProductParams::solo).getBoolValue();
    editor->soloButton.setToggleState (soloInA, juce::dontSendNotification);
    clickOn (editor->soloButton);
    EXPECT_NE (parameter (ProductParams::solo).getBoolValue(), soloInA);
    picture ("state-b");
    const auto levelB = expectAudioFollows ("solo in state B");
    EXPECT_GT (std::abs (decibels (levelB) - decibels (presetLevel)), 1.0f);
    clickOn (editor->stateBButton);
    EXPECT_FALSE (controller().params->activeIsB);
    EXPECT_EQ (parameter (ProductParams::solo).getBoolValue(), soloInA);
    EXPECT_NEAR (decibels (expectAudioFollows ("back to state A")), decibels (presetLevel), 1.0f);

    // Save a user preset through its dialog (the presets box leaves "Save As New Global User
    // Preset..." disabled, so the command comes as the editor's own); a new instance finds it.
    editor->handleCommand (editorCommands::saveUserPreset);
    ASSERT_TRUE (pumpUntil ([&] { return editor->dialogWindow != nullptr && editor->dialogWindow->isShowing(); }));
    auto* dialog = dynamic_cast<AddUserPresetOverlay*> (editor->dialogContent);
    ASSERT_NE (dialog, nullptr);
    pump (100);
    click (dialog->nameEditor, { 5, dialog->nameEditor.getHeight() / 2 });
    typeText ("Session Preset");
    pump (50);
    captureScreen (editor->dialogWindow->getScreenBounds(), "save-dialog");
    click (dialog->confirmButton, dialog->confirmButton.getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return editor->dialogWindow == nullptr; }));
    {
        VlmSkyloftAudioProcessor second;
        second.paramController.refreshUserPresets();
        bool found = false;
        for (auto& slot : second.paramController.params->slots)
            found = found || (slot.filled && slot.name == "Session Preset");
        EXPECT_TRUE (found);
    }

    // Every dialog opened and closed again: from the presets box's menu and the editor's own menu
    // as a user reaches them, the preferences page by its button, and the three whose menu items
    // stay disabled (here: no default state was ever saved) by their commands.
    const juce::Point<int> onBox { 40, editor->presetComboBox.getHeight() / 2 };
    for (const char* item : { "Delete Selected User Preset", "Share State..." })
    {
        chooseFromMenu (editor->presetComboBox, onBox, MouseButton::right, item);
        closeDialog (juce::String (item).retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    }
    bool presetKept = false;
    for (auto& slot : controller().params->slots)
        presetKept = presetKept || (slot.filled && slot.name == "Session Preset");
    EXPECT_TRUE (presetKept) << "closing the delete confirmation deletes nothing";

    chooseFromMenu (*editor, { editor->getWidth() / 2, editor->getHeight() / 2 }, MouseButton::right, "Instance: ");
    closeDialog ("RenameInstance");
    clickOn (editor->settingsButton);
    closeDialog ("Preferences");
    for (int command : { (int) editorCommands::overwriteUserPreset, (int) editorCommands::saveDefaultState,
                         (int) editorCommands::revertDefaultState })
    {
        editor->handleCommand (command);
        closeDialog ("command-" + juce::String (command));
    }

    // Help mode on and off.
    clickOn (editor->helpButton);
    ASSERT_NE (editor->helpOverlay, nullptr);
    picture ("help-mode");
    clickOn (editor->helpButton);
    EXPECT_EQ (editor->helpOverlay, nullptr);

    // Resize by the corner, then fullscreen in and out.
    const auto size = editor->getBounds().getBottomRight();
    drag (*editor, { editor->getWidth() - 3, editor->getHeight() - 3 }, { editor->getWidth() + 60, editor->getHeight() + 40 });
    window->fitContent();
    pump (200);
    EXPECT_NE (editor->getBounds().getBottomRight(), size);
    picture ("resized");

    clickOn (editor->fullscreenButton);
    ASSERT_TRUE (pumpUntil ([&] { return editor->isInFullscreen(); }));
    pump (300);
    captureScreen (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea, "fullscreen");
    pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([&] { return ! editor->isInFullscreen(); }));
    pump (300);
    picture ("windowed-again");

    // The audio still follows the controls after all that.
    expectAudioFollows ("the dialogs, help mode, resizing and fullscreen");
}

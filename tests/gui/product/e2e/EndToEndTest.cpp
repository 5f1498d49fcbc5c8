// The plug-in as a user meets it: the real processor rendering audio on a thread of its own while
// the editor is worked with real mouse and key events, with a picture of every state and a check
// that the processed audio follows the changes.
#include "framework/core/presets/ParamController.h"
#include "framework/core/support/TempHome.h"
#include "framework/editor/menu/EditorCommands.h"
#include "framework/editor/overlays/AddUserPresetOverlay.h"
#include "gui/support/GuiTest.h"
#include "product/editor/VlmSkyloftAudioProcessorEditor.h"
#include "product/processor/ProductParameters.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"

#include <atomic>
#include <cmath>

namespace
{
using namespace kestrum::test;

/** Feeds the processor a steady tone and noise block by block, as a host's audio thread would,
    and keeps the output level of the last blocks. */
class AudioLoop : public juce::Thread
{
public:
    explicit AudioLoop (VlmSkyloftAudioProcessor& p) : juce::Thread ("audio"), processor (p)
    {
        processor.prepareToPlay (rate, blockSize);
        startThread();
    }

    ~AudioLoop() override
    {
        stopThread (5000);
        processor.releaseResources();
    }

    void run() override
    {
        const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        double phase = 0.0;
        while (! threadShouldExit())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = (float) (0.3 * std::sin (phase) + 0.05 * (random.nextDouble() * 2 - 1));
                phase += 2.0 * juce::MathConstants<double>::pi * 1000.0 / rate;
                for (int ch = 0; ch < channels; ++ch)
                    block.setSample (ch, i, v);
            }
            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (block, midi);
            }
            const auto rms = block.getRMSLevel (0, 0, blockSize);
            level = 0.9f * level.load() + 0.1f * rms;
            ++blocks;
            // Roughly real time, so the message thread keeps its share.
            wait (juce::jmax (1, (int) (1000.0 * blockSize / rate) / 2));
        }
    }

    /** The smoothed output level once enough new blocks have passed for a change to settle. */
    float settledLevel()
    {
        const auto start = blocks.load();
        pumpUntil ([&] { return blocks.load() > start + 60; }, 10000);
        return level.load();
    }

    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;
    VlmSkyloftAudioProcessor& processor;
    std::atomic<float> level { 0.0f };
    std::atomic<int> blocks { 0 };
};

float decibels (float level) { return juce::Decibels::gainToDecibels (level, -200.0f); }

class EndToEnd : public ::testing::Test
{
protected:
    EndToEnd()
    {
        editor = std::make_unique<VlmSkyloftAudioProcessorEditor> (*processor);
        window = std::make_unique<TestWindow> (*editor);
        EXPECT_TRUE (pumpUntil ([&] { return editor->display.getPlot().getFrameCount() > 0; }));
        moveMouse (*editor, { 1, 1 });
        pump (100);
    }

    ~EndToEnd() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor->dialogContent = nullptr;
        editor->dialogWindow.reset();
        window.reset();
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

    TempHome home;
    std::unique_ptr<VlmSkyloftAudioProcessor> processor { std::make_unique<VlmSkyloftAudioProcessor>() };
    std::unique_ptr<AudioLoop> audio { std::make_unique<AudioLoop> (*processor) };
    std::unique_ptr<VlmSkyloftAudioProcessorEditor> editor;
    std::unique_ptr<TestWindow> window;
};
} // namespace

TEST_F (EndToEnd, AUserSession)
{
    picture ("opened");
    const auto opened = audio->settledLevel();
    ASSERT_GT (opened, 0.01f);

    // Drag the frequency knob: one undo step, which the undo button's tooltip names.
    auto& freq = parameter (ProductParams::freq);
    const auto freqBefore = freq.getValue();
    const auto undoSteps = controller().history.getNumUndoSteps();
    auto& knob = editor->freqKnob;
    const juce::Point<int> from { knob.getWidth() / 2, knob.getHeight() * 3 / 4 };
    drag (knob, from, from.translated (0, -60), MouseButton::left, {}, 12);
    pump (200);
    EXPECT_NE (freq.getValue(), freqBefore);
    EXPECT_EQ (controller().history.getNumUndoSteps(), undoSteps + 1);
    ASSERT_TRUE (pumpUntil ([&] { return editor->undoButton.getTooltip().startsWith ("Change \"Frequency\" parameter value back to "); }))
        << editor->undoButton.getTooltip();
    picture ("frequency-dragged");

    // Undo with the toolbar's button.
    clickOn (editor->undoButton);
    EXPECT_NEAR (freq.getValue(), freqBefore, freqBefore * 1e-6);
    picture ("undone");

    // Output gain down by the menu-free way a user has: drag the gain slider down; the audio
    // follows, and bypass brings the input's level back.
    auto& gain = editor->outputGainSlider;
    drag (gain, gain.getLocalBounds().getCentre(), gain.getLocalBounds().getCentre().translated (0, 300),
          MouseButton::left, {}, 20);
    pump (200);
    ASSERT_LT (parameter (ProductParams::outputGain).getValue(), -3.0);
    const auto quieter = audio->settledLevel();
    EXPECT_LT (decibels (quieter), decibels (opened) - 2.0f);
    clickOn (editor->bypassButton);
    EXPECT_TRUE (parameter (ProductParams::bypass).getBoolValue());
    EXPECT_GT (decibels (audio->settledLevel()), decibels (quieter) + 2.0f);
    picture ("bypassed");
    clickOn (editor->bypassButton);
    EXPECT_NEAR (decibels (audio->settledLevel()), decibels (quieter), 1.5f);

    // A factory preset from the box, with the keys of its menu.
    clickOn (editor->presetComboBox);
    pressKey (juce::KeyPress (juce::KeyPress::downKey));
    pressKey (juce::KeyPress (juce::KeyPress::downKey));
    picture ("preset-menu");
    pressKey (juce::KeyPress (juce::KeyPress::returnKey));
    pump (200);
    EXPECT_NE (controller().params->currentIndex, 0);
    picture ("factory-preset");

    // A/B: "A > B" separates the states; the one A/B button shows the active state and a click
    // switches to the other, which keeps its own values.
    clickOn (editor->copyAToBButton);
    clickOn (editor->stateAButton);
    EXPECT_TRUE (controller().params->activeIsB);
    const bool soloInA = parameter (ProductParams::solo).getBoolValue();
    editor->soloButton.setToggleState (soloInA, juce::dontSendNotification);
    clickOn (editor->soloButton);
    EXPECT_NE (parameter (ProductParams::solo).getBoolValue(), soloInA);
    picture ("state-b");
    clickOn (editor->stateBButton);
    EXPECT_FALSE (controller().params->activeIsB);
    EXPECT_EQ (parameter (ProductParams::solo).getBoolValue(), soloInA);

    // Save a user preset through its dialog; a new instance finds it.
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

    // Every dialog of the menus and the preferences page open and closed again.
    for (int command : { (int) editorCommands::saveUserPreset, (int) editorCommands::overwriteUserPreset,
                         (int) editorCommands::deleteUserPreset, (int) editorCommands::shareState,
                         (int) editorCommands::saveDefaultState, (int) editorCommands::revertDefaultState,
                         (int) editorCommands::renameInstance, -1 })
    {
        if (command < 0)
            clickOn (editor->settingsButton);
        else
            editor->handleCommand (command);
        ASSERT_TRUE (pumpUntil ([&] { return editor->dialogWindow != nullptr && editor->dialogWindow->isShowing(); }))
            << command;
        pump (100);
        captureScreen (editor->dialogWindow->getScreenBounds(), "dialog-" + juce::String (command));
        auto* close = editor->dialogWindow->getCloseButton();
        ASSERT_NE (close, nullptr);
        click (*close, close->getLocalBounds().getCentre());
        ASSERT_TRUE (pumpUntil ([&] { return editor->dialogWindow == nullptr; })) << command;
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

    // The audio still runs and follows the controls after all that.
    EXPECT_GT (audio->settledLevel(), 0.0f);
}

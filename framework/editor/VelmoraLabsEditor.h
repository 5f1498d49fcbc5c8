#pragma once
// The framework's base plug-in editor. Every product editor derives from it. It owns what is
// the same for every product: the toolbar strip (undo and redo, the presets box with its
// previous and next buttons, the A/B states and their copy buttons, help, settings and the
// product page), the tooltip window, the curtain that hides the window while it opens, the tick
// thread, the update lookup's fetcher, and the slots for one dialog window, one help overlay and
// one banner.
//
// The editor reaches the processor only through the controller (presets, undo, A/B, settings
// file), the processor's editor-facing setters and its data channel. Everything here runs on the
// message thread; the tick arrives there from the editor's own EditorTickThread.
#include "framework/core/network/AsyncUrl.h"
#include "framework/core/processor/VelmoraLabsAudioProcessor.h"
#include "framework/editor/Curtain.h"
#include "framework/editor/EditorTickThread.h"
#include "framework/editor/overlays/AbstractOverlay.h"
#include "framework/editor/overlays/InfoBanner.h"
#include "framework/editor/overlays/VLMDialog.h"
#include "framework/editor/widgets/BetterSlider.h"
#include "framework/editor/widgets/PresetComboBox.h"
#include "framework/lookandfeel/LookAndFeelContextMenu.h"
#include "framework/lookandfeel/LookAndFeelOverlay.h"
#include "framework/lookandfeel/LookAndFeelToolbar.h"
#include "framework/lookandfeel/LookAndFeelToolbarAB.h"
#include "framework/lookandfeel/LookAndFeelToolbarBA.h"
#include "framework/lookandfeel/LookAndFeelToolbarSymbol.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class VelmoraLabsEditor : public juce::AudioProcessorEditor,
                          public juce::Slider::Listener,
                          public juce::Button::Listener,
                          public juce::TextEditor::Listener,
                          public juce::ComboBox::Listener,
                          public juce::ChangeListener,
                          public juce::KeyListener,
                          public juce::ActionListener,
                          public AsyncUrl::Listener,
                          public VLMDialog::Listener
{
public:
    using TimerThread = EditorTickThread;
    using TimerThreadMessage = EditorTickMessage;

    /** Frame-rate limits of the tick, in ticks per second. */
    static constexpr int minFrameRate = 5;
    static constexpr int maxFrameRate = 100;
    static constexpr int defaultFrameRate = 25;
    /** How long closing waits for the tick thread and for the update lookup's thread. */
    static constexpr int tickThreadStopMs = 5000;
    static constexpr int urlThreadStopMs = 2000;

    explicit VelmoraLabsEditor (VelmoraLabsAudioProcessor& processor);
    /** Stops the tick, unregisters, stops the update lookup and closes what the editor opened.
        Called from inside this editor's own tick it cannot wait for that tick to end: the tick
        must then touch nothing of the editor once the destructor returns. */
    ~VelmoraLabsEditor() override;

    //==============================================================================
    // juce::Component, juce::AudioProcessorEditor
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    /** The toolbar geometry at the current scale. */
    void resized() override;
    /** The parameter index of a parameter widget; -1 for any other component. */
    int getControlParameterIndex (juce::Component& control) override;

    //==============================================================================
    /** The per-frame work, on the message thread. A product editor does its own first and calls
        this one last. */
    virtual void timerThreadCallback();

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void actionListenerCallback (const juce::String& message) override;

    /** Shows the context menu of a pop-up click on the editor's background; a product adds its
        items to menu first. */
    virtual void showContextMenu (const juce::MouseEvent& e, juce::PopupMenu& menu);

    void urlTextReceived (AsyncUrl* source, const juce::String& text) override;
    void urlFailed (AsyncUrl* source, const juce::String& status) override;

    /** A dialog's close button: the dialog is deleted, once, and dialogWindow is cleared. */
    void dialogClosed (VLMDialog* closed) override;

    /** Clamps fps to 5..100 (negative counts as above 100) and restarts the tick thread at that
        rate. */
    virtual void setFrameRate (int fps);

    //==============================================================================
    // Interface scale, slider behaviour and the update lookup
    /** Applies the scale 1.25 or 1.5, anything else as 1.0: look-and-feels and sliders, window
        size, ("ui_scale", "scale"), help overlay, banner and open dialog. */
    virtual void setScale (float newScale);
    /** Gives the look-and-feels and the registered sliders the current scale. */
    virtual void applyScaleToComponents();
    virtual void refreshScale();
    /** The drag behaviour of every registered slider (SliderDragSettings). */
    virtual void setSliderMode (int sliderMode, int sensitivity, int stepMode);
    virtual void setSliderTextBoxesReadOnly();

    /** Asks the update server for the newest version unless a lookup is running. */
    void startVersionRequest();
    /** Shows a banner over the toolbar strip, replacing any shown; durationMs 0: until closed. */
    void showInfoBanner (juce::Colour colour, const juce::String& text, const juce::String& actionMessage,
                         int durationMs);

    //==============================================================================
    /** Compares the stored "last_update_check"/"version" with the running version and sets
        updateAvailable and latestVersion from it. */
    void updateVersionStatus();

    /** -1, 0 or 1 as version a is older than, as new as, or newer than b, part by part as
        integers; a missing part counts as 0. Only the parts of a are looked at. */
    static int compareVersions (const juce::String& a, const juce::String& b);

    /** A stored scale text as the editor reads it at construction: "," for "." accepted, clamped
        to 1.0..1.5, 1.0 for anything that is not a number. */
    static float parseStoredScale (const juce::String& text);

    /** A stored frame-rate text, read as C's atoi reads it (0 for anything not a number). */
    static int parseStoredFrameRate (const juce::String& text);

    /** fps limited to 5..100; values outside int's positive range count as too high. */
    static int clampFrameRate (int fps);

    /** ⌊k × scale + 0.5⌋ in single precision: an unscaled length in pixels. */
    int scaled (float k) const { return (int) (k * scale + 0.5f); }

    //==============================================================================
    // Members, in build order. Product editors use them directly.
    LookAndFeelToolbar toolbarLookAndFeel;
    LookAndFeelToolbarAB toolbarABLookAndFeel;
    LookAndFeelToolbarBA toolbarBALookAndFeel;
    LookAndFeelToolbarSymbol toolbarSymbolLookAndFeel;
    /** The process-wide default look-and-feel while the editor lives. */
    LookAndFeelOverlay overlayLookAndFeel;
    LookAndFeelContextMenu contextMenuLookAndFeel;
    /** The newest product version this editor knows of. */
    juce::String latestVersion;
    bool updateAvailable = false;
    TimerThread timerThread;
    AsyncUrl asyncUrl;
    /** Unscaled size of the area below the toolbar. */
    juce::int32 contentWidth = 400;
    juce::int32 contentHeight = 300;
    juce::int32 toolbarHeight = 28;
    float scale = 1.0f;
    /** The parameter sliders a product registers; not owned. */
    juce::Array<BetterSlider*> sliders;
    /** The next tick re-reads and applies the slider settings. */
    bool sliderSettingsDirty = true;
    bool showScaleMenu = true;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    Curtain curtain;
    juce::ToggleButton undoButton;
    juce::ToggleButton redoButton;
    juce::ToggleButton copyAToBButton;
    juce::ToggleButton copyBToAButton;
    juce::ToggleButton helpButton;
    juce::ToggleButton settingsButton;
    juce::ToggleButton stateAButton;
    juce::ToggleButton stateBButton;
    juce::ToggleButton previousPresetButton;
    juce::ToggleButton nextPresetButton;
    juce::ToggleButton editionButton;
    PresetComboBox presetComboBox;
    /** The help-mode overlay while help mode is on. */
    std::unique_ptr<AbstractOverlay> helpOverlay;
    /** The one dialog window open; it owns dialogContent. */
    std::unique_ptr<VLMDialog> dialogWindow;
    AbstractOverlay* dialogContent = nullptr;
    /** The banner over the toolbar while one is shown. */
    std::unique_ptr<InfoBanner> infoBanner;
    ParamController* controller = nullptr;
    /** Ticks since the editor opened, counted up to 50. */
    juce::int32 tickCount = 0;
    juce::int32 notificationTickCount = 0;
    juce::int32 frameRate = defaultFrameRate;
    /** Ticks of this editor running now; changed only by the editor registry. */
    std::atomic<juce::int32> busyCount { 0 };

protected:
    VelmoraLabsAudioProcessor& getVelmoraLabsProcessor() const noexcept { return vlmProcessor; }

private:
    void readVersionBookkeeping();
    void readStoredScale();
    int readStoredFrameRate();
    void setUpToolbarButton (juce::ToggleButton& button, juce::LookAndFeel& look, const juce::String& text,
                             const juce::String& tooltip);
    void fillPresetComboBox();
    /** A settings value; empty when it is missing. */
    juce::String settingsValue (const juce::String& section, const juce::String& key) const;
    /** Tells the open dialog, when it shows the update status, how the lookup ended. */
    void refreshOpenUpdateStatus (const juce::String& errorText);
    // The preset dialogs' actions (EditorActions.cpp).
    void createUserPreset();
    void renameAndSaveUserPreset();
    void deleteUserPreset();
    void revertDefaultPreset();
    void storeDefaultPreset();
    void showPresetSaveError();

    VelmoraLabsAudioProcessor& vlmProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraLabsEditor)
};

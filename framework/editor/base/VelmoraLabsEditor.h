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
#include "framework/editor/help/DynamicHelpOverlay.h"
#include "framework/editor/overlays/AbstractOverlay.h"
#include "framework/editor/overlays/DialogOwner.h"
#include "framework/editor/overlays/InfoBanner.h"
#include "framework/editor/overlays/VLMDialog.h"
#include "framework/editor/preferences/SettingsOverlay.h"
#include "framework/editor/tick/EditorTickThread.h"
#include "framework/editor/widgets/BetterSlider.h"
#include "framework/editor/widgets/Curtain.h"
#include "framework/editor/widgets/PresetComboBox.h"
#include "framework/editor/widgets/PresetCommandHandler.h"
#include "framework/lookandfeel/LookAndFeelContextMenu.h"
#include "framework/lookandfeel/LookAndFeelOverlay.h"
#include "framework/lookandfeel/LookAndFeelToolbar.h"
#include "framework/lookandfeel/LookAndFeelToolbarAB.h"
#include "framework/lookandfeel/LookAndFeelToolbarBA.h"
#include "framework/lookandfeel/LookAndFeelToolbarSymbol.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <initializer_list>
#include <memory>

class DynamicHelpOverlay;

class VelmoraLabsEditor : public juce::AudioProcessorEditor,
                          public juce::Slider::Listener,
                          public juce::Button::Listener,
                          public juce::TextEditor::Listener,
                          public juce::ComboBox::Listener,
                          public juce::ChangeListener,
                          public juce::KeyListener,
                          public juce::ActionListener,
                          public AsyncUrl::Listener,
                          public VLMDialog::Listener,
                          public PresetCommandHandler,
                          public SettingsOverlay::Editor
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

    //==============================================================================
    // Menus, commands, dialogs, the preferences page and state sharing (VelmoraLabsEditorCommands.cpp,
    // VelmoraLabsEditorToolbar.cpp, VelmoraLabsEditorSettingsPage.cpp, VelmoraLabsEditorStateSharing.cpp)
    /** Shows the context menu of a pop-up click on the editor's background, asynchronously: a copy
        of menu (a product's items) followed by the scale, instance and state items. */
    virtual void showContextMenu (const juce::MouseEvent& e, juce::PopupMenu& menu);
    /** Every editor menu's result: handleCommand on editor, unless it is gone (null). */
    static void menuResultCallback (int result, juce::Component* editor);
    /** Carries out a command id (editorCommands); any other id, 0 included, does nothing. A
        product handles its own ids (10000 and above) and passes the rest here. */
    virtual void handleCommand (int id);
    void handlePresetCommand (int commandId, juce::Component*) override { handleCommand (commandId); }
    /** Shows content in a new modal dialog window over the editor, deleting the one open first;
        the editor listens to the content and the window. */
    void openDialogWindow (std::unique_ptr<WindowOverlay> content);
    /** The preferences page in a dialog, its controls showing the current preferences
        (VelmoraLabsEditorSettingsPage.cpp). */
    void openSettingsPage();
    bool isUpdateAvailable() const override { return updateAvailable; }
    /** The state code to the clipboard. */
    virtual void copyStateToClipboard();
    /** The clipboard's text, whatever it is, to applyPastedState. */
    virtual void pasteStateFromClipboard();
    /** Pasted text; this product takes no state from it and does nothing. */
    virtual void applyPastedState (const juce::String& text);

    void urlTextReceived (AsyncUrl* source, const juce::String& text) override;
    void urlFailed (AsyncUrl* source, const juce::String& status) override;

    /** A dialog's close button: the dialog is deleted, once, and dialogWindow is cleared. */
    void dialogClosed (VLMDialog* closed) override;

    /** Clamps fps to 5..100 (negative counts as above 100) and restarts the tick thread at that
        rate. */
    virtual void setFrameRate (int fps);
    /** Whether the toolbar shows what it should (the presets box its list and the current
        preset): the tick lifts the curtain only then. Products add their own toolbar controls. */
    virtual bool isToolbarFilled() const;
    /** The clock the tick keeps its deadlines by (null: the system's); restarts the tick. */
    void setTickClock (std::shared_ptr<TickClock> clock);

    //==============================================================================
    // Interface scale, slider behaviour and the update lookup
    /** Applies the scale 1.25 or 1.5, anything else as 1.0: look-and-feels and sliders, window
        size, ("ui_scale", "scale"), help overlay, banner and open dialog. */
    virtual void setScale (float newScale);
    /** Gives the look-and-feels and the registered sliders the current scale. */
    virtual void applyScaleToComponents();
    /** Takes 1.25 or 1.5 as the scale and anything else (1.3, 2.0, NaN) as 1.0, and scales the
        toolbar's height at 1.0 with it, truncated. */
    void snapScale (float requested, int toolbarHeightAtOne);
    /** Stores the current scale in ("ui_scale", "scale") and hands it to the help overlay, the
        banner and the open dialog. */
    void storeAndShareScale();
    virtual void refreshScale();
    /** The drag behaviour of every registered slider (SliderDragSettings). */
    virtual void setSliderMode (int sliderMode, int sensitivity, int stepMode);
    virtual void setSliderTextBoxesReadOnly();

    /** Asks the update server for the newest version unless a lookup is running. */
    void startVersionRequest();
    /** Shows a banner over the toolbar strip, replacing any shown; durationMs 0: until closed. */
    void showInfoBanner (juce::Colour colour, const ShownText& text, const juce::String& actionMessage,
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
    /** JUCE's tooltip window shows its tips whether it is enabled or not; this one shows none
        while disabled (help mode, whose bubbles take the tips' place). */
    struct HelpAwareTooltipWindow : juce::TooltipWindow
    {
        using juce::TooltipWindow::TooltipWindow;
        juce::String getTipFor (juce::Component& c) override
        {
            return isEnabled() ? juce::TooltipWindow::getTipFor (c) : juce::String();
        }
        void enablementChanged() override
        {
            if (! isEnabled())
                hideTip();
        }
    };
    HelpAwareTooltipWindow tooltipWindow { nullptr, 700 };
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
    /** Every box and browser opened from the editor or its dialog window: they close with it. */
    DialogOwner dialogs { *this };
    ParamController* controller = nullptr;
    /** Ticks since the editor opened, counted up to 50. */
    juce::int32 tickCount = 0;
    juce::int32 notificationTickCount = 0;
    juce::int32 frameRate = defaultFrameRate;
    /** Ticks of this editor running now; changed only by the editor registry. */
    std::atomic<juce::int32> busyCount { 0 };

    //==============================================================================
    // The tick's hooks and help mode (VelmoraLabsEditorTick.cpp, VelmoraLabsEditorHelp.cpp).
    /** Per-tick hook for products (dimming disabled controls); the base does nothing. */
    virtual void updateComponentStates();
    /** Registers the toolbar's help regions, after clearing the overlay's; a product adds its
        own after calling this. Called when help mode starts and on every tick while it is on. */
    virtual void addHelpRegions (DynamicHelpOverlay& overlay);
    /** Lays a fresh help overlay over the editor (reading every help source again) and turns
        the tooltips off; a running help mode is replaced. */
    void startHelpMode();
    /** Removes the help overlay, if any, and turns the tooltips on again. */
    void endHelpMode();
    /** The union of the components' bounds, leaving out empty ones. */
    static juce::Rectangle<int> unionOfBounds (std::initializer_list<const juce::Component*> components);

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
    void showOpenUpdateMarker();
    // The preset dialogs' actions (VelmoraLabsEditorDialogActions.cpp).
    void createPresetFromDialog();
    void renamePresetFromDialog();
    void deletePresetFromDialog();
    void revertDefaultFromDialog();
    void storeDefaultFromDialog();
    void showPresetSaveError();
    /** A delete of a preset or of the saved default state the settings file did not take. */
    void showPresetDeleteError();
    /** The preset the user confirmed is no longer in its slot; action: "deleted", "overwritten". */
    void showPresetChangedElsewhere (const ShownText& action);
    /** Tells the user, once, of a settings file moved aside (any instance of the process). */
    void showMovedAsideNotice();

    // The tick's steps, in the order it takes them.
    void applySettingsChanges();
    void dispatchPendingParameterChanges();
    void applySliderSettingsIfChanged();
    void updateToolbarStates();
    void updatePresetControls();
    void showBannersIfDue();
    /** Follows the wait for another process's hold of the settings lock: while a change of the
        user's waits for it a banner says whose hold that is, what waited is written once it is
        let go, and a wait that gave up with a change waiting is said (SettingsLockWatch). A hold
        that holds up no change shows nothing. */
    void followSettingsLockWatch();
    /** Why a preset change was not written while another process holds the settings lock:
        empty when none does. */
    ShownText settingsLockReason() const;
    void rebindSlidersWithNewDefaults();
    void liftCurtain();
    /** Reads whether the settings file holds a default state the user saved. */
    void refreshDefaultStateSaved();
    /** The settings file's change counter when the tick last applied the settings. */
    int seenSettingsChangeCount = -1;
    /** The settings file holds a default state the user saved (enables reverting it). */
    bool defaultStateSaved = false;
    /** The lock watch as the tick last followed it, and the banner that says it while shown. */
    int seenLockFrees = 0;
    enum class LockBanner
    {
        none,
        waiting, ///< a change of the user's waits for the hold to end
        notSaved ///< the wait gave up with a change waiting
    };
    LockBanner shownLockBanner = LockBanner::none;
    juce::String shownLockHolder;
    const InfoBanner* lockBanner = nullptr;

    VelmoraLabsAudioProcessor& vlmProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraLabsEditor)
};

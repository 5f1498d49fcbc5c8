#pragma once
#include "framework/core/network/AsyncUrl.h"
#include "framework/editor/localdata/LocalDataOperations.h"
#include "framework/editor/overlays/WindowOverlay.h"
#include "framework/editor/preferences/MenuMarker.h"
#include "framework/editor/preferences/MouseToggleButton.h"
#include "framework/editor/update/UpdateStatusView.h"
#include "framework/lookandfeel/LfTextEditor.h"
#include "framework/lookandfeel/LookAndFeelOverlayCheckbox.h"
#include "framework/lookandfeel/LookAndFeelOverlaySymbol.h"

class ParamController;

/** The titles of the preferences page's eight tabs, index 0 to 7. */
extern const juce::String settingsTabTitles[8];

/**
    The preferences page: a column of tabs and one of eight pages of controls ("Sliders",
    "Graphics", "Processing", "AAX Config", "Local Data", "Updates", "Help", "About").

    The page is a view. It keeps no preference of its own: a control that changes one sends an
    action message (settingsMessages, SettingsMessages.h); the editor reads the page's controls
    when it handles it, so every change takes effect at once and closing the page saves nothing.
    Links open through the desktop launcher; the "Local Data" buttons hand over to
    LocalDataOperations and the AAX options are stored by AaxOptions. Message thread only.
*/
class SettingsOverlay : public WindowOverlay,
                        public juce::Slider::Listener,
                        public AsyncUrl::Listener,
                        public UpdateStatusView
{
public:
    /** What the page needs of the editor that opens it. */
    class Editor
    {
    public:
        virtual ~Editor() = default;
        /** Recomputes the editor's update-available flag from the stored lookup. */
        virtual void updateVersionStatus() = 0;
        /** Whether a version newer than the running one is known. */
        virtual bool isUpdateAvailable() const = 0;
    };

    /** wrapperType is the processor's juce::AudioProcessor::wrapperType; controller and editor
        are not owned and may be null. Ends with the settings-folder check. */
    SettingsOverlay (const juce::String& title, int wrapperType, ParamController* controller, Editor* editor);
    ~SettingsOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    /** Lays out and repaints when the scale changed; always sets the look-and-feels' scale and
        the size S(460.5) by S(360.5). */
    void setScale (float newScale) override;

    void sliderValueChanged (juce::Slider*) override;
    void urlTextReceived (AsyncUrl*, const juce::String&) override;
    void urlFailed (AsyncUrl*, const juce::String&) override;

    /** Shows page index (0 to 7) with its tab on, and remembers it for the next page opened. */
    void showPage (int index);

    /** Rewrites the update status from the stored lookup and the editor's flag, and enables the
        two update buttons to match; a non-empty errorText reports a failed lookup instead. The
        editor calls it only while the page is its open dialog. */
    void refreshUpdateStatus (const juce::String& errorText) override;
    void showUpdateMarker (bool updateAvailable) override { updateMarker.setVisible (updateAvailable); }

    /** The page shown last by any preferences page of the process. Message thread. */
    static int lastSettingsPage;

    LfTextEditor lfTextEditor;
    LookAndFeelOverlayCheckbox lfCheckbox;
    LookAndFeelOverlaySymbol lfPageSymbol;
    Editor* editor = nullptr;

    juce::Label continuousDragLabel;
    juce::ToggleButton linearButton, velocityButton;
    juce::Label dragSensitivityLabel;
    juce::Slider dragSensitivitySlider;
    juce::Label mouseConfigurationLabel;
    MouseToggleButton mouseButtonsToggle;
    juce::ToggleButton invertButtonsToggle;

    juce::Label scaleLabel;
    juce::ToggleButton scale100Button, scale125Button, scale150Button;
    juce::Label framerateLabel;
    juce::Slider framerateSlider;

    juce::Label helpLabel;
    juce::TextButton manualButton, videoTutorialButton, bugReportButton, supportButton;

    juce::Label updatesLabel;
    juce::TextEditor updateStatusText;
    juce::TextButton checkUpdatesButton, downloadButton;
    juce::Label automaticLookupsLabel;
    juce::ToggleButton autoUpdateCheckToggle;

    juce::Label localDataLabel;
    juce::TextEditor localDataText;
    juce::Label importLabel;
    juce::TextEditor importText;
    juce::Label exportLabel;
    juce::TextEditor exportText;
    juce::TextButton importButton, exportButton;
    juce::TextButton deleteButton, revealButton;

    juce::Label aaxLabel;
    juce::TextEditor aaxIntroText, aaxStepText;
    juce::ToggleButton oldStepModeToggle;
    juce::TextEditor aaxPluginIdText;
    juce::ToggleButton legacyPluginIdToggle;

    juce::Label processingLabel;
    juce::TextEditor processingInfoText;
    juce::ToggleButton highestQualityToggle;

    juce::Label productNameLabel;
    juce::ShapeButton logoButton;
    juce::TextEditor aboutText;
    juce::TextButton websiteButton, twitterButton, facebookButton;

    int latencySamples = 0;
    double sampleRate = 0.0;
    int wrapperType = 0;
    ParamController* controller = nullptr;

    /** The parent of the page on view; a plain component. */
    juce::Component pageArea;
    juce::Component pages[8];
    juce::ToggleButton tabButtons[8];
    MenuMarker updateMarker;

private:
    int S (float v) const { return (int) (v * scale); }
    void openLink (const juce::String& address);
    void setAaxOption (bool on, const char* key);

    // The "Local Data" operations; an import under way keeps its button off, and the page waits
    // for it when it closes.
    LocalDataOperations localData { this, [this] (bool busy) { importButton.setEnabled (! busy); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (SettingsOverlay)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsOverlay)
};

// The preferences page as the settings button opens it: its controls set from the preferences,
// the settings file and the processor, and its About and Processing texts.
#include "framework/editor/base/VelmoraLabsEditor.h"

#include "framework/core/aax/AaxOptions.h"
#include "framework/core/parameters/NumberText.h"
#include "framework/editor/about/AboutText.h"
#include "framework/editor/preferences/SettingsOverlay.h"

void VelmoraLabsEditor::openSettingsPage()
{
    auto& processor = getVelmoraLabsProcessor();
    const int incrementMode = NumberText::readLeadingInt (settingsValue ("sliderIncrement", "mode"));
    // A latency the tick has not announced yet is the one the page shows.
    const int latency = processor.latencyChangedFromEditor.load() ? processor.pendingLatency.load()
                                                                  : processor.getLatencySamples();

    auto page = std::make_unique<SettingsOverlay> ("SETTINGS", (int) processor.wrapperType, controller, this);
    auto& globals = processor.globalParams;
    const int sliderMode = globals.getParameter (GlobalParamList::sliderMode).getIntValue();
    // Only the two known modes set the linear and velocity toggles, one on and one off; any other
    // value leaves both as the page built them.
    if (sliderMode == 1 || sliderMode == 0)
    {
        page->linearButton.setToggleState (sliderMode == 1, juce::dontSendNotification);
        page->velocityButton.setToggleState (sliderMode == 0, juce::dontSendNotification);
    }
    page->dragSensitivitySlider.setValue (globals.getParameter (GlobalParamList::mouseSensitivity).getValue(),
                                          juce::dontSendNotification);
    // Exactly one of the two increment toggles is on: 0 picks the mouse-buttons one, and any other
    // number, such as 2, picks the inverted one.
    page->invertButtonsToggle.setToggleState (incrementMode != 0, juce::dontSendNotification);
    page->mouseButtonsToggle.setToggleState (incrementMode == 0, juce::dontSendNotification);
    // Compared exactly, so only a scale of 1, 1.25 or 1.5 lights a button; a scale of 1.1 leaves
    // all three off.
    page->scale100Button.setToggleState (scale == 1.0f, juce::dontSendNotification);
    page->scale125Button.setToggleState (scale == 1.25f, juce::dontSendNotification);
    page->scale150Button.setToggleState (scale == 1.5f, juce::dontSendNotification);
    page->autoUpdateCheckToggle.setToggleState (globals.getParameter (GlobalParamList::checkForUpdate).getBoolValue(),
                                                juce::dontSendNotification);
    page->highestQualityToggle.setToggleState (processor.alwaysHighestQuality, juce::dontSendNotification);
    // Only the exact text "1" turns an AAX option on; any other stored text shows it off.
    page->oldStepModeToggle.setToggleState (settingsValue (AaxOptions::section, AaxOptions::forceOldStepMode) == "1",
                                            juce::dontSendNotification);
    page->legacyPluginIdToggle.setToggleState (settingsValue (AaxOptions::section, AaxOptions::useLegacyPluginId) == "1",
                                               juce::dontSendNotification);

    // The same latency feeds the page's field and its processing text, so the two agree even while
    // a change is still pending.
    page->latencySamples = latency;
    page->sampleRate = processor.getSampleRate();
    page->aboutText.setText (AboutText::makeAboutText (processor.wrapperType), false);
    page->processingInfoText.setText (AboutText::makeProcessingText (latency, processor.getSampleRate()), false);

    // An empty error text clears any error the status shows; the marker then takes updateAvailable
    // as it stands after updateVersionStatus.
    page->refreshUpdateStatus ({});
    updateVersionStatus();
    page->updateMarker.setVisible (updateAvailable);

    // The page is filled before it is handed over: after the move, page no longer points at it,
    // and the editor's dialog owns it.
    openDialogWindow (std::move (page));
}

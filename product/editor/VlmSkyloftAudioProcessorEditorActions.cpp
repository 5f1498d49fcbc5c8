// What the product editor does when the user acts on it: clicks and choices handed to the
// controls' parameters, the trim to equal loudness, its context-menu section and commands, its
// help regions and help texts.
#include "product/editor/VlmSkyloftAudioProcessorEditor.h"

#include "framework/core/parameters/NumberText.h"
#include "framework/core/presets/ParamController.h"
#include "framework/editor/help/DynamicHelpOverlay.h"
#include "framework/editor/help/HelpResources.h"
#include "framework/text/TextOfBytes.h"
#include "product/processor/ProductParameters.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"

#include <cmath>

extern const unsigned char kestrumHelpJson[];
extern const int kestrumHelpJsonSize;

namespace
{
/** The data id under which the processor publishes the output's loudness above the input's, dB. */
constexpr int loudnessDifferenceDataId = 8;

/** x rounded to the nearest integer, halves up. */
int roundHalfUp (float x) { return (int) std::floor (x + 0.5f); }

/** A setting's leading decimal integer; 0 when missing or not a number. */
int settingAsInt (ParamController& controller, const juce::String& section, const juce::String& key)
{
    juce::String text;
    controller.getSettingsValue (section, key, {}, text);
    return NumberText::readLeadingInt (text);
}
} // namespace

// The byte count comes from kestrumHelpJsonSize, so the text is read by that length rather than up
// to any terminator; registering again replaces the "help_json" text with the same bytes.
void VlmSkyloftAudioProcessorEditor::registerHelpTexts()
{
    setHelpResource ("help_json", textOfBytes ((const char*) kestrumHelpJson, (size_t) kestrumHelpJsonSize));
}

std::optional<float> VlmSkyloftAudioProcessorEditor::trimTarget (const Parameter& outputGain, const juce::var& cached)
{
    double difference = 0.0; // nothing measured yet, or not a number: no correction
    // Numbers convert directly; a bool counts as 0 or 1 dB.
    if (cached.isDouble() || cached.isInt() || cached.isInt64() || cached.isBool())
        difference = (double) cached;
    else if (cached.isString())
    {
        const auto text = cached.toString().trim();
        // Only text made of number characters is parsed, so "-2.5" gives -2.5 while "n/a" or an
        // empty string leaves the difference at 0.
        if (text.containsOnly ("0123456789.-+eE") && text.isNotEmpty())
            difference = text.getDoubleValue();
    }
    // A measurement that went wrong must not move the gain to an end of its range.
    if (! std::isfinite (difference))
        return std::nullopt;
    // The gain that cancels the difference is its negative: output 3 dB louder than input gives
    // -3, mapped into Output Gain's normalised range by the parameter itself.
    return outputGain.convertTo0to1 (-difference);
}

void VlmSkyloftAudioProcessorEditor::writeButtonParameter (juce::Button* button)
{
    // The button's own parameter is written first; only the trim button then also moves Output
    // Gain.
    writeParameterOf (*button);
    // An empty optional, from a non-finite measurement, leaves Output Gain where it is.
    if (button == &trimButton)
        if (const auto value = trimTarget (parameterAt (ProductParams::outputGain),
                                           productProcessor.getCachedValue (loudnessDifferenceDataId)))
            productProcessor.setParameterFromEditor (ProductParams::outputGain, *value);
}

void VlmSkyloftAudioProcessorEditor::comboBoxChanged (juce::ComboBox* box)
{
    // Selector ids are 1-based, so id 0 means no selection and is ignored, and preset n is id n +
    // 1.
    if (box == &presetComboBox)
    {
        // The base's handling, repeated: the product handles every box itself.
        if (const auto id = presetComboBox.getSelectedId(); id != 0)
        {
            controller->selectPreset (id - 1);
            // After a preset load the host is told that parameters changed, and its display is
            // refreshed if it is idle.
            productProcessor.notifyHostOfParameterChanges();
            productProcessor.updateHostDisplayIfIdle();
        }
        // Returning keeps the preset box from being written as a control's parameter.
        return;
    }

    // Every other box writes its choice to the parameter of the control row it belongs to.
    writeParameterOf (*box);
}

void VlmSkyloftAudioProcessorEditor::showContextMenu (const juce::MouseEvent& e, juce::PopupMenu& menu)
{
    using namespace ProductParams;
    // Fullscreen disables the size items and the Defaults submenu, and hides the base's scale
    // section.
    const bool windowed = ! isFullscreen;

    menu.addSectionHeader ("Detection");

    juce::PopupMenu slopes;
    auto& slope = parameterAt (targetSlope);
    // Each item's id is the base id plus the choice's value, so value 4 gives 80004; handleCommand
    // subtracts the base to get the choice back.
    for (int i = slope.getMinimumInt(); i <= slope.getMaximumInt(); ++i)
        slopes.addItem (commandTargetSlope + i, slope.getText (i) + " dB/Oct", true, slope.getIntValue() == i);
    menu.addSubMenu ("Target Slope", slopes);

    juce::PopupMenu factors;
    auto& factor = parameterAt (filterEnergyFactor);
    // Energy factors are listed from largest to smallest, with ids built the same way from 81000.
    for (int i = factor.getMaximumInt(); i >= factor.getMinimumInt(); --i)
        factors.addItem (commandEnergyFactor + i, factor.getText (i) + "%", true, factor.getIntValue() == i);
    menu.addSubMenu ("Filtered Energy Factor", factors);

    menu.addSeparator();
    menu.addItem (commandEqualLoudnessBypass, "Use Equal Loudness Bypass", true,
                  parameterAt (useEqualLoudnessBypass).getBoolValue());
    menu.addSeparator();

    juce::PopupMenu smoothing;
    const int smoothingChoice = parameterAt (analyzerSmoothing).getIntValue();
    // The three texts match ids 90010 to 90012, which handleCommand accepts by an inclusive range.
    const char* smoothingTexts[] = { "Raw", "1/12 oct", "Human" };
    for (int i = 0; i < 3; ++i)
        smoothing.addItem (commandSmoothing + i, smoothingTexts[i], true, smoothingChoice == i);
    menu.addSubMenu ("Analyzer Smoothing", smoothing);

    // These two ticks come from the controller's settings, not from parameters; a missing setting
    // reads as 0 and shows unticked.
    menu.addItem (commandFastAnimations, "Fast Animations", true, settingAsInt (*controller, "animations", "fast") != 0);
    menu.addItem (commandHighContrast, "High Contrast", true, settingAsInt (*controller, "highcontrast", "active") != 0);
    menu.addSeparator();

    menu.addSectionHeader ("Plugin Size");
    if (windowed)
        menu.addItem (commandFullscreen, "Fullscreen");
    else
        menu.addItem (commandExitFullscreen, "Exit Fullscreen");
    // The reset item stays in the menu but is greyed out in fullscreen.
    menu.addItem (commandResetSize, "Reset Plugin Size To Default", windowed);

    // Stored defaults are unscaled; one below the scaled minimum in both directions counts as none.
    const int storedW = settingAsInt (*controller, "custom_default_editor_size", "w");
    const int storedH = settingAsInt (*controller, "custom_default_editor_size", "h");
    // Revert is offered unless both stored dimensions fall below the thresholds; at scale 1.25
    // these are 863 wide and 500 plus the toolbar high, so a stored 0 × 0 counts as no custom
    // default.
    const bool customDefault = ! (storedW < roundHalfUp (690.0f * scale)
                                  && storedH < roundHalfUp (400.0f * scale) + toolbarHeight);
    juce::PopupMenu defaults;
    defaults.addItem (commandUseSizeAsDefault, "Use This Plugin's Size As New Default", windowed);
    defaults.addItem (commandRevertDefaultSize, "Revert To Factory Settings", windowed && customDefault);
    menu.addSubMenu ("Defaults", defaults, windowed);
    menu.addSeparator();

    // The base leaves its interface-scale section out in fullscreen.
    showScaleMenu = windowed;
    // showScaleMenu must be set before this call, since the base builds its scale section while
    // adding its items and showing the menu.
    VelmoraLabsEditor::showContextMenu (e, menu);
}

void VlmSkyloftAudioProcessorEditor::handleCommand (int id)
{
    using namespace ProductParams;
    // Any nonzero value becomes "0", and 0 or a missing setting becomes "1".
    auto flipSetting = [this] (const char* section, const char* key) {
        controller->setSettingsValue (section, key, settingAsInt (*controller, section, key) == 0 ? "1" : "0");
    };
    auto setChoice = [this] (int index, int choice) {
        // The plain choice is converted to the parameter's normalised 0 to 1 value before it
        // reaches the processor.
        productProcessor.setParameterFromEditor (index, parameterAt (index).convertTo0to1 (choice));
    };

    if (id == commandFullscreen)
        enterFullscreen();
    else if (id == commandExitFullscreen)
        exitFullscreen();
    else if (id == commandResetSize)
    {
        // The scale goes back to 1.0 first, so getDefaultSize returns the default at that scale.
        setScale (1.0f);
        const auto [w, h] = getDefaultSize();
        setEditorSize (w, h);
    }
    else if (id == commandUseSizeAsDefault)
        storeDefaultSize (juce::roundToInt ((float) getWidth() / scale),
                          juce::roundToInt ((float) (getHeight() - toolbarHeight) / scale));
    else if (id == commandRevertDefaultSize)
        storeDefaultSize (0, 0);
    else if (id == commandFastAnimations)
        flipSetting ("animations", "fast");
    else if (id == commandHighContrast)
        flipSetting ("highcontrast", "active");
    else if (id >= commandTargetSlope && id < commandTargetSlope + 1000)
        setChoice (targetSlope, id - commandTargetSlope);
    else if (id >= commandEnergyFactor && id < commandEnergyFactor + 9000)
        setChoice (filterEnergyFactor, id - commandEnergyFactor);
    else if (id >= commandSmoothing && id <= commandSmoothing + 2)
        setChoice (analyzerSmoothing, id - commandSmoothing);
    else if (id == commandEqualLoudnessBypass)
        setChoice (useEqualLoudnessBypass, parameterAt (useEqualLoudnessBypass).getBoolValue() ? 0 : 1);
    else
        VelmoraLabsEditor::handleCommand (id);

    // The button is resynced after every command, since fullscreen commands and the base's
    // commands can change isFullscreen.
    fullscreenButton.setToggleState (isFullscreen, juce::dontSendNotification);
}

void VlmSkyloftAudioProcessorEditor::addHelpRegions (DynamicHelpOverlay& overlay)
{
    // The base's regions are added before the product's.
    VelmoraLabsEditor::addHelpRegions (overlay);

    using Tip = DynamicHelpTip;
    // Controls on the display have bounds relative to it; adding the display's position turns them
    // into editor coordinates.
    const auto onDisplay = [this] (juce::Component& c) { return c.getBounds() + display.getPosition(); };

    overlay.addHelpRegion (fullscreenButton.getBounds(), "fullscreen", Tip::below);
    // The resize zones and handle get help only while windowed.
    if (! isFullscreen)
    {
        overlay.addHelpRegion (cornerZone, "resize", Tip::right);
        overlay.addHelpRegion (rightEdgeZone, "resizeH", Tip::right);
        overlay.addHelpRegion (bottomEdgeZone, "resizeV", Tip::below);
        overlay.addHelpRegion (onDisplay (resizeHandle), "resizeHandle", Tip::above);
    }
    // Regions follow the order of the control rows; rows without a help key get none.
    for (const auto& control : controls)
        if (control.helpKey != nullptr)
            overlay.addHelpRegion (sitsOnToolbar (control.kind) ? control.component.getBounds() : onDisplay (control.component),
                                   control.helpKey, control.tipSide);

    // The display's region starts 20 scaled pixels below the toolbar; its height is the editor
    // height less 170 scaled pixels, never below 0, so at scale 1 a 600-pixel-high editor gives
    // 430.
    overlay.addHelpRegion ({ display.getX(), toolbarHeight + roundHalfUp (20.0f * scale), display.getWidth(),
                             juce::jmax (0, getHeight() - roundHalfUp (170.0f * scale)) },
                           "display", Tip::above);
}

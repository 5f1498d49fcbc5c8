#include "framework/editor/base/VelmoraLabsEditor.h"

#include "framework/core/parameters/NumberText.h"
#include "framework/core/settings/SaveWhenLockFrees.h"
#include "framework/editor/tick/EditorRegistry.h"
#include "framework/editor/update/UpdateVersion.h"

#include <utility>

namespace
{
// Glyphs of the icon font that the symbol look draws.
juce::String glyph (juce::juce_wchar code) { return juce::String::charToString (code); }
} // namespace

VelmoraLabsEditor::VelmoraLabsEditor (VelmoraLabsAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      controller (&p.paramController),
      vlmProcessor (p)
{
    readVersionBookkeeping();

    sliderSettingsDirty = true;
    setOpaque (true);
    contentWidth = 400;
    contentHeight = 300;

    asyncUrl.addListener (this);

    toolbarHeight = scaled (28.0f);
    // The product editor applies the scale, toolbar height included, once it is built.
    readStoredScale();

    juce::LookAndFeel::setDefaultLookAndFeel (&overlayLookAndFeel);

    tooltipWindow.setLookAndFeel (&toolbarLookAndFeel);
    tooltipWindow.setOpaque (false);

    setUpToolbarButton (undoButton, toolbarSymbolLookAndFeel, glyph (0xf060), {});
    setUpToolbarButton (redoButton, toolbarSymbolLookAndFeel, glyph (0xf061), {});
    helpButton.setRepaintsOnMouseActivity (true);
    helpButton.setColour (juce::TextButton::textColourOnId, juce::Colours::orange);
    setUpToolbarButton (helpButton, toolbarSymbolLookAndFeel, glyph (0xf128), {});
    setUpToolbarButton (settingsButton, toolbarSymbolLookAndFeel, glyph (0xf013), {});
    setUpToolbarButton (editionButton, toolbarSymbolLookAndFeel, glyph (0xf13e), {});
    setUpToolbarButton (stateAButton, toolbarABLookAndFeel, {}, "State A");
    setUpToolbarButton (stateBButton, toolbarBALookAndFeel, {}, "State B");
    setUpToolbarButton (copyAToBButton, toolbarLookAndFeel, "A > B", "Copy A to B");
    setUpToolbarButton (copyBToAButton, toolbarLookAndFeel, "A < B", "Copy B to A");

    presetComboBox.widthCap = -1;
    presetComboBox.setLookAndFeel (&toolbarLookAndFeel);
    presetComboBox.setEditableText (false);
    presetComboBox.setJustificationType (juce::Justification::centredLeft);
    fillPresetComboBox();
    presetComboBox.addListener (this);
    // Another process's instance saves presets without moving this process's change counter:
    // the list looks at the settings file as it opens.
    presetComboBox.onListOpening = [this]
    {
        controller->reloadSettingsIfChanged();
        applySettingsChanges();
        updatePresetControls();
    };
    presetComboBox.setSelectedId (controller->params->currentIndex + 1, juce::dontSendNotification);
    addAndMakeVisible (presetComboBox);

    setUpToolbarButton (previousPresetButton, toolbarSymbolLookAndFeel, glyph (0xf0d8), {});
    setUpToolbarButton (nextPresetButton, toolbarSymbolLookAndFeel, glyph (0xf0d7), {});

    curtain.setPaintingIsUnclipped (true);
    curtain.setAlwaysOnTop (true);
    addAndMakeVisible (curtain);

    addKeyListener (this);

    // The first tick mirrors every value into the controls.
    auto& params = *controller->params;
    for (int i = 0; i < params.getNumParameters(); ++i)
        params.getParameter (i).setDirty (Parameter::dirtyEditor);

    tickCount = 0;
    notificationTickCount = 0;
    busyCount.store (0);

    EditorRegistry::add (*this);

    setOpaque (true);
    juce::Component::unfocusAllComponents();

    // Inside a product editor's construction this is still the base's own setFrameRate.
    setFrameRate (readStoredFrameRate());
}

VelmoraLabsEditor::~VelmoraLabsEditor()
{
    timerThread.stopThread (tickThreadStopMs);

    // Ticks run on the message thread, so a tick still counted here while on the message thread
    // is this editor's own, further up the stack: waiting for it would never end. The registry
    // leaves the count of an editor removed during its tick alone.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        while (busyCount.load() > 0)
            juce::Thread::sleep (10);

    EditorRegistry::remove (*this);

    // No tick of this editor writes what still waits for another process's hold of the settings
    // lock once it ends: a job waits for it in the editor's place. After a wait that gave up,
    // nothing waits: it was lost, and said to be.
    if (controller != nullptr)
    {
        auto& preferences = getVelmoraLabsProcessor().globalParams;
        WaitingChanges waiting { controller->settingsFileName(), SettingsFile::takeUnsavedChanges(), preferences.getFileName(),
                                 preferences.takeUnsavedValues() };
        if (settingsLockWatch().phase != SettingsLockWatch::Phase::gaveUp)
            saveWhenLockFrees (std::move (waiting));
    }

    juce::PopupMenu::dismissAllActiveMenus();

    // A hung lookup ends within the stop time-out: the fetcher's transfer is cancellable.
    if (asyncUrl.isThreadRunning())
    {
        asyncUrl.cancel();
        asyncUrl.stopThread (urlThreadStopMs);
    }
    asyncUrl.removeListener (this);

    // The boxes first (a question asked over the dialog window), then the window itself.
    dialogs.closeAll();
    dialogContent = nullptr;
    dialogWindow.reset();

    if (helpOverlay != nullptr)
    {
        removeChildComponent (helpOverlay.get());
        helpOverlay.reset();
        tooltipWindow.setEnabled (true);
    }

    if (infoBanner != nullptr)
    {
        removeChildComponent (infoBanner.get());
        infoBanner->setLookAndFeel (nullptr);
        infoBanner.reset();
    }

    removeKeyListener (this);
}

//==============================================================================
juce::String VelmoraLabsEditor::settingsValue (const juce::String& section, const juce::String& key) const
{
    juce::String value;
    controller->getSettingsValue (section, key, {}, value);
    return value;
}

void VelmoraLabsEditor::readVersionBookkeeping()
{
    const auto& running = productIdentity().version;
    latestVersion = running;
    updateAvailable = false;

    auto knownVersion = settingsValue ("last_update_check", "version");
    const auto storedVersion = settingsValue ("current_version", "version");

    // A new build (or a first start) forgets what earlier lookups found.
    if (storedVersion != running)
    {
        // Kept with the file's next write: opening an editor only reads the user's file.
        controller->setSettingsValueWithNextWrite ("current_version", "version", running, true);
        controller->setSettingsValueWithNextWrite ("last_update_check", "version", running, true);
        knownVersion = running;
    }

    if (knownVersion != latestVersion)
        latestVersion = knownVersion;
}

float VelmoraLabsEditor::parseStoredScale (const juce::String& text)
{
    const auto value = text.replace (",", ".").getDoubleValue();
    // Written so that a NaN ends as 1.0 too.
    if (! (value >= 1.0))
        return 1.0f;
    return (float) juce::jmin (value, 1.5);
}

void VelmoraLabsEditor::readStoredScale()
{
    const auto stored = settingsValue ("ui_scale", "scale");
    if (stored.isNotEmpty())
        scale = parseStoredScale (stored);
    else
        controller->setSettingsValueWithNextWrite ("ui_scale", "scale", "1.0");
}

int VelmoraLabsEditor::parseStoredFrameRate (const juce::String& text)
{
    return NumberText::readLeadingInt (text);
}

int VelmoraLabsEditor::readStoredFrameRate()
{
    juce::String stored;
    if (controller->getSettingsValue ("refreshRate", "fps", {}, stored))
        return parseStoredFrameRate (stored);

    // As every key the editor only reads at open: with the file's next write.
    controller->setSettingsValueWithNextWrite ("refreshRate", "fps", juce::String (defaultFrameRate));
    return defaultFrameRate;
}

void VelmoraLabsEditor::setUpToolbarButton (juce::ToggleButton& button, juce::LookAndFeel& look,
                                            const juce::String& text, const juce::String& tooltip)
{
    button.setLookAndFeel (&look);
    button.setButtonText (text);
    if (tooltip.isNotEmpty())
        button.setTooltip (tooltip);
    button.addListener (this);
    addAndMakeVisible (button);
}

void VelmoraLabsEditor::fillPresetComboBox()
{
    // The user presets after a separator, those of empty slots disabled.
    const auto presets = controller->getPresetList();
    bool separated = false;
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const auto& preset = presets[(size_t) i];
        if (preset.user && ! std::exchange (separated, true))
            presetComboBox.addSeparator();
        presetComboBox.addPreset (shownText (preset.name), i + 1);
        if (preset.user)
            presetComboBox.setItemEnabled (i + 1, preset.filled);
    }
}

//==============================================================================
int VelmoraLabsEditor::clampFrameRate (int fps)
{
    // Unsigned, so that a negative rate counts as a very high one.
    if ((unsigned int) fps > (unsigned int) maxFrameRate)
        return maxFrameRate;
    return juce::jmax (minFrameRate, fps);
}

void VelmoraLabsEditor::setFrameRate (int fps)
{
    frameRate = clampFrameRate (fps);
    timerThread.stopThread (tickThreadStopMs);
    timerThread.editor = this;
    timerThread.editorSerial = EditorRegistry::serialOf (this);
    timerThread.intervalMs = 1000 / frameRate;
    timerThread.startThread();
}

void VelmoraLabsEditor::setTickClock (std::shared_ptr<TickClock> clock)
{
    timerThread.stopThread (tickThreadStopMs);
    timerThread.clock = clock != nullptr ? std::move (clock) : TickClock::system();
    if (timerThread.editor != nullptr)
        timerThread.startThread();
}

//==============================================================================
int VelmoraLabsEditor::compareVersions (const juce::String& a, const juce::String& b)
{
    return UpdateVersion::compare (a, b);
}

void VelmoraLabsEditor::updateVersionStatus()
{
    const auto latest = settingsValue ("last_update_check", "version");
    const auto& running = productIdentity().version;

    latestVersion = running;
    updateAvailable = false;

    const auto order = compareVersions (latest, running);
    if (order != 0)
    {
        latestVersion = latest;
        updateAvailable = order > 0;
    }
}

//==============================================================================
//==============================================================================
void VelmoraLabsEditor::dialogClosed (VLMDialog* closed)
{
    // The owner lets go of the closed window first, so that it is deleted exactly once.
    std::unique_ptr<VLMDialog> owned (closed != nullptr && closed == dialogWindow.get() ? dialogWindow.release() : closed);

    // The content belongs to the window that goes now.
    dialogContent = nullptr;
    owned.reset();
    dialogWindow.reset();
}

//==============================================================================

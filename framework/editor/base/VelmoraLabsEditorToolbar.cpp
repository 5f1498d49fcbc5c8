// What the toolbar's buttons do, the copy and paste keys, and the removal of banners, help
// overlays and dialogs that report they are finished. The presets, A/B states and the undo
// history are the controller's; the editor drives them and then tells the host.
#include "framework/editor/base/VelmoraLabsEditor.h"

#include "framework/editor/preferences/PreferencesLinks.h"
#include "platform/mac/DesktopLauncher.h"

void VelmoraLabsEditor::buttonClicked (juce::Button* button)
{
    auto& processor = getVelmoraLabsProcessor();
    // Presets and undo change the values the host shows; refreshing also lets the processor take
    // them when the audio thread is idle.
    const auto tellHost = [&processor] (bool refresh) {
        processor.notifyHostOfParameterChanges();
        if (refresh)
            processor.updateHostDisplayIfIdle();
    };

    if (button == &undoButton)
    {
        if (controller->undo())
            tellHost (true);
    }
    else if (button == &redoButton)
    {
        if (controller->redo())
            tellHost (true);
    }
    else if (button == &previousPresetButton || button == &nextPresetButton)
    {
        if (controller->selectAdjacentPreset (button == &nextPresetButton))
            tellHost (true);
    }
    else if (button == &stateAButton || button == &stateBButton)
    {
        // Each button shows while its own side is active and switches to the other.
        const bool toB = button == &stateAButton;
        if (controller->params->activeIsB != toB)
        {
            controller->switchAB();
            tellHost (false);
        }
    }
    else if (button == &copyAToBButton)
    {
        controller->copyAToB();
        tellHost (false);
    }
    else if (button == &copyBToAButton)
    {
        controller->copyBToA();
        tellHost (false);
    }
    else if (button == &helpButton)
    {
        if (helpButton.getToggleState())
            startHelpMode();
        else
            endHelpMode();
    }
    else if (button == &settingsButton)
    {
        openSettingsPage();
    }
    else if (button == &editionButton)
    {
        desktop::open (preferencesLinks::productPage());
    }
}

bool VelmoraLabsEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (! key.getModifiers().isCommandDown())
        return false;

    // Letters arrive in upper case on macOS and in lower case with Ctrl on Linux.
    const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
    if (code == 'V')
    {
        pasteStateFromClipboard();
        return true;
    }
    if (code == 'C')
    {
        copyStateToClipboard();
        return true;
    }
    return false;
}

void VelmoraLabsEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (infoBanner != nullptr && source == infoBanner.get())
    {
        removeChildComponent (infoBanner.get());
        infoBanner->setLookAndFeel (nullptr);
        infoBanner.reset();
    }
    else if (helpOverlay != nullptr && source == helpOverlay.get())
    {
        endHelpMode();
    }

    // Whatever finished, an open dialog goes too: a dialog asks to close this way.
    if (dialogWindow != nullptr)
    {
        dialogContent = nullptr;
        dialogWindow.reset();
    }
}

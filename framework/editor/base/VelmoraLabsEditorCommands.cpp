// The base editor's context menu and the dispatcher of every editor menu's command ids: scale,
// instance name, the preset dialogs and the state items.
#include "framework/editor/base/VelmoraLabsEditor.h"

#include "framework/editor/menu/EditorCommands.h"
#include "framework/editor/overlays/AddUserPresetOverlay.h"
#include "framework/editor/overlays/CannotCreatePresetOverlay.h"
#include "framework/editor/overlays/DeleteUserPresetOverlay.h"
#include "framework/editor/overlays/EditInstanceNameOverlay.h"
#include "framework/editor/overlays/OverwriteDefaultPresetOverlay.h"
#include "framework/editor/overlays/OverwriteUserPresetOverlay.h"
#include "framework/editor/overlays/RevertDefaultPresetOverlay.h"
#include "framework/editor/sharing/SharePresetOverlay.h"
#include "framework/editor/sharing/StateCode.h"

// Copies the given menu, fills the copy with the editor's items (scale, instance name, presets,
// state) and opens it at the click point. The id the user picks reaches handleCommand later,
// through menuResultCallback.
void VelmoraLabsEditor::showContextMenu (const juce::MouseEvent& e, juce::PopupMenu& menu)
{
    // The caller's menu stays as it was: the items go into a copy.
    juce::PopupMenu items (menu);
    // The look and feel goes on the copy only, with the scale that applyScaleToComponents last
    // gave it.
    items.setLookAndFeel (&contextMenuLookAndFeel);
    editorCommands::addContextMenuItems (items, showScaleMenu, scale, shownText (getVelmoraLabsProcessor().instanceName));

    // Asynchronous: the result arrives through menuResultCallback, with null once the editor is gone.
    const auto at = e.getMouseDownScreenPosition();
    // A zero-sized target area at the mouse-down screen position makes the menu open at the click
    // point.
    items.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 0, 0 }),
                         juce::ModalCallbackFunction::forComponent (menuResultCallback, static_cast<juce::Component*> (this)));
}

void VelmoraLabsEditor::menuResultCallback (int result, juce::Component* editor)
{
    // A null editor fails the cast, so a menu that outlives its editor does nothing.
    if (auto* target = dynamic_cast<VelmoraLabsEditor*> (editor))
        target->handleCommand (result);
}

void VelmoraLabsEditor::handleCommand (int id)
{
    using namespace editorCommands;
    auto& processor = getVelmoraLabsProcessor();

    // Scale ids are tried before the switch. scaleOfCommand gives a positive scale for a scale id,
    // and setScale applies it; any result of zero or less falls through to the other commands.
    if (const auto newScale = scaleOfCommand (id); newScale > 0.0f)
    {
        setScale (newScale);
        return;
    }

    switch (id)
    {
        case resetPreset:
            // The host is told after the values are restored, so it sees the preset's values and
            // not the edited ones.
            controller->restorePresetValues();
            processor.notifyHostOfParameterChanges();
            processor.updateHostDisplayIfIdle();
            break;

        case saveUserPreset:
        {
            // The slot is looked for again when the user confirms: another instance may take it.
            if (controller->hasFreeUserPresetSlot())
                openDialogWindow (std::make_unique<AddUserPresetOverlay> ("CREATE USER PRESET", controller));
            else
                openDialogWindow (std::make_unique<CannotCreatePresetOverlay> ("ALL USER PRESET SLOTS IN USE"));
            break;
        }

        case overwriteUserPreset:
        {
            // The slot and text are captured now. renamePresetFromDialog passes them back to
            // overwriteUserPreset, which reports changedElsewhere if the preset no longer matches
            // them.
            auto dialog = std::make_unique<OverwriteUserPresetOverlay> ("OVERWRITE USER PRESET", controller);
            const auto current = controller->getCurrentPresetForConfirmation();
            dialog->presetIndex = current.slot;
            dialog->presetText = current.text;
            openDialogWindow (std::move (dialog));
            break;
        }

        case deleteUserPreset:
        {
            // The slot and text captured here are what deletePresetFromDialog hands to
            // deleteUserPreset, so the delete is checked against the preset the user saw.
            auto dialog = std::make_unique<DeleteUserPresetOverlay> ("DELETE USER PRESET");
            const auto current = controller->getCurrentPresetForConfirmation();
            dialog->presetIndex = current.slot;
            dialog->presetName = current.name;
            dialog->presetText = current.text;
            openDialogWindow (std::move (dialog));
            break;
        }

        case copyState: copyStateToClipboard(); break;
        case pasteState: pasteStateFromClipboard(); break;
        // The code is built from the controller's state when the dialog opens; later edits do not
        // change it.
        case shareState: openDialogWindow (std::make_unique<SharePresetOverlay> (stateCode::build (*controller))); break;
        case saveDefaultState: openDialogWindow (std::make_unique<OverwriteDefaultPresetOverlay> ("OVERWRITE DEFAULT PRESET")); break;
        case revertDefaultState: openDialogWindow (std::make_unique<RevertDefaultPresetOverlay> ("REVERT DEFAULT PRESET")); break;
        case renameInstance: openDialogWindow (std::make_unique<EditInstanceNameOverlay> ("RENAME INSTANCE", &processor)); break;
        default: break;
    }
}

// dialogContent is a raw pointer into the dialog window's content. The editor hears the overlay's
// change and action messages, the latter in actionListenerCallback, and the window's events.
void VelmoraLabsEditor::openDialogWindow (std::unique_ptr<WindowOverlay> content)
{
    // The open dialog goes first, with its content and whatever the user had not confirmed in it.
    dialogContent = nullptr;
    // The pointer is cleared before the window is destroyed, so it never points at a freed
    // overlay.
    dialogWindow.reset();

    // The pointer is taken before the move, because content is empty once moved into
    // VLMDialog::show.
    auto* overlay = content.get();
    dialogWindow = VLMDialog::show (std::move (content), scale, *this);
    dialogContent = overlay;
    overlay->addChangeListener (this);
    overlay->addActionListener (this);
    dialogWindow->addListener (this);
}

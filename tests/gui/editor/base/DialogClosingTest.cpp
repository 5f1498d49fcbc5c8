// The editor's one dialog window: its close button deletes it once and leaves the editor
// without a dialog.
#include "framework/editor/overlays/CannotCreatePresetOverlay.h"
#include "gui/editor/support/EditorRig.h"

using namespace kestrum::test;

namespace
{
void openDialog (VelmoraLabsEditor& editor)
{
    auto overlay = std::make_unique<CannotCreatePresetOverlay> ("Presets");
    editor.dialogContent = overlay.get();
    editor.dialogWindow = VLMDialog::show (std::move (overlay), editor.scale, editor);
    editor.dialogWindow->addListener (&editor);
}
} // namespace

TEST (DialogClosing, TheCloseButtonDeletesTheWindowOnce)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.setSize (500, 300);
    editor.setFrameRate (100);
    TestWindow window (editor);
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 4; }));

    openDialog (editor);
    juce::Component::SafePointer<VLMDialog> dialog (editor.dialogWindow.get());
    ASSERT_TRUE (pumpUntil ([&] { return dialog->isShowing(); }));
    auto* closeButton = dialog->getCloseButton();
    ASSERT_NE (closeButton, nullptr);
    captureScreen (dialog->getScreenBounds(), "dialog");

    click (*closeButton, closeButton->getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return dialog == nullptr; }));
    EXPECT_EQ (editor.dialogWindow, nullptr);
    EXPECT_EQ (editor.dialogContent, nullptr);

    // A second dialog after the first: the editor holds at most one, and closing the editor
    // with one open deletes it with the editor.
    openDialog (editor);
    dialog = editor.dialogWindow.get();
    rig.editor.reset();
    EXPECT_EQ (dialog, nullptr);
}

TEST (DialogClosing, ANullDialogDeletesNothing)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.dialogClosed (nullptr);
    EXPECT_EQ (editor.dialogWindow, nullptr);
    EXPECT_EQ (editor.dialogContent, nullptr);
}

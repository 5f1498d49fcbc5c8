// The preset confirmation dialogs in their window: size and buttons per scale, what each button
// sends, and their messages kept inside the dialog.
#include "framework/editor/overlays/CannotCreatePresetOverlay.h"
#include "framework/editor/overlays/DeleteUserPresetOverlay.h"
#include "framework/editor/overlays/OverwriteDefaultPresetOverlay.h"
#include "framework/editor/overlays/RevertDefaultPresetOverlay.h"
#include "gui/support/GuiTest.h"
#include "support/DialogHost.h"

#include <functional>

using namespace kestrum::test;

namespace
{
// Maps a kind key to a dialog; any key not matched above, "full" included, falls through to the
// cannot-create dialog. The delete dialog gets a long name holding double quotes, set before the
// caller shows it.
std::unique_ptr<ConfirmationOverlay> makeDialog (const juce::String& kind)
{
    if (kind == "overwrite")
        return std::make_unique<OverwriteDefaultPresetOverlay> ("OVERWRITE DEFAULT PRESET");
    if (kind == "revert")
        return std::make_unique<RevertDefaultPresetOverlay> ("REVERT DEFAULT PRESET");
    if (kind == "delete")
    {
        auto dialog = std::make_unique<DeleteUserPresetOverlay> ("DELETE USER PRESET");
        dialog->presetName = "Warm \"Vintage\" Lead Vocal Preset";
        return dialog;
    }
    return std::make_unique<CannotCreatePresetOverlay> ("ALL USER PRESET SLOTS IN USE");
}

// The editor window hosts the DialogHost at 200 x 150; the destructor drops the dialog before the
// editor so no dialog window outlives the window it was opened over.
class ConfirmationDialogs : public ::testing::Test
{
protected:
    ConfirmationDialogs() { editor = std::make_unique<TestWindow> (host, juce::Point<int> { 200, 150 }); }
    ~ConfirmationDialogs() override
    {
        host.dialog.reset();
        editor.reset();
    }

    // Sets the host's scale before opening, so the dialog is laid out at that scale from the
    // start. The returned reference is valid only while host.dialog still holds this dialog, until
    // the next open or close.
    ConfirmationOverlay& open (const juce::String& kind, float scale = 1.0f)
    {
        host.scale = scale;
        auto dialog = makeDialog (kind);
        // Taken before the move, because the unique_ptr is empty afterwards and the host owns the
        // dialog from then on.
        auto& d = *dialog;
        host.openDialogWindow (std::move (dialog));
        // Returns once the window is on screen, so snapshots and clicks reach real pixels.
        waitUntilViewable (*host.dialog);
        return d;
    }

    DialogHost host;
    std::unique_ptr<TestWindow> editor;
};
} // namespace

TEST_F (ConfirmationDialogs, SizeAndButtonsPerScale)
{
    // An empty cancel rectangle stands for a dialog with no cancel button. buttonScale is the
    // scale the buttons' look-and-feel ends up with. Sizes grow with scale, e.g. overwrite 330 x
    // 140 becomes 495 x 210 at 1.5.
    struct Case { const char* kind; float scale; juce::Point<int> size; juce::Rectangle<int> confirm, cancel; float buttonScale; };
    const Case cases[] = {
        { "overwrite", 1.0f, { 330, 140 }, { 196, 102, 120, 26 }, { 114, 102, 80, 26 }, 1.0f },
        { "revert", 1.0f, { 360, 140 }, { 241, 103, 110, 26 }, { 159, 103, 80, 26 }, 1.0f },
        { "delete", 1.0f, { 320, 110 }, { 201, 73, 110, 26 }, { 119, 73, 80, 26 }, 1.0f },
        { "full", 1.0f, { 320, 110 }, { 226, 74, 80, 22 }, {}, 1.0f },
        { "overwrite", 1.5f, { 495, 210 }, { 294, 152, 180, 39 }, { 171, 152, 120, 39 }, 1.5f },
        { "revert", 1.5f, { 540, 210 }, { 361, 154, 165, 39 }, { 238, 154, 120, 39 }, 1.5f },
        // The delete dialog's buttons keep the look of scale 1.
        { "delete", 1.5f, { 480, 165 }, { 301, 109, 165, 39 }, { 178, 109, 120, 39 }, 1.0f },
        { "full", 1.5f, { 480, 165 }, { 339, 111, 120, 33 }, {}, 1.5f },
    };
    for (const auto& c : cases)
    {
        auto& dialog = open (c.kind, c.scale);
        SCOPED_TRACE (juce::String (c.kind) + " at " + juce::String (c.scale));
        EXPECT_EQ (juce::Point<int> (dialog.getWidth(), dialog.getHeight()), c.size);
        EXPECT_EQ (dialog.confirmButton.getBounds(), c.confirm);
        // A missing cancel button is compared as an empty rectangle, matching the {} entries of
        // the "full" cases.
        EXPECT_EQ (dialog.cancelButton != nullptr ? dialog.cancelButton->getBounds() : juce::Rectangle<int>(), c.cancel);
        EXPECT_EQ (dialog.lfOverlay.scale, c.buttonScale);
        snapshot (dialog, juce::String (c.kind) + "-" + juce::String (c.scale));
    }

    // The overwrite dialog is built wider and takes its width when shown.
    OverwriteDefaultPresetOverlay built ("OVERWRITE DEFAULT PRESET");
    // Built without a host it is 360 wide, yet opened at scale 1 it measures 330.
    EXPECT_EQ (built.getWidth(), 360);
}

TEST_F (ConfirmationDialogs, ConfirmSendsTheActionThenClosesAndTheOtherButtonsOnlyClose)
{
    struct Case { const char* kind; const char* confirmText; const char* action; };
    // The "full" dialog sends no action, so clicking its confirm button should produce only
    // "close".
    for (const auto c : { Case { "overwrite", "Yes, overwrite", "overwriteDefaultPresetOverlay_overwrite" },
                          Case { "revert", "Yes, Delete", "revertDefaultPresetOverlay_revert" },
                          Case { "delete", "Yes, Delete", "deleteUserPresetOverlay_delete" },
                          Case { "full", "Ok", "" } })
    {
        SCOPED_TRACE (c.kind);
        auto* dialog = &open (c.kind);
        EXPECT_EQ (dialog->confirmButton.getButtonText(), c.confirmText);
        bool aliveAtAction = false;
        // Records whether the host still holds the dialog when an action arrives; this is expected
        // to be true exactly when an action is sent, so a dialog that closes before sending fails.
        host.onAction = [&] (const juce::String&) { aliveAtAction = host.dialog != nullptr; };
        click (dialog->confirmButton, dialog->confirmButton.getLocalBounds().getCentre());
        // Button results are posted, so events appear only after the message queue is pumped.
        handlePostedMessages();
        std::vector<juce::String> expected;
        if (juce::String (c.action).isNotEmpty())
            expected.push_back ("action:" + juce::String (c.action));
        expected.push_back ("close");
        EXPECT_EQ (host.events, expected);
        EXPECT_EQ (aliveAtAction, expected.size() == 2);
        EXPECT_EQ (host.dialog, nullptr);
        host.events.clear();

        // Reopened because confirming closed the first one; the cannot-create dialog has no cancel
        // button, so only its confirm path is checked.
        dialog = &open (c.kind);
        if (dialog->cancelButton != nullptr)
        {
            EXPECT_EQ (dialog->cancelButton->getButtonText(), "Cancel");
            click (*dialog->cancelButton, dialog->cancelButton->getLocalBounds().getCentre());
            handlePostedMessages();
            EXPECT_EQ (host.events, (std::vector<juce::String> { "close" }));
            EXPECT_EQ (host.dialog, nullptr);
            host.events.clear();
        }
    }
}

TEST_F (ConfirmationDialogs, MessagesWrapInsideTheDialog)
{
    // Pixels darker than 0.45 brightness count as text on the light grey background.
    const auto dark = [] (juce::Colour c) { return c.getBrightness() < 0.45f; };
    struct Case { const char* kind; float scale; int firstLineTop; };
    for (const auto c : { Case { "overwrite", 1.0f, 22 }, Case { "delete", 1.0f, 22 }, Case { "revert", 1.0f, 22 },
                          Case { "full", 1.0f, 22 }, Case { "overwrite", 1.5f, 33 }, Case { "delete", 1.5f, 18 } })
    {
        SCOPED_TRACE (juce::String (c.kind) + " at " + juce::String (c.scale));
        auto& dialog = open (c.kind, c.scale);
        const auto image = snapshot (dialog, juce::String (c.kind) + "-" + juce::String (c.scale));
        // From row 6 down to 8 pixels above the confirm button, e.g. delete at scale 1 (confirm at
        // y 73) gives rows 6 to 70.
        const auto textArea = juce::Rectangle<int> (0, 6, dialog.getWidth(), dialog.confirmButton.getY() - 8);
        const auto text = boundsWhere (image, dark, textArea);
        ASSERT_FALSE (text.isEmpty()) << "no message";
        EXPECT_GE (text.getX(), dialog.corner - 1);
        EXPECT_LE (text.getRight(), dialog.getWidth() - dialog.corner + 1) << "a line runs into the right margin";
        // At scale 1 the ink must be at least 21 pixels tall (1.5 × 14 × 1); at 1.5 it must be at
        // least 31.5.
        EXPECT_GE (text.getBottom() - text.getY(), 1.5 * 14 * c.scale) << "the message fits on one line?";
        // The delete dialog's first baseline stays at 30 at every scale; the others move down.
        EXPECT_NEAR (text.getY(), c.firstLineTop, 3);
    }
}

// A preset's name is the user's own: line breaks in it are shown as escapes, and a long one is
// cut as every name is, so the question keeps its two lines, above the buttons.
TEST_F (ConfirmationDialogs, APresetNameWithLineBreaksKeepsTheQuestionOnItsLines)
{
    const auto dark = [] (juce::Colour c) { return c.getBrightness() < 0.45f; };
    // One name has four line breaks and further control characters; the other is "Long name "
    // repeated 500 times, 5000 characters.
    for (const auto& name : { juce::String ("Mine\n\n\n\n\033[2JFake"), juce::String::repeatedString ("Long name ", 500) })
    {
        SCOPED_TRACE (name.substring (0, 10));
        // Built directly rather than through makeDialog so each test name can be set before
        // showing.
        auto dialog = std::make_unique<DeleteUserPresetOverlay> ("DELETE USER PRESET");
        dialog->presetName = name;
        auto& shown = *dialog;
        host.openDialogWindow (std::move (dialog));
        waitUntilViewable (*host.dialog);

        const auto image = snapshot (shown, "line-breaks");
        const auto text = boundsWhere (image, dark, { 0, 6, shown.getWidth(), shown.confirmButton.getY() - 8 });
        ASSERT_FALSE (text.isEmpty()) << "no message";
        // At most 46 pixels of ink: two lines of 21 plus 4 pixels of slack.
        EXPECT_LE (text.getHeight(), 2 * 1.5 * 14 + 4) << "two lines at most";
        // Beside the buttons, below the question, nothing is written.
        const auto besideButtons = juce::Rectangle<int> (0, shown.confirmButton.getY(), shown.cancelButton->getX() - 2,
                                                         shown.getHeight() - shown.confirmButton.getY());
        EXPECT_TRUE (boundsWhere (image, dark, besideButtons).isEmpty()) << "the question runs into the buttons' row";
        // The dialog is dropped before the next name so each name opens in a fresh window; shown
        // dangles after this.
        host.dialog.reset();
    }
}

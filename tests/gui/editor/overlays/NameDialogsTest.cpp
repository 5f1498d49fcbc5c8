// The preset and instance name dialogs, shown in their window as the editor shows them and used
// through real keys and clicks: layout per scale, what the name field accepts, the name checks
// against the real preset slots and instance registry, and what Return, the buttons and Escape do.
#include "framework/core/presets/ParamController.h"
#include "framework/core/processor/InstanceRegistry.h"
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/core/support/TestProcessor.h"
#include "framework/editor/overlays/AddUserPresetOverlay.h"
#include "framework/editor/overlays/EditInstanceNameOverlay.h"
#include "framework/editor/overlays/OverwriteUserPresetOverlay.h"
#include "gui/support/GuiTest.h"
#include "support/DialogHost.h"

#include <X11/keysym.h>

using namespace kestrum::test;

namespace
{
class NameDialogs : public ::testing::Test
{
protected:
    // The editor window hosts the DialogHost at 200 x 150; dialogs open over it.
    NameDialogs() { editor = std::make_unique<TestWindow> (host, juce::Point<int> { 200, 150 }); }
    // The dialog is dropped before the editor window it was opened over.
    ~NameDialogs() override
    {
        host.dialog.reset();
        editor.reset();
    }

    // Returns the concrete dialog type so tests reach its own fields. The reference is taken
    // before ownership moves into the host and stays valid until the next open or close.
    template <typename Dialog>
    Dialog& open (std::unique_ptr<Dialog> dialog)
    {
        auto& d = *dialog;
        host.openDialogWindow (std::move (dialog));
        waitUntilViewable (*host.dialog);
        return d;
    }

    /** Replaces the field's text as a user would: click, select all, delete, type. */
    static void retype (juce::TextEditor& field, const juce::String& text)
    {
        // Clicking near the field's left edge gives it keyboard focus, so the keys below reach it.
        click (field, { 5, field.getHeight() / 2 });
        pressKey (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
        pressKey (juce::KeyPress (juce::KeyPress::backspaceKey));
        // Typed text passes through the field's filter, so the field may end up holding less than
        // text.
        typeText (text);
        // Pumps posted messages so the dialog has reacted to the new text, for example by updating
        // the confirm button's enabled state.
        handlePostedMessages();
    }

    static void pressReturn()
    {
        // Goes to whichever component has keyboard focus, normally the name field after retype.
        pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        handlePostedMessages();
    }

    // Declared first, so it is constructed before and destroyed after the controller and the
    // dialogs.
    TempHome home;
    // Gives the preset dialogs real preset slots to check names against.
    ParamController controller { testset::make() };
    DialogHost host;
    std::unique_ptr<TestWindow> editor;
};

} // namespace

TEST_F (NameDialogs, SizeAndLayoutFollowTheScale)
{
    struct Case { float scale; juce::Point<int> size; juce::Rectangle<int> field, confirm, cancel; };
    // Each value is the scale-1 value times the scale, rounded, e.g. at 1.25 the field's 230
    // becomes 288 (287.5) and the cancel button's 80 becomes 100.
    const Case cases[] = {
        { 1.0f, { 360, 140 }, { 114, 66, 230, 20 }, { 226, 102, 120, 26 }, { 144, 102, 80, 26 } },
        { 1.25f, { 450, 175 }, { 142, 83, 288, 25 }, { 282, 128, 150, 33 }, { 179, 128, 100, 33 } },
        { 1.5f, { 540, 210 }, { 171, 99, 345, 30 }, { 339, 152, 180, 39 }, { 216, 152, 120, 39 } },
    };
    // Outlives the loop so the rename dialog opened at each scale has a processor to read its name
    // from.
    TestProcessor processor (testset::make());
    for (const auto& c : cases)
    {
        host.scale = c.scale;
        // Rebuilt for every scale, because opening moves each dialog into the host and the next
        // open destroys it.
        std::vector<std::unique_ptr<WindowOverlay>> dialogs;
        dialogs.push_back (std::make_unique<AddUserPresetOverlay> ("CREATE USER PRESET", &controller));
        dialogs.push_back (std::make_unique<OverwriteUserPresetOverlay> ("OVERWRITE USER PRESET", &controller));
        dialogs.push_back (std::make_unique<EditInstanceNameOverlay> ("RENAME INSTANCE", &processor));
        for (auto& d : dialogs)
        {
            // Taken before the move. All three dialogs share the name-entry layout checked below;
            // the reference cast throws if one did not.
            auto& dialog = dynamic_cast<NameEntryOverlay&> (*d);
            host.openDialogWindow (std::move (d));
            waitUntilViewable (*host.dialog);
            SCOPED_TRACE (dialog.title + " at " + juce::String (c.scale));
            EXPECT_EQ (juce::Point<int> (dialog.getWidth(), dialog.getHeight()), c.size);
            EXPECT_EQ (dialog.nameEditor.getBounds(), c.field);
            EXPECT_EQ (dialog.confirmButton.getBounds(), c.confirm);
            EXPECT_EQ (dialog.cancelButton.getBounds(), c.cancel);
            EXPECT_EQ (dialog.lfOverlay.scale, c.scale);
            const auto image = snapshot (dialog, dialog.title.replace (" ", "-") + "-" + juce::String (c.scale));

            // A name the dialog opens with is drawn whole in the field, in the scale's font.
            if (dialog.nameEditor.isEmpty())
                continue;
            // Dark pixels inside the field, one pixel in from its border, are taken to be the
            // drawn name.
            const auto text = boundsWhere (image, [] (juce::Colour p) { return p.getBrightness() < 0.4f; }, c.field.reduced (1));
            EXPECT_GE (text.getY(), c.field.getY() + 3) << "the name is cut off at the top";
            // At least 7 pixels per unit of scale, e.g. 8 at 1.25 (8.75 truncated).
            EXPECT_GE (text.getHeight(), (int) (7 * c.scale));
        }
    }
}

TEST_F (NameDialogs, TheNameFieldDropsWhatANameCannotHold)
{
    auto& dialog = open (std::make_unique<AddUserPresetOverlay> ("CREATE USER PRESET", &controller));
    auto& field = dialog.nameEditor;
    // The field carries this component name.
    EXPECT_EQ (field.getName(), "presetNameEditor");

    retype (field, "abcdefghijklmnopqrstuvwxyz0123456"); // 33 characters
    // The 33rd character is dropped; the field holds at most 32.
    EXPECT_EQ (field.getText(), "abcdefghijklmnopqrstuvwxyz012345");

    retype (field, "Bass_Boost");
    // The underscore is dropped while the rest is kept.
    EXPECT_EQ (field.getText(), "BassBoost");
    // Sends the key through X as a real keysym, which the filter refuses just as it refuses typed
    // text.
    typeKeysym (XK_eacute);
    EXPECT_EQ (field.getText(), "BassBoost");

    // Pasted text goes through the same filter.
    juce::SystemClipboard::copyTextToClipboard (juce::String::fromUTF8 (" (x_\xc3\xa9-y+1,2)"));
    // The pasted text is inserted at the caret, at the end, and loses the same characters typing
    // would, leaving "BassBoost (x-y+1,2)".
    pressKey (juce::KeyPress ('v', juce::ModifierKeys::ctrlModifier, 0));
    handlePostedMessages();
    EXPECT_EQ (field.getText(), "BassBoost (x-y+1,2)");

    // Every allowed character is taken as typed.
    retype (field, "Az09 ()-+,");
    // Letters, digits, space and ( ) - + , all pass unchanged.
    EXPECT_EQ (field.getText(), "Az09 ()-+,");
    snapshot (dialog, "typed");
}

TEST_F (NameDialogs, NewPresetNameMustBeFreeInAnyCaseAndReturnOnlyDoesWhatTheButtonWould)
{
    auto& dialog = open (std::make_unique<AddUserPresetOverlay> ("CREATE USER PRESET", &controller));
    EXPECT_TRUE (dialog.nameEditor.isEmpty());
    // An empty field cannot be confirmed.
    EXPECT_FALSE (dialog.confirmButton.isEnabled());

    struct Case { const char* typed; bool accepted; };
    // Preset names are compared ignoring letter case and after trimming blanks, so slot names
    // typed in any case are refused.
    const Case cases[] = {
        { "   ", false },        // blanks only
        { "default", false },    // the factory default slot, in other letter case
        { "prst003", false },    // a factory slot, in other letter case
        { "PRST003", false },
        { " Lead Vox ", true },  // free once trimmed
    };
    for (const auto& c : cases)
    {
        retype (dialog.nameEditor, c.typed);
        EXPECT_EQ (dialog.confirmButton.isEnabled(), c.accepted) << "'" << c.typed << "'";
    }

    // Escape does nothing; Return with a taken name does nothing either.
    pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    // Only differs in case from the default slot, so it is taken.
    retype (dialog.nameEditor, "Default");
    pressReturn();
    EXPECT_TRUE (host.events.empty());
    ASSERT_NE (host.dialog, nullptr);

    // Return with a free name confirms it, trimmed; the action arrives while the dialog exists.
    juce::String confirmed;
    // Reads presetName while the action is handled, which proves the dialog still exists then and
    // shows the trimmed name it will use.
    host.onAction = [&] (const juce::String&) { confirmed = dialog.presetName; };
    retype (dialog.nameEditor, "  Lead Vox  ");
    pressReturn();
    // The action is sent first and the close request second.
    EXPECT_EQ (host.events, (std::vector<juce::String> { "action:addUserPresetOverlay_add", "close" }));
    EXPECT_EQ (confirmed, "Lead Vox");
    EXPECT_EQ (host.dialog, nullptr);
}

TEST_F (NameDialogs, CancelOnlyClosesAndTheButtonConfirmsWithAClick)
{
    auto* dialog = &open (std::make_unique<AddUserPresetOverlay> ("CREATE USER PRESET", &controller));
    retype (dialog->nameEditor, "Pad");
    click (dialog->cancelButton, dialog->cancelButton.getLocalBounds().getCentre());
    handlePostedMessages();
    EXPECT_EQ (host.events, (std::vector<juce::String> { "close" }));
    EXPECT_EQ (host.dialog, nullptr);

    host.events.clear();
    // Pointer reassigned because the first dialog was destroyed on cancel; the lambda below
    // captures it by reference, so it reads this second dialog.
    dialog = &open (std::make_unique<AddUserPresetOverlay> ("CREATE USER PRESET", &controller));
    retype (dialog->nameEditor, "Pad");
    juce::String confirmed;
    host.onAction = [&] (const juce::String&) { confirmed = dialog->presetName; };
    click (dialog->confirmButton, dialog->confirmButton.getLocalBounds().getCentre());
    handlePostedMessages();
    EXPECT_EQ (host.events, (std::vector<juce::String> { "action:addUserPresetOverlay_add", "close" }));
    EXPECT_EQ (confirmed, "Pad");
}

TEST_F (NameDialogs, OverwriteKeepsThePresetsOwnNameButNotAnotherCaseOfIt)
{
    {
        // Slot data is written under the controller's lock.
        const juce::ScopedLock sl (controller.mutex);
        controller.params->currentIndex = 13;
        controller.params->slots[13].name = "My Bass";
    }
    auto& dialog = open (std::make_unique<OverwriteUserPresetOverlay> ("OVERWRITE USER PRESET", &controller));
    EXPECT_EQ (dialog.nameEditor.getText(), "My Bass");
    EXPECT_EQ (dialog.confirmButton.getButtonText(), "Overwrite preset");
    EXPECT_TRUE (dialog.confirmButton.isEnabled());
    snapshot (dialog, "opened");

    struct Case { const char* typed; bool accepted; };
    // The preset's own name is accepted only in its exact case; "my bass" is refused like any
    // other taken name, and so is "Default".
    for (const auto c : { Case { "my bass", false }, Case { "Default", false }, Case { "My Bass 2", true },
                          Case { "My Bass", true } })
    {
        retype (dialog.nameEditor, c.typed);
        EXPECT_EQ (dialog.confirmButton.isEnabled(), c.accepted) << c.typed;
    }

    juce::String confirmed;
    host.onAction = [&] (const juce::String&) { confirmed = dialog.presetName; };
    click (dialog.confirmButton, dialog.confirmButton.getLocalBounds().getCentre());
    handlePostedMessages();
    // The overwrite dialog confirms with the action id "overwriteUserPresetOverlay_add".
    EXPECT_EQ (host.events, (std::vector<juce::String> { "action:overwriteUserPresetOverlay_add", "close" }));
    EXPECT_EQ (confirmed, "My Bass");
}

TEST_F (NameDialogs, InstanceNameIsCheckedTrimmedAgainstEveryLiveInstance)
{
    TestProcessor self (testset::make()), other (testset::make());
    const auto ownName = self.instanceName, otherName = other.instanceName;
    // The test needs two distinct instance names, or the collision checks below would prove
    // nothing.
    ASSERT_NE (ownName, otherName);

    auto& dialog = open (std::make_unique<EditInstanceNameOverlay> ("RENAME INSTANCE", &self));
    EXPECT_EQ (dialog.nameEditor.getText(), ownName);
    // Renaming to the current name is refused, so Return below sends nothing.
    EXPECT_FALSE (dialog.confirmButton.isEnabled()) << "the instance already bears its own name";
    pressReturn();
    EXPECT_TRUE (host.events.empty());

    // Another instance's name with a trailing blank is still taken once trimmed.
    retype (dialog.nameEditor, otherName + " ");
    EXPECT_FALSE (dialog.confirmButton.isEnabled());
    pressReturn();
    EXPECT_TRUE (host.events.empty());
    EXPECT_EQ (self.instanceName, ownName);

    // The same name in other letter case is a different name.
    retype (dialog.nameEditor, otherName.toLowerCase());
    // Unlike preset names, instance names are compared case-sensitively.
    EXPECT_TRUE (dialog.confirmButton.isEnabled());

    retype (dialog.nameEditor, " Lead Vox ");
    EXPECT_TRUE (dialog.confirmButton.isEnabled());
    pressReturn();
    // A rename sends no action event: the dialog writes the trimmed name into the processor itself
    // and only asks to close.
    EXPECT_EQ (host.events, (std::vector<juce::String> { "close" }));
    EXPECT_EQ (self.instanceName, "Lead Vox");
    // The other instance keeps its name.
    EXPECT_EQ (other.instanceName, otherName);
}

// A name from elsewhere (a host, a saved state) may hold what the field refuses to take typed:
// the field shows, and confirming keeps, only what it accepts, on its one line.
TEST_F (NameDialogs, ANameFromElsewhereShowsAndKeepsOnlyWhatTheFieldAccepts)
{
    TestProcessor self (testset::make());
    {
        // The instance name is written under the registry's lock.
        const juce::ScopedLock sl (instanceRegistry().lock);
        // A line break, other control characters and one code point outside the field's set,
        // around the letters "Lead", "Vox" and "ab".
        self.instanceName = "Lead\n\033]0;x\007Vox" + juce::String::charToString (0x202e) + "ab";
    }
    auto& dialog = open (std::make_unique<EditInstanceNameOverlay> ("RENAME INSTANCE", &self));
    // The field keeps only what it accepts, here "Lead0xVoxab".
    EXPECT_EQ (dialog.nameEditor.getText(), "Lead0xVoxab");
    const auto field = captureScreen (dialog.nameEditor.getScreenBounds(), "instance-name-field");
    const auto ink = boundsWhere (field, [] (juce::Colour c) { return c.getBrightness() < 0.4f; }, field.getBounds().reduced (2));
    ASSERT_FALSE (ink.isEmpty());
    // Ink no taller than the field less 4 pixels means the name was drawn on one line.
    EXPECT_LE (ink.getHeight(), dialog.nameEditor.getHeight() - 4) << "one line";

    ASSERT_TRUE (dialog.confirmButton.isEnabled());
    click (dialog.confirmButton, dialog.confirmButton.getLocalBounds().getCentre());
    handlePostedMessages();
    // Confirming stores the filtered text, not the original name.
    EXPECT_EQ (self.instanceName, "Lead0xVoxab");

    // The preset rename dialog starts from the same: only what its field takes.
    controller.params->slots[12].filled = true;
    // A tab and a code point outside the field's set; the field is expected to show "MyBass".
    controller.params->slots[12].name = "My\tBass" + juce::String::charToString (0x200b);
    controller.params->currentIndex = 12;
    // Opening replaces the rename dialog still in the host.
    auto& overwrite = open (std::make_unique<OverwriteUserPresetOverlay> ("OVERWRITE USER PRESET", &controller));
    EXPECT_EQ (overwrite.nameEditor.getText(), "MyBass");
}

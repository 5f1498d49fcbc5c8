// The "SHARE PRESET" dialog used as a user meets it: real keys into the name field, real clicks on
// its buttons, the system clipboard read back, and the mail program replaced by a recorder.
#include "framework/core/support/TempHome.h"
#include "framework/editor/sharing/SharePresetOverlay.h"
#include "framework/editor/sharing/StateCode.h"
#include "framework/editor/sharing/StateMail.h"
#include "gui/support/GuiTest.h"
#include "platform/mac/DesktopLauncher.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"

using namespace kestrum::test;

namespace
{
// Fixture that builds a processor, the unnamed state code of its parameters, the overlay holding
// that code and a window showing it, so each test starts from a fresh dialog with no name typed.
class ShareDialog : public ::testing::Test
{
protected:
    // Members are initialised before this body runs, so the temporary home is already in place
    // when the processor is made and the processor exists when the code is built.
    ShareDialog()
    {
        code = stateCode::build (processor->paramController);
        overlay = std::make_unique<SharePresetOverlay> (code);
        window = std::make_unique<TestWindow> (*overlay);
    }

    // Drops the window before the overlay it shows; the processor and the home are then destroyed
    // after these, in reverse order of declaration.
    ~ShareDialog() override
    {
        window.reset();
        overlay.reset();
    }

    void typeName (const juce::String& text)
    {
        // Clicks near the left edge, half-way down, so the name field has keyboard focus before
        // the keys arrive; the pump afterwards lets the field and the overlay react before the
        // test checks anything.
        click (overlay->presetNameEditor, { 5, overlay->presetNameEditor.getHeight() / 2 });
        typeText (text);
        pump (30);
    }

    void clearName()
    {
        click (overlay->presetNameEditor, { 5, overlay->presetNameEditor.getHeight() / 2 });
        // Ctrl+A selects the whole field and Backspace deletes the selection, emptying the name
        // the way a user would.
        pressKey (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
        pressKey (juce::KeyPress (juce::KeyPress::backspaceKey));
        pump (30);
    }

    TempHome home;
    std::unique_ptr<VlmSkyloftAudioProcessor> processor = std::make_unique<VlmSkyloftAudioProcessor>();
    juce::String code;
    std::unique_ptr<SharePresetOverlay> overlay;
    std::unique_ptr<TestWindow> window;
};
} // namespace

TEST_F (ShareDialog, ShowsTheCodeAndTypedNamesGoInFirst)
{
    // With no name typed, the stored code and the read-only field both hold exactly what was
    // built.
    EXPECT_EQ (overlay->codeEditor.getText(), code);
    EXPECT_EQ (overlay->codeText, code);
    EXPECT_TRUE (overlay->codeEditor.isReadOnly());
    snapshot (*overlay, "fresh");

    typeName ("My Bass (2)");
    // A typed name goes in as the first attribute, and the field is updated to show the same text
    // that is stored.
    EXPECT_EQ (overlay->codeText, stateCode::withPresetName (code, "My Bass (2)"));
    EXPECT_EQ (overlay->codeEditor.getText(), overlay->codeText);
    EXPECT_TRUE (overlay->codeText.startsWith ("<VLMKestrum _preset_name=\"My Bass (2)\" "));
    snapshot (*overlay, "named");

    // Characters that would need escaping, and underscores and full stops, cannot be typed.
    typeText ("\"&<>_.'");
    pump (30);
    // The refused characters leave the field as it was, so none of them reach the code.
    EXPECT_EQ (overlay->presetNameEditor.getText(), "My Bass (2)");

    // Return does nothing.
    pressKey (juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);
    EXPECT_EQ (overlay->codeText, stateCode::withPresetName (code, "My Bass (2)"));

    clearName();
    EXPECT_EQ (overlay->presetNameEditor.getText(), "");
    // An emptied field gives back the original code exactly, with no empty name attribute left
    // behind.
    EXPECT_EQ (overlay->codeText, code);
    EXPECT_EQ (overlay->codeEditor.getText(), code);
}

TEST_F (ShareDialog, NameFieldStopsAt32Characters)
{
    // Typing 36 characters keeps the first 32: three "abcdefghij" groups and the two spaces
    // between them, while " XYZ" is dropped.
    typeName ("abcdefghij abcdefghij abcdefghij XYZ");
    EXPECT_EQ (overlay->presetNameEditor.getText(), "abcdefghij abcdefghij abcdefghij");
    EXPECT_TRUE (overlay->codeText.contains ("_preset_name=\"abcdefghij abcdefghij abcdefghij\""));
}

TEST_F (ShareDialog, CopyPutsTheNamedCodeOnTheClipboardAndHighlightsIt)
{
    // Other text goes on the clipboard first, so the check proves the Copy click is what wrote the
    // named code there.
    juce::SystemClipboard::copyTextToClipboard ("something else");
    typeName ("Lead");
    click (overlay->copyButton, overlay->copyButton.getLocalBounds().getCentre());
    pump (30);

    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), stateCode::withPresetName (code, "Lead"));
    EXPECT_EQ (overlay->codeEditor.getHighlightedRegion(), juce::Range<int> (0, overlay->codeText.length()));
    EXPECT_TRUE (overlay->isShowing()); // the dialog stays open
}

TEST_F (ShareDialog, ShareOpensOneMailWithTheCode)
{
    juce::StringArray opened;
    // Stands in for the mail program: each target opened is recorded and reported as opened.
    desktop::ScopedLauncher launcher ([&] (const juce::String& target) {
        opened.add (target);
        return true;
    });

    typeName ("Pad");
    click (overlay->shareButton, overlay->shareButton.getLocalBounds().getCentre());
    pump (30);

    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], stateMail::link (overlay->codeText));
    EXPECT_TRUE (opened[0].startsWith ("mailto:?subject=VLM%20Kestrum%20Preset&body="));
    EXPECT_TRUE (overlay->isShowing());
}

TEST_F (ShareDialog, SizesAndLayoutFollowTheScale)
{
    // Expected sizes scale 440×370 and round to nearest, e.g. 370 × 1.25 = 462.5 gives 463.
    const struct { float scale; int w, h; } cases[] = { { 1.0f, 440, 370 }, { 1.25f, 550, 463 }, { 1.5f, 660, 555 } };
    for (const auto& c : cases)
    {
        overlay->setScale (c.scale);
        EXPECT_EQ (overlay->getWidth(), c.w) << c.scale;
        EXPECT_EQ (overlay->getHeight(), c.h) << c.scale;
        // Adds a half before scaling and truncates, e.g. s(15) at 1.25 is (int) 19.375 = 19; this
        // is not the same as rounding 15 × 1.25.
        const auto s = [&] (float v) { return (int) ((v + 0.5f) * c.scale); };
        EXPECT_EQ (overlay->presetNameEditor.getBounds(), juce::Rectangle<int> (s (15), s (75), c.w - s (30), s (20)));
        EXPECT_EQ (overlay->codeEditor.getBounds(), juce::Rectangle<int> (s (12), s (104), c.w - s (24), s (215)));
        EXPECT_EQ (overlay->copyButton.getY(), c.h - s (41));
        EXPECT_EQ (overlay->shareButton.getX(), overlay->copyButton.getRight() + s (15));
        // Each button gets half of what is left after three margins: at scale 1, (440 − 45) / 2 =
        // 197.
        EXPECT_EQ (overlay->shareButton.getWidth(), (c.w - s (45)) / 2);
    }
    // Fits the window to the overlay at its last scale of 1.5, so the snapshot shows the window's
    // background around it.
    window->fitContent();
    typeName ("Big");
    const auto image = snapshot (*overlay, "scale150");
    // The window's light background shows around the code field.
    EXPECT_COLOUR_NEAR (image.getPixelAt (5, image.getHeight() - 5), juce::Colour (0xffeeeeee), 3);
}

// The overlay family's variants: their colour tables, the check mark centred on its box, glyph
// sizes per code point, and the labels' fixed colours.
#include "framework/lookandfeel/FontCollection.h"
#include "framework/lookandfeel/LfBubbleTextEditor.h"
#include "framework/lookandfeel/LfTextEditor.h"
#include "framework/lookandfeel/LookAndFeelBigLabel.h"
#include "framework/lookandfeel/LookAndFeelContextMenu.h"
#include "framework/lookandfeel/LookAndFeelOverlayButton.h"
#include "framework/lookandfeel/LookAndFeelOverlayCheckbox.h"
#include "framework/lookandfeel/LookAndFeelOverlaySymbol.h"
#include "gui/support/GuiTest.h"

using namespace kestrum::test;

namespace
{
// Ink is a pixel that is almost opaque (alpha over 200) and dark (brightness under 0.25). It is
// used as the test passed to countWhere and boundsWhere.
bool isInk (juce::Colour c)
{
    return c.getAlpha() > 200 && c.getBrightness() < 0.25f;
}
} // namespace

TEST (OverlayLookAndFeels, EachClassInstallsItsTableOverItsParents)
{
    // Each look-and-feel is built on its own, so each lookup reads only the colours that class and
    // its bases set.
    LookAndFeelContextMenu contextMenu;
    LookAndFeelOverlay overlay;
    LfTextEditor textEditor;
    LfBubbleTextEditor bubble;
    LookAndFeelOverlayCheckbox checkbox;
    LookAndFeelOverlaySymbol symbol;
    LookAndFeelOverlayButton button;
    LookAndFeelBigLabel bigLabel;
    juce::LookAndFeel_V4 v4;

    struct Case
    {
        const char* name;
        juce::LookAndFeel& lf;
        int colourId;
        juce::uint32 argb;
    };
    // Some ids are read from more than one class. The overlay's popup background value,
    // 0xff383838, is also expected from textEditor and bubble, while contextMenu's is white.
    const Case cases[] = {
        { "contextMenu", contextMenu, juce::PopupMenu::backgroundColourId, 0xffffffff },
        { "contextMenu", contextMenu, juce::TooltipWindow::textColourId, 0xff000000 },
        { "overlay", overlay, juce::PopupMenu::backgroundColourId, 0xff383838 },
        { "overlay", overlay, juce::ScrollBar::thumbColourId, 0xaa222222 },
        { "textEditor", textEditor, juce::TextEditor::backgroundColourId, 0xffe3e3e3 },
        { "textEditor", textEditor, juce::PopupMenu::backgroundColourId, 0xff383838 },
        { "bubble", bubble, juce::TextEditor::textColourId, 0xff000000 },
        { "bubble", bubble, juce::LassoComponent<int>::lassoFillColourId, 0x66dddddd },
        { "bubble", bubble, juce::PopupMenu::backgroundColourId, 0xff383838 },
        { "checkbox", checkbox, juce::Label::textColourId, 0xff111111 },
        { "checkbox", checkbox, juce::TextButton::buttonColourId, 0xffffffff },
        { "symbol", symbol, juce::TextButton::buttonColourId, 0xff111111 },
        { "button", button, juce::TextEditor::focusedOutlineColourId, 0xffffffff },
        { "button", button, juce::PopupMenu::textColourId, 0xffffffff },
    };
    // The failing id is printed in hex together with the class name.
    for (const auto& c : cases)
        EXPECT_EQ (c.lf.findColour (c.colourId).getARGB(), c.argb) << c.name << " id 0x" << std::hex << c.colourId;

    // For these two ids the big label must give exactly what a plain LookAndFeel_V4 gives.
    for (const int id : { (int) juce::Label::backgroundColourId, (int) juce::TextButton::buttonColourId })
        EXPECT_EQ (bigLabel.findColour (id), v4.findColour (id)) << "the big label keeps JUCE's V4 colours";
}

TEST (OverlayLookAndFeels, CheckMarkIsCentredOnItsBoxAtAnySize)
{
    LookAndFeelOverlayCheckbox lf;
    juce::ToggleButton owner;
    struct Case
    {
        float scale;
        juce::Rectangle<float> box;
    };
    // Two square boxes at different scales and one wide, short box of 40 by 16, so centring is
    // checked on both axes.
    for (const auto c : { Case { 1.0f, { 10, 10, 20, 20 } }, Case { 1.5f, { 20, 15, 30, 30 } }, Case { 1.0f, { 5, 5, 40, 16 } } })
    {
        lf.scale = c.scale;
        const auto label = juce::String (c.scale) + "-" + juce::String ((int) c.box.getWidth()) + "x" + juce::String ((int) c.box.getHeight());
        const auto clear = renderCall (80, 70, [&] (juce::Graphics& g)
                                       { lf.drawTickBox (g, owner, c.box.getX(), c.box.getY(), c.box.getWidth(), c.box.getHeight(), false, true, false, false); },
                                       "clear-" + label, juce::Colours::white);
        const auto ticked = renderCall (80, 70, [&] (juce::Graphics& g)
                                        { lf.drawTickBox (g, owner, c.box.getX(), c.box.getY(), c.box.getWidth(), c.box.getHeight(), true, true, false, false); },
                                        "ticked-" + label, juce::Colours::white);
        // The clear box must draw no ink at all, so every ink pixel in the ticked render belongs
        // to the check mark.
        EXPECT_EQ (countWhere (clear, isInk), 0);
        const auto mark = boundsWhere (ticked, isInk).toFloat();
        ASSERT_FALSE (mark.isEmpty()) << label;
        // The body lies three pixels below the box; the mark sits on its centre, shifted by at most 2 pixels.
        const auto body = c.box.translated (0.0f, 3.0f);
        // For the box {10, 10, 20, 20} the body is {10, 13, 20, 20}, centred at (20, 23), and the
        // mark's ink box must be centred within 2.5 of that point.
        EXPECT_NEAR (mark.getCentreX(), body.getCentreX(), 2.5f) << label;
        EXPECT_NEAR (mark.getCentreY(), body.getCentreY(), 2.5f) << label;
        // The expected mark height is 13 * scale * 0.75, which is 9.75 at scale 1 with a tolerance
        // of 3, and about 14.6 at scale 1.5 with a tolerance of 4.5.
        EXPECT_NEAR (mark.getHeight(), 13.0f * c.scale * 0.75f, 3.0f * c.scale) << label;
    }
}

TEST (OverlayLookAndFeels, SymbolTogglesDrawArrowsSmallerThanOtherGlyphs)
{
    LookAndFeelOverlaySymbol lf;
    lf.scale = 2.0f;
    // Builds a toggle button whose text is the one glyph, drawn in black while off. It returns the
    // height of the pixels that differ from white by more than 80, and detaches lf before the
    // button goes out of scope.
    const auto glyphHeight = [&] (juce::juce_wchar glyph)
    {
        juce::ToggleButton button (juce::String::charToString (glyph));
        button.setSize (60, 60);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
        button.setLookAndFeel (&lf);
        const auto image = renderCall (60, 60, [&] (juce::Graphics& g) { lf.drawToggleButton (g, button, false, false); },
                                       "U+" + juce::String::toHexString ((int) glyph), juce::Colours::white);
        button.setLookAndFeel (nullptr);
        return boundsWhere (image, differsFrom (juce::Colours::white, 80)).getHeight();
    };
    // The two carets are mirror images: the up caret is an arrow glyph (10 s), the down caret is not (11 s).
    const auto caretUp = glyphHeight (0xf0d8), caretDown = glyphHeight (0xf0d7);
    // The ratio must lie within 0.06 of 10 / 11, about 0.91; for example, heights of 20 and 22
    // pass.
    EXPECT_NEAR ((float) caretUp / (float) caretDown, 10.0f / 11.0f, 0.06f) << caretUp << " vs " << caretDown;
    // These two code points must come out exactly the same height.
    EXPECT_EQ (glyphHeight (0xf063), glyphHeight (0xf062));
}

TEST (OverlayLookAndFeels, BubbleLabelsAreBlackEvenWhenDisabled)
{
    LfBubbleTextEditor lf;
    juce::Label label ({}, "Drag to change the frequency");
    // The label's own red text colour and its disabled state are both set, and the bubble look
    // must override them.
    label.setColour (juce::Label::textColourId, juce::Colours::red);
    label.setSize (220, 24);
    label.setEnabled (false);
    label.setLookAndFeel (&lf);
    const auto image = snapshot (label, "disabled");
    label.setLookAndFeel (nullptr);
    // No pixel may be near red, and more than 30 ink pixels must lie inside the image inset by 2,
    // so the text is drawn in black.
    EXPECT_EQ (countWhere (image, near (juce::Colours::red, 80)), 0);
    EXPECT_GT (countWhere (image, isInk, image.getBounds().reduced (2)), 30);
}

TEST (OverlayLookAndFeels, BoldLabelsAndBigLabels)
{
    LookAndFeelOverlayButton button;
    LookAndFeelBigLabel big;
    juce::Label label ({}, "USER PRESETS");
    // One label with a blue text colour and a grey background, drawn under each look in turn.
    label.setColour (juce::Label::textColourId, juce::Colour (0xff2060c0));
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xffdddddd));
    label.setSize (240, 36);

    label.setLookAndFeel (&button);
    const auto bold = snapshot (label, "bold");
    // Under the bold look the label's own text colour is used, with more than 30 pixels near it.
    EXPECT_GT (countWhere (bold, near (juce::Colour (0xff2060c0), 30)), 30);

    label.setLookAndFeel (&big);
    const auto heading = snapshot (label, "big");
    // The big label draws in 0xff111111 instead, covering more pixels than the bold text did and
    // none in the label's blue.
    EXPECT_GT (countWhere (heading, near (juce::Colour (0xff111111), 30)), countWhere (bold, near (juce::Colour (0xff2060c0), 30)));
    EXPECT_EQ (countWhere (heading, near (juce::Colour (0xff2060c0), 30)), 0) << "the big label's text colour is fixed";
    label.setLookAndFeel (nullptr);
}

TEST (OverlayLookAndFeels, ALabelBeingEditedInTheBoldLookShowsOnlyItsBackground)
{
    LookAndFeelOverlayButton lf;
    juce::Label label ({}, "Preset name");
    label.setEditable (true);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff336699));
    label.setSize (200, 30);
    label.setLookAndFeel (&lf);
    TestWindow window (label);
    // showEditor puts an editor over the label, and drawLabel must then paint only the background.
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());
    const auto image = renderCall (200, 30, [&] (juce::Graphics& g) { lf.drawLabel (g, label); }, "editing");
    // Every pixel must equal 0xff336699 exactly, so no text or frame is drawn while the label is
    // being edited.
    EXPECT_EQ (countWhere (image, differsFrom (juce::Colour (0xff336699), 0)), 0);
    // true discards what was typed before the look-and-feel is detached.
    label.hideEditor (true);
    label.setLookAndFeel (nullptr);
}

TEST (OverlayLookAndFeels, TextFieldsAreFlatWithoutAVisibleOutline)
{
    LfTextEditor lf;
    juce::TextEditor editor;
    editor.setLookAndFeel (&lf);
    editor.setSize (200, 28);
    TestWindow window (editor);
    // The click and the typing give the editor keyboard focus, which the assertion then requires.
    click (editor, { 20, 14 });
    typeText ("My preset");
    ASSERT_TRUE (editor.hasKeyboardFocus (true));
    const auto image = snapshot (editor, "focused");
    // Both corner pixels must be exactly 0xffeeeeee even while focused, so no outline is drawn;
    // more than 20 pixels near 0xff111111 must form the typed text.
    EXPECT_COLOUR_NEAR (image.getPixelAt (0, 0), juce::Colour (0xffeeeeee), 0);
    EXPECT_COLOUR_NEAR (image.getPixelAt (199, 27), juce::Colour (0xffeeeeee), 0);
    EXPECT_GT (countWhere (image, near (juce::Colour (0xff111111), 60)), 20) << "the text is missing";
    editor.setLookAndFeel (nullptr);
}

// The toolbar's look: the bevelled box's layers, disabled and pressed states, menu separators,
// the combo box's pop-up colour carried into its real menu, glyph sizes, and pictures of every
// button state.
#include "framework/lookandfeel/FontCollection.h"
#include "framework/lookandfeel/LookAndFeelToolbar.h"
#include "framework/lookandfeel/LookAndFeelToolbarAB.h"
#include "framework/lookandfeel/LookAndFeelToolbarBA.h"
#include "framework/lookandfeel/LookAndFeelToolbarSymbol.h"
#include "gui/support/GuiTest.h"

using namespace kestrum::test;

namespace
{
// Box colour handed to drawToolbarButtonBox for every box render; each expected layer colour below
// is a brightness fraction of it.
const juce::Colour base (0xff666666);
// Fill behind the box pictures, and the colour the states picture must differ from to show that a
// box was drawn.
const juce::Colour background (0xfff6f8f9);

// Expected colour at pixel row `row` of a vertical gradient that runs from top at y1 to bottom at
// y2, sampled at the row's centre: with y1 = 2, y2 = 27 and row 15, the position is (15.5 - 2) /
// 25 = 0.54.
juce::Colour along (juce::Colour top, juce::Colour bottom, float y1, float y2, int row)
{
    return juce::ColourGradient (top, 0.0f, y1, bottom, 0.0f, y2, false).getColourAtPosition ((row + 0.5f - y1) / (y2 - y1));
}

// Renders one 100x30 toolbar box in `base` on `background`; `down` selects the pressed look,
// `enabled` false the disabled one, and `label` names the kept picture.
juce::Image box (LookAndFeelToolbar& lf, bool down, bool enabled, const juce::String& label)
{
    return renderCall (100, 30, [&] (juce::Graphics& g) { drawToolbarButtonBox (lf, g, down, enabled, base, 100.0f, 30.0f); }, label, background);
}
} // namespace

TEST (LookAndFeelToolbar, BoxLayersGiveALitTopLeftEdgeAndADarkBottomRightEdge)
{
    LookAndFeelToolbar lf;
    const auto image = box (lf, false, true, "normal");
    // h is the box height, and y = 15 is a mid row used for the side edges and the face.
    const int h = 30, y = 15;
    // x = 50 samples the face layer, a gradient from 0.64 to 0.36 of base over rows 2 to h - 3,
    // with a tolerance of 2 per channel.
    EXPECT_COLOUR_NEAR (image.getPixelAt (50, y), along (base.withMultipliedBrightness (0.64f), base.withMultipliedBrightness (0.36f), 2, h - 3, y), 2);
    // x = 1 falls in the lit layer, which fades from base to 0.7 of it over rows 1 to h - 3.
    EXPECT_COLOUR_NEAR (image.getPixelAt (1, y), along (base, base.withMultipliedBrightness (0.7f), 1, h - 3, y), 2) << "lit left edge";
    // x = 98 falls in the dark layer, which runs from 0.52 to 0.34 of base over rows 1 to h - 1.
    EXPECT_COLOUR_NEAR (image.getPixelAt (98, y), along (base.withMultipliedBrightness (0.52f), base.withMultipliedBrightness (0.34f), 1, h - 1, y), 2)
        << "dark right edge";
    EXPECT_COLOUR_NEAR (image.getPixelAt (50, 1), along (base, base.withMultipliedBrightness (0.7f), 1, h - 3, 1), 2) << "lit top edge";
    EXPECT_COLOUR_NEAR (image.getPixelAt (50, h - 1), along (base.withMultipliedBrightness (0.52f), base.withMultipliedBrightness (0.34f), 1, h - 1, h - 1), 2)
        << "dark bottom edge";
    // These ordering checks keep the lit edge brighter and the dark edge darker than the face,
    // even if the exact fractions are retuned.
    EXPECT_GT (image.getPixelAt (1, y).getBrightness(), image.getPixelAt (50, y).getBrightness());
    EXPECT_LT (image.getPixelAt (98, y).getBrightness(), image.getPixelAt (1, y).getBrightness());
}

TEST (LookAndFeelToolbar, DisabledBoxesAreAtHalfBrightnessAndPressedOnesDarker)
{
    LookAndFeelToolbar lf;
    const auto normal = box (lf, false, true, "enabled");
    const auto disabled = box (lf, false, false, "disabled");
    const auto down = box (lf, true, true, "down");
    // Three rows spread over the face, so the scaling is checked at the top, middle and bottom of
    // the gradient.
    for (const int y : { 6, 15, 24 })
    {
        // Disabling halves the face brightness, within 0.02.
        EXPECT_NEAR (disabled.getPixelAt (50, y).getBrightness(), normal.getPixelAt (50, y).getBrightness() * 0.5f, 0.02f) << "row " << y;
        // Pressing scales the face brightness to 0.7.
        EXPECT_NEAR (down.getPixelAt (50, y).getBrightness(), normal.getPixelAt (50, y).getBrightness() * 0.7f, 0.02f) << "row " << y;
    }
    // Pressed, the top edge is no longer lit.
    EXPECT_NEAR (down.getPixelAt (50, 1).getBrightness(), base.getBrightness() * 0.7f, 0.02f);
}

TEST (LookAndFeelToolbar, SeparatorRowsAndIdealItemSizes)
{
    LookAndFeelToolbar lf;
    const juce::Colour menu (0xff323232);
    // The third argument marks the 20-pixel row as a separator that is active and not highlighted;
    // no text, shortcut, icon or text colour is given.
    const auto image = renderCall (120, 20, [&] (juce::Graphics& g) { lf.drawPopupMenuItem (g, { 0, 0, 120, 20 }, true, true, false, false, false, {}, {}, nullptr, nullptr); },
                                   "separator", menu);
    // Row 9 carries a translucent black line and row 10 a translucent white one, and row 11 stays
    // the plain menu colour.
    EXPECT_COLOUR_NEAR (image.getPixelAt (60, 9), menu.overlaidWith (juce::Colour (0x33000000)), 1);
    EXPECT_COLOUR_NEAR (image.getPixelAt (60, 10), menu.overlaidWith (juce::Colour (0x22ffffff)), 1);
    EXPECT_COLOUR_NEAR (image.getPixelAt (60, 11), menu, 0);
    // x = 10 lies inside the inset, so it must match the menu colour exactly, with a tolerance of
    // 0.
    EXPECT_COLOUR_NEAR (image.getPixelAt (10, 9), menu, 0) << "the separator is inset by 15 pixels";

    int w = 0, h = 0;
    // The expected width comes from the regular font at 14 pixels, rounded up to whole pixels.
    const auto textWidth = (int) std::ceil (getRegularFont (14.0f).getStringWidthFloat ("Load preset"));
    // The standard item heights 0, 14 and 40 all give the same size, so the result ignores that
    // argument: h is always 21 and w is the text width plus 42.
    for (const int standard : { 0, 14, 40 })
    {
        lf.getIdealPopupMenuItemSize ("Load preset", false, standard, w, h);
        EXPECT_EQ (h, 21);
        EXPECT_EQ (w, textWidth + 42);
    }
}

TEST (LookAndFeelToolbar, AComboBoxsPopupColourIsCarriedIntoItsRealMenu)
{
    LookAndFeelToolbar lf;
    const juce::Colour popup (0xff802020);
    juce::ComboBox combo;
    combo.addItem ("Factory", 1);
    combo.addItem ("User 1", 2);
    combo.setSelectedId (1);
    // The colour is set on the combo box, not on the look-and-feel.
    combo.setColour (juce::PopupMenu::backgroundColourId, popup);
    combo.setLookAndFeel (&lf);
    combo.setSize (160, 26);
    TestWindow window (combo, { 200, 200 });
    snapshot (combo, "combo");
    // By the time of the snapshot, the combo's popup colour must already be on the look-and-feel
    // itself, before any menu opens.
    EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId), popup);

    click (combo, { 80, 13 });
    juce::Component* menu = nullptr;
    // Polls the desktop from the highest index down and takes the first showing component that is
    // not the test window as the opened menu.
    const auto found = pumpUntil ([&]
                                  {
                                      auto& desktop = juce::Desktop::getInstance();
                                      for (int i = desktop.getNumComponents(); --i >= 0;)
                                          if (auto* c = desktop.getComponent (i); c != &window.window() && c->isShowing())
                                              return (menu = c) != nullptr;
                                      return false;
                                  });
    ASSERT_TRUE (found) << "the combo box opened no menu";
    // Gives the menu time to paint before the screen is captured.
    pump (100);
    const auto shown = captureScreen (menu->getScreenBounds(), "menu");
    // Samples 4 pixels in from the right edge at mid-height, away from the item text, and expects
    // the combo's colour within 2.
    EXPECT_COLOUR_NEAR (shown.getPixelAt (shown.getWidth() - 4, shown.getHeight() / 2), popup, 2);
    // Closes the menu and lets it go before the combo box is detached from the look-and-feel.
    juce::PopupMenu::dismissAllActiveMenus();
    pump (50);
    combo.setLookAndFeel (nullptr);
}

TEST (LookAndFeelToolbar, SymbolGlyphSizesAtScaleOneAndAHalf)
{
    LookAndFeelToolbarSymbol lf;
    // At scale 1.5 each listed height is a base size times 1.5: 10 gives 15, 13 gives 19.5, and
    // 12.4 gives 18.6.
    lf.scale = 1.5f;
    EXPECT_FLOAT_EQ (lf.getToggleGlyphHeight (juce::String::charToString (0xf063)), 15.0f);
    EXPECT_FLOAT_EQ (lf.getToggleGlyphHeight (juce::String::charToString (0xf004)), 15.0f);
    EXPECT_FLOAT_EQ (lf.getToggleGlyphHeight (juce::String::charToString (0xf27e)), 19.5f);
    EXPECT_FLOAT_EQ (lf.getToggleGlyphHeight (juce::String::charToString (0xf0c7)), 18.6f);
    // A two-character string gets 18.6 as well, the same height as an unlisted glyph.
    EXPECT_FLOAT_EQ (lf.getToggleGlyphHeight (juce::String::charToString (0xf063) + juce::String::charToString (0xf063)), 18.6f);

    // Draws a 60x45 toggle showing one glyph on black and measures the height of its near-white
    // ink, within 40.
    const auto inkHeight = [&] (juce::juce_wchar glyph)
    {
        juce::ToggleButton button (juce::String::charToString (glyph));
        button.setSize (60, 45);
        button.setLookAndFeel (&lf);
        const auto image = renderCall (60, 45, [&] (juce::Graphics& g) { lf.drawToggleButton (g, button, false, false); },
                                       "U+" + juce::String::toHexString ((int) glyph), juce::Colours::black);
        // Detaches the look-and-feel before the button leaves the lambda.
        button.setLookAndFeel (nullptr);
        return boundsWhere (image, near (juce::Colours::white, 40)).getHeight();
    };
    // Up and down arrows are mirror images; the down arrow is a listed glyph, the cloud is not.
    EXPECT_EQ (inkHeight (0xf063), inkHeight (0xf062));
    // A glyph with no listed size is drawn at 12.4 times the scale, which is larger than the 10
    // given to 0xf063.
    EXPECT_GT (inkHeight (0xf0ab), inkHeight (0xf063)) << "an unlisted arrow glyph is drawn at 12.4 s";
}

TEST (LookAndFeelToolbar, OnlyTheBaseClassPressesAToggleThatIsOn)
{
    LookAndFeelToolbar plain;
    LookAndFeelToolbarSymbol symbol;
    LookAndFeelToolbarAB ab;
    LookAndFeelToolbarBA ba;
    struct Case
    {
        const char* name;
        // Held as a base reference, so drawToggleButton runs each subclass's own override.
        LookAndFeelToolbar& lf;
        bool pressedWhenOn;
    };
    for (const auto& c : { Case { "plain", plain, true }, Case { "symbol", symbol, false }, Case { "ab", ab, false }, Case { "ba", ba, false } })
    {
        juce::ToggleButton button ("x");
        button.setSize (60, 30);
        // Every case draws the toggle switched on, so only the look-and-feel decides whether it
        // looks pressed.
        button.setToggleState (true, juce::dontSendNotification);
        button.setLookAndFeel (&c.lf);
        const auto on = renderCall (60, 30, [&] (juce::Graphics& g) { c.lf.drawToggleButton (g, button, false, false); },
                                    juce::String (c.name) + "-on", background);
        button.setLookAndFeel (nullptr);
        // The reference is the plain look-and-feel's unpressed box; the box is wider, but the
        // pixel compared near the left edge lies at the same height.
        const auto up = box (plain, false, true, juce::String (c.name) + "-reference-up");
        // Counts as pressed only when the toggle's pixel is more than 0.02 darker than the
        // reference.
        const auto pressed = on.getPixelAt (4, 6).getBrightness() < up.getPixelAt (4, 6).getBrightness() - 0.02f;
        EXPECT_EQ (pressed, c.pressedWhenOn) << c.name;
    }
}

TEST (LookAndFeelToolbar, ABAndBALightTheActiveLetter)
{
    LookAndFeelToolbarAB ab;
    LookAndFeelToolbarBA ba;
    // One button labelled "AB" is drawn by both look-and-feels, so any difference between the two
    // pictures comes from the look-and-feel.
    juce::ToggleButton button ("AB");
    button.setSize (50, 26);
    button.setLookAndFeel (&ab);
    // Counts pixels brighter than 0.9 in the left or the right 25-pixel half of the 50-pixel
    // button.
    const auto brightnessOf = [] (const juce::Image& image, bool leftHalf)
    {
        const auto area = leftHalf ? juce::Rectangle<int> (0, 0, 25, 26) : juce::Rectangle<int> (25, 0, 25, 26);
        return countWhere (image, [] (juce::Colour c) { return c.getBrightness() > 0.9f; }, area);
    };
    const auto abImage = renderCall (50, 26, [&] (juce::Graphics& g) { ab.drawToggleButton (g, button, false, false); }, "ab", juce::Colours::black);
    const auto baImage = renderCall (50, 26, [&] (juce::Graphics& g) { ba.drawToggleButton (g, button, false, false); }, "ba", juce::Colours::black);
    button.setLookAndFeel (nullptr);
    // AB lights only the left half, and BA only the right.
    EXPECT_GT (brightnessOf (abImage, true), 5);
    EXPECT_EQ (brightnessOf (abImage, false), 0);
    EXPECT_GT (brightnessOf (baImage, false), 5);
    EXPECT_EQ (brightnessOf (baImage, true), 0);
}

TEST (LookAndFeelToolbar, TooltipsOpenBelowAndRightOfTheMouse)
{
    LookAndFeelToolbar lf;
    // At scale 1.5 the tooltip font is 13 times 1.5 = 19.5 pixels, as the last check expects.
    lf.scale = 1.5f;
    const auto layout = lf.layoutTooltipText ("Redo", juce::Colours::black);
    // With the mouse at (1270, 1020) near the corner of a 1280x1024 area, the bounds still start
    // 15 pixels right of and below the mouse.
    const auto bounds = lf.getTooltipBounds ("Redo", { 1270, 1020 }, { 0, 0, 1280, 1024 });
    EXPECT_EQ (bounds.getPosition(), juce::Point<int> (1270 + 15, 1020 + 15));
    // Padding is 24 pixels across and 12 down around the laid-out text.
    EXPECT_EQ (bounds.getWidth(), (int) layout.getWidth() + 24);
    EXPECT_EQ (bounds.getHeight(), (int) layout.getHeight() + 12);
    EXPECT_FLOAT_EQ (layout.getLine (0).runs.getFirst()->font.getHeight(), 19.5f);
    // Kept only as a picture, with no check on it.
    renderCall (bounds.getWidth(), bounds.getHeight(), [&] (juce::Graphics& g) { lf.drawTooltip (g, "Redo", bounds.getWidth(), bounds.getHeight()); }, "tooltip");
}

TEST (LookAndFeelToolbar, PicturesOfEveryButtonState)
{
    LookAndFeelToolbar plain;
    LookAndFeelToolbarSymbol symbol;
    LookAndFeelToolbarAB ab;
    LookAndFeelToolbarBA ba;
    juce::Component bar;
    // A grid of 5 columns by 4 rows of 70x34 cells, each button inset by 2 pixels to 66x30.
    bar.setSize (5 * 70, 4 * 34);
    juce::OwnedArray<juce::Button> buttons;
    const char* states[] = { "normal", "over", "down", "disabled" };
    for (int row = 0; row < 4; ++row)
    {
        const auto add = [&] (juce::Button* b, juce::LookAndFeel& lf, int column)
        {
            buttons.add (b);
            b->setLookAndFeel (&lf);
            b->setBounds (column * 70 + 2, row * 34 + 2, 66, 30);
            bar.addAndMakeVisible (b);
            // Only row 3 is disabled; rows 1 and 2 are forced to the hover and pressed states.
            b->setEnabled (row != 3);
            // Last: showing and enabling a button recompute its state from the mouse.
            b->setState (row == 1 ? juce::Button::buttonOver : row == 2 ? juce::Button::buttonDown : juce::Button::buttonNormal);
        };
        add (new juce::TextButton ("Presets"), plain, 0);
        auto* on = new juce::ToggleButton ("On");
        on->setToggleState (true, juce::dontSendNotification);
        add (on, plain, 1);
        // A glyph label drawn in white by the symbol look-and-feel.
        auto* glyph = new juce::TextButton (juce::String::charToString (0xf0e2));
        glyph->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        add (glyph, symbol, 2);
        add (new juce::ToggleButton ("AB"), ab, 3);
        add (new juce::ToggleButton ("BA"), ba, 4);
    }
    const auto image = snapshot (bar, "states");
    // Every state draws a box; pressed is darker and disabled darker still.
    const auto face = [&] (int row) { return image.getPixelAt (8, row * 34 + 14).getBrightness(); };
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE (coloursNear (image.getPixelAt (8, row * 34 + 14), background, 30)) << states[row];
    EXPECT_NEAR (face (1), face (0), 0.01f) << "the toolbar shows no hover";
    // Pressed and disabled are both at least 0.03 darker than normal.
    EXPECT_LT (face (2), face (0) - 0.03f);
    EXPECT_LT (face (3), face (0) - 0.03f);
    // Detaches every button from the local look-and-feels before the test ends.
    for (auto* b : buttons)
        b->setLookAndFeel (nullptr);
}

// The context menu's look: painters probed pixel by pixel, and a real menu in a window, hovered
// with the real pointer.
#include "framework/lookandfeel/FontCollection.h"
#include "framework/lookandfeel/LookAndFeelContextMenu.h"
#include "framework/lookandfeel/TooltipLayout.h"
#include "gui/support/GuiTest.h"

using namespace kestrum::test;

namespace
{
// A mid grey lets both the darkening and the lightening line of a separator show against the
// background.
const juce::Colour grey (0xff808080);

// Renders one item with fixed text and shortcut on white, with no icon, no submenu and no colour
// override; label only names the image.
juce::Image drawItem (LookAndFeelContextMenu& lf, int w, int h, bool separator, bool active, bool highlighted,
                      const juce::String& label, bool ticked = false)
{
    return renderCall (w, h, [&] (juce::Graphics& g)
                       { lf.drawPopupMenuItem (g, { 0, 0, w, h }, separator, active, highlighted, ticked, false, "Rename preset",
                                               "Ctrl+R", nullptr, nullptr); },
                       label, juce::Colours::white);
}

// Walks the desktop from the highest index down and returns the first showing component, so a
// window added after the test window is found first.
juce::Component* newestDesktopWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c->isShowing())
            return c;
    return nullptr;
}
} // namespace

TEST (LookAndFeelContextMenu, SeparatorDrawsADarkRowAndALightRowBelowTheMiddle)
{
    LookAndFeelContextMenu lf;
    const auto image = renderCall (100, 20, [&] (juce::Graphics& g)
                                   { lf.drawPopupMenuItem (g, { 0, 0, 100, 20 }, true, true, false, false, false, {}, {}, nullptr, nullptr); },
                                   "separator", grey);
    // (20 / 2 - 1) rows are skipped: row 9 is the dark line, row 10 the light one, 4 pixels in from each side.
    EXPECT_COLOUR_NEAR (image.getPixelAt (50, 9), grey.overlaidWith (juce::Colour (0x20000000)), 1);
    EXPECT_COLOUR_NEAR (image.getPixelAt (50, 10), grey.overlaidWith (juce::Colour (0x10ffffff)), 1);
    // Rows 8 and 11 and the pixels 2 in from either edge keep the background, which limits the
    // separator to two rows that stop short of the sides.
    EXPECT_COLOUR_NEAR (image.getPixelAt (50, 8), grey, 0);
    EXPECT_COLOUR_NEAR (image.getPixelAt (50, 11), grey, 0);
    EXPECT_COLOUR_NEAR (image.getPixelAt (2, 9), grey, 0);
    EXPECT_COLOUR_NEAR (image.getPixelAt (97, 9), grey, 0);
}

TEST (LookAndFeelContextMenu, HighlightedItemsAreFilledEvenWhenInactiveAndInactiveTextIsFaint)
{
    LookAndFeelContextMenu lf;
    const auto plain = drawItem (lf, 200, 24, false, true, false, "plain");
    const auto highlighted = drawItem (lf, 200, 24, false, true, true, "highlighted");
    // Inactive but highlighted, to show that the fill does not depend on the active flag.
    const auto inactive = drawItem (lf, 200, 24, false, false, true, "inactive-highlighted");

    EXPECT_COLOUR_NEAR (highlighted.getPixelAt (1, 1), juce::Colour (0xffe0e0e0), 0);
    EXPECT_COLOUR_NEAR (highlighted.getPixelAt (0, 0), juce::Colours::white, 0) << "the fill is inset by one pixel";
    EXPECT_COLOUR_NEAR (inactive.getPixelAt (1, 1), juce::Colour (0xffe0e0e0), 0);
    EXPECT_COLOUR_NEAR (plain.getPixelAt (1, 1), juce::Colours::white, 0);

    // A band between the icon column on the left and the shortcut on the right, where only the
    // item text is drawn.
    const auto textArea = juce::Rectangle<int> (30, 0, 120, 24);
    // On white, the red channel alone measures darkness: the lowest red in the area is the darkest
    // ink.
    const auto darkest = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int darkestValue = 255;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                darkestValue = juce::jmin (darkestValue, (int) image.getPixelAt (x, y).getRed());
        return darkestValue;
    };
    EXPECT_LT (darkest (highlighted, textArea), 40);
    EXPECT_GT (darkest (inactive, textArea), 130) << "inactive text is drawn at 0.3 opacity";
    // More than 5 pixels in the right-hand 50-pixel band that differ clearly from white show that
    // the shortcut text was drawn there.
    EXPECT_GT (countWhere (plain, differsFrom (juce::Colours::white, 60), { 150, 0, 50, 24 }), 5) << "no shortcut text";
}

TEST (LookAndFeelContextMenu, TickIsDrawnOnlyWithoutIcon)
{
    LookAndFeelContextMenu lf;
    const auto ticked = drawItem (lf, 200, 24, false, true, false, "ticked", true);
    const auto iconArea = juce::Rectangle<int> (0, 0, 28, 24);
    // With no icon, a tick leaves more than 10 marked pixels in the 28-pixel icon column.
    EXPECT_GT (countWhere (ticked, differsFrom (juce::Colours::white, 60), iconArea), 10);

    juce::DrawableRectangle icon;
    // A 4 by 4 red square as the icon; the call below passes ticked as true as well.
    icon.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 4, 4)));
    icon.setFill (juce::Colours::red);
    const auto withIcon = renderCall (200, 24, [&] (juce::Graphics& g)
                                      { lf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, false, true, false, "Rename", {}, &icon, nullptr); },
                                      "icon-and-tick", juce::Colours::white);
    EXPECT_EQ (countWhere (withIcon, near (juce::Colours::black, 60), iconArea), 0) << "a tick was drawn over the icon";
    // The red icon is drawn where the tick would be.
    EXPECT_GT (countWhere (withIcon, near (juce::Colours::red, 10), iconArea), 4);
}

TEST (LookAndFeelContextMenu, IdealItemSizesAndFontScale)
{
    LookAndFeelContextMenu lf;
    const auto font = lf.getPopupMenuFont();
    const auto textWidth = (int) std::ceil (font.getStringWidthFloat ("Copy state"));

    int w = 0, h = 0;
    // A height of 0 leaves the look-and-feel its own size: 21 pixels high, and the text width plus
    // 42 wide.
    lf.getIdealPopupMenuItemSize ("Copy state", false, 0, w, h);
    EXPECT_EQ (h, 21);
    EXPECT_EQ (w, textWidth + 42);
    lf.getIdealPopupMenuItemSize ("Copy state", false, 13, w, h); // font limited to 10 pixels
    EXPECT_EQ (h, 15);
    // A separator with a standard height of 24 gets 12 pixels and a width of 50; with 0 it gets
    // 10.
    lf.getIdealPopupMenuItemSize ({}, true, 24, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 12);
    lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (h, 10);

    // At scale 2 the popup menu font is 28 pixels, while the button and label fonts are 14.
    lf.scale = 2.0f;
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 28.0f);
    EXPECT_FLOAT_EQ (lf.getButtonFont().getHeight(), 14.0f);
    juce::Label label;
    EXPECT_FLOAT_EQ (lf.getLabelFont (label).getHeight(), 14.0f);
}

TEST (LookAndFeelContextMenu, ComboBoxesAndLabelsPaintNothingOfTheirOwn)
{
    LookAndFeelContextMenu lf;
    juce::Component holder;
    holder.setSize (200, 30);
    juce::ComboBox box;
    box.addItem ("Factory preset", 1);
    box.setSelectedId (1);
    box.setBounds (0, 0, 120, 30);
    juce::Label label ({}, "Text");
    label.setBounds (120, 0, 80, 30);
    holder.addAndMakeVisible (box);
    holder.addAndMakeVisible (label);
    // Both children use lf through the holder; on a transparent snapshot, every pixel with alpha 0
    // shows they painted nothing.
    holder.setLookAndFeel (&lf);
    const auto image = snapshot (holder, "nothing");
    holder.setLookAndFeel (nullptr);
    EXPECT_EQ (countWhere (image, [] (juce::Colour c) { return c.getAlpha() != 0; }), 0);
}

TEST (LookAndFeelContextMenu, ARealMenuIsWhiteAndHighlightsTheItemUnderThePointer)
{
    LookAndFeelContextMenu lf;
    juce::Component target;
    target.setSize (200, 40);
    TestWindow window (target);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lf);
    menu.addItem (1, "Reset to default");
    menu.addSeparator();
    menu.addItem (2, "Copy state");
    menu.addItem (3, "Paste state", false);
    int chosen = -1;
    // The call returns at once; the callback stores the chosen id, and JUCE passes 0 when the menu
    // is dismissed, which ends the wait below.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target), [&] (int result) { chosen = result; });

    juce::Component* menuWindow = nullptr;
    // Polls until a showing desktop window other than the test window appears, which is taken to
    // be the menu's window.
    ASSERT_TRUE (pumpUntil ([&] { return (menuWindow = newestDesktopWindow()) != nullptr && menuWindow != &window.window(); }));
    // Gives the new window time to paint before the screen is captured.
    pump (100);

    const auto bounds = menuWindow->getScreenBounds();
    const auto first = captureScreen (bounds, "menu");
    // A 10-pixel strip at the right, 2 pixels in from the edge and clear of the text, must average
    // to white.
    EXPECT_COLOUR_NEAR (averageColour (first, first.getBounds().reduced (2, 0).removeFromRight (10)), juce::Colours::white, 2);

    // Hover the second item (below the separator): it alone gets the highlight fill.
    int itemHeight = 0, separatorHeight = 0, w = 0;
    // The sizes come from the same look-and-feel the menu uses: border, first item, separator,
    // then half of the second item puts the pointer at the second item's middle.
    lf.getIdealPopupMenuItemSize ("Copy state", false, 0, w, itemHeight);
    lf.getIdealPopupMenuItemSize ({}, true, 0, w, separatorHeight);
    const auto border = lf.getPopupMenuBorderSize();
    const juce::Point<int> secondItem (bounds.getX() + 30, bounds.getY() + border + itemHeight + separatorHeight + itemHeight / 2);
    moveMouseOnScreen (secondItem);
    pump (100);
    const auto hovered = captureScreen (bounds, "hovered");
    const auto local = secondItem - bounds.getPosition();
    // A one-pixel column 6 pixels in from the right, clear of the text; band is the bounding box
    // of its pixels in the exact highlight colour.
    const auto column = juce::Rectangle<int> (hovered.getWidth() - 6, 0, 1, hovered.getHeight());
    const auto band = boundsWhere (hovered, near (juce::Colour (0xffe0e0e0), 0), column);
    EXPECT_TRUE (band.contains (column.getX(), local.y)) << band.toString() << " does not hold the pointer at " << local.toString();
    // A band no taller than one item means only one item is filled.
    EXPECT_LE (band.getHeight(), itemHeight);
    EXPECT_FALSE (band.contains (column.getX(), border + itemHeight / 2)) << "the first item is highlighted too";

    juce::PopupMenu::dismissAllActiveMenus();
    // Waits for the callback so the menu is gone before its look-and-feel is detached.
    pumpUntil ([&] { return chosen >= 0; }, 2000);
    menu.setLookAndFeel (nullptr);
}

TEST (LookAndFeelContextMenu, TooltipsAreSixPixelsLargerThanTheirTextAndDrawnInTheTableColours)
{
    LookAndFeelContextMenu lf;
    const juce::String tip = "Store the current settings as a new user preset";
    // The laid-out tip text gives the size the tooltip box is expected to wrap.
    const auto layout = layoutTooltipText (tip, juce::Colours::black);
    const juce::Rectangle<int> screen (0, 0, 1280, 1024);
    const auto box = lf.getTooltipBounds (tip, { 300, 200 }, screen);
    // The box is the text size plus 6 in each direction, truncated to whole pixels.
    EXPECT_EQ (box.getWidth(), (int) (layout.getWidth() + 6.0f));
    EXPECT_EQ (box.getHeight(), (int) (layout.getHeight() + 6.0f));
    EXPECT_LT (box.getPosition().getDistanceFrom ({ 300, 200 }), 40) << "the tooltip is not beside the mouse";

    const auto image = renderCall (box.getWidth(), box.getHeight(),
                                   [&] (juce::Graphics& g) { lf.drawTooltip (g, tip, box.getWidth(), box.getHeight()); }, "tooltip");
    // The corner pixel shows a white background; more than 30 near-black pixels show the text.
    EXPECT_COLOUR_NEAR (image.getPixelAt (0, 0), juce::Colours::white, 0);
    EXPECT_GT (countWhere (image, near (juce::Colours::black, 80)), 30);
}

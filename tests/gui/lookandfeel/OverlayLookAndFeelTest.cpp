// The dialogs' look: button bodies per state, alert boxes, option boxes, title bars with their
// close button, tooltips shown beside the real pointer, and the typeface rule.
#include "framework/lookandfeel/FontCollection.h"
#include "framework/lookandfeel/LookAndFeelOverlay.h"
#include "gui/support/GuiTest.h"

#include <map>

using namespace kestrum::test;

namespace
{
// Background for the button renders, and the colour the disabled body is mixed with in the
// expected value.
const juce::Colour grey (0xff808080);

// Returns the colour half-way between a and b, used to build the expected disabled colour.
juce::Colour mix (juce::Colour a, juce::Colour b)
{
    return a.interpolatedWith (b, 0.5f);
}
} // namespace

TEST (LookAndFeelOverlay, ButtonBodyGradientsPerState)
{
    LookAndFeelOverlay lf;
    struct Case
    {
        const char* label;
        bool over, down, enabled;
        // Holds the colours of the two gradient ends; the loop below rebuilds the gradient from
        // them to predict pixels between those ends.
        juce::uint32 top, bottom; // the gradient's ends, 2 and h - 4 pixels down
    };
    // "down" and "down-over" share their colours, so a pressed button looks the same whether or
    // not the pointer is over it.
    const Case cases[] = { { "normal", false, false, true, 0xffeaeaea, 0xffdddddd },
                           { "over", true, false, true, 0xfff9f9f9, 0xffebebeb },
                           { "down", false, true, true, 0xffe7e7e7, 0xffd9d9d9 },
                           { "down-over", true, true, true, 0xffe7e7e7, 0xffd9d9d9 } };
    const int w = 100, h = 30;
    // Keeps the resting enabled render for the disabled check after the loop, so the "normal" case
    // must stay in the table.
    juce::Image normal;
    for (const auto& c : cases)
    {
        const auto image = renderCall (w, h, [&] (juce::Graphics& g) { lf.drawButtonShape (g, 0, 0, (float) w, (float) h, c.over, c.down, c.enabled); },
                                       c.label, grey);
        if (juce::String (c.label) == "normal")
            normal = image;
        // The expected gradient runs from row 2 to row h - 4 = 26, which is 24 rows long, the h -
        // 6 used in the proportion below.
        const juce::ColourGradient gradient (juce::Colour (c.top), 0.0f, 2.0f, juce::Colour (c.bottom), 0.0f, (float) h - 4.0f, false);
        // Each row is sampled at its pixel centre, y + 0.5. For row 14 the proportion is (14.5 -
        // 2) / 24, about 0.52, so the middle pixel must be within 2 of the colour just past the
        // gradient's half-way point.
        for (const int y : { 4, 14, 22 })
            EXPECT_COLOUR_NEAR (image.getPixelAt (w / 2, y), gradient.getColourAtPosition ((y + 0.5 - 2.0) / (h - 6.0)), 2)
                << c.label << " at row " << y;
    }

    // Pressed, the body reaches one row further down.
    const auto up = renderCall (w, h, [&] (juce::Graphics& g) { lf.drawButtonShape (g, 0, 0, (float) w, (float) h, false, false, true); }, "up-edge", grey);
    // The up and down edges are compared using only the one-pixel middle column, where pixels
    // differing from the grey by more than 4 count as body.
    const auto down = renderCall (w, h, [&] (juce::Graphics& g) { lf.drawButtonShape (g, 0, 0, (float) w, (float) h, false, true, true); }, "down-edge", grey);
    // down's lowest body row must be at least as low as up's, since getBottom() minus one sits
    // just above the up body's bottom.
    EXPECT_GT (boundsWhere (down, differsFrom (grey, 4), { w / 2, 0, 1, h }).getBottom(),
               boundsWhere (up, differsFrom (grey, 4), { w / 2, 0, 1, h }).getBottom() - 1);

    // A disabled button drawn at rest, compared with the resting enabled one.
    const auto disabled = renderCall (w, h, [&] (juce::Graphics& g) { lf.drawButtonShape (g, 0, 0, (float) w, (float) h, false, false, false); },
                                      "disabled", grey);
    // At row 14 the disabled body must be within 2 of the half-way mix of the normal body and the
    // grey, so disabled drawing looks faded against what lies behind it.
    EXPECT_COLOUR_NEAR (disabled.getPixelAt (w / 2, 14), mix (normal.getPixelAt (w / 2, 14), grey), 2);
}

TEST (LookAndFeelOverlay, OptionBoxHasABlackDotOnlyWhenTicked)
{
    LookAndFeelOverlay lf;
    // Only passed because drawTickBox takes an owner button; it is never shown or changed.
    juce::ToggleButton owner;
    for (const bool ticked : { false, true })
    {
        const auto image = renderCall (40, 40, [&] (juce::Graphics& g) { lf.drawTickBox (g, owner, 10, 10, 15, 15, ticked, true, false, false); },
                                       ticked ? "ticked" : "clear", juce::Colours::white);
        // The box's centre: x + (w + 2) / 2, y + 1 + (h + 2) / 2.
        const auto centre = image.getPixelAt (18, 19);
        // The box is at (10, 10) and 15 by 15, so the centre formula gives 10 + 17 / 2 = 18 and 10
        // + 1 + 17 / 2 = 19 in integer maths, the pixel read above. Ticked, it must be nearly
        // black (brightness under 0.1); clear, it must stay bright (over 0.8).
        if (ticked)
            EXPECT_LT (centre.getBrightness(), 0.1f);
        else
            EXPECT_GT (centre.getBrightness(), 0.8f);
    }
}

TEST (LookAndFeelOverlay, AlertBoxEngravesFourRowsAtScaleOneAndFiveOtherwise)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        // Each scale gets its own look-and-feel, made the default before the alert is built and
        // cleared before the iteration ends, so no default outlives its object.
        LookAndFeelOverlay lf;
        lf.scale = scale;
        // As in an editor: the overlay look-and-feel is the default when JUCE builds an alert.
        juce::LookAndFeel::setDefaultLookAndFeel (&lf);
        // One "OK" button and no associated component; the window is owned here and deleted by
        // reset below.
        std::unique_ptr<juce::AlertWindow> alert (lf.createAlertWindow ("Opening file failed", "The file could not be read.", "OK", {}, {},
                                                                        juce::MessageBoxIconType::WarningIcon, 1, nullptr));
        alert->setLookAndFeel (&lf);
        alert->setSize (320, 160);
        const auto image = snapshot (*alert, "scale-" + juce::String (scale));

        // The first engraved row in the alert's middle column: for scale 1 this is (int) 34.5 =
        // 34, for 1.25 it is 42, and for 1.5 it is 50.
        const auto y0 = (int) (32.0f * scale + 2.5f); // the white line covers the first engraved row
        const auto x = 160;
        EXPECT_COLOUR_NEAR (image.getPixelAt (x, y0), juce::Colours::white, 2);
        // Rows y0 + 1 up to y0 + engraved - 1 must be darker (red below 0xe8), and row y0 +
        // engraved must be back to 0xffeeeeee. At scale 1 that means rows 35 to 37 are dark and
        // row 38 is plain.
        const int engraved = scale == 1.0f ? 4 : 5;
        for (int row = 1; row < engraved; ++row)
            EXPECT_LT (image.getPixelAt (x, y0 + row).getRed(), 0xe8) << "scale " << scale << " row " << row;
        EXPECT_COLOUR_NEAR (image.getPixelAt (x, y0 + engraved), juce::Colour (0xffeeeeee), 2) << "scale " << scale;

        // The alert's own buttons take their height from the look-and-feel.
        const int expectedHeight = scale == 1.0f ? 22 : scale == 1.25f ? 28 : 33;
        // The height is checked both on the look-and-feel's own answer and on the OK button the
        // alert actually built.
        EXPECT_EQ (lf.getAlertWindowButtonHeight(), expectedHeight);
        juce::TextButton* ok = nullptr;
        // Keeps the last TextButton child it finds; this alert has exactly one.
        for (auto* child : alert->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                ok = b;
        ASSERT_NE (ok, nullptr);
        EXPECT_EQ (ok->getHeight(), expectedHeight);
        // The alert is detached from lf and deleted, and the default is cleared, before lf is
        // destroyed at the end of the iteration, so nothing still refers to it by then.
        alert->setLookAndFeel (nullptr);
        alert.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}

TEST (LookAndFeelOverlay, AlertButtonsFollowJucesArrangement)
{
    LookAndFeelOverlay lf;
    // Two buttons, "Delete" first and "Cancel" second; the command ID of each is what the alert
    // returns when that button is pressed.
    std::unique_ptr<juce::AlertWindow> alert (lf.createAlertWindow ("Delete", "Delete the preset?", "Delete", "Cancel", {},
                                                                    juce::MessageBoxIconType::QuestionIcon, 2, nullptr));
    // An alert that is not opaque has whatever lies behind it painted first.
    EXPECT_FALSE (alert->isOpaque());
    ASSERT_EQ (alert->getNumButtons(), 2);
    std::map<juce::String, int> ids;
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            ids[b->getButtonText()] = b->getCommandID();
    // The first button must return 1 and the second 0, the result codes JUCE uses for an OK and
    // cancel pair.
    EXPECT_EQ (ids["Delete"], 1);
    EXPECT_EQ (ids["Cancel"], 0);
}

TEST (LookAndFeelOverlay, TitleBarCloseButtonRectangles)
{
    LookAndFeelOverlay lf;
    // Only a close button is made; asked for a minimise button, the look-and-feel returns null.
    std::unique_ptr<juce::Button> close (lf.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getName(), "close");
    EXPECT_EQ (std::unique_ptr<juce::Button> (lf.createDocumentWindowButton (juce::DocumentWindow::minimiseButton)), nullptr);

    struct Case
    {
        float scale;
        juce::Rectangle<int> bar, expected;
    };
    // Each case gives the close button's expected bounds: 26 by 11 on a 30-high bar, 39 by 17 on a
    // 45-high bar at scale 1.5, and 21 by 9 on a 24-high bar. The third bar starts at (4, 2),
    // which checks that the position is measured from the bar's origin.
    const Case cases[] = { { 1.0f, { 0, 0, 400, 30 }, { 365, 10, 26, 11 } },
                           { 1.5f, { 0, 0, 600, 45 }, { 600 - 39 - 9 - 5, 16, 39, 17 } },
                           { 1.0f, { 4, 2, 300, 24 }, { 4 + 300 - 21 - 5 - 3, 2 + 9 - 1, 21, 9 } } };
    // Only passed as the window argument; it is built with no title bar buttons of its own.
    juce::DocumentWindow window ("Dialog", juce::Colours::grey, 0);
    for (const auto& c : cases)
    {
        lf.scale = c.scale;
        // No minimise or maximise button, and false puts the buttons on the right side of the bar,
        // as JUCE's signature defines.
        lf.positionDocumentWindowButtons (window, c.bar.getX(), c.bar.getY(), c.bar.getWidth(), c.bar.getHeight(), nullptr,
                                          nullptr, close.get(), false);
        EXPECT_EQ (close->getBounds(), c.expected) << "scale " << c.scale << " bar " << c.bar.toString();
    }
}

TEST (LookAndFeelOverlay, ARealDialogWindowHasAGradientTitleBarAndACloseButtonThatWorks)
{
    LookAndFeelOverlay lf;
    // Counts presses of the close button instead of closing. The last constructor argument keeps
    // the window off the desktop until addToDesktop below.
    struct Dialog final : juce::DocumentWindow
    {
        Dialog() : DocumentWindow ("SETTINGS", juce::Colour (0xffeeeeee), closeButton, false) {}
        void closeButtonPressed() override { ++closes; }
        int closes = 0;
    } dialog;
    dialog.setLookAndFeel (&lf);
    // A non-native title bar is painted by the look-and-feel, which the snapshot below needs.
    dialog.setUsingNativeTitleBar (false);
    dialog.setTitleBarHeight (30);
    dialog.setBounds (200, 150, 400, 200);
    dialog.addToDesktop();
    dialog.setVisible (true);
    pump (100);

    const auto image = snapshot (dialog, "dialog");
    const auto bar = dialog.getTitleBarArea();
    // Near the top the bar must be white, and two pixels above its bottom it must be darker, which
    // shows a top-to-bottom gradient. More than 20 pixels near 0xff111111 inside the bar must hold
    // the title text.
    EXPECT_COLOUR_NEAR (image.getPixelAt (bar.getX() + 200, bar.getY() + 2), juce::Colours::white, 2);
    EXPECT_LT (image.getPixelAt (bar.getX() + 200, bar.getBottom() - 2).getRed(), 0xe8);
    EXPECT_GT (countWhere (image, near (juce::Colour (0xff111111), 60), bar), 20) << "no title text";

    juce::Button* close = nullptr;
    // The close button is found by the name "close" that createDocumentWindowButton gives it. On
    // this 30-high bar at scale 1 it must be 26 by 11, the same as the first rectangle case.
    for (auto* child : dialog.getChildren())
        if (child->getName() == "close")
            close = dynamic_cast<juce::Button*> (child);
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getWidth(), 26);
    EXPECT_EQ (close->getHeight(), 11);
    // One click at the button's centre must reach closeButtonPressed exactly once.
    click (*close, close->getLocalBounds().getCentre());
    EXPECT_EQ (dialog.closes, 1);

    // The window leaves the desktop and drops lf before both go out of scope.
    dialog.removeFromDesktop();
    dialog.setLookAndFeel (nullptr);
}

TEST (LookAndFeelOverlay, ATooltipOpensBesideTheRealPointer)
{
    LookAndFeelOverlay lf;
    // A component that carries a tooltip and paints dark grey.
    struct Tipped final : juce::Component, juce::SettableTooltipClient
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    } target;
    target.setTooltip ("Undo the last change");
    target.setSize (300, 200);
    TestWindow window (target, { 400, 300 });

    // A tooltip window with no parent component and a delay of 50 before a tip appears; only this
    // window uses lf.
    juce::TooltipWindow tooltips (nullptr, 50);
    tooltips.setLookAndFeel (&lf);
    // Two moves leave the pointer resting at (110, 90). mouse is that spot in screen coordinates,
    // the point the tooltip must open beside.
    moveMouse (target, { 100, 80 });
    moveMouse (target, { 110, 90 });
    const auto mouse = target.localPointToGlobal (juce::Point<int> (110, 90));
    // Waits up to 5000 for the tooltip to be both visible and on the desktop.
    ASSERT_TRUE (pumpUntil ([&] { return tooltips.isVisible() && tooltips.isOnDesktop(); }, 5000)) << "no tooltip appeared";
    pump (100);

    const auto box = tooltips.getScreenBounds();
    // The box's centre must be within 120 of the pointer, and its position must not be the screen
    // origin.
    EXPECT_LT (box.getCentre().getDistanceFrom (mouse), 120) << box.toString() << " is far from the pointer at " << mouse.toString();
    EXPECT_FALSE (box.getPosition().isOrigin());
    // The window's size must equal the look-and-feel's own text layout, cut to whole pixels, so
    // the box is sized by the same layout it draws.
    const auto layout = lf.layoutTooltipText ("Undo the last change", juce::Colours::black);
    EXPECT_EQ (box.getWidth(), (int) layout.getWidth());
    EXPECT_EQ (box.getHeight(), (int) layout.getHeight());

    // The capture is grown by 40 on every side, so pixel (41, 41) lies one pixel inside the
    // tooltip's top-left corner, and it must be white.
    const auto screen = captureScreen (box.expanded (40), "tooltip");
    EXPECT_COLOUR_NEAR (screen.getPixelAt (41, 41), juce::Colours::white, 2);
    tooltips.setLookAndFeel (nullptr);
}

TEST (LookAndFeelOverlay, FontsWithoutATypefaceAreOpenSansWhileAnOverlayIsTheDefault)
{
    LookAndFeelOverlay lf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);
    // A font given only a height takes its typeface from the default look-and-feel, so it must
    // come out as Open Sans.
    juce::Font plain (17.0f);
    EXPECT_EQ (plain.getTypefacePtr()->getName(), "Open Sans");
    // Any font name and style, here another face in bold, must map to the regular typeface.
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font ("Some Other Face", 12.0f, juce::Font::bold)),
               FontCollection::getInstance()->getTypeface (FontCollection::regular));
    // The default is cleared before lf is destroyed at the end of the test.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // Fonts from the accessors carry their typeface whatever the default.
    EXPECT_EQ (getBoldFont (12.0f).getTypefacePtr()->getStyle(), "Bold");
}

TEST (LookAndFeelOverlay, IdealItemSizesAndScaledSizes)
{
    LookAndFeelOverlay lf;
    // The width of "Rename" in the popup menu font, rounded up to whole pixels.
    const auto textWidth = (int) std::ceil (lf.getPopupMenuFont().getStringWidthFloat ("Rename"));
    int w = 0, h = 0;
    // With no standard height a text item must be 18 high and 36 wider than its text. A standard
    // height of 24 replaces the 18, but a separator ignores it and stays 50 by 12.
    lf.getIdealPopupMenuItemSize ("Rename", false, 0, w, h);
    EXPECT_EQ (h, 18);
    EXPECT_EQ (w, textWidth + 36);
    lf.getIdealPopupMenuItemSize ("Rename", false, 24, w, h);
    EXPECT_EQ (h, 24);
    lf.getIdealPopupMenuItemSize ({}, true, 24, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 12);

    // At scale 1.5 a separator grows to 75 wide but drops to 10 high, and both the popup menu and
    // button fonts are 21 high.
    lf.scale = 1.5f;
    lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (w, 75);
    EXPECT_EQ (h, 10);
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 21.0f);
    EXPECT_FLOAT_EQ (lf.getButtonFont().getHeight(), 21.0f);
}

TEST (LookAndFeelOverlay, LabelsAreFramedUnlessEveryColourIsTransparent)
{
    LookAndFeelOverlay lf;
    // A label with an empty name and the text "Latency", sized to the area that drawLabel paints.
    juce::Label label ({}, "Latency");
    label.setSize (120, 24);
    label.setLookAndFeel (&lf);
    const auto framed = renderCall (120, 24, [&] (juce::Graphics& g) { lf.drawLabel (g, label); }, "framed", juce::Colours::white);
    // The edge pixels at the top middle and the left middle must be exactly black, so a frame is
    // drawn; more than 20 near-black pixels inside the frame must form the text.
    EXPECT_COLOUR_NEAR (framed.getPixelAt (60, 0), juce::Colours::black, 0);
    EXPECT_COLOUR_NEAR (framed.getPixelAt (0, 12), juce::Colours::black, 0);
    EXPECT_GT (countWhere (framed, near (juce::Colours::black, 120), { 2, 2, 116, 20 }), 20) << "no text";

    // JUCE 7's alert windows carry such a label for screen readers over their message.
    for (const auto id : { juce::Label::textColourId, juce::Label::backgroundColourId, juce::Label::outlineColourId })
        label.setColour (id, juce::Colours::transparentBlack);
    const auto hidden = renderCall (120, 24, [&] (juce::Graphics& g) { lf.drawLabel (g, label); }, "invisible", juce::Colours::white);
    EXPECT_EQ (countWhere (hidden, differsFrom (juce::Colours::white, 0)), 0);
    label.setLookAndFeel (nullptr);
}

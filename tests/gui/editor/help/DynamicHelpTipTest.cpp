// The bubble's place beside its control, its size per scale, and where its arrow points when the
// screen's edge pushes it aside.
#include "framework/core/support/TempHome.h"
#include "framework/editor/help/DynamicHelpOverlay.h"
#include "gui/support/GuiTest.h"
#include "support/WindowFocus.h"

using namespace kestrum::test;

namespace
{
const juce::String twoLines = "Sets the centre frequency of the band.";

class Bubble : public ::testing::Test
{
protected:
    Bubble() { moveMouseOnScreen ({ 1270, 1010 }); }

    ~Bubble() override
    {
        if (overlay != nullptr)
            editor.removeChildComponent (overlay.get());
        overlay.reset();
        window.reset();
    }

    /** An editor of 600 x 400 at a screen position, in help mode at a scale. */
    DynamicHelpOverlay& open (juce::Point<int> screenPosition, float scale = 1.0f)
    {
        editor.setSize (600, 400);
        window = std::make_unique<TestWindow> (editor, screenPosition);
        EXPECT_TRUE (giveFocus (editor)) << "the window never got the focus";
        overlay = std::make_unique<DynamicHelpOverlay>();
        // The see-through bubble of a desktop with a compositor, margin and arrow included (the
        // opaque one of an X server without, like this one, is pictured by the help mode tests).
        overlay->tip.opaqueWindow = false;
        overlay->tip.setOpaque (false);
        overlay->setScale (scale);
        overlay->setBounds (editor.getLocalBounds());
        editor.addAndMakeVisible (*overlay);
        pump (50);
        return *overlay;
    }

    juce::Rectangle<int> layout (juce::Rectangle<int> region, int placement, const juce::String& text = twoLines)
    {
        overlay->tip.setContent (placement, region, "Frequency", text);
        return overlay->tip.layoutBubble();
    }

    /** Shows the bubble of a region by resting the mouse on it, and captures its window. */
    juce::Image hover (juce::Rectangle<int> region, int placement, const juce::String& label)
    {
        overlay->addHelpRegion (region, "abStates", placement);
        moveMouse (*overlay, region.getCentre());
        EXPECT_TRUE (pumpUntil ([this] { return overlay->tip.isVisible(); }, 20000));
        pump (200);
        // The window's margin may reach past the screen's edge; the bubble itself never does.
        const auto screen = juce::Desktop::getInstance().getDisplays().getRectangleList (false).getBounds();
        return captureScreen (overlay->tip.getScreenBounds().getIntersection (screen), label);
    }

    // No help file of another test reaches these bubbles.
    TempHome home;
    juce::Component editor;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<DynamicHelpOverlay> overlay;
};
} // namespace

TEST_F (Bubble, SitsOnTheSideItsPlacementNamesAFixedGapAway)
{
    open ({ 300, 300 });
    const juce::Rectangle<int> region (250, 180, 100, 40);
    struct Case { int placement; std::function<void (juce::Rectangle<int>)> check; };
    const Case cases[] = {
        { DynamicHelpTip::below, [&] (auto b) { EXPECT_EQ (b.getY(), region.getBottom() + 14); EXPECT_NEAR (b.getCentreX(), region.getCentreX(), 1); } },
        { DynamicHelpTip::left, [&] (auto b) { EXPECT_EQ (b.getRight(), region.getX() - 14); EXPECT_NEAR (b.getCentreY(), region.getCentreY(), 1); } },
        { DynamicHelpTip::above, [&] (auto b) { EXPECT_EQ (b.getBottom(), region.getY() - 13); EXPECT_NEAR (b.getCentreX(), region.getCentreX(), 1); } },
        { DynamicHelpTip::right, [&] (auto b) { EXPECT_EQ (b.getX(), region.getRight() + 14); EXPECT_NEAR (b.getCentreY(), region.getCentreY(), 1); } },
        { DynamicHelpTip::belowCentre, [&] (auto b) { EXPECT_EQ (b.getY(), region.getCentreY() + 14); EXPECT_NEAR (b.getCentreX(), region.getCentreX(), 1); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.placement);
        c.check (layout (region, c.placement));
        EXPECT_EQ (overlay->tip.arrowShift, juce::Point<int>());
    }
}

TEST_F (Bubble, AutomaticPlacementFacesTheNearerEdgeAndFlipsWhenTheScreenEndsThere)
{
    auto& help = open ({ 300, 300 });
    // Middle band: above in the upper half, below in the lower; outside it: towards the side.
    EXPECT_LT (layout ({ 250, 20, 100, 40 }, -1).getBottom(), 20);
    EXPECT_GT (layout ({ 250, 300, 100, 40 }, -1).getY(), 340);
    EXPECT_LE (layout ({ 20, 180, 60, 40 }, -1).getRight(), 20 - 14);
    EXPECT_GE (layout ({ 520, 180, 60, 40 }, -1).getX(), 580 + 14);

    // With the editor at the top of the screen there is no room above: the bubble goes below.
    window.reset();
    editor.removeChildComponent (&help);
    overlay.reset();
    open ({ 300, 0 });
    const auto flipped = layout ({ 250, 20, 100, 40 }, -1);
    EXPECT_GE (flipped.getY(), 60);
    EXPECT_TRUE (juce::Desktop::getInstance().getDisplays().getRectangleList (false).containsRectangle (
        overlay->localAreaToGlobal (flipped)));
}

TEST_F (Bubble, IsAsWideAsTheEditorAllowsAtEachScaleAndGrowsWithItsText)
{
    struct Case { float scale; int width; };
    for (const auto c : { Case { 1.0f, 250 }, Case { 1.25f, 312 }, Case { 1.5f, 375 } })
    {
        SCOPED_TRACE (c.scale);
        open ({ 100, 100 }, c.scale);
        // An editor of 600 lets the bubble be 600 / 2.4 = 250 wide before scaling.
        EXPECT_EQ (overlay->tip.tipWidth, 250);
        const auto shortBubble = layout ({ 250, 180, 100, 40 }, DynamicHelpTip::below, "Short.");
        const auto longBubble = layout ({ 250, 180, 100, 40 }, DynamicHelpTip::below,
                                        juce::String::repeatedString ("Words that wrap. ", 20));
        EXPECT_EQ (shortBubble.getWidth(), c.width);
        EXPECT_EQ (longBubble.getWidth(), c.width);
        EXPECT_GT (longBubble.getHeight(), shortBubble.getHeight() + (int) (100 * c.scale));
        EXPECT_EQ (overlay->tip.descriptionEditor.getX(), (int) (9 * c.scale + 0.5f) + (int) (14 * c.scale + 0.5f));
        editor.removeChildComponent (overlay.get());
        overlay.reset();
        window.reset();
    }

    // A narrow editor still gets a bubble 180 wide.
    editor.setSize (300, 200);
    window = std::make_unique<TestWindow> (editor, juce::Point<int> { 100, 100 });
    overlay = std::make_unique<DynamicHelpOverlay>();
    overlay->setBounds (editor.getLocalBounds());
    editor.addAndMakeVisible (*overlay);
    EXPECT_EQ (layout ({ 100, 80, 100, 40 }, DynamicHelpTip::below).getWidth(), 180);
}

TEST_F (Bubble, PushedBackOntoTheScreenItStillPointsAtItsControl)
{
    auto& help = open ({ 680, 300 });
    const juce::Rectangle<int> region (520, 100, 60, 40);
    const auto image = hover (region, DynamicHelpTip::below, "shifted");
    EXPECT_LT (help.tip.arrowShift.x, 0);
    EXPECT_EQ (help.tip.getScreenBounds().getRight() - 14, 1280);

    // The arrow's apex is at the top of the window, under the region's centre.
    const auto arrow = boundsWhere (image, near (juce::Colours::white, 2), { 0, 0, image.getWidth(), 12 });
    ASSERT_FALSE (arrow.isEmpty()) << "no arrow";
    const auto regionCentre = help.localPointToGlobal (region.getCentre()).x - help.tip.getScreenX();
    EXPECT_NEAR (arrow.getCentreX(), regionCentre, 2);
}

TEST_F (Bubble, ARegionHoldingTheWholeBubbleGetsNoArrow)
{
    auto& help = open ({ 300, 300 });
    const auto image = hover (help.getLocalBounds(), DynamicHelpTip::belowCentre, "no-arrow");
    // Only the bubble's shadow reaches into the margin, never a white arrow.
    EXPECT_EQ (countWhere (image, near (juce::Colours::white, 30), { 0, 0, image.getWidth(), 12 }), 0);
    EXPECT_EQ (countWhere (image, near (juce::Colours::white, 30), { 0, image.getHeight() - 12, image.getWidth(), 12 }), 0);
    EXPECT_GT (countWhere (image, near (juce::Colours::white, 2)), 100 * 50);
}

TEST_F (Bubble, DrawsItsHeadlineAndTextLargerAtALargerScale)
{
    struct Case { float scale; const char* label; };
    int headlineHeights[2] {}, inks[2] {};
    int index = 0;
    for (const auto c : { Case { 1.0f, "scale-100" }, Case { 1.5f, "scale-150" } })
    {
        SCOPED_TRACE (c.scale);
        auto& help = open ({ 300, 300 }, c.scale);
        const auto image = hover ({ 250, 40, 100, 40 }, DynamicHelpTip::below, c.label);
        const auto r = [&] (float v) { return (int) (v * c.scale + 0.5f); };

        // The headline's box starts r(24) in and r(22) down; the body is white around it.
        const auto headline = boundsWhere (image, near (juce::Colours::black, 80), { r (20), r (20), r (150), r (24) });
        ASSERT_FALSE (headline.isEmpty()) << "no headline";
        EXPECT_NEAR (headline.getX(), r (24), 2);
        EXPECT_COLOUR_NEAR (image.getPixelAt (image.getWidth() / 2, r (16)), juce::Colours::white, 2);

        const auto margin = (int) (14.5f * c.scale);
        const auto body = image.getBounds().reduced (margin + 4);
        headlineHeights[index] = headline.getHeight();
        inks[index] = countWhere (image, near (juce::Colours::black, 80), body);
        ++index;

        editor.removeChildComponent (&help);
        overlay.reset();
        window.reset();
    }
    EXPECT_GE (headlineHeights[1], headlineHeights[0] * 1.3) << "headline not scaled";
    EXPECT_GE (inks[1], inks[0] * 1.8) << "description not scaled";
}

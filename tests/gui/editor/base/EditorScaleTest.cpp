// The base editor's interface scale: the three steps, what follows the scale (look-and-feels,
// sliders, banner, an open dialog) and the stored value.
#include "framework/editor/overlays/CannotCreatePresetOverlay.h"
#include "gui/editor/support/EditorRig.h"

using namespace kestrum::test;

// The cases show only 1.0, 1.25 and 1.5 being kept; 1.3, 2.0, 0 and NaN all land on 1.0, and the
// editor's size, toolbar, stored text, look-and-feels and the registered knob are checked each
// time.
TEST (EditorScale, OnlyTheThreeStepsExist)
{
    EditorRig rig;
    auto& editor = rig.open();
    BetterSlider knob ("knob");
    editor.sliders.add (&knob);

    // At 1.0 the toolbar is 28 and the editor 400 x 328; each step multiplies these, so 1.25 gives
    // 35 and 500 x 410, and 1.5 gives 42 and 600 x 492.
    struct Case
    {
        float requested, scale;
        int toolbar, width, height;
        const char* stored;
    };
    // 1.5 comes twice so a jump from a fallen-back 1.0 to 1.5 is also checked; the stored text
    // always has two decimals, as in "1.50".
    const Case cases[] = {
        { 1.25f, 1.25f, 35, 500, 410, "1.25" }, { 1.5f, 1.5f, 42, 600, 492, "1.50" },
        { 1.3f, 1.0f, 28, 400, 328, "1.00" },   { 1.5f, 1.5f, 42, 600, 492, "1.50" },
        { 2.0f, 1.0f, 28, 400, 328, "1.00" },   { 0.0f, 1.0f, 28, 400, 328, "1.00" },
        { std::numeric_limits<float>::quiet_NaN(), 1.0f, 28, 400, 328, "1.00" },
    };
    // The position is set once before the loop, so each resize must keep the top-left at (7, 9).
    editor.setTopLeftPosition (7, 9);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        editor.setScale (c.requested);
        EXPECT_EQ (editor.scale, c.scale);
        EXPECT_EQ (editor.toolbarHeight, c.toolbar);
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (7, 9, c.width, c.height)) << "sized, position kept";
        EXPECT_EQ (rig.stored ("ui_scale", "scale"), juce::String (c.stored));
        // The six look-and-feels are seen through their ScalableLookAndFeel base so one field can
        // be compared for all of them.
        for (juce::ScalableLookAndFeel* look : { (juce::ScalableLookAndFeel*) &editor.toolbarLookAndFeel,
                                                 (juce::ScalableLookAndFeel*) &editor.toolbarABLookAndFeel,
                                                 (juce::ScalableLookAndFeel*) &editor.toolbarBALookAndFeel,
                                                 (juce::ScalableLookAndFeel*) &editor.toolbarSymbolLookAndFeel,
                                                 (juce::ScalableLookAndFeel*) &editor.overlayLookAndFeel,
                                                 (juce::ScalableLookAndFeel*) &editor.contextMenuLookAndFeel })
            EXPECT_EQ (look->scale, c.scale);
        // The knob follows the scale only because it was added to editor.sliders above; its ruler
        // must follow too.
        EXPECT_EQ (knob.scale, c.scale);
        EXPECT_EQ (knob.ruler.scale, c.scale);
    }

    // The scale in force again rewrites nothing.
    const int changes = SettingsFile::getChangeCount();
    // The last case left the scale at 1.0, so neither setting it again nor refreshing may change
    // the settings file.
    editor.setScale (1.0f);
    editor.refreshScale();
    EXPECT_EQ (SettingsFile::getChangeCount(), changes);

    // The knob dies before the rig, so it is taken out of the editor's list of slider pointers
    // first.
    editor.sliders.clear();
}

TEST (EditorScale, BannerAndOpenDialogFollow)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.setScale (1.0f);
    TestWindow window (editor);
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 5; }));

    editor.showInfoBanner (juce::Colours::yellowgreen, "Version 1.0.9 now available!", {}, 0);
    ASSERT_NE (editor.infoBanner, nullptr);
    // At scale 1.0 the banner spans the editor's 400 pixel width and the 28 pixel toolbar strip.
    EXPECT_EQ (editor.infoBanner->getBounds(), juce::Rectangle<int> (0, 0, 400, 28));

    editor.dialogWindow = VLMDialog::show (std::make_unique<CannotCreatePresetOverlay> ("Cannot create preset"), 1.0f, editor);
    editor.dialogContent = editor.dialogWindow->getOverlay();
    // The title bar is 30 at 1.0 and must become 30 x 1.5 = 45.
    EXPECT_EQ (editor.dialogWindow->getTitleBarHeight(), 30);
    // Kept to check that the content grows with the scale; 1.4 rather than 1.5 leaves room for
    // rounding.
    const auto contentAtOne = editor.dialogContent->getWidth();

    editor.setScale (1.5f);
    window.fitContent();
    EXPECT_EQ (editor.infoBanner->scale, 1.5f);
    EXPECT_EQ (editor.dialogWindow->getTitleBarHeight(), 45);
    EXPECT_EQ (editor.dialogContent->scale, 1.5f);
    EXPECT_GT (editor.dialogContent->getWidth(), contentAtOne * 1.4);

    // The banner's close cross is laid out for the new scale: 20.5 x 1.5 pixels wide.
    EXPECT_EQ (editor.infoBanner->closeButton.getWidth(), 30);
    auto picture = snapshot (editor, "scaled-with-banner");
    const auto bar = InfoBanner::barColour (juce::Colours::yellowgreen);
    // At 1.5 the banner is 28 x 1.5 = 42 tall, so (3, 20) lies inside its bar.
    EXPECT_COLOUR_NEAR (picture.getPixelAt (3, 20), bar, 3);
    captureScreen (editor.dialogWindow->getScreenBounds(), "dialog-at-1.5");

    // dialogContent was taken from the window's overlay, so it is cleared before the window is
    // destroyed.
    editor.dialogContent = nullptr;
    editor.dialogWindow.reset();
}

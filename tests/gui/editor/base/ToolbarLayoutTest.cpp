// The toolbar's geometry at every scale, the editor's background and context-menu click, and
// which parameter a control belongs to.
#include "framework/editor/widgets/BetterSlider.h"
#include "gui/editor/support/EditorRig.h"

using namespace kestrum::test;

namespace
{
using R = juce::Rectangle<int>;

// Scale is set before the size, and resized() is called directly because setSize() alone lays out
// again only when the size changes; a new scale at the same width would otherwise keep the old
// layout.
void layOut (VelmoraLabsEditor& editor, int width, float scale)
{
    editor.scale = scale;
    editor.setSize (width, 300);
    editor.resized();
}
} // namespace

TEST (ToolbarLayout, At700WideAndScale1)
{
    EditorRig rig;
    auto& editor = rig.open();
    layOut (editor, 700, 1.0f);

    // At scale 1 buttons are 24 by 22 with a one-pixel gap: redo sits at 3 + 24 + 1 = 28, and
    // settings ends at 671, one pixel before edition at 672.
    EXPECT_EQ (editor.curtain.getBounds(), R (0, 0, 700, 300));
    EXPECT_EQ (editor.editionButton.getBounds(), R (672, 3, 24, 22));
    EXPECT_EQ (editor.settingsButton.getBounds(), R (647, 3, 24, 22));
    EXPECT_EQ (editor.helpButton.getBounds(), R (622, 3, 24, 22));
    EXPECT_EQ (editor.undoButton.getBounds(), R (3, 3, 24, 22));
    EXPECT_EQ (editor.redoButton.getBounds(), R (28, 3, 24, 22));
    // The list starts 14 pixels after redo's right edge (52 + 14 = 66), and the arrows follow one
    // pixel after it (66 + 214 + 1 = 281), splitting the 22-pixel height into two rows of 11.
    EXPECT_EQ (editor.presetComboBox.getBounds(), R (66, 3, 214, 22));
    EXPECT_EQ (editor.previousPresetButton.getBounds(), R (281, 3, 24, 11));
    EXPECT_EQ (editor.nextPresetButton.getBounds(), R (281, 14, 24, 11));
    // A/B starts 14 pixels after the arrows (305 + 14 = 319); each B button shares its A button's
    // place.
    EXPECT_EQ (editor.stateAButton.getBounds(), R (319, 3, 36, 22));
    EXPECT_EQ (editor.stateBButton.getBounds(), editor.stateAButton.getBounds());
    EXPECT_EQ (editor.copyAToBButton.getBounds(), R (356, 3, 36, 22));
    EXPECT_EQ (editor.copyBToAButton.getBounds(), editor.copyAToBButton.getBounds());

    // The picture of the toolbar once the curtain is gone.
    editor.setFrameRate (100);
    TestWindow window (editor);
    // The snapshot waits for enough ticks that the curtain no longer hides the toolbar.
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 4; }));
    const auto image = snapshot (editor, "toolbar700");
    for (juce::Component* button : { (juce::Component*) &editor.undoButton, (juce::Component*) &editor.presetComboBox,
                                     (juce::Component*) &editor.copyAToBButton, (juce::Component*) &editor.editionButton })
        EXPECT_GT (countWhere (image, differsFrom (juce::Colours::black, 30), button->getBounds()), 0)
            << button->getBounds().toString();
    // The tolerance is 0: every pixel from y 40 down must be exactly black.
    EXPECT_EQ (countWhere (image, differsFrom (juce::Colours::black, 0), R (0, 40, 700, 260)), 0)
        << "the base paints black below the toolbar";
}

TEST (ToolbarLayout, ThePresetsListTakesWhatIsLeftUpToItsLimit)
{
    struct Case
    {
        int width;
        float scale;
        int cap;
        int listWidth;
    };
    // A cap of -1 means no cap. At scale 1 the list reaches its full 214 at 485 wide and loses a
    // pixel for each pixel less, so 400 wide gives 214 - 85 = 129. A cap of 150 limits a wide
    // editor but not a narrower space. Scaled widths round: 214 * 1.25 = 267.5 gives 268, and 214
    // * 1.5 gives 321.
    const Case cases[] = {
        { 485, 1.0f, -1, 214 }, { 484, 1.0f, -1, 213 }, { 400, 1.0f, -1, 129 }, { 1000, 1.0f, 150, 150 },
        { 400, 1.0f, 150, 129 }, { 1200, 1.25f, -1, 268 }, { 1200, 1.5f, -1, 321 },
    };
    EditorRig rig;
    auto& editor = rig.open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " at " + juce::String (c.scale) + " cap " + juce::String (c.cap));
        editor.presetComboBox.widthCap = c.cap;
        layOut (editor, c.width, c.scale);
        EXPECT_EQ (editor.presetComboBox.getWidth(), c.listWidth);
        EXPECT_EQ (editor.presetComboBox.scale, c.scale);
    }
}

TEST (ToolbarLayout, TooNarrowForTheListLeavesItEmpty)
{
    EditorRig rig;
    auto& editor = rig.open();
    layOut (editor, 200, 1.0f);
    const auto list = editor.presetComboBox.getBounds();
    // Width 200 leaves no room at all; the list is clamped to width 0 rather than going negative.
    EXPECT_EQ (list, R (66, 3, 0, 22));
    EXPECT_EQ (editor.previousPresetButton.getX(), list.getX() + 1);
    // The controls after the list keep their spacing from its left edge: 66 + 1 + 24 + 14 = 105.
    EXPECT_EQ (editor.stateAButton.getX(), list.getX() + 1 + 24 + 14);
    EXPECT_EQ (editor.copyAToBButton.getX(), editor.stateAButton.getRight() + 1);
}

TEST (ToolbarLayout, ScaledLengthsRoundEachLength)
{
    struct Case
    {
        float scale;
        R undo, redo, list, previous, next, stateA, copy, edition;
    };
    const Case cases[] = {
        { 1.25f, R (4, 4, 30, 28), R (35, 4, 30, 28), R (83, 4, 268, 28), R (352, 4, 30, 14), R (352, 18, 30, 14),
          R (400, 4, 45, 28), R (446, 4, 45, 28), R (1165, 4, 30, 28) },
        { 1.5f, R (5, 5, 36, 33), R (43, 5, 36, 33), R (100, 5, 321, 33), R (423, 5, 36, 17), R (423, 22, 36, 17),
          R (480, 5, 54, 33), R (536, 5, 54, 33), R (1157, 5, 36, 33) },
    };
    EditorRig rig;
    auto& editor = rig.open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        layOut (editor, 1200, c.scale);
        EXPECT_EQ (editor.undoButton.getBounds(), c.undo);
        EXPECT_EQ (editor.redoButton.getBounds(), c.redo);
        EXPECT_EQ (editor.presetComboBox.getBounds(), c.list);
        EXPECT_EQ (editor.previousPresetButton.getBounds(), c.previous);
        EXPECT_EQ (editor.nextPresetButton.getBounds(), c.next);
        EXPECT_EQ (editor.stateAButton.getBounds(), c.stateA);
        EXPECT_EQ (editor.copyAToBButton.getBounds(), c.copy);
        EXPECT_EQ (editor.editionButton.getBounds(), c.edition);
    }
}

TEST (ToolbarLayout, APopupClickOnTheBackgroundAsksForTheContextMenu)
{
    EditorRig rig;
    auto& editor = rig.open();
    layOut (editor, 500, 1.0f);
    editor.setFrameRate (100);
    TestWindow window (editor);
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 4; }));

    const juce::Point<int> background (250, 150);
    struct Case
    {
        const char* what;
        MouseButton button;
        juce::ModifierKeys mods;
        bool enabled;
        int menus;
    };
    // JUCE counts a left click with Ctrl held as a popup click. A disabled editor opens no menu
    // for any click.
    const Case cases[] = {
        { "left click", MouseButton::left, {}, true, 0 },
        { "Ctrl-click", MouseButton::left, juce::ModifierKeys::ctrlModifier, true, 1 },
        { "right click while disabled", MouseButton::right, {}, false, 0 },
        { "right click", MouseButton::right, {}, true, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor.setEnabled (c.enabled);
        // The count is compared as a difference because it carries over from earlier cases.
        const int before = editor.contextMenus;
        click (editor, background, c.button, c.mods);
        EXPECT_EQ (editor.contextMenus - before, c.menus);
        // A menu that opened takes the next click.
        juce::PopupMenu::dismissAllActiveMenus();
        pump (100);
    }

    // A click on a toolbar button is the button's.
    editor.setEnabled (true);
    const int before = editor.contextMenus;
    // The right click lands on the undo button, which takes it, so the editor counts no menu.
    click (editor, editor.undoButton.getBounds().getCentre(), MouseButton::right);
    EXPECT_EQ (editor.contextMenus, before);
}

TEST (ToolbarLayout, OnlyParameterWidgetsNameAParameter)
{
    EditorRig rig;
    auto& editor = rig.open();
    BetterSlider slider ("range");
    slider.attachParameter (&rig.processor->parameter (testset::range), testset::range);
    juce::Label label;

    // Only a control attached to a parameter yields an index; the slider and label are not even
    // children of the editor.
    EXPECT_EQ (editor.getControlParameterIndex (slider), (int) testset::range);
    EXPECT_EQ (editor.getControlParameterIndex (editor.undoButton), -1);
    // The presets box and toolbar buttons are attached to no parameter, so they give -1 like the
    // plain label.
    EXPECT_EQ (editor.getControlParameterIndex (editor.presetComboBox), -1);
    EXPECT_EQ (editor.getControlParameterIndex (label), -1);
}

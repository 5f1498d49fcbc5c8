// The combo slider and the dialogs' text editor, used with the real mouse and keyboard.
#include "framework/editor/widgets/BetterTextEditor.h"
#include "framework/editor/widgets/ComboSlider.h"
#include "gui/support/GuiTest.h"
#include "support/WidgetInput.h"

using namespace kestrum::test;

namespace
{
// Test fixture: a ComboSlider with five items "Item 1" to "Item 5" (ids 1 to 5) shown in its own
// window, recording the selected id at each change notification so a test can check the whole
// sequence of steps.
struct ComboRig : juce::ComboBox::Listener
{
    explicit ComboRig (int selectedId = 1)
    {
        for (int id = 1; id <= 5; ++id)
            combo.addItem ("Item " + juce::String (id), id);
        // The starting selection is set without a notification, so `changes` starts empty and
        // holds only what the test's own input caused.
        combo.setSelectedId (selectedId, juce::dontSendNotification);
        combo.setSize (160, 24);
        combo.addListener (this);
        window = std::make_unique<TestWindow> (combo);
    }

    // Hides any open list and pumps 50 ms so the asynchronous closing finishes before the listener
    // is removed.
    ~ComboRig() override
    {
        combo.hidePopup();
        pump (50);
        combo.removeListener (this);
    }

    // Records one entry per notification, so a repeated or extra step shows up in the comparisons.
    void comboBoxChanged (juce::ComboBox* box) override { changes.push_back (box->getSelectedId()); }

    /** The selection once the asynchronous notifications have arrived. */
    int settledId()
    {
        // Pumps 50 ms first because the selection is checked only after the asynchronous
        // notifications have arrived.
        pump (50);
        return combo.getSelectedId();
    }

    ComboSlider combo;
    std::vector<int> changes;
    // Declared after `combo`, so the window is destroyed first and never holds a destroyed combo.
    std::unique_ptr<TestWindow> window;
    // The point the tests treat as inside the label child; the wheel test asserts that a point
    // near the right edge lies outside it.
    const juce::Point<int> inLabel { 30, 12 };
};
} // namespace

TEST (ComboSlider, VerticalDragsStepOnlyPast50PixelsAndDoNotOpenTheList)
{
    ComboRig rig;
    // Drag steps count from the press point: 50 px gives no step, 51 px one step, 102 px (2 × 51)
    // a second one.
    pressMouse (rig.combo, rig.inLabel);
    moveMouse (rig.combo, rig.inLabel.translated (0, 50));
    EXPECT_EQ (rig.settledId(), 1) << "50 px select nothing";
    moveMouse (rig.combo, rig.inLabel.translated (0, 51));
    EXPECT_EQ (rig.settledId(), 2) << "51 px select the next item";
    moveMouse (rig.combo, rig.inLabel.translated (0, 102));
    EXPECT_EQ (rig.settledId(), 3) << "another 51 px the one after";
    releaseMouse (rig.combo, rig.inLabel.translated (0, 102));
    // Gives a list that might open on release time to appear before the check.
    pump (100);
    EXPECT_FALSE (rig.combo.isPopupActive()) << "a press that stepped does not open the list";
    EXPECT_EQ (rig.changes, (std::vector<int> { 2, 3 }));
}

TEST (ComboSlider, NoWrapAroundAndTheOriginStaysWhenNothingStepped)
{
    ComboRig rig (5);
    pressMouse (rig.combo, rig.inLabel);
    // From item 5, 80 px down would go past the last item: no wrap to item 1 and no notification.
    moveMouse (rig.combo, rig.inLabel.translated (0, 80));
    EXPECT_EQ (rig.settledId(), 5) << "past the last item nothing changes";
    // The origin is still the press: 51 px above it selects the previous item.
    moveMouse (rig.combo, rig.inLabel.translated (0, -51));
    EXPECT_EQ (rig.settledId(), 4);
    releaseMouse (rig.combo, rig.inLabel.translated (0, -51));
    // Only the upward step is recorded, so the blocked downward move sent nothing.
    EXPECT_EQ (rig.changes, std::vector<int> { 4 });
}

TEST (ComboSlider, AClickOpensTheListOnReleaseAndAnAltClickSelectsTheFirstItem)
{
    ComboRig rig (3);
    auto& desktop = juce::Desktop::getInstance();
    // The list opens as a separate desktop window, so a rise in this count shows it has opened.
    const auto windows = desktop.getNumComponents();
    pressMouse (rig.combo, rig.inLabel);
    pump (100);
    EXPECT_FALSE (rig.combo.isPopupActive()) << "the press alone opens nothing";
    EXPECT_EQ (desktop.getNumComponents(), windows);
    releaseMouse (rig.combo, rig.inLabel);
    // Waits up to 2000 ms for the list's window to appear.
    EXPECT_TRUE (pumpUntil ([&] { return desktop.getNumComponents() > windows; }, 2000))
        << "the release opens the list";
    pump (100);
    captureScreen (rig.combo.getScreenBounds().withHeight (160).expanded (10), "item-list");
    rig.combo.hidePopup();
    pump (100);

    // A fresh rig, so the Alt-click starts from item 3 with no list open.
    ComboRig alt (3);
    clickWith (alt.combo, alt.inLabel, MouseButton::left, juce::ModifierKeys::altModifier);
    EXPECT_EQ (alt.settledId(), 1);
    EXPECT_FALSE (alt.combo.isPopupActive()) << "an Alt-click does not open the list";
}

TEST (ComboSlider, TheWheelStepsOnceThroughTheLabelAndNeverFirstHand)
{
    ComboRig rig (3);
    scrollWheel (rig.combo, rig.inLabel, 1);
    EXPECT_EQ (rig.settledId(), 2) << "wheel up selects the previous item, once";
    scrollWheel (rig.combo, rig.inLabel, -1);
    EXPECT_EQ (rig.settledId(), 3) << "wheel down the next";

    // Right of the label (the arrow) the combo box gets the wheel first-hand: nothing happens.
    const juce::Point<int> outsideLabel { rig.combo.getWidth() - 8, 12 };
    // Guards the next check: if the point were inside the label, "nothing happens" would prove
    // nothing.
    ASSERT_FALSE (rig.combo.getChildComponent (0)->getBounds().contains (outsideLabel));
    scrollWheel (rig.combo, outsideLabel, 1);
    EXPECT_EQ (rig.settledId(), 3);

    juce::MouseWheelDetails smooth {};
    smooth.deltaY = 0.3f;
    smooth.isSmooth = true;
    sendWheel (rig.combo, rig.inLabel, smooth);
    EXPECT_EQ (rig.settledId(), 3) << "a trackpad never steps";
    // The wheel over the arrow and the trackpad event added no entries.
    EXPECT_EQ (rig.changes, (std::vector<int> { 2, 3 }));
}

namespace
{
// Counts focus-lost callbacks; the test below expects one even when an editor gains focus.
struct FocusCounter : juce::TextEditor::Listener
{
    void textEditorFocusLost (juce::TextEditor&) override { ++focusLost; }
    int focusLost = 0;
};
} // namespace

TEST (BetterTextEditor, AClickPlacesTheCaretAndFocusIsReportedAsLost)
{
    juce::Component form;
    BetterTextEditor first ("first"), second ("second");
    for (auto* editor : { &first, &second })
    {
        // A fixed 16 px font, so x = 40 falls inside "Hello World".
        editor->setFont (juce::Font (16.0f));
        editor->setText ("Hello World", false);
        form.addAndMakeVisible (editor);
    }
    first.setBounds (0, 0, 200, 26);
    second.setBounds (0, 30, 200, 26);
    form.setSize (200, 56);
    FocusCounter firstListener, secondListener;
    first.addListener (&firstListener);
    second.addListener (&secondListener);
    TestWindow window (form);

    // A click in the middle of the text puts the caret there, with nothing selected.
    click (first, { 40, 13 });
    pump (50);
    ASSERT_TRUE (first.hasKeyboardFocus (false));
    // The caret must be strictly inside the 11 characters: not at 0 and not at the end.
    const auto caret = first.getCaretPosition();
    EXPECT_GT (caret, 0);
    EXPECT_LT (caret, 11);
    EXPECT_TRUE (first.getHighlightedRegion().isEmpty());
    EXPECT_GE (firstListener.focusLost, 1) << "gaining the focus is reported as losing it";
    typeText ("X");
    // Inserting "X" at the caret without removing anything also shows that no selected text was
    // replaced.
    EXPECT_EQ (first.getText(), juce::String ("Hello World").replaceSection (caret, 0, "X"));

    // Tab moves the focus on; the next field's text is not selected either.
    pressKey (juce::KeyPress (juce::KeyPress::tabKey));
    pump (50);
    ASSERT_TRUE (second.hasKeyboardFocus (false));
    EXPECT_TRUE (second.getHighlightedRegion().isEmpty());
    EXPECT_GE (secondListener.focusLost, 1);
    snapshot (form, "after-tab");

    // The listeners are destroyed before the editors, so they are detached first to leave the
    // editors no dangling pointers.
    first.removeListener (&firstListener);
    second.removeListener (&secondListener);
}

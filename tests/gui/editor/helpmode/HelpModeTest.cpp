// Help mode as the base editor starts and ends it: the overlay over the whole editor, the
// toolbar's help regions, the tooltips switched off meanwhile, and a broken user help file.
#include "gui/editor/support/EditorRig.h"

#include "framework/editor/help/DynamicHelpOverlay.h"

using namespace kestrum::test;

namespace
{
RecordingEditor& openInWindow (EditorRig& rig)
{
    auto& editor = rig.open();
    editor.setSize (600, 328);
    editor.setFrameRate (100);
    return editor;
}

// dynamic_cast yields nullptr both when no overlay is held and when the held one is another type,
// so each caller asserts the result before using it.
DynamicHelpOverlay* overlayOf (VelmoraLabsEditor& editor)
{
    return dynamic_cast<DynamicHelpOverlay*> (editor.helpOverlay.get());
}

// Scans the desktop's top-level components for an AlertWindow named by the title and returns the
// first match, or nullptr; the tests poll it to see the alert both appear and go away.
juce::AlertWindow* findAlert (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (alert->getName() == title)
                return alert;
    return nullptr;
}

// Joins the keys in registration order with bare commas, so a single string comparison checks the
// set of regions and their order.
juce::String keysOf (const DynamicHelpOverlay& overlay)
{
    juce::StringArray keys;
    for (const auto& region : overlay.getHelpRegions())
        keys.add (region.key);
    return keys.joinIntoString (",");
}
} // namespace

TEST (HelpMode, OverlayCoversTheEditorWithTheToolbarRegionsWhileTooltipsAreOff)
{
    EditorRig rig;
    auto& editor = openInWindow (rig);
    TestWindow window (editor);
    // The curtain goes at the fourth tick; until then it is what lies under the toolbar.
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 5; }, 20000));

    // Help mode starts only after five ticks have passed, so the toolbar is in place when its
    // regions are taken.
    editor.startHelpMode();
    auto* overlay = overlayOf (editor);
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getBounds(), editor.getLocalBounds());
    EXPECT_TRUE (overlay->isVisible());
    // Children after the overlay are drawn above it, so each of them must be always-on-top for the
    // overlay to be the highest ordinary child.
    for (int i = editor.getIndexOfChildComponent (overlay) + 1; i < editor.getNumChildComponents(); ++i)
        EXPECT_TRUE (editor.getChildComponent (i)->isAlwaysOnTop()) << "only always-on-top children above it";
    EXPECT_FALSE (editor.tooltipWindow.isEnabled());
    EXPECT_EQ (keysOf (*overlay), "undoRedo,presetManagement,abStates,settings,seEdition,help");

    const auto& regions = overlay->getHelpRegions();
    // A region's area is the union of its buttons' bounds; undo and redo share one bubble, and the
    // preset box shares one with both arrow buttons.
    EXPECT_EQ (regions[0].area, editor.undoButton.getBounds().getUnion (editor.redoButton.getBounds()));
    EXPECT_EQ (regions[1].area, editor.presetComboBox.getBounds()
                                    .getUnion (editor.previousPresetButton.getBounds())
                                    .getUnion (editor.nextPresetButton.getBounds()));
    EXPECT_EQ (regions[3].area, editor.settingsButton.getBounds());
    EXPECT_EQ (regions[5].area, editor.helpButton.getBounds());
    for (const auto& region : regions)
        EXPECT_EQ (region.placement, DynamicHelpTip::below) << region.key;

    // The controls underneath stay usable: the overlay takes no clicks.
    EXPECT_EQ (editor.getComponentAt (editor.undoButton.getBounds().getCentre()), &editor.undoButton);

    // The common texts are the ones shown for the toolbar.
    juce::String title, description;
    // findHelpTexts fills title and description for a key; with no user help file the common texts
    // answer.
    overlay->findHelpTexts ("undoRedo", title, description);
    EXPECT_EQ (title, "Undo/Redo");
    // The bubble is only photographed here; the picture is not checked against anything.
    moveMouse (editor.undoButton, editor.undoButton.getLocalBounds().getCentre());
    pump (800);
    captureScreen (editor.getScreenBounds().expanded (100, 0).withHeight (300), "help-bubble-on-undo");

    editor.endHelpMode();
    EXPECT_EQ (editor.helpOverlay, nullptr);
    EXPECT_TRUE (editor.tooltipWindow.isEnabled());
    editor.endHelpMode(); // nothing on: nothing happens
    EXPECT_TRUE (editor.tooltipWindow.isEnabled());
}

TEST (HelpMode, RegionsFollowTheLayoutOnEveryTick)
{
    EditorRig rig;
    auto& editor = openInWindow (rig);
    TestWindow window (editor);
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 5; }));
    editor.startHelpMode();
    auto* overlay = overlayOf (editor);
    ASSERT_NE (overlay, nullptr);

    // B active: the A/B region covers the B buttons, which share the A buttons' places.
    rig.processor->paramController.switchAB();
    editor.undoButton.setBounds (200, 100, 30, 20);
    editor.copyAToBButton.setBounds (0, 0, 0, 0); // laid out to nothing: left out of the union
    // The test waits for two more ticks rather than one, because the first may have begun before
    // the buttons moved.
    const int ticks = editor.ticks;
    ASSERT_TRUE (pumpUntil ([&] { return editor.ticks >= ticks + 2; }));

    const auto& regions = overlay->getHelpRegions();
    ASSERT_EQ (regions.size(), 6u) << "registered again, not added to";
    EXPECT_EQ (regions[0].area, editor.undoButton.getBounds().getUnion (editor.redoButton.getBounds()));
    // With copyAToB laid out to nothing and the B buttons sitting where the A buttons are, the
    // union shrinks to stateAButton's bounds alone.
    EXPECT_EQ (regions[2].area, editor.stateAButton.getBounds());
    EXPECT_TRUE (regions[2].area.contains (editor.stateBButton.getBounds()));
}

TEST (HelpMode, StartingAgainReplacesTheOverlay)
{
    EditorRig rig;
    auto& editor = openInWindow (rig);
    editor.startHelpMode();
    // A SafePointer turns null when its component is deleted, so the first overlay's deletion can
    // be checked without touching freed memory.
    juce::Component::SafePointer<juce::Component> first (editor.helpOverlay.get());
    editor.startHelpMode();
    EXPECT_EQ (first.getComponent(), nullptr) << "the old overlay is deleted";
    ASSERT_NE (editor.helpOverlay, nullptr);
    // The new overlay must be parented to the editor, and the tooltips stay off, since the second
    // start is not an end.
    EXPECT_EQ (editor.helpOverlay->getParentComponent(), &editor);
    EXPECT_FALSE (editor.tooltipWindow.isEnabled());
    editor.endHelpMode();
    EXPECT_TRUE (editor.tooltipWindow.isEnabled());
}

TEST (HelpMode, BrokenUserHelpFileShowsHelpJsonErrorAndHelpModeStartsAnyway)
{
    EditorRig rig;
    // JSON cut off in the middle of a value, so reading the file fails.
    rig.home.write ("VLM Kestrum_help.json", "{ \"help\": { \"undoRedo\": ");
    auto& editor = openInWindow (rig);
    TestWindow window (editor);

    editor.startHelpMode();
    // The alert comes up asynchronously, so it is polled for up to 3 s, while help mode is already
    // on.
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Help.json Error") != nullptr; }, 3000));
    EXPECT_NE (editor.helpOverlay, nullptr);
    EXPECT_FALSE (editor.tooltipWindow.isEnabled());
    auto* alert = findAlert ("Help.json Error");
    captureScreen (alert->getScreenBounds(), "help-json-error");

    // The Ok button is looked up by its component ID first and, failing that, by its text among
    // the alert's children.
    auto* ok = dynamic_cast<juce::Button*> (alert->findChildWithID ("Ok"));
    if (ok == nullptr)
        for (auto* child : alert->getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == "Ok")
                ok = b;
    ASSERT_NE (ok, nullptr);
    click (*ok, ok->getLocalBounds().getCentre());
    // The click closes the alert asynchronously, so its disappearance is polled too.
    EXPECT_TRUE (pumpUntil ([] { return findAlert ("Help.json Error") == nullptr; }, 3000));

    // The help file is read again at each start: fixed, it is taken without a message.
    rig.home.write ("VLM Kestrum_help.json",
                    R"({ "help": { "undoRedo": { "title": "Mine", "description": "My words." } } })");
    editor.startHelpMode();
    // The wait gives a possible alert time to appear before its absence is checked.
    pump (300);
    EXPECT_EQ (findAlert ("Help.json Error"), nullptr);
    juce::String title, description;
    overlayOf (editor)->findHelpTexts ("undoRedo", title, description);
    EXPECT_EQ (title, "Mine");
    EXPECT_EQ (description, "My words.");
    editor.endHelpMode();
}

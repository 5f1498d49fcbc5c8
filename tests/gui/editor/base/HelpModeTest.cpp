// Help mode as the base editor starts and ends it: the overlay over the whole editor, the
// toolbar's help regions, the tooltips switched off meanwhile, and a broken user help file.
#include "gui/editor/support/EditorRig.h"

#include "framework/editor/help/DynamicHelpOverlay.h"

using namespace kestrum::test;

namespace
{
DynamicHelpOverlay* overlayOf (VelmoraLabsEditor& editor)
{
    return dynamic_cast<DynamicHelpOverlay*> (editor.helpOverlay.get());
}

juce::AlertWindow* findAlert (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (alert->getName() == title)
                return alert;
    return nullptr;
}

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
    auto& editor = rig.openTicking();
    TestWindow window (editor);
    // The curtain goes at the fourth tick; until then it is what lies under the toolbar.
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 5; }, 20000));

    editor.startHelpMode();
    auto* overlay = overlayOf (editor);
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getBounds(), editor.getLocalBounds());
    EXPECT_TRUE (overlay->isVisible());
    for (int i = editor.getIndexOfChildComponent (overlay) + 1; i < editor.getNumChildComponents(); ++i)
        EXPECT_TRUE (editor.getChildComponent (i)->isAlwaysOnTop()) << "only always-on-top children above it";
    EXPECT_FALSE (editor.tooltipWindow.isEnabled());
    EXPECT_EQ (keysOf (*overlay), "undoRedo,presetManagement,abStates,settings,seEdition,help");

    const auto& regions = overlay->getHelpRegions();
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
    overlay->findHelpTexts ("undoRedo", title, description);
    EXPECT_EQ (title, "Undo/Redo");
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
    auto& editor = rig.openTicking();
    TestWindow window (editor);
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 5; }));
    editor.startHelpMode();
    auto* overlay = overlayOf (editor);
    ASSERT_NE (overlay, nullptr);

    // B active: the A/B region covers the B buttons, which share the A buttons' places.
    rig.processor->paramController.switchAB();
    editor.undoButton.setBounds (200, 100, 30, 20);
    editor.copyAToBButton.setBounds (0, 0, 0, 0); // laid out to nothing: left out of the union
    const int ticks = editor.ticks;
    ASSERT_TRUE (pumpUntil ([&] { return editor.ticks >= ticks + 2; }));

    const auto& regions = overlay->getHelpRegions();
    ASSERT_EQ (regions.size(), 6u) << "registered again, not added to";
    EXPECT_EQ (regions[0].area, editor.undoButton.getBounds().getUnion (editor.redoButton.getBounds()));
    EXPECT_EQ (regions[2].area, editor.stateAButton.getBounds());
    EXPECT_TRUE (regions[2].area.contains (editor.stateBButton.getBounds()));
}

TEST (HelpMode, StartingAgainReplacesTheOverlay)
{
    EditorRig rig;
    auto& editor = rig.openTicking();
    editor.startHelpMode();
    juce::Component::SafePointer<juce::Component> first (editor.helpOverlay.get());
    editor.startHelpMode();
    EXPECT_EQ (first.getComponent(), nullptr) << "the old overlay is deleted";
    ASSERT_NE (editor.helpOverlay, nullptr);
    EXPECT_EQ (editor.helpOverlay->getParentComponent(), &editor);
    EXPECT_FALSE (editor.tooltipWindow.isEnabled());
    editor.endHelpMode();
    EXPECT_TRUE (editor.tooltipWindow.isEnabled());
}

TEST (HelpMode, BrokenUserHelpFileShowsHelpJsonErrorAndHelpModeStartsAnyway)
{
    EditorRig rig;
    rig.home.write ("VLM Kestrum_help.json", "{ \"help\": { \"undoRedo\": ");
    auto& editor = rig.openTicking();
    TestWindow window (editor);

    editor.startHelpMode();
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Help.json Error") != nullptr; }, 3000));
    EXPECT_NE (editor.helpOverlay, nullptr);
    EXPECT_FALSE (editor.tooltipWindow.isEnabled());
    auto* alert = findAlert ("Help.json Error");
    captureScreen (alert->getScreenBounds(), "help-json-error");

    auto* ok = dynamic_cast<juce::Button*> (alert->findChildWithID ("Ok"));
    if (ok == nullptr)
        for (auto* child : alert->getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == "Ok")
                ok = b;
    ASSERT_NE (ok, nullptr);
    click (*ok, ok->getLocalBounds().getCentre());
    EXPECT_TRUE (pumpUntil ([] { return findAlert ("Help.json Error") == nullptr; }, 3000));

    // The help file is read again at each start: fixed, it is taken without a message.
    rig.home.write ("VLM Kestrum_help.json",
                    R"({ "help": { "undoRedo": { "title": "Mine", "description": "My words." } } })");
    editor.startHelpMode();
    ASSERT_TRUE (pumpUntil ([&] { return overlayOf (editor)->hasReadUserHelpFile(); }, 20000));
    pump (50);
    EXPECT_EQ (findAlert ("Help.json Error"), nullptr);
    juce::String title, description;
    overlayOf (editor)->findHelpTexts ("undoRedo", title, description);
    EXPECT_EQ (title, "Mine");
    EXPECT_EQ (description, "My words.");
    editor.endHelpMode();
}

TEST (HelpMode, NoOrdinaryTooltipShowsMeanwhile)
{
    EditorRig rig;
    auto& editor = rig.openTicking();
    TestWindow window (editor);
    pump (100);
    auto& button = editor.stateAButton;
    ASSERT_TRUE (button.isShowing());
    // How many pixels of two pictures of one screen area differ.
    const auto differing = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
            for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
                n += coloursNear (a.getPixelAt (x, y), b.getPixelAt (x, y), 8) ? 0 : 1;
        return n;
    };

    // Outside help mode the button's tip comes up once the pointer rests on it.
    moveMouse (button, button.getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return editor.tooltipWindow.isShowing(); }, 20000));
    pump (50);
    const auto tipArea = editor.tooltipWindow.getScreenBounds();
    const auto withTip = captureScreen (tipArea, "tooltip");
    // Gone again once the editor has painted over where it was (asked to: without a compositor
    // the X server keeps the tip's last pixels until the window beneath is painted).
    moveMouseOnScreen ({ 1200, 1000 });
    ASSERT_TRUE (pumpUntil ([&] { return ! editor.tooltipWindow.isShowing(); }, 20000));
    window.window().repaint();
    int tipPixels = 0;
    ASSERT_TRUE (pumpUntil ([&] { return (tipPixels = differing (withTip, captureScreen (tipArea, "no-tooltip"))) > 20; }, 20000))
        << "the tip must show on screen and go for this test to mean anything";

    // In help mode the pointer rests on the same button for twice the tip's delay (counted in the
    // editor's ticks, at most 100 a second): the help bubble shows, the tip does not.
    editor.startHelpMode();
    moveMouse (button, button.getLocalBounds().getCentre());
    const int start = rig.editor->ticks;
    ASSERT_TRUE (pumpUntil ([&] { return rig.editor->ticks >= start + 140; }, 20000));
    EXPECT_FALSE (editor.tooltipWindow.isShowing());
    window.window().repaint();
    EXPECT_TRUE (pumpUntil ([&] { return differing (withTip, captureScreen (tipArea, "help-mode")) > tipPixels / 2; }, 20000))
        << "the tip's picture is on screen";
    captureScreen (editor.getScreenBounds().expanded (100, 0).withHeight (300), "help-bubble-only");
    editor.endHelpMode();
}

TEST (HelpMode, TheBubbleShowsNoBlackFrameWithoutACompositor)
{
    // The test's X server has no compositor: a see-through window's clear pixels show black.
    ASSERT_FALSE (juce::Desktop::canUseSemiTransparentWindows());
    EditorRig rig;
    auto& editor = rig.openTicking();
    TestWindow window (editor);
    pump (100);

    editor.startHelpMode();
    auto& tip = overlayOf (editor)->tip;
    moveMouse (editor.undoButton, editor.undoButton.getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return tip.isShowing(); }, 10000));
    pump (100);
    const auto bubble = captureScreen (tip.getScreenBounds(), "bubble");

    // The window's edge, three pixels deep all round, is the bubble's light face and soft edge.
    const auto area = bubble.getBounds();
    const auto dark = [] (juce::Colour c) { return c.getBrightness() < 0.4f; };
    const juce::Rectangle<int> edges[] = { area.withHeight (3), area.withTop (area.getBottom() - 3), area.withWidth (3),
                                           area.withLeft (area.getRight() - 3) };
    for (const auto& ring : edges)
        EXPECT_EQ (countWhere (bubble, dark, ring), 0) << ring.toString();
    EXPECT_GT (countWhere (bubble, dark, area.reduced (3)), 0) << "the headline and text";
    editor.endHelpMode();
}

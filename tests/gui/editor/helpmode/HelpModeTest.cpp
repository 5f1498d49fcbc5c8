// Help mode in an open editor: the toolbar's help regions as the tick keeps them, and a broken
// user help file.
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

} // namespace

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
    const int ticks = editor.ticks;
    ASSERT_TRUE (pumpUntil ([&] { return editor.ticks >= ticks + 2; }));

    const auto& regions = overlay->getHelpRegions();
    ASSERT_EQ (regions.size(), 6u) << "registered again, not added to";
    EXPECT_EQ (regions[0].area, editor.undoButton.getBounds().getUnion (editor.redoButton.getBounds()));
    EXPECT_EQ (regions[2].area, editor.stateAButton.getBounds());
    EXPECT_TRUE (regions[2].area.contains (editor.stateBButton.getBounds()));
}

TEST (HelpMode, BrokenUserHelpFileShowsHelpJsonErrorAndHelpModeStartsAnyway)
{
    EditorRig rig;
    rig.home.write ("VLM Kestrum_help.json", "{ \"help\": { \"undoRedo\": ");
    auto& editor = openInWindow (rig);
    TestWindow window (editor);
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 5; })) << "the curtain is gone";

    click (editor.helpButton, editor.helpButton.getLocalBounds().getCentre());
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
    click (editor.helpButton, editor.helpButton.getLocalBounds().getCentre()); // off
    ASSERT_EQ (editor.helpOverlay, nullptr);
    click (editor.helpButton, editor.helpButton.getLocalBounds().getCentre()); // on again
    pump (300);
    ASSERT_NE (overlayOf (editor), nullptr);
    EXPECT_EQ (findAlert ("Help.json Error"), nullptr);
    juce::String title, description;
    overlayOf (editor)->findHelpTexts ("undoRedo", title, description);
    EXPECT_EQ (title, "Mine");
    EXPECT_EQ (description, "My words.");
}

// The base editor as a user works it: its context menu (right click, real menu rows), the command
// ids of every menu and the dialogs they open, the copy and paste keys with whatever the clipboard
// holds, the toolbar's undo, redo, preset, A/B and copy buttons, and the removal of finished
// banners, help overlays and dialogs.
#include "framework/editor/help/DynamicHelpOverlay.h"
#include "framework/editor/menu/EditorCommands.h"
#include "framework/editor/overlays/AddUserPresetOverlay.h"
#include "framework/editor/overlays/CannotCreatePresetOverlay.h"
#include "framework/editor/overlays/DeleteUserPresetOverlay.h"
#include "framework/editor/overlays/EditInstanceNameOverlay.h"
#include "framework/editor/overlays/OverwriteUserPresetOverlay.h"
#include "framework/editor/preferences/SettingsOverlay.h"
#include "framework/editor/sharing/SharePresetOverlay.h"
#include "framework/editor/sharing/StateClipboard.h"
#include "framework/editor/sharing/StateCode.h"
#include "gui/editor/support/EditorRig.h"
#include "platform/mac/DesktopLauncher.h"

using namespace kestrum::test;

namespace
{
/** What a paste could have changed: every value, the preset, the A/B side and the history. */
struct StateProbe
{
    explicit StateProbe (ParamController& c)
    {
        const juce::ScopedLock sl (c.mutex);
        for (int i = 0; i < c.params->getNumParameters(); ++i)
            values.push_back (c.params->getParameter (i).getValue());
        preset = c.params->currentIndex;
        activeIsB = c.params->activeIsB;
        undo = c.describeUndoStep();
        redo = c.describeRedoStep();
        code = stateCode::build (c);
    }

    bool operator== (const StateProbe& o) const
    {
        return values == o.values && preset == o.preset && activeIsB == o.activeIsB && undo == o.undo
               && redo == o.redo && code == o.code;
    }

    std::vector<double> values;
    int preset = 0;
    bool activeIsB = false;
    juce::String undo, redo, code;
};

// A popup menu's rows speak to accessibility clients; separators and headers have no menu-item role.
void collectRows (juce::Component& component, std::vector<juce::Component*>& rows)
{
    for (auto* child : component.getChildren())
    {
        if (auto* handler = child->getAccessibilityHandler())
            if (handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle().isNotEmpty())
                rows.push_back (child);
        collectRows (*child, rows);
    }
}

std::vector<juce::Component*> menuRows (juce::Component& except)
{
    std::vector<juce::Component*> rows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i) != &except)
            collectRows (*desktop.getComponent (i), rows);
    return rows;
}

juce::String title (juce::Component* row) { return row->getAccessibilityHandler()->getTitle(); }
bool ticked (juce::Component* row) { return row->getAccessibilityHandler()->getCurrentState().isChecked(); }

class EditorActions : public ::testing::Test
{
protected:
    EditorActions()
    {
        rig.open();
        editor().setSize (500, 328);
        window = std::make_unique<TestWindow> (editor());
        pumpUntil ([&] { return editor().tickCount >= 4; });
        // The first ticks apply the stored scale, which sizes the editor: the window follows.
        window->fitContent();
    }

    ~EditorActions() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump (20);
        window.reset();
    }

    RecordingEditor& editor() { return *rig.editor; }
    ParamController& controller() { return rig.processor->paramController; }

    void closeMenus()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil ([&] { return menuRows (window->window()).empty(); }, 2000);
        pump (300); // the pointer is the editor's again only once the menu window has gone
    }

    std::vector<juce::Component*> rightClickBackground()
    {
        click (editor(), { 250, 200 }, MouseButton::right);
        pumpUntil ([&] { return ! menuRows (window->window()).empty(); }, 2000);
        pump (350); // a menu ignores clicks in its first moments
        return menuRows (window->window());
    }

    void chooseRow (const juce::String& text)
    {
        for (auto* row : menuRows (window->window()))
            if (title (row) == text)
            {
                click (*row, row->getLocalBounds().getCentre());
                pumpUntil ([&] { return menuRows (window->window()).empty(); }, 2000);
                pump (300);
                return;
            }
        ADD_FAILURE() << "no menu row " << text;
    }

    /** The editor's tick enables the toolbar's buttons as the state allows; a button that should
        act is given up to a second of ticks to become enabled before the click. */
    void pressButton (juce::Button& button)
    {
        pump (2 * 1000 / editor().frameRate);
        pumpUntil ([&] { return button.isEnabled(); }, 1000);
        click (button, button.getLocalBounds().getCentre());
        pump (20);
    }

    /** Puts the keyboard focus inside the editor, as a click on one of its buttons does. */
    void focusEditor() { pressButton (editor().helpButton), pressButton (editor().helpButton); }

    void setValue (int index, float normalised)
    {
        rig.processor->setParameterFromEditor (index, normalised);
        pump (20);
    }

    float value (int index) { return controller().params->getParameter (index).getNormalisedValue(); }

    EditorRig rig;
    std::unique_ptr<TestWindow> window;
};
} // namespace

TEST_F (EditorActions, ContextMenuShowsTheScaleTicksTheInstanceAndTheStateItems)
{
    rig.processor->registerInstanceName ("Lead Vocal", false);
    const struct { float scale; const char* tickedRow; } cases[] = { { 1.0f, "100%" }, { 1.25f, "125%" }, { 1.5f, "150%" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        editor().scale = c.scale;
        const auto rows = rightClickBackground();
        juce::StringArray titles;
        for (auto* row : rows)
        {
            titles.add (title (row));
            EXPECT_EQ (ticked (row), title (row) == c.tickedRow) << title (row);
        }
        EXPECT_EQ (titles.joinIntoString ("|"), juce::String ("User Interface Scale|100%|125%|150%|Instance: Lead Vocal|"
                                                               "Copy State (Cmd+C)|Paste State (Cmd+V)|Share State..."));
        if (c.scale == 1.25f)
            captureScreen (rows.front()->getTopLevelComponent()->getScreenBounds(), "menu125");
        closeMenus();
    }

    // Without the scale section (a product in fullscreen) the menu starts at the instance item.
    editor().scale = 1.0f;
    editor().showScaleMenu = false;
    const auto rows = rightClickBackground();
    ASSERT_FALSE (rows.empty());
    EXPECT_EQ (title (rows.front()), "Instance: Lead Vocal");
    closeMenus();

    // A name a host's session brought is outside text: shown escaped, on the item's one line.
    rig.processor->registerInstanceName ("Lead\n\033]0;x\007", false);
    const auto named = rightClickBackground();
    ASSERT_FALSE (named.empty());
    EXPECT_EQ (title (named.front()), "Instance: Lead\\n\\033]0;x\\a");
    closeMenus();

    // What draws nothing or draws as a space, and a space at either end, are escapes there too:
    // no two instances' names look alike.
    const auto u = [] (juce::juce_wchar c) { return juce::String::charToString (c); };
    const struct { juce::String name, shown; } alike[] = {
        { "Lead ", "Instance: Lead\\040" },
        { "a" + u (0x34f) + "b", "Instance: a\\315\\217b" },
        { "nb" + u (0xa0) + "sp", "Instance: nb\\302\\240sp" },
    };
    for (const auto& a : alike)
    {
        rig.processor->registerInstanceName (a.name, false);
        const auto rows = rightClickBackground();
        ASSERT_FALSE (rows.empty());
        EXPECT_EQ (title (rows.front()), a.shown);
        closeMenus();
    }
}

TEST_F (EditorActions, ChoosingAScaleSetsItAndTheInstanceItemOpensTheRenameDialog)
{
    rightClickBackground();
    chooseRow ("150%");
    EXPECT_EQ (editor().scale, 1.5f);
    EXPECT_EQ (editor().toolbarHeight, 42);

    rightClickBackground();
    chooseRow ("Instance: " + rig.processor->instanceName);
    ASSERT_NE (editor().dialogWindow, nullptr);
    auto* rename = dynamic_cast<EditInstanceNameOverlay*> (editor().dialogContent);
    ASSERT_NE (rename, nullptr);
    EXPECT_EQ (editor().dialogWindow->getName(), "RENAME INSTANCE");
    EXPECT_EQ (rename->nameEditor.getText(), rig.processor->instanceName);
    EXPECT_EQ (editor().dialogWindow->getTitleBarHeight(), 45);
    captureScreen (editor().dialogWindow->getScreenBounds(), "renameAt150");

    // Its Cancel button asks to close; the editor deletes the window.
    pressButton (rename->cancelButton);
    EXPECT_TRUE (pumpUntil ([&] { return editor().dialogWindow == nullptr; }));
    EXPECT_EQ (editor().dialogContent, nullptr);
}

TEST_F (EditorActions, CommandsOpenTheirDialogsOneAtATime)
{
    const struct { int id; const char* title; } cases[] = {
        { 2, "CREATE USER PRESET" },       { 3, "OVERWRITE USER PRESET" }, { 4, "DELETE USER PRESET" },
        { 7, "SHARE PRESET" },             { 8, "OVERWRITE DEFAULT PRESET" },
        { 9, "REVERT DEFAULT PRESET" },    { 99, "RENAME INSTANCE" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        editor().handleCommand (c.id);
        pump (20);
        ASSERT_NE (editor().dialogWindow, nullptr);
        EXPECT_EQ (editor().dialogWindow->getName(), c.title);
        EXPECT_EQ (editor().dialogWindow->getOverlay(), editor().dialogContent);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 2) << "the earlier dialog is gone";
    }

    editor().handleCommand (editorCommands::deleteUserPreset);
    auto* remove = dynamic_cast<DeleteUserPresetOverlay*> (editor().dialogContent);
    ASSERT_NE (remove, nullptr);
    EXPECT_EQ (remove->presetName, controller().params->slots[(size_t) controller().params->currentIndex].name);

    editor().handleCommand (editorCommands::overwriteUserPreset);
    auto* overwrite = dynamic_cast<OverwriteUserPresetOverlay*> (editor().dialogContent);
    ASSERT_NE (overwrite, nullptr);
    EXPECT_EQ (overwrite->nameEditor.getText(), overwrite->presetName);
    EXPECT_TRUE (overwrite->confirmButton.isEnabled());

    // The share dialog shows the code that Copy State would copy now.
    editor().handleCommand (editorCommands::shareState);
    auto* share = dynamic_cast<SharePresetOverlay*> (editor().dialogContent);
    ASSERT_NE (share, nullptr);
    EXPECT_EQ (share->codeEditor.getText(), stateCode::build (controller()));
    captureScreen (editor().dialogWindow->getScreenBounds(), "share");
}

TEST_F (EditorActions, CreatingWithEveryUserSlotTakenSaysSo)
{
    for (int slot = controller().params->numFactory; slot < (int) controller().params->slots.size(); ++slot)
    {
        controller().params->currentIndex = slot;
        controller().params->slots[(size_t) slot].name = "User " + juce::String (slot);
        controller().saveCurrentPreset();
    }
    editor().handleCommand (editorCommands::saveUserPreset);
    pump (20);
    ASSERT_NE (editor().dialogWindow, nullptr);
    EXPECT_EQ (editor().dialogWindow->getName(), "ALL USER PRESET SLOTS IN USE");
    auto* full = dynamic_cast<CannotCreatePresetOverlay*> (editor().dialogContent);
    ASSERT_NE (full, nullptr);
    pressButton (full->confirmButton);
    EXPECT_TRUE (pumpUntil ([&] { return editor().dialogWindow == nullptr; }));
}

TEST_F (EditorActions, IgnoredIdsChangeNothing)
{
    setValue (0, 0.3f);
    const StateProbe before (controller());
    for (int id : { 0, -1, -99, 10, 19, 23, 98, 100, 10000, 10020 })
    {
        editor().handleCommand (id);
        VelmoraLabsEditor::menuResultCallback (id, &editor());
    }
    VelmoraLabsEditor::menuResultCallback (editorCommands::shareState, nullptr); // the editor went first
    VelmoraLabsEditor::menuResultCallback (editorCommands::shareState, &window->window());
    pump (30);
    EXPECT_EQ (editor().dialogWindow, nullptr);
    EXPECT_EQ (editor().scale, 1.0f);
    EXPECT_TRUE (StateProbe (controller()) == before);
}

TEST_F (EditorActions, CtrlCCopiesTheCodeAndCtrlVChangesNothingWhateverTheClipboardHolds)
{
    setValue (0, 0.7f);
    setValue (2, 0.25f);
    focusEditor();

    juce::SystemClipboard::copyTextToClipboard ("old");
    pressKey (juce::KeyPress ('c', juce::ModifierKeys::ctrlModifier, 0));
    pump (30);
    const auto code = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_EQ (code, stateCode::build (controller()));

    const StateProbe before (controller());
    juce::String huge;
    huge.preallocateBytes (4 << 20);
    for (int i = 0; i < (1 << 16); ++i)
        huge << "<VLMKestrum _preset_name=\"x\" freq=\"" << i << "\"/>\n";
    const juce::String texts[] = { code,
                                   stateCode::withPresetName (code, "Pasted"),
                                   "garbage \x01\x02 <<<\"&;",
                                   juce::String::fromUTF8 ("\xff\xfe\xc3"),
                                   huge,
                                   {} };
    for (const auto& text : texts)
    {
        juce::SystemClipboard::copyTextToClipboard (text);
        pressKey (juce::KeyPress ('v', juce::ModifierKeys::ctrlModifier, 0));
        pump (30);
        EXPECT_TRUE (StateProbe (controller()) == before) << text.substring (0, 60);
    }

    // No text at all on the clipboard: paste gets an empty text and still changes nothing.
    {
        int reads = 0;
        stateClipboard::ScopedAccess noText ({ [] (const juce::String&) {}, [&reads] { ++reads; return juce::String(); } });
        pressKey (juce::KeyPress ('v', juce::ModifierKeys::ctrlModifier, 0));
        pump (30);
        EXPECT_EQ (reads, 1);
    }
    EXPECT_TRUE (StateProbe (controller()) == before);

    // The menu items do the same as the keys.
    juce::SystemClipboard::copyTextToClipboard ("old");
    editor().handleCommand (editorCommands::copyState);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), code);
    editor().handleCommand (editorCommands::pasteState);
    EXPECT_TRUE (StateProbe (controller()) == before);
}

TEST_F (EditorActions, OnlyCtrlCAndCtrlVAreTaken)
{
    int copies = 0;
    stateClipboard::ScopedAccess counting ({ [&copies] (const juce::String&) { ++copies; }, [] { return juce::String(); } });
    const struct { juce::KeyPress key; bool taken; } cases[] = {
        { juce::KeyPress ('C', juce::ModifierKeys::ctrlModifier, 0), true },
        { juce::KeyPress ('V', juce::ModifierKeys::ctrlModifier, 0), true },
        { juce::KeyPress ('C', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0), true },
        { juce::KeyPress ('c', juce::ModifierKeys::ctrlModifier, 0), true }, // as Linux delivers Ctrl+C
        { juce::KeyPress ('C', {}, 'c'), false },
        { juce::KeyPress ('c', {}, 'c'), false },
        { juce::KeyPress ('V', juce::ModifierKeys::shiftModifier, 'V'), false },
        { juce::KeyPress ('X', juce::ModifierKeys::ctrlModifier, 0), false },
        { juce::KeyPress ('Z', juce::ModifierKeys::ctrlModifier, 0), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (editor().keyPressed (c.key, &editor()), c.taken) << c.key.getTextDescription();
    EXPECT_EQ (copies, 3);
}

TEST_F (EditorActions, UndoAndRedoButtonsAreSymmetric)
{
    const float start = value (0);
    setValue (0, 0.2f);
    setValue (2, 0.9f);
    const float changedRange = value (2);

    // Nothing to redo yet: the button does nothing.
    pressButton (editor().redoButton);
    EXPECT_FLOAT_EQ (value (2), changedRange);

    pressButton (editor().undoButton);
    EXPECT_NE (value (2), changedRange);
    pressButton (editor().undoButton);
    EXPECT_FLOAT_EQ (value (0), start);

    pressButton (editor().redoButton);
    EXPECT_FLOAT_EQ (value (0), 0.2f);
    pressButton (editor().redoButton);
    EXPECT_FLOAT_EQ (value (2), changedRange);

    // Undo after redo reverts the same change again; a new change ends what could be redone.
    pressButton (editor().undoButton);
    EXPECT_NE (value (2), changedRange);
    setValue (0, 0.6f);
    pressButton (editor().redoButton);
    EXPECT_FLOAT_EQ (value (0), 0.6f);
    EXPECT_NE (value (2), changedRange);
}

TEST_F (EditorActions, PresetStepsABSwitchAndCopiesFromTheToolbar)
{
    auto& p = *controller().params;
    ASSERT_EQ (p.currentIndex, 0);
    pressButton (editor().previousPresetButton); // nothing below slot 0
    EXPECT_EQ (p.currentIndex, 0);
    pressButton (editor().nextPresetButton);
    EXPECT_EQ (p.currentIndex, 1);
    pressButton (editor().previousPresetButton);
    EXPECT_EQ (p.currentIndex, 0);
    pressButton (editor().undoButton); // back to slot 1
    EXPECT_EQ (p.currentIndex, 1);

    // Each pair shares one place; the side that is active shows its member.
    const auto showSide = [&] (bool b) {
        editor().stateAButton.setVisible (! b);
        editor().copyAToBButton.setVisible (! b);
        editor().stateBButton.setVisible (b);
        editor().copyBToAButton.setVisible (b);
    };

    // A and B start linked; a copy separates them, after which the switch goes between them.
    setValue (0, 0.1f);
    showSide (false);
    pressButton (editor().copyAToBButton);
    EXPECT_FALSE (p.abLinked);
    setValue (0, 0.8f);
    pressButton (editor().stateAButton);
    EXPECT_TRUE (p.activeIsB);
    EXPECT_FLOAT_EQ (value (0), 0.1f);
    showSide (true);
    pressButton (editor().stateBButton);
    EXPECT_FALSE (p.activeIsB);
    EXPECT_FLOAT_EQ (value (0), 0.8f);
    pressButton (editor().undoButton); // the switch back undone: B again
    EXPECT_TRUE (p.activeIsB);
}

TEST_F (EditorActions, EditionButtonOpensTheProductPage)
{
    juce::StringArray opened;
    desktop::ScopedLauncher launcher ([&] (const juce::String& target) {
        opened.add (target);
        return true;
    });
    pressButton (editor().editionButton);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_TRUE (opened[0].startsWith ("https://"));
    EXPECT_TRUE (opened[0].endsWith ("/vlm-kestrum/")) << opened[0];
}

TEST_F (EditorActions, RevertDefaultStateIsOfferedOnlyForADefaultTheUserSaved)
{
    // Whether the presets box's menu, opened with a right click, lets the user revert the default.
    const auto revertOffered = [&]
    {
        click (editor().presetComboBox, editor().presetComboBox.getLocalBounds().getCentre(), MouseButton::right);
        auto* row = pumpUntil ([&] { return kestrum::test::findMenuRow ("Revert Default", &window->window()) != nullptr; }, 3000)
                        ? kestrum::test::findMenuRow ("Revert Default", &window->window())
                        : nullptr;
        const bool offered = row != nullptr && isEnabledMenuRow (*row);
        EXPECT_NE (row, nullptr);
        closeMenus();
        return offered;
    };
    const auto afterATick = [&]
    {
        const int ticks = editor().ticks;
        pumpUntil ([&] { return editor().ticks > ticks + 1; });
    };

    // A new instance: the factory default fills slot 0, but nothing was ever saved.
    EXPECT_FALSE (revertOffered());

    editor().actionListenerCallback ("overwriteDefaultPresetOverlay_overwrite");
    afterATick();
    EXPECT_TRUE (revertOffered());

    editor().actionListenerCallback ("revertDefaultPresetOverlay_revert");
    afterATick();
    EXPECT_FALSE (revertOffered());

    // An editor opened over a settings file that holds a saved default offers it at once.
    editor().actionListenerCallback ("overwriteDefaultPresetOverlay_overwrite");
    window.reset();
    rig.open();
    editor().setSize (500, 328);
    window = std::make_unique<TestWindow> (editor());
    pumpUntil ([&] { return editor().tickCount >= 4; });
    EXPECT_TRUE (revertOffered());
}

TEST_F (EditorActions, FinishedBannersHelpOverlaysAndDialogsAreRemoved)
{
    const int children = editor().getNumChildComponents();

    // A banner that closes (on its timer) while a dialog is open takes the dialog with it.
    editor().handleCommand (editorCommands::revertDefaultState);
    editor().infoBanner = std::make_unique<InfoBanner> (juce::Colours::orange, "Update available", "", 400);
    editor().infoBanner->addChangeListener (&editor());
    editor().infoBanner->setBounds (0, 0, editor().getWidth(), editor().toolbarHeight);
    editor().addAndMakeVisible (*editor().infoBanner);
    pump (30);
    ASSERT_NE (editor().dialogWindow, nullptr);

    EXPECT_TRUE (pumpUntil ([&] { return editor().infoBanner == nullptr; }));
    EXPECT_EQ (editor().dialogWindow, nullptr);

    // A help overlay that finishes is removed and the tooltips come back.
    editor().helpOverlay = std::make_unique<AbstractOverlay>();
    editor().helpOverlay->addChangeListener (&editor());
    editor().addAndMakeVisible (*editor().helpOverlay);
    editor().tooltipWindow.setEnabled (false);
    editor().helpOverlay->sendChangeMessage();
    EXPECT_TRUE (pumpUntil ([&] { return editor().helpOverlay == nullptr; }));
    EXPECT_TRUE (editor().tooltipWindow.isEnabled());
    EXPECT_EQ (editor().getNumChildComponents(), children);

    // A banner clicked away while no dialog is open goes the same way.
    editor().infoBanner = std::make_unique<InfoBanner> (juce::Colours::orange, "Latency changed", "", 0);
    editor().infoBanner->addChangeListener (&editor());
    editor().infoBanner->setBounds (0, 0, editor().getWidth(), editor().toolbarHeight);
    editor().addAndMakeVisible (*editor().infoBanner);
    pump (30);
    snapshot (editor(), "banner");
    click (*editor().infoBanner, { 20, editor().infoBanner->getHeight() / 2 });
    EXPECT_TRUE (pumpUntil ([&] { return editor().infoBanner == nullptr; }));
    EXPECT_EQ (editor().getNumChildComponents(), children);
}


TEST_F (EditorActions, HelpButtonStartsAndEndsHelpMode)
{
    pressButton (editor().helpButton);
    auto* help = dynamic_cast<DynamicHelpOverlay*> (editor().helpOverlay.get());
    ASSERT_NE (help, nullptr);
    EXPECT_TRUE (editor().helpButton.getToggleState());
    EXPECT_FALSE (editor().tooltipWindow.isEnabled());
    EXPECT_EQ (help->getBounds(), editor().getLocalBounds());

    juce::StringArray keys;
    for (const auto& region : help->getHelpRegions())
    {
        keys.add (region.key);
        EXPECT_EQ (region.placement, DynamicHelpTip::below);
    }
    EXPECT_EQ (keys.joinIntoString (","), "undoRedo,presetManagement,abStates,settings,seEdition,help");
    EXPECT_EQ (help->getHelpRegions()[0].area, editor().undoButton.getBounds().getUnion (editor().redoButton.getBounds()));

    // The regions follow the layout: the tick registers them again.
    editor().stateAButton.setBounds (editor().stateAButton.getBounds().translated (0, 1));
    EXPECT_TRUE (pumpUntil ([&] { return help->getHelpRegions()[2].area.contains (editor().stateAButton.getBounds()); }));

    moveMouse (editor().undoButton, { 5, 5 });
    pump (800);
    snapshot (editor(), "helpMode");

    pressButton (editor().helpButton);
    EXPECT_EQ (editor().helpOverlay, nullptr);
    EXPECT_FALSE (editor().helpButton.getToggleState());
    EXPECT_TRUE (editor().tooltipWindow.isEnabled());
}

TEST_F (EditorActions, SettingsButtonOpensThePreferencesPageShowingThePreferences)
{
    rig.processor->globalParams.getParameter (GlobalParamList::sliderMode).setValue (1.0, true);
    controller().setSettingsValue ("sliderIncrement", "mode", "1");
    controller().setSettingsValue ("on_load", "AAX_useLegacyPluginID", "1");
    editor().setScale (1.25f);
    window->fitContent();
    pump (30);

    pressButton (editor().settingsButton);
    ASSERT_NE (editor().dialogWindow, nullptr);
    EXPECT_EQ (editor().dialogWindow->getName(), "SETTINGS");
    auto* page = dynamic_cast<SettingsOverlay*> (editor().dialogContent);
    ASSERT_NE (page, nullptr);
    EXPECT_TRUE (page->linearButton.getToggleState());
    EXPECT_FALSE (page->velocityButton.getToggleState());
    EXPECT_TRUE (page->invertButtonsToggle.getToggleState());
    EXPECT_FALSE (page->mouseButtonsToggle.getToggleState());
    EXPECT_FALSE (page->scale100Button.getToggleState());
    EXPECT_TRUE (page->scale125Button.getToggleState());
    EXPECT_FALSE (page->scale150Button.getToggleState());
    EXPECT_FALSE (page->oldStepModeToggle.getToggleState());
    EXPECT_TRUE (page->legacyPluginIdToggle.getToggleState());
    EXPECT_TRUE (page->aboutText.getText().startsWith ("Version: "));
    EXPECT_TRUE (page->processingInfoText.getText().startsWith ("Plugin Latency: "));
    captureScreen (editor().dialogWindow->getScreenBounds(), "settings");
}


// Undo, redo and preset steps that did something refresh the host's display; the A/B actions and
// steps that found nothing do not.
TEST_F (EditorActions, HostDisplayIsRefreshedAfterUndoRedoAndPresetStepsOnly)
{
    struct Refreshes : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++count; }
        int count = 0;
    } refreshes;
    rig.processor->addListener (&refreshes);

    const auto refreshesOf = [&] (juce::Button& button) {
        const int before = refreshes.count;
        pressButton (button);
        return refreshes.count - before;
    };
    const auto showSide = [&] (bool b) {
        editor().stateAButton.setVisible (! b);
        editor().copyAToBButton.setVisible (! b);
        editor().stateBButton.setVisible (b);
        editor().copyBToAButton.setVisible (b);
    };

    EXPECT_EQ (refreshesOf (editor().undoButton), 0); // nothing to undo
    setValue (0, 0.4f);
    EXPECT_EQ (refreshesOf (editor().undoButton), 1);
    EXPECT_EQ (refreshesOf (editor().redoButton), 1);
    EXPECT_EQ (refreshesOf (editor().previousPresetButton), 0); // nothing below slot 0
    EXPECT_EQ (refreshesOf (editor().nextPresetButton), 1);
    showSide (false);
    EXPECT_EQ (refreshesOf (editor().copyAToBButton), 0);
    EXPECT_EQ (refreshesOf (editor().stateAButton), 0);

    rig.processor->removeListener (&refreshes);
}

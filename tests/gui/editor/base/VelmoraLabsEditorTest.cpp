// The base editor's construction: what it reads from and writes into the settings file, the
// presets box it fills, and its registration.
#include "gui/editor/support/EditorRig.h"

using namespace kestrum::test;

TEST (VelmoraLabsEditor, FreshSettingsGetTheDefaultsWritten)
{
    EditorRig rig;
    auto& editor = rig.open();

    // The editor's keys go with the next write: opening it writes nothing.
    for (const auto& [section, key] : { SettingsKey { "current_version", "version" }, SettingsKey { "ui_scale", "scale" },
                                        SettingsKey { "refreshRate", "fps" } })
        EXPECT_EQ (rig.stored (section, key), std::nullopt) << section;

    EXPECT_EQ (editor.latestVersion, "1.0.8");
    EXPECT_FALSE (editor.updateAvailable);
    EXPECT_EQ (editor.scale, 1.0f);
    EXPECT_EQ (editor.toolbarHeight, 28);
    EXPECT_EQ (editor.frameRate, 25);
    EXPECT_EQ (editor.timerThread.intervalMs, 40);
    EXPECT_TRUE (editor.timerThread.isThreadRunning());
    EXPECT_EQ (editor.contentWidth, 400);
    EXPECT_EQ (editor.contentHeight, 300);
    EXPECT_EQ (editor.controller, &rig.processor->paramController);
    EXPECT_TRUE (editor.getBounds().isEmpty()) << "the product sizes the editor";
    EXPECT_TRUE (editor.isOpaque());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &editor.overlayLookAndFeel);

    // Every parameter is marked for the first tick's refresh of the controls.
    EXPECT_EQ (rig.processor->countDirty (Parameter::dirtyEditor), testset::numParameters);

    // The toolbar, bottom to top, with the curtain over all of it.
    const juce::Component* expected[] = { &editor.undoButton,     &editor.redoButton,         &editor.helpButton,
                                          &editor.settingsButton, &editor.editionButton,      &editor.stateAButton,
                                          &editor.stateBButton,   &editor.copyAToBButton,     &editor.copyBToAButton,
                                          &editor.presetComboBox, &editor.previousPresetButton, &editor.nextPresetButton,
                                          &editor.curtain };
    ASSERT_EQ (editor.getNumChildComponents(), (int) std::size (expected));
    for (int i = 0; i < editor.getNumChildComponents(); ++i)
        EXPECT_EQ (editor.getChildComponent (i), expected[i]) << "child " << i;
    EXPECT_TRUE (editor.curtain.isAlwaysOnTop());
    EXPECT_TRUE (editor.curtain.isVisible());

    EXPECT_EQ (editor.undoButton.getButtonText(), juce::String::charToString (0xf060));
    EXPECT_EQ (editor.helpButton.findColour (juce::TextButton::textColourOnId), juce::Colours::orange);
    EXPECT_EQ (editor.copyAToBButton.getButtonText(), "A > B");
    EXPECT_EQ (editor.copyBToAButton.getTooltip(), "Copy B to A");
    EXPECT_EQ (editor.stateBButton.getTooltip(), "State B");
    EXPECT_EQ (&editor.stateAButton.getLookAndFeel(), &editor.toolbarABLookAndFeel);
    EXPECT_EQ (&editor.nextPresetButton.getLookAndFeel(), &editor.toolbarSymbolLookAndFeel);
}

TEST (VelmoraLabsEditor, VersionBookkeeping)
{
    struct Case
    {
        std::optional<juce::String> current, lastCheck;
        juce::String latest;
        bool rewritten;
    };
    const Case cases[] = {
        { "1.0.8", "1.0.9", "1.0.9", false },
        { "1.0.7", "2.0", "1.0.8", true }, // a new build forgets what older builds found
        { std::nullopt, "1.0.9", "1.0.8", true },
        { "1.0.8", std::nullopt, "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.current.value_or ("<missing>") + " / " + c.lastCheck.value_or ("<missing>"));
        std::map<SettingsKey, juce::String> values;
        if (c.current)
            values[{ "current_version", "version" }] = *c.current;
        if (c.lastCheck)
            values[{ "last_update_check", "version" }] = *c.lastCheck;

        // With a comment JUCE's reader would drop: opening the editor rewrites nothing.
        const auto text = "<!-- mine -->\n" + settingsText (values);
        EditorRig rig (text);
        const auto file = rig.home.file ("VLM Kestrum.conf");
        const auto inode = getFileIdentity (file).inode;
        const auto before = file.loadFileAsString();
        auto& editor = rig.open();
        EXPECT_EQ (editor.latestVersion, c.latest);
        EXPECT_FALSE (editor.updateAvailable);
        EXPECT_EQ (file.loadFileAsString(), before);
        EXPECT_EQ (getFileIdentity (file).inode, inode);

        // The next write takes the bookkeeping along.
        editor.setScale (1.25f);
        EXPECT_EQ (rig.stored ("ui_scale", "scale"), juce::String ("1.25"));
        if (c.rewritten)
        {
            EXPECT_EQ (rig.stored ("current_version", "version"), juce::String ("1.0.8"));
            EXPECT_EQ (rig.stored ("last_update_check", "version"), juce::String ("1.0.8"));
        }
        else
        {
            EXPECT_EQ (rig.stored ("last_update_check", "version"), c.lastCheck);
        }
    }
}

TEST (VelmoraLabsEditor, StoredVersionIsComparedPartByPartAsNumbers)
{
    struct Case
    {
        const char* stored;
        bool newer;
        const char* latest;
    };
    const Case cases[] = {
        { "1.0.9", true, "1.0.9" },   { "1.0.10", true, "1.0.10" }, { "1.0.8.1", true, "1.0.8.1" },
        { "1.1", true, "1.1" },       { "2", true, "2" },           { "1", false, "1.0.8" },
        { "1.0", false, "1.0.8" },    { "1.0.8", false, "1.0.8" },  { "1.0.7", false, "1.0.7" },
        { "0.9.9", false, "0.9.9" },  { "", false, "1.0.8" },       { "beta", false, "beta" },
    };

    EditorRig rig;
    auto& editor = rig.open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        rig.processor->paramController.setSettingsValue ("last_update_check", "version", c.stored);
        editor.updateVersionStatus();
        EXPECT_EQ (editor.updateAvailable, c.newer);
        EXPECT_EQ (editor.latestVersion, c.latest);
    }
}

TEST (VelmoraLabsEditor, StoredScaleIsReadLeniently)
{
    struct Case
    {
        const char* stored;
        float scale;
    };
    const Case cases[] = { { "1,25", 1.25f }, { "1.5", 1.5f }, { "0.5", 1.0f }, { "3", 1.5f },
                           { "abc", 1.0f },   { "1.3", 1.3f }, { "nan", 1.0f }, { "-2", 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        EditorRig rig (settingsText ({ { { "ui_scale", "scale" }, c.stored } }));
        auto& editor = rig.open();
        EXPECT_EQ (editor.scale, c.scale);
        EXPECT_EQ (editor.toolbarHeight, 28) << "the product applies the scale";
        EXPECT_EQ (rig.stored ("ui_scale", "scale"), juce::String (c.stored)) << "a present value stays as it is";
    }

    EditorRig rig (settingsText ({ { { "ui_scale", "scale" }, "" } }));
    EXPECT_EQ (rig.open().scale, 1.0f);
    EXPECT_EQ (rig.stored ("ui_scale", "scale"), juce::String()) << "an empty scale is written anew with the next write";
}

TEST (VelmoraLabsEditor, FrameRateIsLimitedTo5To100)
{
    // Stored rates: read like C's atoi; only a missing one is written, with the file's next write.
    struct Stored
    {
        std::optional<juce::String> text;
        int fps;
    };
    for (const auto& c : { Stored { "", 5 }, Stored { "abc", 5 }, Stored { " 60fps", 60 }, Stored { std::nullopt, 25 },
                           Stored { "1000", 100 } })
    {
        SCOPED_TRACE (c.text.value_or ("<missing>"));
        std::map<SettingsKey, juce::String> values;
        if (c.text)
            values[{ "refreshRate", "fps" }] = *c.text;
        EditorRig rig (settingsText (values));
        auto& editor = rig.open();
        EXPECT_EQ (editor.frameRate, c.fps);
        EXPECT_EQ (rig.stored ("refreshRate", "fps"), c.text);
    }

    struct Given
    {
        int fps, frameRate, intervalMs;
    };
    EditorRig rig;
    auto& editor = rig.open();
    for (const auto& c : { Given { 0, 5, 200 }, Given { 4, 5, 200 }, Given { 5, 5, 200 }, Given { 25, 25, 40 },
                           Given { 30, 30, 33 }, Given { 60, 60, 16 }, Given { 100, 100, 10 }, Given { 101, 100, 10 },
                           Given { 1000, 100, 10 }, Given { -1, 100, 10 } })
    {
        SCOPED_TRACE (c.fps);
        editor.setFrameRate (c.fps);
        EXPECT_EQ (editor.frameRate, c.frameRate);
        EXPECT_EQ (editor.timerThread.intervalMs, c.intervalMs);
        EXPECT_TRUE (editor.timerThread.isThreadRunning());
    }
}

TEST (VelmoraLabsEditor, PresetsBoxListsEverySlotAndEnablesSavedOnes)
{
    EditorRig rig;
    auto& params = *rig.processor->paramController.params;
    params.slots[12].filled = true;
    params.slots[12].name = "Vocals";
    params.slots[13].name = {};
    params.currentIndex = 12;

    auto& editor = rig.open();
    auto& box = editor.presetComboBox;
    EXPECT_EQ (box.getNumItems(), params.getNumSlots());
    EXPECT_EQ (box.getSelectedId(), 13);
    EXPECT_EQ (box.widthCap, -1);

    for (int slot = 0; slot < params.getNumSlots(); ++slot)
    {
        SCOPED_TRACE (slot);
        EXPECT_EQ (box.getItemId (slot), slot + 1);
        const bool saved = slot < params.numFactory || slot == 12;
        EXPECT_EQ (box.isItemEnabled (slot + 1), saved);
        EXPECT_EQ (box.getItemText (slot), rig.processor->paramController.getPresetName (slot));
    }
    EXPECT_EQ (box.getItemText (12), "Vocals");
    EXPECT_EQ (box.getItemText (13), "N/A");

    // The separator sits between the factory and the user presets.
    auto* root = box.getRootMenu();
    int separators = 0, itemsBefore = 0;
    for (juce::PopupMenu::MenuItemIterator it (*root); it.next();)
    {
        if (it.getItem().isSeparator)
        {
            ++separators;
            EXPECT_EQ (itemsBefore, params.numFactory);
        }
        else
            ++itemsBefore;
    }
    EXPECT_EQ (separators, 1);
}

TEST (VelmoraLabsEditor, RegistersWhileItLives)
{
    EditorRig rig;
    const int before = EditorRegistry::size();
    auto& first = rig.open();
    EXPECT_EQ (EditorRegistry::size(), before + 1);
    const auto serial = EditorRegistry::serialOf (&first);
    EXPECT_NE (serial, 0u);
    EXPECT_EQ (first.timerThread.editor, &first);
    EXPECT_EQ (first.timerThread.editorSerial, serial);

    {
        RecordingEditor second (*rig.processor);
        EXPECT_EQ (EditorRegistry::size(), before + 2);
        EXPECT_NE (EditorRegistry::serialOf (&second), serial);
    }
    EXPECT_EQ (EditorRegistry::size(), before + 1);
    rig.editor.reset();
    EXPECT_EQ (EditorRegistry::size(), before);
    EXPECT_EQ (EditorRegistry::serialOf (&first), 0u);
}

// A user preset's name is the user's own, and may hold anything a settings file can: one with a
// line break shows as one line, in the box and in the list a click opens, and one thousands of
// characters long is cut to fit, so the list never grows wider than the editor.
TEST (VelmoraLabsEditor, PresetNamesShowOnOneLineAndTheListFitsTheEditor)
{
    EditorRig rig;
    auto& params = *rig.processor->paramController.params;
    params.slots[12].filled = true;
    params.slots[12].name = "Mine\n\033[2JFake";
    params.slots[13].filled = true;
    params.slots[13].name = juce::String::repeatedString ("W", 5000);
    params.currentIndex = 12;

    auto& editor = rig.openTicking();
    TestWindow window (editor);
    auto& box = editor.presetComboBox;
    EXPECT_EQ (box.getText(), "Mine\\n\\033[2JFake");

    // The box's text, light on its dark face, is one line high.
    const auto boxImage = captureScreen (box.getScreenBounds(), "box");
    const auto text = boundsWhere (boxImage, [] (juce::Colour c) { return c.getBrightness() > 0.6f; });
    EXPECT_FALSE (text.isEmpty());
    EXPECT_LE (text.getHeight(), box.getHeight() / 2) << "one line of text";

    click (box, { 40, box.getHeight() / 2 });
    ASSERT_TRUE (pumpUntil ([&] { return findMenuRow ("W", &window.window()) != nullptr; }, 3000));
    const auto rows = menuRows (&window.window());
    auto* list = rows.front()->getTopLevelComponent();
    captureScreen (list->getScreenBounds(), "list");

    EXPECT_LE (list->getWidth(), editor.getWidth()) << "the list fits the editor";
    EXPECT_GE (list->getWidth(), box.getWidth());
    auto* mine = findMenuRow ("Mine", &window.window());
    ASSERT_NE (mine, nullptr);
    EXPECT_EQ (menuRowTitle (*mine), "Mine\\n\\033[2JFake");
    auto* longest = findMenuRow ("W", &window.window());
    const auto cut = menuRowTitle (*longest);
    EXPECT_TRUE (cut.containsChar (0x2026) && cut.endsWith ("W")) << "its end kept: " << cut;
    EXPECT_GT (cut.length(), 10) << "as much of the name as fits";
    EXPECT_LT (cut.length(), 200);
    EXPECT_LE (longest->getScreenBounds().getRight(), list->getScreenBounds().getRight());

    // Every row is as high as the others, each below the one before: no name takes two.
    for (size_t i = 1; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i]->getHeight(), rows[0]->getHeight()) << menuRowTitle (*rows[i]);
        EXPECT_GE (rows[i]->getScreenY(), rows[i - 1]->getScreenBounds().getBottom());
    }

    // The cut name still chooses its preset (a list takes no click in its first moments: the
    // click is made again while the list stays open).
    for (int tries = 0; tries < 20 && box.getSelectedId() != 14; ++tries)
        if (auto* row = findMenuRow ("W", &window.window()))
        {
            click (*row, { 20, row->getHeight() / 2 });
            pumpUntil ([&] { return box.getSelectedId() == 14; }, 500);
        }
    ASSERT_EQ (box.getSelectedId(), 14);
    EXPECT_TRUE (box.getText().startsWith ("WWW") && box.getText().containsChar (0x2026) && box.getText().endsWith ("W"))
        << "the box shows the name cut to its width: " << box.getText();
    pumpUntil ([&] { return menuRows (&window.window()).empty(); }, 2000);
}

// Every name on screen is cut by one rule: never inside an escape, its end kept. Two long names
// that differ only at their end, or only in a character that draws nothing, show as two rows in
// the list and in the box; the undo tooltip and the delete dialog take no name whole.
TEST (VelmoraLabsEditor, LongAndHiddenNamesAreCutApartNeverInsideAnEscape)
{
    EditorRig rig;
    auto& params = *rig.processor->paramController.params;
    const auto zwsp = juce::String::charToString (0x200b);
    const auto stem = juce::String::repeatedString ("Long name ", 500);
    const juce::String names[] = { stem + "one", stem + "two", "zero" + zwsp + "width", "zerowidth",
                                   juce::String::repeatedString ("a", 30) + juce::String::repeatedString (zwsp, 40) };
    for (int i = 0; i < 5; ++i)
    {
        params.slots[(size_t) (12 + i)].filled = true;
        params.slots[(size_t) (12 + i)].name = names[i];
    }
    params.currentIndex = 12;

    auto& editor = rig.openTicking();
    TestWindow window (editor);
    auto& box = editor.presetComboBox;
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 5; }, 5000));
    EXPECT_TRUE (box.getText().endsWith ("one")) << box.getText();

    click (box, { 40, box.getHeight() / 2 });
    ASSERT_TRUE (pumpUntil ([&] { return findMenuRow ("zero", &window.window()) != nullptr; }, 3000));
    captureScreen (menuRows (&window.window()).front()->getTopLevelComponent()->getScreenBounds(), "cut-names-list");
    juce::StringArray titles;
    for (auto* row : menuRows (&window.window()))
        titles.add (menuRowTitle (*row));
    for (const auto& shown : { shownText (names[2]).text(), juce::String ("zerowidth") })
        EXPECT_TRUE (titles.contains (shown)) << shown;
    int ones = 0, twos = 0;
    for (const auto& title : titles)
    {
        ones += title.startsWith ("Long name") && title.endsWith ("one") ? 1 : 0;
        twos += title.startsWith ("Long name") && title.endsWith ("two") ? 1 : 0;
        // A cut escape would leave a backslash with fewer than three digits after it before the cut.
        const auto at = title.indexOfChar (0x2026);
        if (at > 0)
        {
            EXPECT_TRUE (juce::CharacterFunctions::isLetter (title[at - 1]) || title.substring (at - 4, at).matchesWildcard ("\\???", false))
                << title;
        }
    }
    EXPECT_EQ (ones, 1);
    EXPECT_EQ (twos, 1);
    pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpUntil ([&] { return menuRows (&window.window()).empty(); }, 2000);

    // A rename of the long preset leaves an undo step whose tooltip names it cut.
    rig.processor->paramController.renamePreset (12, stem + "three");
    rig.processor->paramController.undoChanged = true;
    ASSERT_TRUE (pumpUntil ([&] { return editor.undoButton.getTooltip().isNotEmpty(); }, 3000));
    const auto tip = editor.undoButton.getTooltip();
    EXPECT_LT (tip.length(), 120) << tip;
    EXPECT_TRUE (tip.containsChar (0x2026) && tip.contains ("one\"")) << tip;
}

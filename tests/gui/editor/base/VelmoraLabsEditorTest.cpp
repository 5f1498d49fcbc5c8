// The base editor's construction: what it reads from and writes into the settings file, the
// presets box it fills, and its registration.
#include "framework/editor/overlays/DeleteUserPresetOverlay.h"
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
    EXPECT_TRUE (box.getText().startsWith ("WW") && box.getText().containsChar (0x2026) && box.getText().endsWith ("W"))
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

// Names that look alike, or that the cut would make alike, are shown apart wherever the editor
// shows a name: the list a click on the box opens, the box, the delete dialog and the undo
// button's tooltip. What draws nothing or draws as a space is an escape, and so is a space at
// either end; two long names that differ only where the cut leaves out bear different tags.
TEST (VelmoraLabsEditor, NamesThatLookAlikeAreShownApartWhereverANameIsShown)
{
    EditorRig rig;
    auto& params = *rig.processor->paramController.params;
    const auto u = [] (juce::juce_wchar c) { return juce::String::charToString (c); };
    const auto many = [] (const char* piece, int count) { return juce::String::repeatedString (piece, count); };
    const juce::String names[] = { "a" + u (0x34f) + "b",
                                   "ab",
                                   "nb" + u (0xa0) + "sp",
                                   "nb sp",
                                   "trail ",
                                   "trail",
                                   "M" + many ("y", 2000) + "1" + many ("y", 2000),
                                   "M" + many ("y", 2000) + "2" + many ("y", 2000),
                                   many ("x", 300) + u (0x2026) + many ("y", 300),
                                   many ("x", 300) + many ("y", 300) };
    const juce::String shortOnesShown[] = { "a\\315\\217b", "ab", "nb\\302\\240sp", "nb sp", "trail\\040", "trail" };
    constexpr int first = 12;
    for (int i = 0; i < 10; ++i)
    {
        params.slots[(size_t) (first + i)].filled = true;
        params.slots[(size_t) (first + i)].name = names[i];
    }
    params.currentIndex = first;

    auto& editor = rig.openTicking();
    TestWindow window (editor);
    auto& box = editor.presetComboBox;
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 5; }, 5000));

    // The list: a row for every slot, in order, no two of the names alike.
    const auto openList = [&]
    {
        click (box, { 40, box.getHeight() / 2 });
        return pumpUntil ([&] { return menuRows (&window.window()).size() == (size_t) params.getNumSlots(); }, 3000);
    };
    ASSERT_TRUE (openList());
    captureScreen (menuRows (&window.window()).front()->getTopLevelComponent()->getScreenBounds(), "alike-names-list");
    juce::StringArray titles;
    for (auto* row : menuRows (&window.window()))
        titles.add (menuRowTitle (*row));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (titles[first + i], shortOnesShown[i]);
    for (int i = 0; i < 10; i += 2)
        EXPECT_NE (titles[first + i], titles[first + i + 1]) << names[i + 1].substring (0, 20);
    pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpUntil ([&] { return menuRows (&window.window()).empty(); }, 2000);

    // Chosen in the list as a user chooses (a list takes no click in its first moments: the
    // click is made again while the list stays open).
    const auto choose = [&] (int slot)
    {
        for (int tries = 0; tries < 20 && box.getSelectedId() != slot + 1; ++tries)
        {
            if (menuRows (&window.window()).empty() && ! openList())
                continue;
            auto* row = menuRows (&window.window())[(size_t) slot];
            click (*row, { 20, row->getHeight() / 2 });
            pumpUntil ([&] { return box.getSelectedId() == slot + 1; }, 500);
        }
        pumpUntil ([&] { return menuRows (&window.window()).empty(); }, 2000);
        return box.getSelectedId() == slot + 1;
    };
    const auto undoTip = [&] (const juce::String& before)
    {
        pumpUntil ([&] { return editor.undoButton.getTooltip() != before; }, 3000);
        return editor.undoButton.getTooltip();
    };
    // The delete dialog the box's context menu opens, as drawn: its message, read back in pixels.
    const auto deleteDialog = [&] (const juce::String& label)
    {
        click (box, { 40, box.getHeight() / 2 }, MouseButton::right);
        juce::Image message;
        if (pumpUntil ([&] { return findMenuRow ("Delete Selected User Preset", &window.window()) != nullptr; }, 3000))
        {
            for (int tries = 0; tries < 20 && editor.dialogWindow == nullptr; ++tries)
                if (auto* row = findMenuRow ("Delete Selected User Preset", &window.window()))
                {
                    click (*row, { 20, row->getHeight() / 2 });
                    pumpUntil ([&] { return editor.dialogWindow != nullptr; }, 500);
                }
        }
        if (auto* dialog = dynamic_cast<DeleteUserPresetOverlay*> (editor.dialogContent))
        {
            pumpUntil ([&] { return dialog->isShowing(); }, 2000);
            message = snapshot (*dialog, label).getClippedImage ({ 0, 0, dialog->getWidth(), dialog->confirmButton.getY() });
            click (*dialog->cancelButton, dialog->cancelButton->getLocalBounds().getCentre());
            pumpUntil ([&] { return editor.dialogWindow == nullptr; }, 2000);
        }
        return message;
    };
    const auto samePixels = [] (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    for (const int a : { first + 6, first + 8 })
    {
        const int b = a + 1;
        SCOPED_TRACE (names[a - first].substring (0, 20));
        ASSERT_TRUE (choose (a));
        const auto boxA = box.getText();
        const auto dialogA = deleteDialog ("alike-delete-a");
        auto tip = editor.undoButton.getTooltip();
        ASSERT_TRUE (choose (b));
        const auto boxB = box.getText();
        const auto dialogB = deleteDialog ("alike-delete-b");
        const auto tipNamingA = tip = undoTip (tip);
        ASSERT_TRUE (choose (a));
        const auto tipNamingB = undoTip (tip);

        EXPECT_NE (boxA, boxB);
        EXPECT_TRUE (boxA.containsChar (0x2026)) << boxA;
        ASSERT_TRUE (dialogA.isValid() && dialogB.isValid()) << "the delete dialog opened";
        EXPECT_FALSE (samePixels (dialogA, dialogB)) << "the two names' delete dialogs look the same";
        EXPECT_NE (tipNamingA, tipNamingB);
        EXPECT_TRUE (tipNamingA.startsWith ("Change the current preset back to \"")) << tipNamingA;
    }
}

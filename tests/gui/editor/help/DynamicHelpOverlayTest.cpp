// Help mode as the user meets it: the mouse rests on a control of a real window and the bubble
// comes up with that control's texts, from the built-in documents or the user's help file.
#include "framework/core/settings/SettingsFolder.h"
#include "framework/editor/help/DynamicHelpOverlay.h"
#include "framework/editor/overlays/DialogOwner.h"
#include "framework/editor/help/HelpResources.h"
#include "framework/editor/help/UserHelpFile.h"
#include "framework/core/support/TempHome.h"
#include "framework/editor/preferences/support/ScriptedPrompts.h"
#include "gui/support/GuiTest.h"
#include "support/ManyJsonKeys.h"
#include "support/WindowFocus.h"

#include <sys/stat.h>

using namespace kestrum::test;

namespace
{
/** Stands in for the editor: a dark surface that takes the clicks the overlay lets through, and
    owns the boxes opened over it as the editor does. */
struct FakeEditor : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff303030)); }
    DialogOwner dialogs { *this };
};

/** As many keys as fit a help file's size cap: JUCE's parser took 18 s over them. */
juce::String helpFileOfManyKeys()
{
    return "{\"help\":{" + manyJsonKeys (125000) + "}}";
}

int countAlerts()
{
    int alerts = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)) != nullptr)
            ++alerts;
    return alerts;
}

juce::AlertWindow* findAlert()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            return alert;
    return nullptr;
}

/** Clicks the alert's "Ok" button with the real mouse and waits for the alert to go. */
void dismissAlert (juce::AlertWindow& alert)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Ok")
        {
            click (*button, button->getLocalBounds().getCentre());
            break;
        }
    EXPECT_TRUE (pumpUntil ([] { return findAlert() == nullptr; }, 3000)) << "the alert stayed open";
}

class HelpMode : public ::testing::Test
{
protected:
    HelpMode()
    {
        moveMouseOnScreen ({ 1270, 1010 });
        editor.setSize (600, 400);
        window = std::make_unique<TestWindow> (editor, juce::Point<int> { 100, 300 });
        EXPECT_TRUE (giveFocus (editor)) << "the window never got the focus";
    }

    ~HelpMode() override
    {
        closeHelp();
        if (auto* alert = findAlert())
            dismissAlert (*alert);
        window.reset();
        setHelpResource ("help_xml", {});
        setHelpResource ("help_json", {});
    }

    static void writeUserHelpFile (const juce::String& text)
    {
        ASSERT_TRUE (ensureMakerDataFolder());
        ASSERT_TRUE (getUserHelpFile().replaceWithText (text));
    }

    /** The help file of these bytes, none too. */
    static void writeUserHelpFileBytes (const std::string& bytes)
    {
        ASSERT_TRUE (ensureMakerDataFolder());
        ASSERT_TRUE (getUserHelpFile().deleteFile());
        ASSERT_TRUE (juce::FileOutputStream (getUserHelpFile()).write (bytes.data(), bytes.size()));
        ASSERT_TRUE (getUserHelpFile().existsAsFile());
    }

    /** Switches help mode on the way the base editor does, and waits until it has read the
        user's help file unless told not to. */
    DynamicHelpOverlay& openHelp (float scale = 1.0f, bool waitForTheHelpFile = true)
    {
        closeHelp();
        overlay = std::make_unique<DynamicHelpOverlay>();
        overlay->setScale (scale);
        overlay->setBounds (editor.getLocalBounds());
        overlay->setVisible (true);
        editor.addChildComponent (*overlay);
        if (waitForTheHelpFile)
        {
            EXPECT_TRUE (pumpUntil ([this] { return overlay->hasReadUserHelpFile(); }, 20000)) << "the help file was never read";
            pump (50);
        }
        return *overlay;
    }

    void closeHelp()
    {
        if (overlay != nullptr)
            editor.removeChildComponent (overlay.get());
        overlay.reset();
    }

    bool waitForBubble (const juce::String& title, int timeoutMs = 20000)
    {
        return pumpUntil ([&] { return overlay->tip.isVisible() && overlay->tip.title == title; }, timeoutMs);
    }

    /** Lets the help mode run ticks of its own: a wait that a loaded machine cannot cut short. */
    bool waitForTicks (int ticks)
    {
        const auto from = overlay->getFocusedTicks();
        return pumpUntil ([&] { return overlay->getFocusedTicks() >= from + ticks; }, 20000);
    }

    bool waitForNoBubble (int timeoutMs = 20000)
    {
        return pumpUntil ([&] { return ! overlay->tip.isVisible(); }, timeoutMs);
    }

    // Each test's help file is its own, also while others run beside it.
    TempHome home;
    FakeEditor editor;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<DynamicHelpOverlay> overlay;
};
} // namespace

TEST_F (HelpMode, RestingOnARegionShowsItsBuiltInTextsInAWhiteBubble)
{
    auto& help = openHelp();
    help.addHelpRegion ({ 20, 300, 160, 40 }, "undoRedo");
    EXPECT_EQ (help.getCachedComponentImage(), nullptr);

    // Just after opening the bubble would come at once (it was hidden for less than three ticks).
    // The waits go by the help mode's own ticks, which it counts only while its window has the
    // focus: a loaded machine can hold its timer back for a long while.
    ASSERT_TRUE (pumpUntil ([&] { return help.getFocusedTicks() > 5; }, 20000));

    // The bubble waits for the mouse to rest: the earliest tick that can see the pointer in the
    // region is the one after the move was sent, and six more must pass before it shows. Moving
    // can itself take many ticks on a loaded machine, so the tick it shows on is taken when it
    // shows, not guessed from when the move returned.
    struct ShownAt final : juce::ComponentListener
    {
        explicit ShownAt (DynamicHelpOverlay& o) : overlay (o) { overlay.tip.addComponentListener (this); }
        ~ShownAt() override { overlay.tip.removeComponentListener (this); }
        void componentVisibilityChanged (juce::Component& c) override
        {
            if (c.isVisible() && tick < 0)
                tick = overlay.getFocusedTicks();
        }
        DynamicHelpOverlay& overlay;
        int tick = -1;
    } shownAt (help);

    const auto beforeMove = help.getFocusedTicks();
    moveMouse (help, { 100, 320 });
    ASSERT_TRUE (waitForBubble ("Undo/Redo"));
    EXPECT_GE (shownAt.tick, beforeMove + 7) << "shown before the mouse rested";
    // The framework's JSON texts are consulted after its XML ones and win.
    EXPECT_TRUE (help.tip.descriptionEditor.getText().startsWith ("The undo/redo buttons allow"));
    EXPECT_TRUE (help.tip.descriptionEditor.getText().contains ("\n\rNote: Certain controls"));

    pump (200);
    const auto bubble = captureScreen (help.tip.getScreenBounds(), "bubble");
    // Body white, headline black, a soft shadow along the edge. A window that cannot be
    // see-through (this X server has no compositor) is the body alone, without the margin.
    const int shift = (int) (14.5f * help.tip.scale) - help.tip.windowMargin();
    EXPECT_GT (countWhere (bubble, near (juce::Colours::white, 2)), 180 * 60);
    EXPECT_GT (countWhere (bubble, near (juce::Colours::black, 60), { 24 - shift, 22 - shift, 120, 20 }), 40) << "no headline";
    EXPECT_GT (countWhere (bubble, near (juce::Colours::black, 60), { 23 - shift, 60 - shift, 200, 30 }), 20) << "no description";
}

TEST_F (HelpMode, ClicksPassThroughToTheEditor)
{
    struct Counter : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        int presses = 0;
    } control;
    control.setBounds (20, 20, 100, 40);
    editor.addAndMakeVisible (control);
    auto& help = openHelp();
    help.addHelpRegion (control.getBounds(), "settings");

    click (help, { 60, 40 });
    EXPECT_EQ (control.presses, 1);
    editor.removeChildComponent (&control);
}

TEST_F (HelpMode, UserHelpFileReplacesTextsAndBlindSuppressesTheBubble)
{
    writeUserHelpFile (R"({ "help": {
        "undoRedo": { "title": "Going back", "description": "Steps back through your changes." },
        "abStates": { "title": "*BLIND*", "description": "Never seen." } } })");
    auto& help = openHelp();
    help.addHelpRegion ({ 20, 300, 160, 40 }, "undoRedo");
    help.addHelpRegion ({ 400, 300, 160, 40 }, "abStates");
    help.addHelpRegion ({ 220, 300, 160, 40 }, "presetManagement");
    ASSERT_EQ (findAlert(), nullptr);

    moveMouse (help, { 100, 320 });
    ASSERT_TRUE (waitForBubble ("Going back"));
    EXPECT_EQ (help.tip.descriptionEditor.getText(), "Steps back through your changes.");
    EXPECT_EQ (help.tip.getAlpha(), 1.0f);

    // Keys the file does not name keep their built-in texts.
    moveMouse (help, { 300, 320 });
    ASSERT_TRUE (waitForBubble ("Preset management"));

    // Shown without alpha; a window that cannot be see-through is not shown at all.
    moveMouse (help, { 480, 320 });
    ASSERT_TRUE (pumpUntil ([&] { return help.tip.title == "*BLIND*"; }));
    EXPECT_EQ (help.tip.getAlpha(), 0.0f);
    EXPECT_EQ (help.tip.isVisible(), ! help.tip.opaqueWindow);
    // (The editor is asked to paint over the last bubble: this X server keeps a hidden window's
    // pixels until the window beneath paints.)
    EXPECT_TRUE (pumpUntil ([&] {
        help.getTopLevelComponent()->repaint();
        return countWhere (captureScreen (help.tip.getScreenBounds(), "blind"), near (juce::Colours::white, 30)) < 10;
    })) << "the blind bubble shows";
}

TEST_F (HelpMode, AHelpFileThatCannotBeTakenIsReportedEachTimeAndTheBuiltInTextsStay)
{
    const auto overrides = std::string (R"({ "help": { "undoRedo": { "title": "Mine", "description": "x" } } })");
    struct Case { const char* name; std::string bytes; const char* told; };
    const Case cases[] = {
        { "invalid", R"({ "help": { "undoRedo": { "title": "Mine", )", "is not JSON (line 1, column " },
        { "a byte-order mark and a brace", "\xef\xbb\xbf{", "is not JSON (line 1, column 2: Unexpected EOF in object declaration)" },
        { "oversized", overrides + std::string ((size_t) maxUserHelpFileBytes, ' '), "is larger than 1 MB" },
        { "UTF-16", std::string ("\xff\xfe{\0}\0", 6), "is not UTF-8 text" },
        { "deep", std::string (200000, '['), "nests more than 64 levels deep" },
        { "many keys", helpFileOfManyKeys().toStdString(), "holds more than 2000 keys" },
        // Taken as no help file, with a word where the refusals are told.
        { "empty", "", "is empty, or holds white space alone, and adds no help texts." },
        { "a byte-order mark alone", "\xef\xbb\xbf \r\n", "is empty, or holds white space alone, and adds no help texts." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeUserHelpFileBytes (c.bytes);
        for (int opening = 0; opening < 2; ++opening)
        {
            auto& help = openHelp();
            ASSERT_TRUE (pumpUntil ([] { return findAlert() != nullptr; }, 3000)) << "no message box";
            auto* alert = findAlert();
            EXPECT_EQ (alert->getName(), "Help.json Error");
            // What a screen reader reads out: the title and the message, which names the file.
            EXPECT_TRUE (alert->getDescription().startsWith ("Help.json Error. The help file \"" + getUserHelpFile().getFullPathName()
                                                              + "\" " + c.told))
                << alert->getDescription();
            captureScreen (alert->getScreenBounds(), juce::String (c.name).replaceCharacter (' ', '-') + "-alert");
            dismissAlert (*alert);

            juce::String title, description;
            help.findHelpTexts ("undoRedo", title, description);
            EXPECT_EQ (title, "Undo/Redo");
            closeHelp();
        }
    }
}

// The box names the help file escaped: a settings folder under a folder named with a line break
// and terminal codes shows on one line, with no control reaching the screen. It is a message box
// as every other one, which a test can stand in for.
TEST_F (HelpMode, TheBoxNamesAHostilePathEscapedAndIsAMessageBoxOfTheEditors)
{
    const auto config = home.folder().getParentDirectory().getChildFile ("x\n\033]0;x\007");
    ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    writeUserHelpFile ("{");
    const auto path = getUserHelpFile().getFullPathName();
    ASSERT_TRUE (path.contains ("x\n\033]0;x\007"));
    const auto told = "The help file \"" + path.replace ("\n", "\\n").replace ("\033", "\\033").replace ("\007", "\\a")
                    + "\" is not JSON (line 1, column 2: Unexpected EOF in object declaration) and was not read.";

    openHelp();
    ASSERT_TRUE (pumpUntil ([] { return findAlert() != nullptr; }, 3000)) << "no message box";
    auto* alert = findAlert();
    EXPECT_EQ (alert->getDescription(), "Help.json Error. " + told);
    captureScreen (alert->getScreenBounds(), "hostile-path-alert");
    dismissAlert (*alert);
    closeHelp();

    ScriptedPrompts prompts;
    openHelp();
    ASSERT_EQ (prompts.prompts.size(), 1u);
    EXPECT_EQ (prompts.prompts[0].title, "Help.json Error");
    EXPECT_EQ (prompts.prompts[0].text, told);
    EXPECT_EQ (prompts.prompts[0].buttons, "Ok");
    EXPECT_EQ (findAlert(), nullptr);
}

TEST_F (HelpMode, TheHelpFileIsReadWhileTheEditorGoesOnAndItsTextsComeWhenRead)
{
    // A file near the key cap, 600 entries, among them one the user changed.
    juce::String entries;
    for (int i = 0; i < 600; ++i)
        entries << "\"k" << i << "\": { \"title\": \"t\", \"description\": \"d\" },\n";
    writeUserHelpFile ("{ \"help\": {\n" + entries
                       + R"("undoRedo": { "title": "Going back", "description": "Steps back through your changes." } } })");

    // Opening help mode reads nothing on the message thread: right after it the built-in texts
    // are there and the file's are not; the bubble starts once they are in.
    auto& help = openHelp (1.0f, false);
    EXPECT_FALSE (help.hasReadUserHelpFile());
    juce::String title, description;
    help.findHelpTexts ("undoRedo", title, description);
    EXPECT_EQ (title, "Undo/Redo");
    EXPECT_FALSE (help.tip.isOnDesktop());

    ASSERT_TRUE (pumpUntil ([&] { return help.hasReadUserHelpFile(); }, 20000));
    help.findHelpTexts ("undoRedo", title, description);
    EXPECT_EQ (title, "Going back");
    help.findHelpTexts ("k599", title, description);
    EXPECT_EQ (title, "t");
    help.addHelpRegion ({ 20, 300, 160, 40 }, "undoRedo");
    moveMouse (help, { 100, 320 });
    ASSERT_TRUE (waitForBubble ("Going back"));
    EXPECT_EQ (help.tip.descriptionEditor.getText(), "Steps back through your changes.");
    EXPECT_EQ (findAlert(), nullptr);
}

TEST_F (HelpMode, HelpModeClosedBeforeItsFileIsReadShowsNothingOfIt)
{
    writeUserHelpFile (helpFileOfManyKeys());

    // Closed at once, before its read can have been delivered: its message never comes.
    openHelp (1.0f, false);
    closeHelp();
    auto& help = openHelp();
    ASSERT_TRUE (pumpUntil ([] { return findAlert() != nullptr; }, 3000)) << "no message box";
    pump (50);
    EXPECT_EQ (countAlerts(), 1);
    EXPECT_EQ (findAlert()->getName(), "Help.json Error");
    captureScreen (findAlert()->getScreenBounds(), "alert");
    juce::String title, description;
    help.findHelpTexts ("undoRedo", title, description);
    EXPECT_EQ (title, "Undo/Redo");
}

TEST_F (HelpMode, TheFirstOfOverlappingRegionsWins)
{
    auto& help = openHelp();
    help.addHelpRegion ({ 20, 300, 200, 40 }, "undoRedo");
    help.addHelpRegion ({ 120, 300, 200, 40 }, "abStates");

    moveMouse (help, { 170, 320 });
    ASSERT_TRUE (waitForBubble ("Undo/Redo"));
    moveMouse (help, { 260, 320 });
    ASSERT_TRUE (waitForBubble ("A/B States"));
}

TEST_F (HelpMode, TheBubbleMovesToAnAdjacentRegionWithoutHidingAndGoesWhenAllAreLeft)
{
    auto& help = openHelp();
    help.addHelpRegion ({ 20, 300, 100, 40 }, "undoRedo");
    help.addHelpRegion ({ 120, 300, 100, 40 }, "settings");

    moveMouse (help, { 70, 320 });
    ASSERT_TRUE (waitForBubble ("Undo/Redo"));

    moveMouse (help, { 170, 320 });
    // A dwell would hide the bubble first: it must stay up until the texts change.
    bool alwaysShown = true;
    const auto switched = pumpUntil ([&]
    {
        alwaysShown = alwaysShown && help.tip.isVisible();
        return help.tip.title == "Preferences";
    }, 2000);
    EXPECT_TRUE (switched);
    EXPECT_TRUE (alwaysShown);
    EXPECT_EQ (help.getShownRegion(), 1);

    moveMouse (help, { 300, 100 });
    EXPECT_TRUE (waitForNoBubble());
    EXPECT_EQ (help.getHoveredRegion(), -1);
    EXPECT_EQ (help.getShownRegion(), -1);
}

TEST_F (HelpMode, AClickOrAWheelTurnHidesTheBubbleUntilTheRegionIsLeft)
{
    for (const bool wheel : { false, true })
    {
        SCOPED_TRACE (wheel ? "wheel" : "click");
        auto& help = openHelp();
        help.addHelpRegion ({ 20, 300, 160, 40 }, "undoRedo");

        moveMouse (help, { 100, 320 });
        ASSERT_TRUE (waitForBubble ("Undo/Redo"));

        if (wheel)
            scrollWheel (help, { 100, 320 }, 1);
        else
            click (help, { 100, 320 });
        EXPECT_TRUE (waitForNoBubble());

        // Resting, and moving inside the region, bring nothing back: not in three times the
        // ticks a rest takes.
        ASSERT_TRUE (waitForTicks (20));
        moveMouse (help, { 110, 325 });
        ASSERT_TRUE (waitForTicks (20));
        EXPECT_FALSE (help.tip.isVisible());

        // Once the help mode has seen the pointer leave, coming back shows it again.
        moveMouse (help, { 300, 100 });
        ASSERT_TRUE (pumpUntil ([&] { return help.getHoveredRegion() == -1; }, 20000));
        moveMouse (help, { 100, 320 });
        EXPECT_TRUE (waitForBubble ("Undo/Redo"));
        // Left, so the next round's move onto the region is one the help mode sees: it may have
        // polled the pointer before that round's region was added.
        moveMouse (help, { 300, 100 });
        closeHelp();
    }
}

TEST_F (HelpMode, LosingTheFocusHidesTheBubble)
{
    auto& help = openHelp();
    help.addHelpRegion ({ 20, 300, 160, 40 }, "undoRedo");
    moveMouse (help, { 100, 320 });
    ASSERT_TRUE (waitForBubble ("Undo/Redo"));

    juce::Component other;
    other.setSize (100, 100);
    TestWindow otherWindow (other, { 900, 50 });
    EXPECT_TRUE (waitForNoBubble());
    EXPECT_EQ (help.getHoveredRegion(), -1);
}

TEST_F (HelpMode, KeysAndMissingTextsFollowTheLookupOrder)
{
    setHelpResource ("help_xml", R"(<?xml version="1.0" encoding="UTF-8"?>
        <helpResources><noHeadline><![CDATA[Only words.]]></noHeadline></helpResources>)");
    setHelpResource ("help_json", R"({ "help": { "frequency": { "title": "Frequency", "description": "Centre." } } })");
    writeUserHelpFile (R"({ "help": {
        "noTitle": { "description": "Words without a headline." },
        "noDescription": { "title": "Headline only" },
        "notAnObject": 5,
        "frequency": { "title": "My frequency", "description": "Mine." } } })");
    auto& help = openHelp();

    struct Case { const char* key; const char* title; const char* descriptionStart; };
    const Case cases[] = {
        // JSON keys match exactly; XML keys in any case, so capitals find only the XML texts.
        { "help", "Inline Help Tooltips", "Shows detailed information" },
        { "HELP", "Dynamic help mode", "Shows detailed information" },
        { "UNDOREDO", "Undo/Redo", "The undo/redo buttons" },
        { "settings", "Preferences", "The preferences dialog" },
        { "SETTINGS", "Settings", "The settings dialog" },
        { "noHeadline", "Warning: Missing headline", "Only words." },
        { "noTitle", "Error: title", "Words without a headline." },
        { "noDescription", "Headline only", "Error: description" },
        { "notAnObject", "", "" },
        { "frequency", "My frequency", "Mine." },
        { "unknown", "", "" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        juce::String title, description;
        help.findHelpTexts (c.key, title, description);
        EXPECT_EQ (title, c.title) << c.key;
        EXPECT_TRUE (description.startsWith (c.descriptionStart)) << c.key << ": " << description;
    }
    // The blank line of the older XML texts stands where the JSON has "\n\r".
    juce::String title, description;
    help.findHelpTexts ("UNDOREDO", title, description);
    EXPECT_TRUE (description.contains ("tooltip.\n\nNote:")) << description;

    // A missing headline still shows a bubble; an unknown key shows none.
    help.addHelpRegion ({ 20, 300, 100, 40 }, "noTitle");
    help.addHelpRegion ({ 220, 300, 100, 40 }, "unknown");
    moveMouse (help, { 70, 320 });
    ASSERT_TRUE (waitForBubble ("Error: title"));
    moveMouse (help, { 400, 100 });
    ASSERT_TRUE (waitForNoBubble());
    moveMouse (help, { 270, 320 });
    ASSERT_TRUE (pumpUntil ([&] { return help.getShownRegion() == 1; }, 20000));
    ASSERT_TRUE (waitForTicks (20));
    EXPECT_FALSE (help.tip.isVisible());
    EXPECT_EQ (help.getShownRegion(), 1);
}

TEST (UserHelpFileReading, RefusesWhatIsNoHelpFileWithAMessage)
{
    const auto folder = juce::File::createTempFile ("help");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("help.json");

    struct Case { const char* name; juce::String text; bool ok; const char* message; };
    const Case cases[] = {
        { "valid", R"({ "help": {} })", true, "" },
        { "at the limit", juce::String ("{}") + juce::String::repeatedString (" ", (int) maxUserHelpFileBytes - 2), true, "" },
        { "one byte over", juce::String ("{}") + juce::String::repeatedString (" ", (int) maxUserHelpFileBytes - 1), false, "larger than 1 MB" },
        { "syntax", "{ \"help\": ", false, "" },
        { "nesting", juce::String::repeatedString ("[", maxJsonDepth + 1), false, "nests" },
        { "brackets inside strings", R"({ "help": { "k": { "title": ")" + juce::String::repeatedString ("[", 500) + R"(" } } })", true, "" },
        // JUCE's parser also takes single-quoted strings, and a backslash escapes either quote.
        { "brackets inside single quotes", R"({ "help": { "k": { "title": 'it\'s )" + juce::String::repeatedString ("[", 500) + R"(' } } })", true, "" },
        { "deep after a single-quoted double quote", "['\"'," + juce::String::repeatedString ("[", 50000), false, "nests more than 64 levels" },
        { "deep after a double-quoted single quote", "[\"'\"," + juce::String::repeatedString ("[", 50000), false, "nests more than 64 levels" },
        { "deep after an escaped quote", "[\"\\\"'\"," + juce::String::repeatedString ("[", 50000), false, "nests more than 64 levels" },
        // After a minus sign the parser takes any character as a digit, a quote too: refused.
        { "deep after a minus and a quote", "[-'," + juce::String::repeatedString ("[", 50000), false, "holds a number that is not one" },
        { "cut off after a minus", "[1, - ", false, "ends in a minus sign" },
        // Keys are counted by their colons, the one in "help" among them; those in strings are text.
        { "at the key limit", "{\"help\":{" + manyJsonKeys (maxJsonKeys - 1) + "}}", true, "" },
        { "one key over", "{\"help\":{" + manyJsonKeys (maxJsonKeys) + "}}", false, "\" holds more than 2000 keys and was not read." },
        { "repeated keys count", "{\"help\":{" + juce::String::repeatedString ("\"a\":0,", maxJsonKeys) + "\"a\":0}}",
          false, "holds more than" },
        { "colons in strings", "{\"help\":{\"k\":\"" + juce::String::repeatedString (":", 3 * maxJsonKeys) + "\"}}", true, "" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.text));
        juce::var parsed ("stale");
        const auto result = readUserHelpFile (file, parsed);
        EXPECT_EQ (result.wasOk(), c.ok) << c.name << ": " << result.message();
        EXPECT_TRUE (result.message().text().contains (c.message)) << c.name << ": " << result.message();
        EXPECT_TRUE (c.ok || result.message().text().startsWith ("The help file \"" + file.getFullPathName() + "\" "))
            << c.name << ": " << result.message();
        EXPECT_EQ (parsed.isVoid(), ! c.ok) << c.name;
    }

    // No file, or a folder in its place, is no error.
    juce::var parsed;
    EXPECT_TRUE (readUserHelpFile (folder.getChildFile ("missing.json"), parsed).wasOk());
    EXPECT_TRUE (readUserHelpFile (folder, parsed).wasOk());
    EXPECT_TRUE (parsed.isVoid());

    // A pipe in its place would block the editor: it is refused unopened.
    const auto pipe = folder.getChildFile ("pipe.json");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (readUserHelpFile (pipe, parsed).failed());
    removeTree (folder);
}

TEST (UserHelpFileReading, AFileOfManyKeysIsRefusedInTimeProportionalToItsSize)
{
    const auto folder = juce::File::createTempFile ("help");
    ASSERT_TRUE (folder.createDirectory());
    const auto keysFile = folder.getChildFile ("keys.json");
    const auto stringFile = folder.getChildFile ("string.json");
    const auto keys = helpFileOfManyKeys();
    ASSERT_LE (keys.getNumBytesAsUTF8(), (size_t) maxUserHelpFileBytes);
    ASSERT_TRUE (keysFile.replaceWithText (keys));
    // The same size read through, in one string: what a reader proportional to the size takes.
    ASSERT_TRUE (stringFile.replaceWithText ("{\"help\":{\"k\":\"" + juce::String::repeatedString ("x", keys.length() - 17) + "\"}}"));

    juce::var parsed;
    auto result = UserHelpFileResult::ok();
    const auto linear = secondsTaken ([&] { result = readUserHelpFile (stringFile, parsed); });
    EXPECT_TRUE (result.wasOk()) << result.message();
    const auto manyKeys = secondsTaken ([&] { result = readUserHelpFile (keysFile, parsed); });
    EXPECT_EQ (result.message().text(), "The help file \"" + keysFile.getFullPathName() + "\" holds more than 2000 keys and was not read.");

    // Far beyond what any reader proportional to the size takes, even on a loaded machine or
    // under a sanitizer; a reader in the square of the keys took 18 s.
    EXPECT_LT (manyKeys, std::max (2.0, 50.0 * linear)) << "the one string took " << linear << " s";
    removeTree (folder);
}

TEST_F (HelpMode, EnteringARegionWithAButtonHeldShowsNothing)
{
    auto& help = openHelp();
    help.addHelpRegion ({ 20, 300, 100, 40 }, "undoRedo");
    help.addHelpRegion ({ 220, 300, 100, 40 }, "settings");
    moveMouse (help, { 70, 320 });
    ASSERT_TRUE (waitForBubble ("Undo/Redo"));

    // A drag from one control onto another is no request for help.
    pressMouse (help, { 70, 320 });
    moveMouse (help, { 170, 320 });
    moveMouse (help, { 270, 320 });
    ASSERT_TRUE (waitForTicks (20));
    EXPECT_FALSE (help.tip.isVisible());
    EXPECT_EQ (help.getHoveredRegion(), -1);
    releaseMouse (help, { 270, 320 });

    moveMouse (help, { 275, 322 });
    EXPECT_TRUE (waitForBubble ("Preferences"));
}

// A user's help file whose description is far longer than a bubble holds, or one word of many
// thousand letters: the mouse rests on the control and the bubble comes up at once, a screen
// high at most, the text cut with an ellipsis and the word broken at the bubble's width.
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/support/TempHome.h"
#include "framework/editor/help/DynamicHelpOverlay.h"
#include "framework/editor/help/UserHelpFile.h"
#include "gui/support/GuiTest.h"
#include "support/WindowFocus.h"

#include <cmath>

using namespace kestrum::test;

namespace
{
struct FakeEditor : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff303030)); }
};

class LongHelpText : public ::testing::Test
{
protected:
    LongHelpText()
    {
        moveMouseOnScreen ({ 1270, 1010 });
        editor.setSize (600, 400);
        window = std::make_unique<TestWindow> (editor, juce::Point<int> { 100, 100 });
        EXPECT_TRUE (giveFocus (editor)) << "the window never got the focus";
    }

    ~LongHelpText() override
    {
        if (overlay != nullptr)
            editor.removeChildComponent (overlay.get());
        overlay.reset();
        window.reset();
    }

    /** Help mode over the editor with the user's help file of one description, the mouse resting
        on its region: whether the bubble came up within timeoutMs. */
    bool hover (const juce::String& description, int timeoutMs)
    {
        EXPECT_TRUE (ensureMakerDataFolder());
        auto help = juce::var (new juce::DynamicObject());
        auto entry = juce::var (new juce::DynamicObject());
        entry.getDynamicObject()->setProperty ("title", "Long");
        entry.getDynamicObject()->setProperty ("description", description);
        help.getDynamicObject()->setProperty ("undoRedo", entry);
        auto document = juce::var (new juce::DynamicObject());
        document.getDynamicObject()->setProperty ("help", help);
        EXPECT_TRUE (getUserHelpFile().replaceWithText (juce::JSON::toString (document, true)));

        if (overlay != nullptr)
            editor.removeChildComponent (overlay.get());
        overlay = std::make_unique<DynamicHelpOverlay>();
        overlay->setScale (1.0f);
        overlay->setBounds (editor.getLocalBounds());
        editor.addAndMakeVisible (*overlay);
        EXPECT_TRUE (pumpUntil ([this] { return overlay->hasReadUserHelpFile(); }, 20000)) << "the help file was never read";
        overlay->addHelpRegion ({ 20, 40, 160, 40 }, "undoRedo");
        moveMouse (*overlay, { 100, 60 });
        return pumpUntil ([this] { return overlay->tip.isVisible() && overlay->tip.title == "Long"; }, timeoutMs);
    }

    TempHome home;
    FakeEditor editor;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<DynamicHelpOverlay> overlay;
};
} // namespace

TEST_F (LongHelpText, OneLongWordOrALongTextShowsAtOnceCutToWhatABubbleHolds)
{
    struct Case { const char* name; juce::String description; };
    const Case cases[] = {
        { "one word", juce::String::repeatedString ("abcdefghij", 10000) },
        { "many words", juce::String::repeatedString ("Some words that wrap. ", 5000) },
        { "many lines", juce::String::repeatedString ("A line.\n", 5000) },
    };
    const auto screen = juce::Desktop::getInstance().getDisplays().getRectangleList (false).getBounds();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A generous bound: the word alone took minutes while its whole length was laid out.
        ASSERT_TRUE (hover (c.description, 30000)) << "no bubble";
        const auto& tip = overlay->tip;
        const auto shown = tip.descriptionEditor.getText();
        EXPECT_LE (shown.length(), DynamicHelpTip::maxShownCharacters + 100);
        EXPECT_TRUE (shown.endsWith (juce::String::charToString (0x2026))) << "no ellipsis where the text was cut";
        EXPECT_LE (tip.descriptionEditor.getTextHeight(), (int) std::ceil (DynamicHelpTip::maxShownLines * tip.descriptionEditor.getFont().getHeight()));
        EXPECT_LE (tip.getHeight(), screen.getHeight());
        // The letters shown are the description's first ones; only line breaks were added.
        EXPECT_TRUE (c.description.removeCharacters ("\n").startsWith (shown.dropLastCharacters (1).removeCharacters ("\n")));
        pump (200);
        const auto picture = captureScreen (tip.getScreenBounds().getIntersection (screen), c.name);
        EXPECT_GT (countWhere (picture, near (juce::Colours::white, 2)), 180 * 60);
        EXPECT_GT (countWhere (picture, near (juce::Colours::black, 60), { 10, 40, 200, 200 }), 200) << "no description";
    }
}

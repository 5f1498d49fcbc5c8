// The overlay base, the window overlay's background and margins, and the dialog window: its
// listeners, its title bar per scale and how a dialog is shown over the editor.
#include "framework/editor/overlays/AddUserPresetOverlay.h"
#include "framework/editor/overlays/RevertDefaultPresetOverlay.h"
#include "framework/editor/overlays/VLMDialog.h"
#include "gui/support/GuiTest.h"
#include "support/DialogHost.h"
#include "framework/core/presets/ParamController.h"
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"

using namespace kestrum::test;

namespace
{
/** Counts layouts and repaint requests. */
struct CountingOverlay : WindowOverlay
{
    CountingOverlay() : WindowOverlay ("COUNTING") { setSize (200, 60); }
    void resized() override
    {
        WindowOverlay::resized();
        ++layouts;
    }
    void paint (juce::Graphics& g) override
    {
        WindowOverlay::paint (g);
        ++paints;
    }
    int layouts = 0, paints = 0;
};

struct RecordingListener : VLMDialog::Listener
{
    RecordingListener (std::vector<juce::String>& logToUse, juce::String nameToUse, std::unique_ptr<VLMDialog>* toDelete = nullptr)
        : log (logToUse), name (std::move (nameToUse)), owner (toDelete)
    {
    }
    void dialogClosed (VLMDialog*) override
    {
        log.push_back (name);
        if (owner != nullptr)
            owner->reset();
    }
    std::vector<juce::String>& log;
    juce::String name;
    std::unique_ptr<VLMDialog>* owner;
};

void clickCloseButton (VLMDialog& window)
{
    auto* button = window.getCloseButton();
    ASSERT_NE (button, nullptr);
    click (*button, button->getLocalBounds().getCentre());
}
} // namespace

TEST (WindowOverlay, MarginsFollowTheScaleAndTheSameScaleDoesNothing)
{
    struct Case { float scale; int corner, windowWidth, contentWidth; };
    for (const auto c : { Case { 1.25f, 18, 525, 489 }, Case { 1.5f, 21, 630, 588 }, Case { 1.0f, 14, 420, 392 } })
    {
        CountingOverlay overlay;
        overlay.setScale (c.scale);
        EXPECT_EQ (overlay.corner, c.corner) << c.scale;
        EXPECT_EQ (overlay.windowWidth, c.windowWidth) << c.scale;
        EXPECT_EQ (overlay.contentWidth, c.contentWidth) << c.scale;
        EXPECT_EQ (overlay.lfButton.scale, c.scale);

        // The same scale again lays nothing out, but still reaches the bold look-and-feel.
        const auto layouts = overlay.layouts;
        overlay.lfButton.scale = 3.0f;
        overlay.setScale (c.scale);
        EXPECT_EQ (overlay.layouts, layouts);
        EXPECT_EQ (overlay.lfButton.scale, c.scale);
    }
}

TEST (WindowOverlay, BackgroundHasTheTitleBarShadowPerScaleAndNoTitle)
{
    CountingOverlay overlay;
    TestWindow window (overlay);

    const auto unit = snapshot (overlay, "scale-1.0");
    overlay.setScale (1.25f);
    overlay.setSize (200, 60); // the size stays; only the look changes
    const auto larger = snapshot (overlay, "scale-1.25");

    const juce::Colour grey (0xffeeeeee);
    // Below the shadow the overlay is flat grey, and no title text is drawn anywhere.
    EXPECT_EQ (countWhere (unit, differsFrom (grey, 2), { 0, 6, 200, 54 }), 0);
    EXPECT_EQ (countWhere (larger, differsFrom (grey, 2), { 0, 6, 200, 54 }), 0);

    // Row 1 (alpha 0x55 at scale 1, 0x50 otherwise): from x = 0 at scale 1, from x = 1 otherwise.
    EXPECT_COLOUR_NEAR (unit.getPixelAt (0, 1), grey.overlaidWith (juce::Colour (0x55000000)), 3);
    EXPECT_COLOUR_NEAR (unit.getPixelAt (100, 1), grey.overlaidWith (juce::Colour (0x55000000)), 3);
    EXPECT_COLOUR_NEAR (larger.getPixelAt (0, 1), grey, 3);
    EXPECT_COLOUR_NEAR (larger.getPixelAt (100, 1), grey.overlaidWith (juce::Colour (0x50000000)), 3);
    // The fifth, faintest line exists only at the larger scales.
    EXPECT_COLOUR_NEAR (unit.getPixelAt (100, 4), grey, 1);
    EXPECT_COLOUR_NEAR (larger.getPixelAt (100, 4), grey.overlaidWith (juce::Colour (0x09000000)), 2);
    // Row 0: the dark line under the near-white highlight.
    EXPECT_GT (unit.getPixelAt (100, 0).getBrightness(), 0.85f);
}

TEST (AbstractOverlay, ShadowedTextIgnoresTheColourUnlessAskedAndPressesDoNothing)
{
    AbstractOverlay overlay;
    const auto image = renderCall (200, 40, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::white);
        overlay.drawTextWithShadow (g, "Shadow", 0, 0, 100, 40, true, juce::Justification::centred, false,
                                    juce::Colours::red, 20.0f);
        overlay.drawTextWithShadow (g, "Red", 100, 0, 100, 40, true, juce::Justification::centred, true,
                                    juce::Colours::red, 20.0f);
    }, "text");
    const auto reddish = [] (juce::Colour c) { return c.getRed() > c.getGreen() + 60; };
    EXPECT_EQ (countWhere (image, reddish, { 0, 0, 100, 40 }), 0) << "the colour was used although not asked";
    EXPECT_GT (countWhere (image, differsFrom (juce::Colours::white, 40), { 0, 0, 100, 40 }), 20);
    EXPECT_GT (countWhere (image, reddish, { 100, 0, 100, 40 }), 20);

    // A press on the background is ignored: no close request, no action.
    int changes = 0;
    struct Counter : juce::ChangeListener
    {
        explicit Counter (int& n) : count (n) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } counter (changes);
    overlay.setSize (100, 50);
    overlay.addChangeListener (&counter);
    TestWindow window (overlay);
    click (overlay, { 50, 25 });
    handlePostedMessages();
    EXPECT_EQ (changes, 0);
    overlay.removeChangeListener (&counter);
}

TEST (VLMDialog, CloseButtonTellsListenersLastFirstAndNobodyAfterTheWindowIsGone)
{
    LookAndFeelOverlay lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    std::vector<juce::String> log;

    {
        // No listener: the button leaves the window open.
        auto window = std::make_unique<VLMDialog> ("LONELY");
        window->setScale (1.0f);
        window->setContentOwned (new CountingOverlay(), true);
        window->setVisible (true);
        waitUntilViewable (*window);
        clickCloseButton (*window);
        EXPECT_TRUE (window->isOnDesktop());
    }
    {
        // A, B, A again: B is told first, then A once.
        auto window = std::make_unique<VLMDialog> ("TWO");
        RecordingListener a (log, "A"), b (log, "B");
        window->setScale (1.0f);
        window->setContentOwned (new CountingOverlay(), true);
        window->addListener (&a);
        window->addListener (&b);
        window->addListener (&a);
        window->setVisible (true);
        waitUntilViewable (*window);
        clickCloseButton (*window);
        EXPECT_EQ (log, (std::vector<juce::String> { "B", "A" }));
    }
    {
        // B deletes the window: A is never told.
        log.clear();
        std::unique_ptr<VLMDialog> window = std::make_unique<VLMDialog> ("DELETED");
        RecordingListener a (log, "A"), b (log, "B", &window);
        window->setScale (1.0f);
        window->setContentOwned (new CountingOverlay(), true);
        window->addListener (&a);
        window->addListener (&b);
        window->setVisible (true);
        waitUntilViewable (*window);
        clickCloseButton (*window);
        EXPECT_EQ (window, nullptr);
        EXPECT_EQ (log, (std::vector<juce::String> { "B" }));
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (VLMDialog, TitleBarHeightPerScaleAndNoTaskBarEntry)
{
    struct Case { float scale; int height; };
    for (const auto c : { Case { 1.0f, 30 }, Case { 1.25f, 38 }, Case { 1.5f, 45 } })
    {
        VLMDialog window ("SCALE");
        window.setScale (c.scale);
        EXPECT_EQ (window.getTitleBarHeight(), c.height) << c.scale;
    }

    VLMDialog window ("FLAGS");
    const auto flags = window.getDesktopWindowStyleFlags();
    EXPECT_EQ (flags & juce::ComponentPeer::windowAppearsOnTaskbar, 0);
    EXPECT_NE (flags & juce::ComponentPeer::windowHasCloseButton, 0);
    EXPECT_EQ (flags & (juce::ComponentPeer::windowHasMinimiseButton | juce::ComponentPeer::windowHasMaximiseButton), 0);
}

TEST (VLMDialog, ShownCentredOverTheEditorModalWithItsChrome)
{
    TempHome home;
    ParamController controller (testset::make());
    DialogHost host;
    host.scale = 1.25f;
    TestWindow editor (host, { 200, 150 });

    host.openDialogWindow (std::make_unique<AddUserPresetOverlay> ("CREATE USER PRESET", &controller));
    ASSERT_NE (host.dialog, nullptr);
    waitUntilViewable (*host.dialog);
    auto& window = *host.dialog;

    // The overlay's size at the editor's scale, plus the title bar and a one-pixel border.
    EXPECT_EQ (window.getOverlay()->getWidth(), 450);
    EXPECT_EQ (window.getOverlay()->getHeight(), 175);
    EXPECT_EQ (window.getWidth(), 450 + 2);
    EXPECT_EQ (window.getHeight(), 175 + 38 + 2);
    EXPECT_EQ (window.getName(), "CREATE USER PRESET");
    EXPECT_EQ (window.getScreenBounds().getCentre(), host.getScreenBounds().getCentre());
    EXPECT_TRUE (window.isCurrentlyModal());
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_FALSE (window.isResizable());

    const auto screen = captureScreen (window.getScreenBounds(), "window");
    // Title bar: light gradient at the top, the bold dark title at the left, the close cross at the right.
    EXPECT_GT (screen.getPixelAt (window.getWidth() / 2, 3).getBrightness(), 0.9f);
    const juce::Rectangle<int> titleArea (10, 1, 200, 36);
    EXPECT_GT (countWhere (screen, near (juce::Colour (0xff111111), 40), titleArea), 40) << "no title text";
    const auto cross = window.getCloseButton()->getBoundsInParent() + juce::Point<int> (1, 1);
    EXPECT_GT (countWhere (screen, near (juce::Colour (0xff050505), 40), cross), 10) << "no close cross";
    // The overlay below, inside the border: flat grey in its left margin.
    EXPECT_COLOUR_NEAR (screen.getPixelAt (1 + 5, 1 + 38 + 120), juce::Colour (0xffeeeeee), 2);

    // The editor's scale changes while the dialog is open: window first, then the overlay; the
    // window follows the overlay's new size.
    host.setScale (1.5f);
    EXPECT_EQ (window.getTitleBarHeight(), 45);
    EXPECT_EQ (window.getWidth(), 540 + 2);
    EXPECT_EQ (window.getHeight(), 210 + 45 + 2);
    // The X server shows the grown window once JUCE has repainted it.
    juce::Image larger;
    const auto corner = juce::Point<int> (window.getWidth() - 3, window.getHeight() - 3);
    EXPECT_TRUE (pumpUntil ([&]
    {
        larger = captureScreen (window.getScreenBounds(), "window-at-1.5");
        return coloursNear (larger.getPixelAt (corner.x, corner.y), juce::Colour (0xffeeeeee), 2);
    }, 5000)) << "the grown window was not painted";
    EXPECT_GT (countWhere (larger, near (juce::Colour (0xff111111), 40), { 15, 1, 250, 44 }), 80) << "no title text";

    // A second dialog replaces the first, window and overlay.
    juce::Component::SafePointer<VLMDialog> first (host.dialog.get());
    juce::Component::SafePointer<WindowOverlay> firstOverlay (first->getOverlay());
    host.openDialogWindow (std::make_unique<RevertDefaultPresetOverlay> ("REVERT DEFAULT PRESET"));
    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (firstOverlay, nullptr);
    EXPECT_EQ (host.dialog->getName(), "REVERT DEFAULT PRESET");
    waitUntilViewable (*host.dialog);

    // Its close button reaches the editor, which deletes it.
    clickCloseButton (*host.dialog);
    EXPECT_EQ (host.dialog, nullptr);
    EXPECT_EQ (host.events, (std::vector<juce::String> { "closeButton" }));
}

TEST (VLMDialog, ClosingTheWindowClosesAMenuOpenOnItsContentFirst)
{
    DialogHost host;
    TestWindow editor (host, { 200, 150 });
    host.openDialogWindow (std::make_unique<RevertDefaultPresetOverlay> ("REVERT DEFAULT PRESET"));
    waitUntilViewable (*host.dialog);
    auto& overlay = *host.dialog->getOverlay();

    const auto menuShowing = [&]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != host.dialog.get() && c != &editor.window() && c->isVisible())
                return true;
        return false;
    };
    juce::PopupMenu menu;
    menu.addItem (1, "Item");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&overlay));
    ASSERT_TRUE (pumpUntil (menuShowing, 2000));

    host.dialog.reset();
    EXPECT_FALSE (menuShowing()) << "the menu outlived the window it belonged to";
    handlePostedMessages();
}

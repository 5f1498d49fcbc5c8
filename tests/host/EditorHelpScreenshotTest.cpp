// The editor's picture as kestrum-host takes it (editor --screenshot) while help mode shows a
// bubble: the bubble, a window of the plug-in's own over the host's, is in the picture as the
// screen shows it, with its headline and text. Runs on an X server of its own, without a window
// manager, worked with real pointer events.
#include "CommandSupport.h"
#include "EditorView.h"
#include "EditorWindow.h"
#include "HostedInstance.h"

#include "support/ScreenPicture.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{
int countWhere (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

bool isWhite (juce::Colour c) { return c.getRed() > 245 && c.getGreen() > 245 && c.getBlue() > 245; }
bool isInk (juce::Colour c) { return c.getRed() < 90 && c.getGreen() < 90 && c.getBlue() < 90; }

} // namespace

TEST (EditorHelpScreenshot, ShowsTheHelpBubbleAsTheScreenDoes)
{
    const TestHome home ("kestrum-help-shot");

    EditorWindow::prepareThreadsAndErrors();
    auto* input = XOpenDisplay (nullptr);
    ASSERT_NE (input, nullptr) << "needs an X display";

    {
        HostOptions options;
        options.bundlePath = KESTRUM_BUNDLE_DIR;
        RunFiles files;
        LoadedPlugin plugin;
        ASSERT_EQ (files.open (options), "");
        ASSERT_EQ (loadAndDescribe (files, plugin), "");
        auto& [bundle, collection] = plugin;
        const auto& effect = *collection.effects.front().second;
        HostedInstance instance (effect, *widestComponent (effect), 48000.0, false);
        std::vector<ShownText> warnings;
        ASSERT_EQ (openSession (instance, {}, options, warnings), "");
        ASSERT_EQ (instance.prepare (512), "");

        EditorWindow window;
        ASSERT_EQ (window.open ("VLM Kestrum", 100, 100), "");
        ViewHandle view;
        view.view = static_cast<aax::EffectView*> (bundle.creationProc (aax::procCreateEffectView)());
        ASSERT_NE (view.view, nullptr);
        ASSERT_EQ (view.view->attach (instance.instance(), window.nativeHandle()), AAX_SUCCESS);

        // The host's loop: the bundle's queue and the window's size, until done() holds.
        const auto idleUntil = [&] (const std::function<bool()>& done)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
            for (;;)
            {
                instance.instance()->idle();
                window.handleEvents();
                int32_t w = 0, h = 0;
                if (view.view->viewSize (w, h) == AAX_SUCCESS)
                    window.setSize (w, h);
                if (done())
                    return true;
                if (std::chrono::steady_clock::now() > end)
                    return false;
                std::this_thread::yield();
            }
        };
        const auto move = [&] (int x, int y)
        {
            XTestFakeMotionEvent (input, -1, x, y, CurrentTime);
            XSync (input, False);
        };

        // The toolbar's help button at 100 %, painted in full once the curtain is gone.
        const juce::Rectangle<int> helpButton (622, 3, 24, 22);
        ASSERT_TRUE (idleUntil ([&] { return countWhere (screenArea (input, helpButton), { 0, 0, 24, 22 }, [] (auto c) { return c.getBrightness() > 0.2f; }) > 50; }))
            << "the editor never showed";
        move (helpButton.getCentreX(), helpButton.getCentreY());
        XTestFakeButtonEvent (input, 1, True, CurrentTime);
        XTestFakeButtonEvent (input, 1, False, CurrentTime);
        XSync (input, False);

        // Resting on the undo and redo buttons: their bubble comes up below them, white with
        // black writing.
        const juce::Rectangle<int> below (3, 40, 180, 60);
        ASSERT_TRUE (idleUntil ([&]
        {
            move (26, 14);
            const auto shown = screenArea (input, below);
            return countWhere (shown, shown.getBounds(), isWhite) > 2000 && countWhere (shown, shown.getBounds(), isInk) > 100;
        })) << "no bubble on the screen";
        keepPicture (screenArea (input, { 0, 0, 700, 554 }), "screen");

        const auto picture = window.capture();
        keepPicture (picture, "screenshot");
        ASSERT_TRUE (picture.isValid());
        EXPECT_GT (countWhere (picture, below, isWhite), 2000) << "the bubble's body is not in the picture";
        EXPECT_GT (countWhere (picture, below, isInk), 100) << "no writing in the bubble";
        // Pixel for pixel what the screen shows there.
        const auto shown = screenArea (input, below);
        int differing = 0;
        for (int y = 0; y < below.getHeight(); ++y)
            for (int x = 0; x < below.getWidth(); ++x)
                differing += picture.getPixelAt (below.getX() + x, below.getY() + y) != shown.getPixelAt (x, y) ? 1 : 0;
        EXPECT_LT (differing, below.getWidth() * below.getHeight() / 50);
    }
    XCloseDisplay (input);
}

// The editor's fullscreen as kestrum-host shows it: the bundle's editor view in the host's own
// window, worked with real pointer and key events through the X server and judged by what the
// screen shows. Runs on an X server of its own, without a window manager.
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
#include <X11/keysym.h>

namespace
{
/** The X server as a user meets it: what the screen shows, read back, and real pointer and key
    events. The editor's window (the host's, at the top left) is 700 wide at 100 %. */
class OnTheScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EditorWindow::prepareThreadsAndErrors();
        input = XOpenDisplay (nullptr);
        ASSERT_NE (input, nullptr) << "needs an X display";
    }

    void TearDown() override
    {
        if (input != nullptr)
            XCloseDisplay (input);
    }

    /** What the screen shows in area. */
    juce::Image screenArea (juce::Rectangle<int> area) { return ::screenArea (input, area); }

    /** The sum of the colour channels in area of picture: how much light is there. */
    static double lightIn (const juce::Image& picture, juce::Rectangle<int> area)
    {
        double sum = 0.0;
        area = area.getIntersection (picture.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = picture.getPixelAt (x, y);
                sum += (double) c.getRed() + (double) c.getGreen() + (double) c.getBlue();
            }
        return sum;
    }

    /** How much light the screen shows in area. */
    double lightIn (juce::Rectangle<int> area) { return lightIn (screenArea (area), { 0, 0, area.getWidth(), area.getHeight() }); }

    /** The part of the screen that only a fullscreen editor covers: the host's window is 700
        wide at the left, the rest of the screen is the bare (black) root window. */
    static juce::Rectangle<int> onlyFullscreen() { return { 760, 0, 500, 28 }; }
    bool fullscreenShown() { return lightIn (onlyFullscreen()) > 20000; }
    bool fullscreenGone() { return lightIn (onlyFullscreen()) == 0; }

    /** The toolbar's fullscreen button in the host's window, painted in full: the editor is
        back there and takes clicks (about 81,000 when painted; half that under a fading curtain,
        nothing before the window is painted again). */
    bool fullscreenButtonShown() { return lightIn ({ 598, 4, 22, 20 }) > 60000; }

    void click (int x, int y, unsigned button = 1)
    {
        XTestFakeMotionEvent (input, -1, x, y, CurrentTime);
        XTestFakeButtonEvent (input, button, True, CurrentTime);
        XTestFakeButtonEvent (input, button, False, CurrentTime);
        XSync (input, False);
    }

    void keep (const juce::Image& picture, const juce::String& label) { keepPicture (picture, label); }
    void keep (const juce::String& label) { keep (screenArea ({ 0, 0, 1280, 1024 }), label); }

    // The toolbar's fullscreen button at 100 %, in a window 700 wide.
    static constexpr int fullscreenButtonX = 609, fullscreenButtonY = 14;

    Display* input = nullptr;
    TestHome home { "kestrum-fullscreen" };
};

/** The bundle's editor view in the host's window, driven from the test's own loop. */
class EditorViewFullscreen : public OnTheScreen
{
protected:
    void SetUp() override
    {
        OnTheScreen::SetUp();
        HostOptions options;
        options.bundlePath = KESTRUM_BUNDLE_DIR;
        ASSERT_EQ (files.open (options), "");
        ASSERT_EQ (loadAndDescribe (files, plugin), "");
        const auto& effect = *collection.effects.front().second;
        const auto* component = widestComponent (effect);
        ASSERT_NE (component, nullptr);
        instance = std::make_unique<HostedInstance> (effect, *component, 48000.0, false);
        std::vector<ShownText> warnings;
        ASSERT_EQ (openSession (*instance, {}, options, warnings), "");
        ASSERT_EQ (instance->prepare (512), "");

        ASSERT_EQ (window.open ("VLM Kestrum", 100, 100), "");
        auto createView = bundle.creationProc (aax::procCreateEffectView);
        ASSERT_NE (createView, nullptr);
        view.view = static_cast<aax::EffectView*> (createView());
        ASSERT_NE (view.view, nullptr);
        ASSERT_EQ (view.view->attach (instance->instance(), window.nativeHandle()), AAX_SUCCESS);

        // Shown once the curtain is gone (it takes clicks while it is there, even while it
        // fades): the toolbar's back button in its full grey, not the half that shows through a
        // fading curtain.
        ASSERT_TRUE (idleUntil ([&] { return lightIn ({ 5, 5, 1, 1 }) >= 3 * 44; }, 30000)) << "the editor never showed";
    }

    void TearDown() override
    {
        closeView();
        instance.reset();
        OnTheScreen::TearDown();
    }

    void closeView()
    {
        if (view.view != nullptr)
        {
            view.view->detach();
            view.view->release();
            view.view = nullptr;
        }
    }

    /** Runs the host's loop (the bundle's queue, the window's size) until done() or timeoutMs. */
    bool idleUntil (const std::function<bool()>& done, int timeoutMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        for (;;)
        {
            idle();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    void idle()
    {
        instance->instance()->idle();
        window.handleEvents();
        int32_t w = 0, h = 0;
        if (view.view != nullptr && view.view->viewSize (w, h) == AAX_SUCCESS)
            window.setSize (w, h);
    }

    /** Whether the keyboard focus lies in a top-level window as wide as the screen: keys typed
        now reach the fullscreen editor, as a user who sees it would type them. */
    bool fullscreenHasFocus()
    {
        const auto focused = focusedTopLevel();
        return focused.getWidth() >= 1280;
    }

    /** Whether the keyboard focus lies in a top-level window at the given screen point that is
        not the host's: a pop-up menu opened there takes the keys. */
    bool popupHasFocusAt (juce::Point<int> p)
    {
        const auto focused = focusedTopLevel();
        return focused.contains (p) && focused.getWidth() < 700;
    }

    /** The screen area of the top-level window that has the keyboard focus; empty if none. */
    juce::Rectangle<int> focusedTopLevel()
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus (input, &focus, &revert);
        if (focus == None || focus == PointerRoot)
            return {};
        const auto root = DefaultRootWindow (input);
        for (;;)
        {
            ::Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree (input, focus, &rootReturn, &parent, &children, &count) == 0)
                return {};
            if (children != nullptr)
                XFree (children);
            if (parent == root || parent == 0)
                break;
            focus = parent;
        }
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (input, focus, &attributes) == 0 || attributes.map_state != IsViewable)
            return {};
        return { attributes.x, attributes.y, attributes.width, attributes.height };
    }

    void pressKey (KeySym symbol)
    {
        const auto code = XKeysymToKeycode (input, symbol);
        XTestFakeKeyEvent (input, code, True, CurrentTime);
        XTestFakeKeyEvent (input, code, False, CurrentTime);
        XSync (input, False);
    }

    RunFiles files; ///< the bundle's, held while it is loaded
    LoadedPlugin plugin;
    PluginBundle& bundle = plugin.bundle;
    aax::RecordingCollection& collection = plugin.collection;
    std::unique_ptr<HostedInstance> instance;
    EditorWindow window;
    ViewHandle view;
};

TEST_F (EditorViewFullscreen, EscapeLeavesFullscreenEnteredByTheButtonOrTheMenu)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        // The toolbar button, and nothing else: no click into the fullscreen window after it.
        ASSERT_TRUE (idleUntil ([&] { return fullscreenButtonShown(); })) << "the editor did not come back to the host's window";
        click (fullscreenButtonX, fullscreenButtonY);
        ASSERT_TRUE (idleUntil ([&] { return fullscreenShown(); })) << "fullscreen never showed";
        if (round == 0)
            keep ("fullscreen");
        ASSERT_TRUE (idleUntil ([&] { return fullscreenHasFocus(); })) << "the fullscreen window never took the keyboard";
        pressKey (XK_Escape);
        ASSERT_TRUE (idleUntil ([&] { return fullscreenGone(); })) << "Escape did not leave fullscreen";
    }
    keep ("left");

    // The context menu's "Fullscreen" (the seventh row that can be chosen), chosen with the keys.
    ASSERT_TRUE (idleUntil ([&] { return fullscreenButtonShown(); })) << "the editor did not come back to the host's window";
    click (350, 250, 3);
    ASSERT_TRUE (idleUntil ([&] { return popupHasFocusAt ({ 360, 260 }); })) << "the context menu never took the keyboard";
    for (int row = 0; row < 7; ++row)
        pressKey (XK_Down);
    pressKey (XK_Return);
    ASSERT_TRUE (idleUntil ([&] { return fullscreenShown(); })) << "the menu did not enter fullscreen";
    ASSERT_TRUE (idleUntil ([&] { return fullscreenHasFocus(); })) << "the fullscreen window never took the keyboard";
    pressKey (XK_Escape);
    EXPECT_TRUE (idleUntil ([&] { return fullscreenGone(); })) << "Escape did not leave fullscreen";
}

TEST_F (EditorViewFullscreen, ClosingTheEditorInFullscreenTakesItsWindowAlong)
{
    click (fullscreenButtonX, fullscreenButtonY);
    ASSERT_TRUE (idleUntil ([&] { return fullscreenShown(); }));
    closeView();
    EXPECT_TRUE (idleUntil ([&] { return fullscreenGone(); }));
    keep ("closed");
}

TEST_F (EditorViewFullscreen, ThePictureOfAWindowedEditorIsOfTheHostsWindowWhileADialogIsOpen)
{
    // The toolbar's preferences button opens the preferences in a dialog window of the plug-in's
    // own, over the editor: a window of this process, like the fullscreen one, but covering only
    // part of the host's.
    const auto before = window.capture();
    ASSERT_EQ (before.getWidth(), 700);
    click (659, 14);
    ASSERT_TRUE (idleUntil ([&] { return focusedTopLevel().getWidth() > 0 && focusedTopLevel().getWidth() < 700; }))
        << "the preferences never opened";
    const auto picture = window.capture();
    keep (picture, "dialog");
    EXPECT_EQ (picture.getWidth(), 700);
    EXPECT_EQ (picture.getHeight(), 554);
    const auto differingFromScreen = [&] (juce::Rectangle<int> area) {
        const auto shown = screenArea (area);
        int differing = 0;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                differing += picture.getPixelAt (area.getX() + x, area.getY() + y) != shown.getPixelAt (x, y) ? 1 : 0;
        return differing;
    };
    // The toolbar's left part, which the dialog does not cover, as the screen shows it.
    EXPECT_LT (differingFromScreen ({ 0, 0, 200, 28 }), 200 * 28 / 50);
    // The dialog, an ordinary window of this process's and no pop-up, where it covers the
    // editor: as the screen shows it, not left black.
    const auto dialog = focusedTopLevel().getIntersection ({ 0, 0, 700, 554 });
    ASSERT_FALSE (dialog.isEmpty());
    EXPECT_LT (differingFromScreen (dialog), dialog.getWidth() * dialog.getHeight() / 50);
}

TEST_F (EditorViewFullscreen, ThePictureOfTheFullscreenEditorIsTakenWhileTheHostsWindowLiesPartlyOffTheScreen)
{
    // The host's window moved 100 pixels past the screen's left edge: the fullscreen window covers
    // all of it that is on the screen, not the whole of it.
    constexpr int shift = -100;
    XMoveWindow (input, (::Window) (juce::pointer_sized_uint) window.nativeHandle(), shift, 0);
    XSync (input, False);
    ASSERT_TRUE (idleUntil ([&] { return lightIn ({ 598 + shift, 4, 22, 20 }) > 60000; })) << "the editor did not show where its window went";
    click (fullscreenButtonX + shift, fullscreenButtonY);
    ASSERT_TRUE (idleUntil ([&] { return fullscreenShown(); })) << "fullscreen never showed";
    const auto picture = window.capture();
    keep (picture, "fullscreen-moved");
    EXPECT_EQ (picture.getWidth(), 1280);
    EXPECT_EQ (picture.getHeight(), 1024);
    EXPECT_GT (lightIn (picture, onlyFullscreen()), 20000.0) << "the toolbar's right part, which only the fullscreen window shows";
}

/** kestrum-host's editor --screenshot, run as a user runs it, who clicks the toolbar's fullscreen
    button before the picture is taken. */
TEST_F (OnTheScreen, AScreenshotInFullscreenIsWhatTheScreenShows)
{
    const auto shot = home.folder.getChildFile ("fullscreen.png");
    juce::Image screen;
    juce::String output;
    int exitCode = -1;
    // The picture must come after the click: a machine too slow for that within --after is
    // given a longer one, as its user would.
    for (double after = 4.0;; after *= 4.0)
    {
        ASSERT_LT (after, 300.0) << "fullscreen never showed before the picture was taken";
        shot.deleteFile();
        juce::ChildProcess host;
        ASSERT_TRUE (host.start ({ KESTRUM_HOST_EXE, "editor", "--screenshot", shot.getFullPathName(), "--after", juce::String (after) },
                                 juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto until = [&] (const std::function<bool()>& done)
        {
            while (! done())
            {
                if (! host.isRunning())
                    return false;
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            return true;
        };
        const bool clicked = until ([&] { return fullscreenButtonShown(); }) && (click (fullscreenButtonX, fullscreenButtonY), true)
                          && until ([&] { return fullscreenShown(); });
        // The toolbar across the whole screen, where the picture is not yet taken.
        screen = screenArea ({ 0, 0, 1280, 28 });
        const bool beforeTheShot = clicked && ! shot.exists();
        output = host.readAllProcessOutput();
        host.waitForProcessToFinish (-1);
        exitCode = (int) host.getExitCode();
        if (beforeTheShot)
            break;
        ASSERT_TRUE (shot.exists()) << "no picture, exit " << exitCode << ": " << output;
    }
    keep (screen, "screen");
    ASSERT_EQ (exitCode, 0) << output;
    const auto picture = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (picture.isValid()) << output;
    keep (picture, "screenshot");

    // The whole screen, as the editor covers it, and not the empty window it left.
    EXPECT_EQ (picture.getWidth(), 1280);
    EXPECT_EQ (picture.getHeight(), 1024);
    EXPECT_GT (lightIn (picture, onlyFullscreen()), 20000.0) << "the toolbar's right part is missing";
    int black = 0;
    for (int y = 0; y < picture.getHeight(); y += 4)
        for (int x = 0; x < picture.getWidth(); x += 4)
            black += (picture.getPixelAt (x, y).getARGB() & 0xffffff) == 0 ? 1 : 0;
    EXPECT_LT (black, picture.getWidth() * picture.getHeight() / 16 / 20) << "more than a twentieth of the picture is black";
    // Pixel for pixel what the screen showed in the toolbar.
    int differing = 0;
    for (int y = 0; y < screen.getHeight(); ++y)
        for (int x = 0; x < screen.getWidth(); ++x)
            differing += picture.getPixelAt (x, y) != screen.getPixelAt (x, y) ? 1 : 0;
    EXPECT_LT (differing, screen.getWidth() * screen.getHeight() / 50);
}
} // namespace

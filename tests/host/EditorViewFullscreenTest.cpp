// The editor's fullscreen as kestrum-host shows it: the bundle's editor view in the host's own
// window, worked with real pointer and key events through the X server and judged by what the
// screen shows. Runs on an X server of its own, without a window manager.
#include "CommandSupport.h"
#include "EditorWindow.h"
#include "HostedInstance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace
{
/** The view the bundle's class factory makes, released when this goes. */
struct ViewHandle
{
    aax::EffectView* view = nullptr;
    void close()
    {
        if (view != nullptr)
        {
            view->detach();
            view->release();
            view = nullptr;
        }
    }
    ~ViewHandle() { close(); }
};

class EditorViewFullscreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("kestrum-fullscreen");
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

        EditorWindow::prepareThreadsAndErrors();
        input = XOpenDisplay (nullptr);
        ASSERT_NE (input, nullptr) << "needs an X display";

        HostOptions options;
        options.bundlePath = KESTRUM_BUNDLE_DIR;
        AAX_Result result = AAX_SUCCESS;
        ASSERT_EQ (loadAndDescribe (options, bundle, collection, result), "");
        const auto& effect = *collection.effects.front().second;
        const auto* component = widestComponent (effect);
        ASSERT_NE (component, nullptr);
        instance = std::make_unique<HostedInstance> (effect, *component, 48000.0, false);
        juce::StringArray warnings;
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
        view.close();
        instance.reset();
        if (input != nullptr)
            XCloseDisplay (input);
        folder.deleteRecursively();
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

    /** The sum of the colour channels the screen shows in area: how much light is there. */
    double lightIn (juce::Rectangle<int> area)
    {
        auto* image = XGetImage (input, DefaultRootWindow (input), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                 (unsigned) area.getHeight(), AllPlanes, ZPixmap);
        if (image == nullptr)
            return -1.0;
        double sum = 0.0;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (image, x, y);
                sum += (double) ((p >> 16) & 0xff) + (double) ((p >> 8) & 0xff) + (double) (p & 0xff);
            }
        XDestroyImage (image);
        return sum;
    }

    /** The part of the screen that only a fullscreen editor covers: the host's window is 700
        wide at the left, the rest of the screen is the bare (black) root window. */
    bool fullscreenShown() { return lightIn ({ 760, 0, 500, 28 }) > 20000; }
    bool fullscreenGone() { return lightIn ({ 760, 0, 500, 28 }) == 0; }

    /** The toolbar's fullscreen button in the host's window, painted in full: the editor is
        back there and takes clicks (about 81,000 when painted; half that under a fading curtain,
        nothing before the window is painted again). */
    bool fullscreenButtonShown() { return lightIn ({ 598, 4, 22, 20 }) > 60000; }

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

    void click (int x, int y, unsigned button = 1)
    {
        XTestFakeMotionEvent (input, -1, x, y, CurrentTime);
        XTestFakeButtonEvent (input, button, True, CurrentTime);
        XTestFakeButtonEvent (input, button, False, CurrentTime);
        XSync (input, False);
    }

    void pressKey (KeySym symbol)
    {
        const auto code = XKeysymToKeycode (input, symbol);
        XTestFakeKeyEvent (input, code, True, CurrentTime);
        XTestFakeKeyEvent (input, code, False, CurrentTime);
        XSync (input, False);
    }

    void keep (const juce::String& label)
    {
        const juce::File pictures (KESTRUM_TEST_IMAGE_DIR);
        pictures.createDirectory();
        auto* image = XGetImage (input, DefaultRootWindow (input), 0, 0, 1280, 1024, AllPlanes, ZPixmap);
        if (image == nullptr)
            return;
        juce::Image picture (juce::Image::RGB, 1280, 1024, false);
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1280; ++x)
            {
                const auto p = XGetPixel (image, x, y);
                picture.setPixelAt (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                        (juce::uint8) (p & 0xff)));
            }
        XDestroyImage (image);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto file = pictures.getChildFile (juce::String (info->test_suite_name()) + "." + info->name() + "-" + label + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    // The toolbar's fullscreen button at 100 %, in a window 700 wide.
    static constexpr int fullscreenButtonX = 609, fullscreenButtonY = 14;

    juce::File folder;
    Display* input = nullptr;
    PluginBundle bundle;
    aax::RecordingCollection collection;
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
    view.close();
    EXPECT_TRUE (idleUntil ([&] { return fullscreenGone(); }));
    keep ("closed");
}
} // namespace

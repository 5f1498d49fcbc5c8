// Entry point of the display tests. They run inside a JUCE application, as the editors do in a
// host: the application's initialise() runs every test on the message thread and then quits
// with their result. A JUCE assertion that fires during a test fails that test. JUCE installs its own X error handlers when it opens the display (under a
// bare X server with no window manager Xlib's defaults end the process on harmless errors such
// as a BadAtom); ours cover the time before that.
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <iostream>

namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }
int ignoreXIOError (Display*) { return 0; }

// JUCE reports a failed jassert through the current logger (JUCE_LOG_ASSERTIONS is on).
struct AssertionsFailTests final : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::cerr << message << std::endl;
        if (message.startsWith ("JUCE Assertion failure")
            && ::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
            ADD_FAILURE() << message;
    }
};

class GuiTestApplication final : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "Kestrum GUI tests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; } // ctest runs suites side by side

    void initialise (const juce::String&) override
    {
        AssertionsFailTests logger;
        juce::Logger::setCurrentLogger (&logger);
        setApplicationReturnValue (RUN_ALL_TESTS());
        juce::Logger::setCurrentLogger (nullptr);
        quit();
    }

    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
};

juce::JUCEApplicationBase* createGuiTestApplication() { return new GuiTestApplication(); }

// A program's tests take turns on one X server: each starts on it as on a new one, whatever the
// test before left behind (a button or key still down after a failure, a lock key on, the
// pointer elsewhere, the focus on a window that is gone).
void putTheServerBackAsNew()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return; // the harness reports the missing display
    int eventBase, errorBase, major, minor;
    if (XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        Window root, child;
        int rootX, rootY, x, y;
        unsigned int mask = 0;
        XQueryPointer (display, DefaultRootWindow (display), &root, &child, &rootX, &rootY, &x, &y, &mask);
        const unsigned int buttonMasks[] = { Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask };
        for (unsigned int button = 1; button <= 5; ++button)
            if ((mask & buttonMasks[button - 1]) != 0)
                XTestFakeButtonEvent (display, button, False, CurrentTime);

        char keys[32] = {};
        XQueryKeymap (display, keys);
        for (int keycode = 8; keycode < 256; ++keycode)
            if ((keys[keycode / 8] & (1 << (keycode % 8))) != 0)
                XTestFakeKeyEvent (display, (unsigned int) keycode, False, CurrentTime);

        // Where a new server has it: the middle of the screen.
        XTestFakeMotionEvent (display, DefaultScreen (display), DisplayWidth (display, DefaultScreen (display)) / 2,
                              DisplayHeight (display, DefaultScreen (display)) / 2, CurrentTime);
    }
    XkbLockModifiers (display, XkbUseCoreKbd, 0xff, 0);
    XSetInputFocus (display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // ctest lists the tests at build time, where there may be no display.
    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();

    XInitThreads();
    XSetErrorHandler (ignoreXError);
    XSetIOErrorHandler (ignoreXIOError);
    putTheServerBackAsNew();

    juce::JUCEApplicationBase::createInstance = &createGuiTestApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}

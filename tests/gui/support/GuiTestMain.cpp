// Entry point of the display tests. They run inside a JUCE application, as the editors do in a
// host: the application's initialise() runs every test on the message thread and then quits
// with their result. A JUCE assertion that fires during a test fails that test. JUCE installs its own X error handlers when it opens the display (under a
// bare X server with no window manager Xlib's defaults end the process on harmless errors such
// as a BadAtom); ours cover the time before that.
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include "gui/support/ServerReset.h"
#include "support/AssertionsFailTests.h"


namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }
int ignoreXIOError (Display*) { return 0; }

class GuiTestApplication final : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "Kestrum GUI tests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; } // ctest runs suites side by side

    void initialise (const juce::String&) override
    {
        kestrum::test::AssertionsFailTests logger;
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
    kestrum::test::putTheServerBackAsNew();

    juce::JUCEApplicationBase::createInstance = &createGuiTestApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}

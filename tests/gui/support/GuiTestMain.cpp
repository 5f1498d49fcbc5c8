// Entry point of the display tests. Under a bare X server with no window manager, Xlib's default
// error handler ends the process on harmless errors (a BadAtom for a missing window-manager atom);
// a JUCE application installs its own handlers, a test program has to do it itself.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }
int ignoreXIOError (Display*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    XSetIOErrorHandler (ignoreXIOError);
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}

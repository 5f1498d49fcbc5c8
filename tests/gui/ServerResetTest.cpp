// The X server a GUI program's tests share: the harness puts back, before each test, what the
// test before it may have left there.
#include "gui/support/GuiTest.h"
#include "gui/support/ServerReset.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

TEST (ServerReset, EachTestStartsOnTheServerAsNew)
{
    // What a failed test can leave on the server its program's tests share: a button and a key
    // held, Caps Lock on, the pointer in a corner, the focus on a window that has gone.
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto shift = XKeysymToKeycode (display, XK_Shift_L);
    const auto root = DefaultRootWindow (display);
    const auto gone = XCreateSimpleWindow (display, root, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow (display, gone);
    XSync (display, False);
    XSetInputFocus (display, gone, RevertToNone, CurrentTime);
    XTestFakeMotionEvent (display, -1, 3, 4, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeKeyEvent (display, shift, True, CurrentTime);
    XkbLockModifiers (display, XkbUseCoreKbd, LockMask, LockMask);
    XSync (display, False);

    const auto state = [display, root]
    {
        struct
        {
            int x = -1, y = -1;
            unsigned int buttonsAndModifiers = 0;
            bool keyDown = false;
            Window focus = None;
        } s;
        Window r, child;
        int wx, wy, revert;
        XQueryPointer (display, root, &r, &child, &s.x, &s.y, &wx, &wy, &s.buttonsAndModifiers);
        char keys[32] = {};
        XQueryKeymap (display, keys);
        for (auto k : keys)
            s.keyDown = s.keyDown || k != 0;
        XGetInputFocus (display, &s.focus, &revert);
        return s;
    };
    const auto left = state();
    ASSERT_TRUE ((left.buttonsAndModifiers & (Button1Mask | ShiftMask | LockMask)) == (Button1Mask | ShiftMask | LockMask));
    ASSERT_TRUE (left.keyDown);
    ASSERT_EQ (left.focus, gone);

    kestrum::test::putTheServerBackAsNew();
    const auto now = state();
    EXPECT_EQ (now.buttonsAndModifiers, 0u) << "nothing held, no lock key";
    EXPECT_FALSE (now.keyDown);
    EXPECT_EQ (now.x, 640);
    EXPECT_EQ (now.y, 512);
    EXPECT_EQ (now.focus, (Window) PointerRoot);

    XDestroyWindow (display, gone);
    XCloseDisplay (display);
}

/*
 * Resets the X server's input state through a connection of its own to the default display, and
 * does nothing when no display opens. Where the XTest extension is present, it releases each
 * pointer button and key the server reports as held, then moves the pointer to the middle of the
 * default screen. With or without XTest, it then unlocks the modifiers, hands focus to whatever
 * window is under the pointer, waits for the server with XSync and closes the connection.
 */
#include "gui/support/ServerReset.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kestrum::test
{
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
        // Button n's mask is buttonMasks[n - 1], and only a button seen down gets a release, so a
        // button already up is left alone.
        for (unsigned int button = 1; button <= 5; ++button)
            if ((mask & buttonMasks[button - 1]) != 0)
                XTestFakeButtonEvent (display, button, False, CurrentTime);

        char keys[32] = {};
        XQueryKeymap (display, keys);
        // The keymap holds one bit per keycode: keycode 50 is bit 2 of byte 6. X never uses
        // keycodes below 8, so the loop starts there.
        for (int keycode = 8; keycode < 256; ++keycode)
            if ((keys[keycode / 8] & (1 << (keycode % 8))) != 0)
                XTestFakeKeyEvent (display, (unsigned int) keycode, False, CurrentTime);

        // Where a new server has it: the middle of the screen.
        XTestFakeMotionEvent (display, DefaultScreen (display), DisplayWidth (display, DefaultScreen (display)) / 2,
                              DisplayHeight (display, DefaultScreen (display)) / 2, CurrentTime);
    }
    // A mask of all eight modifier bits with a value of 0 unlocks each of them, Caps Lock among
    // them.
    XkbLockModifiers (display, XkbUseCoreKbd, 0xff, 0);
    XSetInputFocus (display, PointerRoot, RevertToPointerRoot, CurrentTime);
    // XSync waits until the server has handled the fake events and the focus change, so they take
    // effect before the tests connect.
    XSync (display, False);
    XCloseDisplay (display);
}
} // namespace kestrum::test

/*
 * Presses and releases Shift, Ctrl and Alt on the X server through the XTest extension, so the
 * mouse and wheel events that the GUI test helpers send arrive with real modifier state.
 * HeldModifiers presses the flagged keys when it is built and releases them when it is destroyed.
 * The clickWith, dragWith and scrollWheelWith helpers each hold one for the span of a single
 * click, drag or wheel turn. sendWheel skips the server and hands a wheel event straight to the
 * window's peer, after first moving the pointer there.
 */
#include "support/WidgetInput.h"

#include "gui/support/GuiTest.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kestrum::test
{
namespace
{
Display* keyDisplay()
{
    // One connection, opened on first use and kept for the whole process; if no display can be
    // opened it stays null, and every later call reports that instead of sending keys.
    static Display* display = XOpenDisplay (nullptr);
    return display;
}

void setModifiers (juce::ModifierKeys modifiers, bool down)
{
    auto* display = keyDisplay();
    if (display == nullptr)
    {
        // This adds a failure without stopping the test: the wrapped click, drag or wheel turn is
        // still sent, only without the modifiers.
        ADD_FAILURE() << "no X display to hold modifier keys on";
        return;
    }
    // Only these three flags map to keys; any other flag in the mask sends nothing.
    const std::pair<int, KeySym> keys[] = { { juce::ModifierKeys::shiftModifier, XK_Shift_L },
                                            { juce::ModifierKeys::ctrlModifier, XK_Control_L },
                                            { juce::ModifierKeys::altModifier, XK_Alt_L } };
    for (const auto& [flag, keysym] : keys)
        if (modifiers.testFlags (flag))
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, keysym), down ? True : False, CurrentTime);
    // The server must have the keys down before the next client sends its events.
    XSync (display, False);
    // After the sync, the message loop is pumped so the key change is handled before the caller's
    // mouse event is sent.
    pump (20);
}
} // namespace

HeldModifiers::HeldModifiers (juce::ModifierKeys m) : modifiers (m) { setModifiers (modifiers, true); }
// The keys are released in the destructor, so they are let go however the holding scope ends,
// including after an early return.
HeldModifiers::~HeldModifiers() { setModifiers (modifiers, false); }

void clickWith (juce::Component& component, juce::Point<int> local, MouseButton button, juce::ModifierKeys modifiers)
{
    // held lives until the function returns, so the keys stay down until click has finished.
    HeldModifiers held (modifiers);
    click (component, local, button);
}

void dragWith (juce::Component& component, juce::Point<int> from, juce::Point<int> to, MouseButton button,
               juce::ModifierKeys modifiers)
{
    HeldModifiers held (modifiers);
    drag (component, from, to, button);
}

void scrollWheelWith (juce::Component& component, juce::Point<int> local, int notches, juce::ModifierKeys modifiers)
{
    HeldModifiers held (modifiers);
    scrollWheel (component, local, notches);
}

void sendWheel (juce::Component& component, juce::Point<int> local, const juce::MouseWheelDetails& wheel)
{
    moveMouse (component, local);
    auto* peer = component.getPeer();
    if (peer == nullptr)
    {
        ADD_FAILURE() << "the component is not on the desktop";
        return;
    }
    // The peer expects positions in its top-level component's space, so the component-local point
    // is converted first.
    const auto position = peer->getComponent().getLocalPoint (&component, local).toFloat();
    // Only the caller's wheel details differ from a real event: the source is a mouse and the time
    // is now.
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, juce::Time::currentTimeMillis(), wheel);
    pump();
}
} // namespace kestrum::test

/*
 * Lets tests open overlays the way the editor does and observe everything they send. It holds at
 * most one dialog window and one info banner, and registers itself as change, action and close
 * listener on each. Every callback appends a short tag to events, so tests can check the order of
 * what arrived. The default look-and-feel is global: it is installed on construction and cleared
 * on destruction. setScale pushes the scale into that look-and-feel, the open window, its overlay
 * and the banner, and later opens read the stored scale. The free helpers drive JUCE's message
 * loop and the X server directly.
 */
#include "support/DialogHost.h"

#include "gui/support/GuiTest.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kestrum::test
{
DialogHost::DialogHost()
{
    // The editor makes its overlay look-and-feel the default one: it draws the dialog's title bar.
    juce::LookAndFeel::setDefaultLookAndFeel (&defaultLookAndFeel);
    setSize (600, 400);
}

DialogHost::~DialogHost()
{
    // The dialog is deleted while defaultLookAndFeel is still the default. The default is cleared
    // last, because the member it points to is destroyed right after this body.
    dialog.reset();
    // The banner was added as a child, so it is detached before its owning pointer deletes it.
    if (banner != nullptr)
        removeChildComponent (banner.get());
    banner.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void DialogHost::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff303030)); }

// The look-and-feel takes the scale even when nothing is open, so the next window's title bar is
// drawn at it. The window and its overlay are scaled in two separate calls.
void DialogHost::setScale (float newScale)
{
    scale = newScale;
    defaultLookAndFeel.scale = newScale;
    if (dialog != nullptr)
    {
        dialog->setScale (newScale);
        dialog->getOverlay()->setScale (newScale);
    }
    if (banner != nullptr)
        banner->setScale (newScale);
}

void DialogHost::openDialogWindow (std::unique_ptr<WindowOverlay> overlay)
{
    // Deleting any earlier window first keeps at most one dialog open.
    dialog.reset();
    // This is applied again just before show, so the new window's title bar uses the host's
    // current scale.
    defaultLookAndFeel.scale = scale;
    // The raw pointer is taken before the move. After VLMDialog::show owns the overlay, overlay is
    // empty, and content is still needed to register the listeners.
    auto* content = overlay.get();
    dialog = VLMDialog::show (std::move (overlay), scale, *this);
    content->addChangeListener (this);
    content->addActionListener (this);
    dialog->addListener (this);
}

void DialogHost::showInfoBanner (std::unique_ptr<InfoBanner> newBanner, int stripHeight)
{
    // Bounds are set before resized() so the banner lays out across the host's full width. With
    // the defaults that is 600 by 30.
    newBanner->setBounds (0, 0, getWidth(), stripHeight);
    if (banner != nullptr)
        removeChildComponent (banner.get());
    banner = std::move (newBanner);
    banner->addChangeListener (this);
    banner->addActionListener (this);
    banner->setScale (scale);
    banner->resized();
    banner->setVisible (true);
    // The banner is added as a child only once it is scaled, laid out and visible.
    addChildComponent (banner.get());
}

// The close is always recorded, but the window is deleted only if it is the one held now. A closed
// window from an earlier open leaves the current dialog alone.
void DialogHost::dialogClosed (VLMDialog* window)
{
    events.push_back ("closeButton");
    if (window == dialog.get())
        dialog.reset();
}

// Any change message counts as a close request. From the banner it also removes the banner, and in
// every case the dialog is deleted, so closing the banner closes an open dialog too.
void DialogHost::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    events.push_back ("close");
    if (banner != nullptr && source == banner.get())
    {
        removeChildComponent (banner.get());
        banner.reset();
    }
    dialog.reset();
}

// onAction runs after recording, so a handler that reads events already sees this message at the
// end.
void DialogHost::actionListenerCallback (const juce::String& message)
{
    events.push_back ("action:" + message);
    if (onAction)
        onAction (message);
}

void handlePostedMessages()
{
    // Messages are handled in the order they were posted, so a marker posted now runs after
    // every one before it.
    auto handled = std::make_shared<bool> (false);
    // The flag is shared, so the queued lambda stays valid even if it runs after this function has
    // given up waiting.
    juce::MessageManager::callAsync ([handled] { *handled = true; });
    EXPECT_TRUE (pumpUntil ([&] { return *handled; }, 60000)) << "the message queue never reached the marker";
}

void waitUntilViewable (juce::Component& window)
{
    // A separate X connection reads the window's map state straight from the server.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        ADD_FAILURE() << "no X display";
        return;
    }
    const auto viewable = [&]
    {
        // With no peer the component is not on the desktop yet, which counts as not viewable and
        // keeps the wait going.
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return false;
        XWindowAttributes attributes {};
        // XGetWindowAttributes returns zero on failure, which counts as not viewable. IsViewable
        // also needs every ancestor mapped.
        return XGetWindowAttributes (display, (Window) peer->getNativeHandle(), &attributes) != 0
               && attributes.map_state == IsViewable;
    };
    EXPECT_TRUE (pumpUntil (viewable, 60000)) << "the X server never showed the window";
    XCloseDisplay (display);
}

void typeKeysym (unsigned long keysym)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        ADD_FAILURE() << "no X display";
        return;
    }
    // XKeysymToKeycode returns zero when no key on the current keyboard produces the keysym.
    auto keycode = XKeysymToKeycode (display, keysym);
    if (keycode == 0)
    {
        // Borrow the highest key that gives nothing.
        int minCode = 0, maxCode = 0, perCode = 0;
        XDisplayKeycodes (display, &minCode, &maxCode);
        // Scans down from the highest keycode and stops at the first one whose every keysym is
        // NoSymbol.
        for (int code = maxCode; code >= minCode && keycode == 0; --code)
        {
            auto* syms = XGetKeyboardMapping (display, (KeyCode) code, 1, &perCode);
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && syms[i] == NoSymbol;
            XFree (syms);
            if (empty)
                keycode = (KeyCode) code;
        }
        // The two equal entries give the key the same keysym with and without Shift, so the
        // modifier state cannot change the character.
        KeySym mapping[] = { (KeySym) keysym, (KeySym) keysym };
        XChangeKeyboardMapping (display, keycode, 2, mapping, 1);
        // XSync makes the server apply the new mapping before JUCE is pumped to pick it up.
        XSync (display, False);
        pump (100); // JUCE reloads the map when the server tells it
    }
    // The key is pressed and released at once. XSync delivers both events before the connection
    // closes, and the final pump lets JUCE pass the key to the focused component.
    XTestFakeKeyEvent (display, keycode, True, CurrentTime);
    XTestFakeKeyEvent (display, keycode, False, CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);
    pump (100);
}
} // namespace kestrum::test

#include "EditorWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <unistd.h>
#include <vector>

struct EditorWindow::Native
{
    Display* display = nullptr;
    Window window = 0;
    Atom deleteWindow = 0;
};

namespace
{
/** Xlib's default handler ends the process on any error, and without a window manager a plug-in's
    windowing asks for properties that do not exist; a host logs nothing and carries on. */
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

void EditorWindow::prepareThreadsAndErrors()
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
}

EditorWindow::EditorWindow() : native (std::make_unique<Native>()) {}

EditorWindow::~EditorWindow()
{
    if (native->display == nullptr)
        return;
    if (native->window != 0)
        XDestroyWindow (native->display, native->window);
    XCloseDisplay (native->display);
}

ShownText EditorWindow::open (const juce::String& title, int w, int h)
{
    native->display = XOpenDisplay (nullptr);
    if (native->display == nullptr)
        return "cannot open the X display '" + shownName (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}))
             + "': the editor needs one (run under xvfb-run for no screen)";
    width = juce::jmax (1, w);
    height = juce::jmax (1, h);
    auto* d = native->display;
    const auto screen = DefaultScreen (d);
    native->window = XCreateSimpleWindow (d, RootWindow (d, screen), 0, 0, (unsigned) width, (unsigned) height, 0,
                                          BlackPixel (d, screen), BlackPixel (d, screen));
    XStoreName (d, native->window, title.toRawUTF8());
    native->deleteWindow = XInternAtom (d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols (d, native->window, &native->deleteWindow, 1);
    XSelectInput (d, native->window, StructureNotifyMask);
    XMapWindow (d, native->window);
    XSync (d, False);
    return {};
}

void* EditorWindow::nativeHandle() const noexcept
{
    return (void*) (juce::pointer_sized_uint) native->window;
}

void EditorWindow::setSize (int w, int h)
{
    if (native->display == nullptr || (w == width && h == height) || w <= 0 || h <= 0)
        return;
    width = w;
    height = h;
    XResizeWindow (native->display, native->window, (unsigned) w, (unsigned) h);
    XSync (native->display, False);
}

bool EditorWindow::handleEvents()
{
    auto* d = native->display;
    if (d == nullptr)
        return false;
    while (XPending (d) > 0)
    {
        XEvent event;
        XNextEvent (d, &event);
        if (event.type == ClientMessage && (Atom) event.xclient.data.l[0] == native->deleteWindow)
            closed = true;
    }
    return ! closed;
}

namespace
{
/** The root's child that holds window: the window itself, or the frame a window manager put it in. */
Window topLevelOf (Display* d, Window window)
{
    const auto root = DefaultRootWindow (d);
    for (;;)
    {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree (d, window, &rootReturn, &parent, &children, &count) == 0)
            return window;
        if (children != nullptr)
            XFree (children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

/** Draws area of window (in its own coordinates) into image at the point; a window with an
    alpha channel (a see-through one, premultiplied) over what the image holds there. */
bool drawWindowArea (Display* d, Window window, bool hasAlpha, juce::Rectangle<int> area, juce::Image& image, juce::Point<int> at)
{
    auto* xImage = XGetImage (d, window, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(),
                              AllPlanes, ZPixmap);
    if (xImage == nullptr)
        return false;
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto p = XGetPixel (xImage, x, y);
            auto r = (int) ((p >> 16) & 0xff), g = (int) ((p >> 8) & 0xff), b = (int) (p & 0xff);
            if (hasAlpha)
            {
                const auto under = pixels.getPixelColour (at.x + x, at.y + y);
                const auto keep = 255 - (int) ((p >> 24) & 0xff);
                r = juce::jmin (255, r + under.getRed() * keep / 255);
                g = juce::jmin (255, g + under.getGreen() * keep / 255);
                b = juce::jmin (255, b + under.getBlue() * keep / 255);
            }
            pixels.setPixelColour (at.x + x, at.y + y, juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b));
        }
    XDestroyImage (xImage);
    return true;
}
} // namespace

namespace
{
/** The process id that the program which made a window put on it (_NET_WM_PID), 0 for none. */
unsigned long processOf (Display* d, Window window)
{
    const auto pid = XInternAtom (d, "_NET_WM_PID", True);
    if (pid == 0)
        return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long id = 0;
    if (XGetWindowProperty (d, window, pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data != nullptr && format == 32 && count == 1)
        id = *reinterpret_cast<unsigned long*> (data);
    if (data != nullptr)
        XFree (data);
    return id;
}

/** Whether a window of the root is this process's: it, or the client in it where a window manager
    framed one, carries this process's id. */
bool belongsToThisProcess (Display* d, Window window)
{
    const auto self = (unsigned long) ::getpid();
    if (processOf (d, window) == self)
        return true;
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree (d, window, &rootReturn, &parent, &children, &count) == 0)
        return false;
    bool ours = false;
    for (unsigned i = 0; i < count && ! ours; ++i)
        ours = processOf (d, children[i]) == self;
    if (children != nullptr)
        XFree (children);
    return ours;
}
} // namespace

juce::Image EditorWindow::capture() const
{
    auto* d = native->display;
    if (d == nullptr)
        return {};
    const auto root = DefaultRootWindow (d);
    const juce::Rectangle<int> screen (0, 0, DisplayWidth (d, DefaultScreen (d)), DisplayHeight (d, DefaultScreen (d)));
    const auto top = topLevelOf (d, native->window);

    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree (d, root, &rootReturn, &parent, &children, &count) == 0)
        return {};
    std::vector<Window> stack (children, children + count); // bottom to top
    if (children != nullptr)
        XFree (children);

    // What the editor is shown in: this window, or, while the editor is full screen (its toolbar
    // button), the plug-in's own top-level window that it moved into, over the whole screen.
    // That window is this process's, placed like any window (no pop-up), stacked above this one
    // and covering all of it that is on the screen, where the window left behind shows nothing;
    // a dialog of the plug-in's covers only part of it.
    Window shown = native->window;
    juce::Rectangle<int> area;
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates (d, native->window, root, 0, 0, &x, &y, &child);
        area = { x, y, width, height };
    }
    const auto host = area;
    auto from = std::find (stack.begin(), stack.end(), top);
    for (auto w = from == stack.end() ? stack.end() : from + 1; w != stack.end(); ++w)
    {
        XWindowAttributes a {};
        if (XGetWindowAttributes (d, *w, &a) == 0 || a.map_state != IsViewable || a.override_redirect || a.c_class != InputOutput)
            continue;
        const juce::Rectangle<int> theirs (a.x + a.border_width, a.y + a.border_width, a.width, a.height);
        if (theirs.contains (host.getIntersection (screen)) && belongsToThisProcess (d, *w))
        {
            shown = *w;
            area = theirs;
            from = w;
        }
    }

    // The window with everything drawn into it by its children, GL surfaces included, as far as it
    // lies on the screen (X has no contents for the rest).
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    const auto onScreen = area.getIntersection (screen);
    if (onScreen.isEmpty() || ! drawWindowArea (d, shown, false, onScreen - area.getPosition(), image, onScreen.getPosition() - area.getPosition()))
        return {};

    // The plug-in's pop-ups (the help bubble, menus, tooltips) and its dialogs (a message box,
    // the file browser) are windows of their own above that one, which hold what the screen shows
    // where they cover it: X gives no contents of a window where another covers it. Every such
    // window stacked above it, a pop-up (one a window manager leaves alone) or a window of this
    // process's, is drawn over the picture as it shows itself.
    for (auto w = from == stack.end() ? stack.end() : from + 1; w != stack.end(); ++w)
    {
        XWindowAttributes a {};
        if (XGetWindowAttributes (d, *w, &a) == 0 || a.map_state != IsViewable || a.c_class != InputOutput
            || ! (a.override_redirect || belongsToThisProcess (d, *w)))
            continue;
        const juce::Rectangle<int> theirs (a.x + a.border_width, a.y + a.border_width, a.width, a.height);
        const auto overlap = theirs.getIntersection (onScreen);
        if (! overlap.isEmpty())
            drawWindowArea (d, *w, a.depth == 32, overlap - theirs.getPosition(), image, overlap.getPosition() - area.getPosition());
    }
    return image;
}

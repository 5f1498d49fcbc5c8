#include "EditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

juce::String EditorWindow::open (const juce::String& title, int w, int h)
{
    native->display = XOpenDisplay (nullptr);
    if (native->display == nullptr)
        return "cannot open the X display '" + juce::SystemStats::getEnvironmentVariable ("DISPLAY", {})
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

juce::Image EditorWindow::capture() const
{
    auto* d = native->display;
    if (d == nullptr)
        return {};
    // The window with everything drawn into it by its children, GL surfaces included.
    auto* xImage = XGetImage (d, native->window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (xImage == nullptr)
        return {};
    juce::Image image (juce::Image::RGB, width, height, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto p = XGetPixel (xImage, x, y);
            pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                       (juce::uint8) (p & 0xff)));
        }
    XDestroyImage (xImage);
    return image;
}

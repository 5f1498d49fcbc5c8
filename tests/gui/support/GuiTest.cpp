#include "gui/support/GuiTest.h"

#include "support/MessagePump.h"
#include "framework/editor/tick/QueuedWindowEvents.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef KeyPress // an X event type; juce::KeyPress is meant below

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#ifndef KESTRUM_TEST_IMAGE_DIR
 #error "GUI tests are built with KESTRUM_TEST_IMAGE_DIR (see kestrum_add_gui_tests)"
#endif

using namespace juce::gl;

namespace kestrum::test
{
//==============================================================================
// The pump is the tests' host loop. Like the editor's tick, it has window events handled that a
// call on JUCE's connection read into Xlib's queue (a focus or pointer query): left there they
// wait for the next unrelated event. Components tested without an editor have no tick to do it.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    return pumpMessagesUntil ([&]
    {
        QueuedWindowEvents::dispatchSoon();
        return done();
    }, timeoutMs);
}

void pump (int milliseconds)
{
    // Bounded: a fast timer or a continuously repainting context never lets the queue run dry.
    const auto deadline = juce::Time::getMillisecondCounter() + 1000;
    QueuedWindowEvents::dispatchSoon();
    while (juce::dispatchNextMessageOnSystemQueue (true) && juce::Time::getMillisecondCounter() < deadline)
    {
    }
    if (milliseconds > 0)
        pumpUntil ([] { return false; }, milliseconds);
}

namespace
{
// Lets the X server deliver what was sent and JUCE handle it: pending messages are dispatched
// until nothing has arrived for a few consecutive rounds.
void settle (Display* display)
{
    XSync (display, False);
    int quietRounds = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (quietRounds < 4 && juce::Time::getMillisecondCounter() < deadline)
    {
        QueuedWindowEvents::dispatchSoon();
        if (juce::dispatchNextMessageOnSystemQueue (true))
            quietRounds = 0;
        else
        {
            ++quietRounds;
            juce::Thread::sleep (2);
        }
    }
}

// Our own connection for XTest; JUCE's connection receives the events like any other client.
Display* xtestDisplay()
{
    static Display* display = []
    {
        auto* d = XOpenDisplay (nullptr);
        if (d != nullptr)
        {
            int eventBase, errorBase, major, minor;
            if (! XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor))
            {
                XCloseDisplay (d);
                d = nullptr;
            }
        }
        return d;
    }();
    if (display == nullptr)
        ADD_FAILURE() << "no X display with the XTest extension: GUI tests need one (scripts/test runs Xvfb)";
    return display;
}

juce::Point<int> toPhysicalScreen (juce::Component& component, juce::Point<int> local)
{
    const auto logical = component.localPointToGlobal (local);
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical (logical);
}

// Modifier keys go down (or up) on their own, and JUCE has handled them before anything else is
// sent: a button or key sent in the same batch could otherwise reach JUCE, on a loaded machine,
// before the server's keyboard state has them, and the click would lose its Ctrl.
void pressOrReleaseModifiers (Display* display, juce::ModifierKeys modifiers, bool press)
{
    const std::pair<int, KeySym> keys[] = { { juce::ModifierKeys::shiftModifier, XK_Shift_L },
                                            { juce::ModifierKeys::ctrlModifier, XK_Control_L },
                                            { juce::ModifierKeys::altModifier, XK_Alt_L } };
    bool sent = false;
    for (const auto& [flag, keysym] : keys)
        if (modifiers.testFlags (flag))
        {
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, keysym), press ? True : False, CurrentTime);
            sent = true;
        }
    if (sent)
        settle (display);
}

void fakeMotion (Display* display, juce::Point<int> screen)
{
    XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
}

void fakeButton (juce::Component& component, juce::Point<int> local, unsigned int button,
                 juce::ModifierKeys modifiers, bool press)
{
    auto* display = xtestDisplay();
    if (display == nullptr)
        return;
    fakeMotion (display, toPhysicalScreen (component, local));
    if (press)
        pressOrReleaseModifiers (display, modifiers, true);
    XTestFakeButtonEvent (display, button, press ? True : False, CurrentTime);
    settle (display);
    if (! press)
        pressOrReleaseModifiers (display, modifiers, false);
}

KeySym keysymFor (const juce::KeyPress& key)
{
    static const std::map<int, KeySym> named {
        { juce::KeyPress::returnKey, XK_Return },       { juce::KeyPress::escapeKey, XK_Escape },
        { juce::KeyPress::backspaceKey, XK_BackSpace }, { juce::KeyPress::deleteKey, XK_Delete },
        { juce::KeyPress::tabKey, XK_Tab },             { juce::KeyPress::spaceKey, XK_space },
        { juce::KeyPress::leftKey, XK_Left },           { juce::KeyPress::rightKey, XK_Right },
        { juce::KeyPress::upKey, XK_Up },               { juce::KeyPress::downKey, XK_Down },
        { juce::KeyPress::homeKey, XK_Home },           { juce::KeyPress::endKey, XK_End },
        { juce::KeyPress::pageUpKey, XK_Page_Up },      { juce::KeyPress::pageDownKey, XK_Page_Down },
        { juce::KeyPress::F1Key, XK_F1 },               { juce::KeyPress::F2Key, XK_F2 },
    };
    if (auto found = named.find (key.getKeyCode()); found != named.end())
        return found->second;
    const auto c = key.getTextCharacter() != 0 ? (int) key.getTextCharacter() : key.getKeyCode();
    if (c >= 0x20 && c < 0x7f)
        return (KeySym) c; // Latin-1 keysyms are the character codes
    return NoSymbol;
}

void fakeKey (Display* display, KeySym keysym, juce::ModifierKeys modifiers)
{
    const auto keycode = XKeysymToKeycode (display, keysym);
    if (keycode == 0)
    {
        ADD_FAILURE() << "no key on the X keyboard map gives keysym " << keysym;
        return;
    }
    // A character on the key's second level needs Shift.
    if (XkbKeycodeToKeysym (display, keycode, 0, 0) != keysym && XkbKeycodeToKeysym (display, keycode, 0, 1) == keysym)
        modifiers = modifiers.withFlags (juce::ModifierKeys::shiftModifier);

    pressOrReleaseModifiers (display, modifiers, true);
    XTestFakeKeyEvent (display, keycode, True, CurrentTime);
    XTestFakeKeyEvent (display, keycode, False, CurrentTime);
    settle (display);
    pressOrReleaseModifiers (display, modifiers, false);
}

juce::String sanitisedTestName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    juce::String name = info != nullptr ? juce::String (info->test_suite_name()) + "." + info->name()
                                        : juce::String ("NoTest");
    return name.replaceCharacters ("/ :\\", "____");
}
} // namespace

//==============================================================================
struct TestWindow::Host final : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    // Counted here: JUCE skips paint() when opaque content covers the whole window.
    void paintOverChildren (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

TestWindow::TestWindow (juce::Component& c, juce::Point<int> screenPosition)
    : host (std::make_unique<Host>()), content (c)
{
    host->setOpaque (true);
    host->addAndMakeVisible (content);
    content.setTopLeftPosition (0, 0);
    host->setBounds (juce::Rectangle<int> (screenPosition.x, screenPosition.y,
                                           juce::jmax (1, content.getWidth()), juce::jmax (1, content.getHeight())));
    host->addToDesktop (0);
    host->setVisible (true);
    host->toFront (true);
    const bool shown = pumpUntil ([this] { return host->paints > 0; }, 20000);
    EXPECT_TRUE (shown) << "the test window was never painted";
    // The focus asked for above is lost when the server had not mapped the window yet; without
    // it key presses go nowhere and JUCE's pop-up menus close themselves as soon as they open.
    const bool focused = pumpUntil ([this]
    {
        auto* peer = host->getPeer();
        if (peer == nullptr)
            return false;
        if (! peer->isFocused())
        {
            host->toFront (true);
            pump (20);
        }
        return peer->isFocused();
    }, 20000);
    EXPECT_TRUE (focused) << "the test window never got the keyboard focus";
    pump();
}

TestWindow::~TestWindow()
{
    host->removeChildComponent (&content);
    host->removeFromDesktop();
    pump();
}

juce::Component& TestWindow::window() noexcept { return *host; }

void TestWindow::fitContent()
{
    const auto before = host->paints;
    host->setSize (juce::jmax (1, content.getWidth()), juce::jmax (1, content.getHeight()));
    host->repaint();
    pumpUntil ([this, before] { return host->paints > before; }, 20000);
    pump();
}

//==============================================================================
void moveMouse (juce::Component& component, juce::Point<int> local)
{
    moveMouseOnScreen (component.localPointToGlobal (local));
}

void moveMouseOnScreen (juce::Point<int> screenPosition)
{
    if (auto* display = xtestDisplay())
    {
        fakeMotion (display, juce::Desktop::getInstance().getDisplays().logicalToPhysical (screenPosition));
        settle (display);
        // On a loaded machine JUCE can read the motion later than settling notices: over a window
        // of ours, wait until JUCE has the pointer where it was sent.
        auto& desktop = juce::Desktop::getInstance();
        if (desktop.findComponentAt (screenPosition) != nullptr)
            pumpUntil ([&] { return desktop.getMainMouseSource().getScreenPosition().roundToInt().getDistanceFrom (screenPosition) <= 1; },
                       2000);
    }
}

void pressMouse (juce::Component& component, juce::Point<int> local, MouseButton button, juce::ModifierKeys modifiers)
{
    fakeButton (component, local, (unsigned int) button, modifiers, true);
}

void releaseMouse (juce::Component& component, juce::Point<int> local, MouseButton button, juce::ModifierKeys modifiers)
{
    fakeButton (component, local, (unsigned int) button, modifiers, false);
}

namespace
{
/** Counts the releases any component receives, so a click can wait for its own to be handled. */
struct ReleaseWatch final : juce::MouseListener
{
    ReleaseWatch() { juce::Desktop::getInstance().addGlobalMouseListener (this); }
    ~ReleaseWatch() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }
    void mouseUp (const juce::MouseEvent&) override { ++releases; }
    int releases = 0;
};
} // namespace

void click (juce::Component& component, juce::Point<int> local, MouseButton button, juce::ModifierKeys modifiers)
{
    const auto screen = toPhysicalScreen (component, local);
    auto* display = xtestDisplay();
    if (display == nullptr)
        return;
    // On a loaded machine the X server can deliver the events later than settling notices: the
    // click returns once a component has handled its release (or after two seconds, for a
    // release that lands on no component of ours).
    ReleaseWatch watch;
    fakeMotion (display, screen);
    pressOrReleaseModifiers (display, modifiers, true);
    // Press and release go together, as a quick click's do: JUCE handles them in order, and the
    // button is never held for as long as handling the press takes on a loaded machine. A pop-up
    // menu that opens under the pointer takes a release more than a quarter of a second after
    // it opened for the end of a press-drag-release and chooses the row under the pointer.
    // The release goes to the same screen place even if the press deleted the component.
    XTestFakeButtonEvent (display, (unsigned int) button, True, CurrentTime);
    XTestFakeButtonEvent (display, (unsigned int) button, False, CurrentTime);
    settle (display);
    pumpUntil ([&] { return watch.releases > 0; }, 2000);
    pressOrReleaseModifiers (display, modifiers, false);
}

void drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to, MouseButton button,
           juce::ModifierKeys modifiers, int steps)
{
    auto* display = xtestDisplay();
    if (display == nullptr)
        return;
    ReleaseWatch watch;
    const auto start = toPhysicalScreen (component, from);
    const auto end = toPhysicalScreen (component, to);
    fakeMotion (display, start);
    pressOrReleaseModifiers (display, modifiers, true);
    XTestFakeButtonEvent (display, (unsigned int) button, True, CurrentTime);
    settle (display);
    steps = juce::jmax (1, steps);
    for (int i = 1; i <= steps; ++i)
    {
        fakeMotion (display, start + (end - start) * i / steps);
        settle (display);
    }
    XTestFakeButtonEvent (display, (unsigned int) button, False, CurrentTime);
    settle (display);
    pumpUntil ([&] { return watch.releases > 0; }, 2000);
    pressOrReleaseModifiers (display, modifiers, false);
}

void scrollWheel (juce::Component& component, juce::Point<int> local, int notches)
{
    auto* display = xtestDisplay();
    if (display == nullptr)
        return;
    fakeMotion (display, toPhysicalScreen (component, local));
    const unsigned int button = notches > 0 ? 4 : 5; // X reports the wheel as buttons 4 (up) and 5
    for (int i = 0; i < std::abs (notches); ++i)
    {
        XTestFakeButtonEvent (display, button, True, CurrentTime);
        XTestFakeButtonEvent (display, button, False, CurrentTime);
    }
    settle (display);
}

void pressKey (const juce::KeyPress& key)
{
    auto* display = xtestDisplay();
    if (display == nullptr)
        return;
    const auto keysym = keysymFor (key);
    if (keysym == NoSymbol)
    {
        ADD_FAILURE() << "the harness cannot type key " << key.getTextDescription();
        return;
    }
    fakeKey (display, keysym, key.getModifiers());
    settle (display);
}

void typeText (const juce::String& text)
{
    auto* display = xtestDisplay();
    if (display == nullptr)
        return;
    for (auto c : text)
    {
        if (c < 0x20 || c >= 0x7f)
        {
            ADD_FAILURE() << "typeText types printable ASCII only";
            continue;
        }
        fakeKey (display, (KeySym) c, {});
        settle (display);
    }
}

//==============================================================================
namespace
{
void collectMenuRows (juce::Component& component, std::vector<juce::Component*>& rows)
{
    for (auto* child : component.getChildren())
    {
        if (auto* handler = child->getAccessibilityHandler())
            if (handler->getTitle().isNotEmpty()
                && (handler->getRole() == juce::AccessibilityRole::menuItem
                    || handler->getRole() == juce::AccessibilityRole::ignored))
                rows.push_back (child);
        collectMenuRows (*child, rows);
    }
}
} // namespace

std::vector<juce::Component*> menuRows (const juce::Component* except)
{
    std::vector<juce::Component*> rows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* top = desktop.getComponent (i); top != except)
            collectMenuRows (*top, rows);
    return rows;
}

juce::Component* findMenuRow (const juce::String& prefix, const juce::Component* except)
{
    for (auto* row : menuRows (except))
        if (menuRowTitle (*row).startsWith (prefix))
            return row;
    return nullptr;
}

juce::String menuRowTitle (juce::Component& row)
{
    auto* handler = row.getAccessibilityHandler();
    return handler != nullptr ? handler->getTitle() : juce::String();
}

bool isEnabledMenuRow (juce::Component& row)
{
    auto* handler = row.getAccessibilityHandler();
    return handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem;
}

//==============================================================================
juce::File testImageFolder()
{
    return juce::File (KESTRUM_TEST_IMAGE_DIR);
}

juce::File saveImage (const juce::Image& image, const juce::String& label)
{
    const auto folder = testImageFolder();
    folder.createDirectory();
    auto file = folder.getChildFile (sanitisedTestName() + (label.isEmpty() ? "" : "-" + label) + ".png");
    if (! image.isValid())
    {
        ADD_FAILURE() << "no image to save for " << file.getFileName();
        return file;
    }
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        ADD_FAILURE() << "could not write " << file.getFullPathName();
    return file;
}

juce::Image snapshot (juce::Component& component, const juce::String& label, float scale, juce::Colour background)
{
    const auto painted = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    juce::Image image (juce::Image::ARGB, painted.getWidth(), painted.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (background);
        g.drawImageAt (painted, 0, 0);
    }
    saveImage (image, label);
    return image;
}

juce::Image renderCall (int width, int height, const std::function<void (juce::Graphics&)>& draw,
                        const juce::String& label, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        g.fillAll (background);
        draw (g);
    }
    saveImage (image, label);
    return image;
}

namespace
{
void collectGlContexts (juce::Component& component, std::vector<juce::OpenGLContext*>& contexts)
{
    if (auto* context = juce::OpenGLContext::getContextAttachedTo (component))
        contexts.push_back (context);
    for (auto* child : component.getChildren())
        collectGlContexts (*child, contexts);
}

// Paints every window's pending areas now and waits until each OpenGL context on the desktop has
// finished (and swapped) the frame it was drawing: a job runs on the GL thread between frames.
void finishPendingPictures()
{
    auto& desktop = juce::Desktop::getInstance();
    std::vector<juce::OpenGLContext*> contexts;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        if (auto* peer = desktop.getComponent (i)->getPeer())
            peer->performAnyPendingRepaintsNow();
        collectGlContexts (*desktop.getComponent (i), contexts);
    }
    for (auto* context : contexts)
    {
        if (! context->isAttached())
            continue;
        auto done = std::make_shared<std::atomic<bool>> (false);
        context->executeOnGLThread ([done] (juce::OpenGLContext&) { done->store (true); }, false);
        pumpUntil ([&] { return done->load(); }, 10000);
    }
}
} // namespace

juce::Image captureScreen (juce::Rectangle<int> screenArea, const juce::String& label)
{
    auto* display = xtestDisplay();
    if (display == nullptr)
        return {};
    const auto area = juce::Desktop::getInstance().getDisplays().logicalToPhysical (screenArea);

    const auto grab = [&]() -> juce::Image
    {
        XSync (display, False);
        auto* xImage = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                  (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
        if (xImage == nullptr)
            return {};
        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000 | (XGetPixel (xImage, x, y) & 0xffffff))));
        XDestroyImage (xImage);
        return image;
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // JUCE repaints from a timer and hands its pixels to the server on its own connection, and an
    // OpenGL context shows a frame only once its thread has swapped it: paint what is pending,
    // let every context finish the frame under way, then wait until three grabs some
    // milliseconds apart agree. A loaded machine can hold a half-painted window still for a
    // moment, so one agreeing pair is not enough. Content that never stops moving ends the wait
    // after two seconds.
    finishPendingPictures();
    pump (20);
    auto image = grab();
    int agreeing = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (image.isValid() && agreeing < 2 && juce::Time::getMillisecondCounter() < deadline)
    {
        pump (30);
        auto next = grab();
        if (! next.isValid())
            break;
        agreeing = same (image, next) ? agreeing + 1 : 0;
        image = next;
    }
    if (! image.isValid())
    {
        ADD_FAILURE() << "XGetImage failed for " << area.toString();
        return {};
    }
    saveImage (image, label);
    return image;
}

juce::Image readGlPixels (juce::Rectangle<int> area)
{
    const auto w = area.getWidth(), h = area.getHeight();
    juce::HeapBlock<juce::uint8> rgba ((size_t) (w * h * 4));
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (area.getX(), area.getY(), w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.get());

    juce::Image image (juce::Image::ARGB, w, h, false);
    for (int y = 0; y < h; ++y)
    {
        const auto* row = rgba.get() + (size_t) ((h - 1 - y) * w * 4); // GL rows run bottom up
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour (row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]));
    }
    return image;
}

juce::Image grabGlFrame (juce::OpenGLContext& context, const juce::String& label, int timeoutMs)
{
    auto* target = context.getTargetComponent();
    if (target == nullptr)
    {
        ADD_FAILURE() << "grabGlFrame: the context is not attached";
        return {};
    }
    const auto scale = context.getRenderingScale();
    const auto size = juce::Rectangle<int> (juce::roundToInt (target->getWidth() * scale),
                                            juce::roundToInt (target->getHeight() * scale));

    // Jobs run on the GL thread between frames: once the first job has run a frame follows, so
    // the second reads a frame rendered after this call. Mesa's software rasteriser keeps the
    // back buffer's content after a swap, so that is where the last frame is read from.
    auto reached = std::make_shared<std::atomic<int>> (0);
    auto result = std::make_shared<juce::Image>();
    context.executeOnGLThread ([reached] (juce::OpenGLContext&) { reached->store (1); }, false);
    const auto deadline = (int) juce::Time::getMillisecondCounter() + timeoutMs;
    if (! pumpUntil ([&] { return reached->load() == 1; }, timeoutMs))
    {
        ADD_FAILURE() << "the OpenGL context never ran";
        return {};
    }
    context.triggerRepaint();
    pump (20);
    context.executeOnGLThread ([reached, result, size] (juce::OpenGLContext&)
                               {
                                   GLint readFramebuffer = 0;
                                   glGetIntegerv (GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
                                   glBindFramebuffer (GL_READ_FRAMEBUFFER, 0);
                                   glReadBuffer (GL_BACK);
                                   glFinish();
                                   *result = readGlPixels (size);
                                   glBindFramebuffer (GL_READ_FRAMEBUFFER, (GLuint) readFramebuffer);
                                   reached->store (2);
                               },
                               false);
    const auto left = juce::jmax (1, deadline - (int) juce::Time::getMillisecondCounter());
    if (! pumpUntil ([&] { return reached->load() == 2; }, left))
    {
        ADD_FAILURE() << "no OpenGL frame within " << timeoutMs << " ms";
        return {};
    }
    saveImage (*result, label);
    return *result;
}

//==============================================================================
bool coloursNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
        && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

namespace
{
juce::Rectangle<int> clipped (const juce::Image& image, juce::Rectangle<int> area)
{
    return area.isEmpty() ? image.getBounds() : area.getIntersection (image.getBounds());
}
} // namespace

juce::Rectangle<int> boundsWhere (const juce::Image& image, const PixelTest& test, juce::Rectangle<int> area)
{
    area = clipped (image, area);
    int left = area.getRight(), top = area.getBottom(), right = area.getX() - 1, bottom = area.getY() - 1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    if (right < left)
        return {};
    return { left, top, right - left + 1, bottom - top + 1 };
}

int countWhere (const juce::Image& image, const PixelTest& test, juce::Rectangle<int> area)
{
    area = clipped (image, area);
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area)
{
    area = clipped (image, area);
    if (area.isEmpty())
        return {};
    double a = 0, r = 0, g = 0, b = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            a += c.getAlpha();
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }
    const auto n = (double) (area.getWidth() * area.getHeight());
    return juce::Colour ((juce::uint8) juce::roundToInt (r / n), (juce::uint8) juce::roundToInt (g / n),
                         (juce::uint8) juce::roundToInt (b / n), (juce::uint8) juce::roundToInt (a / n));
}

PixelTest differsFrom (juce::Colour colour, int tolerance)
{
    return [colour, tolerance] (juce::Colour c) { return ! coloursNear (c, colour, tolerance); };
}

PixelTest near (juce::Colour colour, int tolerance)
{
    return [colour, tolerance] (juce::Colour c) { return coloursNear (c, colour, tolerance); };
}
} // namespace kestrum::test

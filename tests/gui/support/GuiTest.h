#pragma once
// The harness of every display and editor test. The tests run inside a JUCE application on the
// message thread of a real X display (Xvfb under scripts/test). Typical use:
//
//   TEST (PresetBox, HighlightsOnHover)
//   {
//       PresetBox box;
//       box.setSize (200, 30);
//       kestrum::test::TestWindow window (box);                // a real window on the desktop
//       kestrum::test::moveMouse (box, { 20, 15 });            // a real X pointer motion
//       auto image = kestrum::test::snapshot (box, "hover");   // kept as a PNG
//       EXPECT_COLOUR_NEAR (image.getPixelAt (5, 5), juce::Colour (0xff383838), 2);
//   }
//
// - Mouse and key events go through the X server (XTest), so they reach whichever window is at
//   that place on the screen (pop-up menus and tooltips too) exactly as a user's would; each call
//   returns once JUCE has handled them.
// - Every capture (snapshot, renderCall, captureScreen, grabGlFrame, saveImage) is written to
//   <build>/test-images/<Suite>.<Test>-<label>.png: look at them after a run.
// - A JUCE assertion (jassert) that fires during a test fails the test.
// - Each test program gets an X server of its own (with-own-display, set up by
//   kestrum_add_gui_tests); its tests take turns on it, each starting with the server as new
//   (pointer in the middle, nothing held, no lock key, focus on the pointer's window).
//   To run one by hand: tests/gui/support/with-own-display <program>.
// - readGlPixels reads the current OpenGL framebuffer with glReadPixels; call it on the GL thread
//   (inside renderOpenGL) and hand the image to saveImage on the message thread.
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace juce
{
/** Colours print as #AARRGGBB in test failures. */
inline void PrintTo (const Colour& colour, std::ostream* os) { *os << "#" << colour.toDisplayString (true); }
} // namespace juce

namespace kestrum::test
{
//==============================================================================
// Messages

/** Dispatches messages, timers and repaints until done() or timeoutMs passes; returns done(). */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000);

/** Dispatches whatever is pending (for at most a second), then keeps dispatching for milliseconds. */
void pump (int milliseconds = 0);

//==============================================================================
// Windows

/** Shows a component in a borderless window of its own on the desktop, at screenPosition, and
    returns once the window has been painted and has the keyboard focus. The component stays owned by the caller; it is
    taken out of the window again when the TestWindow goes. */
class TestWindow
{
public:
    explicit TestWindow (juce::Component& content, juce::Point<int> screenPosition = { 100, 100 });
    ~TestWindow();

    /** The top-level component on the desktop that holds the content. */
    juce::Component& window() noexcept;

    /** Resizes the window to the content's current size and waits for the repaint. */
    void fitContent();

private:
    struct Host;
    std::unique_ptr<Host> host;
    juce::Component& content;
};

//==============================================================================
// Input through the X server. Points are in the component's own coordinates.

enum class MouseButton { left = 1, middle = 2, right = 3 };

void moveMouse (juce::Component&, juce::Point<int>);
void pressMouse (juce::Component&, juce::Point<int>, MouseButton = MouseButton::left, juce::ModifierKeys = {});
void releaseMouse (juce::Component&, juce::Point<int>, MouseButton = MouseButton::left, juce::ModifierKeys = {});
void click (juce::Component&, juce::Point<int>, MouseButton = MouseButton::left, juce::ModifierKeys = {});
void drag (juce::Component&, juce::Point<int> from, juce::Point<int> to, MouseButton = MouseButton::left,
           juce::ModifierKeys = {}, int steps = 8);
/** Turns the wheel by whole notches; positive turns it away from the user (scrolls up). */
void scrollWheel (juce::Component&, juce::Point<int>, int notches);
/** Moves the pointer to a screen position (for example away from every window). */
void moveMouseOnScreen (juce::Point<int> screenPosition);

/** Presses and releases a key with the key press's modifiers held. */
void pressKey (const juce::KeyPress&);
/** Types printable ASCII text key by key (Shift where the character needs it). */
void typeText (const juce::String&);

//==============================================================================
// Pop-up menus, as accessibility clients see them: a row that can be chosen has the menu-item
// role, a disabled one is ignored; separators have no text.

/** The rows of the menus on the screen, top to bottom, leaving out every component inside
    except (the tested window, whose own controls may speak as menu items). */
std::vector<juce::Component*> menuRows (const juce::Component* except = nullptr);

/** The first row of the open menus whose text starts with prefix, or nullptr. */
juce::Component* findMenuRow (const juce::String& prefix, const juce::Component* except = nullptr);

/** The text a menu row shows. */
juce::String menuRowTitle (juce::Component& row);

/** Whether a menu row can be chosen. */
bool isEnabledMenuRow (juce::Component& row);

//==============================================================================
// Pictures. Each is written to test-images/ under the running test's name and the label.

/** The component and its children, painted into an image at the given scale over background
    (transparent by default: what the component leaves unpainted stays transparent). */
juce::Image snapshot (juce::Component&, const juce::String& label, float scale = 1.0f,
                      juce::Colour background = juce::Colours::transparentBlack);

/** An image of width x height filled with background, after draw() painted into it: for a
    single look-and-feel call. */
juce::Image renderCall (int width, int height, const std::function<void (juce::Graphics&)>& draw,
                        const juce::String& label, juce::Colour background = juce::Colours::transparentBlack);

/** What the X server shows in a screen area: every window there, OpenGL content included. */
juce::Image captureScreen (juce::Rectangle<int> screenArea, const juce::String& label);

/** The current OpenGL read framebuffer's area (GL coordinates: origin bottom left), read with
    glReadPixels and turned top-down. GL thread only; nothing is saved. */
juce::Image readGlPixels (juce::Rectangle<int> area);

/** Waits for the context to render a frame, then reads its last frame on the GL thread with
    glReadPixels (the whole component, top-down) and saves it. Returns an invalid image when
    no frame came within timeoutMs. */
juce::Image grabGlFrame (juce::OpenGLContext&, const juce::String& label, int timeoutMs = 10000);

/** Writes an image to test-images/<Suite>.<Test>-<label>.png; returns the file. */
juce::File saveImage (const juce::Image&, const juce::String& label);

/** The folder the pictures go to. */
juce::File testImageFolder();

//==============================================================================
// Probes

using PixelTest = std::function<bool (juce::Colour)>;

/** Whether the two colours differ by at most tolerance in each of A, R, G and B. */
bool coloursNear (juce::Colour a, juce::Colour b, int tolerance);

/** The smallest rectangle holding every pixel of area (default: whole image) that passes. */
juce::Rectangle<int> boundsWhere (const juce::Image&, const PixelTest&, juce::Rectangle<int> area = {});

/** How many pixels of area (default: whole image) pass. */
int countWhere (const juce::Image&, const PixelTest&, juce::Rectangle<int> area = {});

/** The mean colour of an area, channel by channel. */
juce::Colour averageColour (const juce::Image&, juce::Rectangle<int> area);

/** A pixel test: differs from colour by more than tolerance in some channel. */
PixelTest differsFrom (juce::Colour, int tolerance = 8);
/** A pixel test: within tolerance of colour. */
PixelTest near (juce::Colour, int tolerance = 8);
} // namespace kestrum::test

/** Expects two juce::Colour values to be within tolerance per channel; prints both as #AARRGGBB. */
#define EXPECT_COLOUR_NEAR(actual, expected, tolerance)                                      \
    EXPECT_PRED3 (::kestrum::test::coloursNear, actual, expected, tolerance)

#pragma once
// What the GUI benchmarks share: a borderless desktop window around the measured component, and
// X set up as a JUCE application sets it up (threads allowed, errors of a closing display ignored).
// Include it after every JUCE header: Xlib defines macros (KeyPress, Bool) that break them.
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace guiBench
{
struct Window : juce::Component
{
    explicit Window (juce::Component& content)
    {
        addAndMakeVisible (content);
        setSize (content.getWidth(), content.getHeight());
        addToDesktop (0);
        setVisible (true);
    }
    ~Window() override { removeAllChildren(); }
};

inline int ignoreXError (Display*, XErrorEvent*) { return 0; }
inline int ignoreXIOError (Display*) { return 0; }

/** Call first in main. */
inline void initialiseX()
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    XSetIOErrorHandler (ignoreXIOError);
}
} // namespace guiBench

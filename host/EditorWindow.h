#pragma once
#include "framework/text/ShownText.h"

#include <juce_graphics/juce_graphics.h>

/**
    The host's own top-level X window that a plug-in's editor view opens inside, as a host's
    plug-in window does. It follows the size the host gives it and can read back everything the
    editor shows, the plug-in's OpenGL content included.
*/
class EditorWindow
{
public:
    /** Before anything else opens a display in this process (the plug-in's windowing shares
        Xlib with the host): Xlib for several threads, and errors that do not end the process. */
    static void prepareThreadsAndErrors();

    EditorWindow();
    ~EditorWindow();

    /** Connects to the X display and opens the window. Returns an error text, empty on success. */
    ShownText open (const juce::String& title, int width, int height);

    /** The window's X id, as a native parent. */
    void* nativeHandle() const noexcept;

    void setSize (int width, int height);
    /** Handles the window's pending X events; false once the user closed it. */
    bool handleEvents();
    /** What the editor shows on the screen now, the plug-in's pop-ups over it: this window's
        content, or, while the editor is full screen, that of the plug-in's own window it moved
        into. Null when it cannot be read. */
    juce::Image capture() const;

private:
    struct Native;
    std::unique_ptr<Native> native;
    int width = 0, height = 0;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE (EditorWindow)
};

#include "framework/editor/tick/QueuedWindowEvents.h"

// The X11 declarations come with JUCE's header only when asked for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace
{
#if JUCE_LINUX
/** The X connection's descriptor when events wait in Xlib's queue, else -1. */
int connectionWithQueuedEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    // The window system loaded the X library's functions as it opened the display: they are
    // taken as they are, never loaded here (creating them would load the libraries again).
    auto* symbols = juce::X11Symbols::getInstanceWithoutCreating();
    if (display == nullptr || symbols == nullptr)
        return -1;
    auto& x = *symbols;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return x.xEventsQueued (display, QueuedAlready) > 0 ? x.xConnectionNumber (display) : -1;
}
#endif
} // namespace

void QueuedWindowEvents::dispatchSoon()
{
#if JUCE_LINUX
    if (connectionWithQueuedEvents() < 0)
        return;
    // Handled outside the tick: an event may close or rebuild the editor that ticks.
    juce::MessageManager::callAsync ([]
    {
        const auto connection = connectionWithQueuedEvents();
        if (connection >= 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    });
#endif
}

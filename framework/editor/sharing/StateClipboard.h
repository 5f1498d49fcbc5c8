#pragma once
// The system clipboard as the state sharing uses it: plain text in, plain text out. Tests and
// hosts without a clipboard put a replacement in its place for a while.
#include <juce_core/juce_core.h>

#include <functional>

namespace stateClipboard
{
struct Access
{
    std::function<void (const juce::String&)> copy;
    /** The clipboard's text; empty when it holds none. */
    std::function<juce::String()> read;
};

/** Puts text on the clipboard (the system's unless replaced). Message thread. */
void copy (const juce::String& text);

/** The clipboard's plain text, empty when it holds none. Outside input: whatever it returns is
    the caller's to check. Message thread. */
juce::String read();

/** Replaces the clipboard for its lifetime. */
class ScopedAccess
{
public:
    explicit ScopedAccess (Access replacement);
    ~ScopedAccess();

private:
    Access previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedAccess)
};
} // namespace stateClipboard

/*
 * Sends every clipboard copy and read through one process-wide Access: the system clipboard until
 * a ScopedAccess swaps in a replacement, then puts the previous one back when it is destroyed.
 */
#include "framework/editor/sharing/StateClipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace stateClipboard
{
namespace
{
    Access systemAccess()
    {
        return { [] (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); },
                 [] { return juce::SystemClipboard::getTextFromClipboard(); } };
    }

    Access& current()
    {
        static Access access = systemAccess();
        return access;
    }
} // namespace

void copy (const juce::String& text)
{
    // An Access whose copy function is empty makes this do nothing; read likewise returns an empty
    // string.
    if (current().copy)
        current().copy (text);
}

juce::String read() { return current().read ? current().read() : juce::String(); }

ScopedAccess::ScopedAccess (Access replacement) : previous (std::move (current()))
{
    current() = std::move (replacement);
}

ScopedAccess::~ScopedAccess() { current() = std::move (previous); }
} // namespace stateClipboard

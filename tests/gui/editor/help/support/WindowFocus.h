#pragma once
// Help mode polls only while the editor's window has the keyboard focus. A window asks for the
// focus when it is shown, but a request made before the X server mapped it is lost: ask again
// until the window has it.
#include "gui/support/GuiTest.h"

namespace kestrum::test
{
inline bool giveFocus (juce::Component& inWindow, int timeoutMs = 5000)
{
    return pumpUntil ([&]
    {
        auto* peer = inWindow.getPeer();
        if (peer == nullptr)
            return false;
        if (peer->isFocused())
            return true;
        inWindow.getTopLevelComponent()->toFront (true);
        pump (20);
        return peer->isFocused();
    }, timeoutMs);
}
} // namespace kestrum::test

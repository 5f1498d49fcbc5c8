#pragma once
// Input the harness does not send by itself: a wheel turned while modifier keys are held, and the
// wheel events an X server cannot carry (a trackpad's smooth or horizontal scrolling).
#include "gui/support/GuiTest.h"

namespace kestrum::test
{
/** Holds Shift, Ctrl and Alt (as flagged) down through the X server while it lives, so events
    sent meanwhile carry them as a user's would. */
class HeldModifiers
{
public:
    explicit HeldModifiers (juce::ModifierKeys modifiers);
    ~HeldModifiers();

private:
    juce::ModifierKeys modifiers;
};

/** A click and a drag with the modifier keys held down before the button goes down: the server
    has them in its state when it reports the press. */
void clickWith (juce::Component&, juce::Point<int> local, MouseButton button, juce::ModifierKeys modifiers);
void dragWith (juce::Component&, juce::Point<int> from, juce::Point<int> to, MouseButton button,
               juce::ModifierKeys modifiers);

/** Turns the wheel by whole notches with the modifiers held. */
void scrollWheelWith (juce::Component&, juce::Point<int> local, int notches, juce::ModifierKeys modifiers);

/** Moves the pointer there, then hands the window's peer a wheel event as JUCE's X backend does,
    but with details that X cannot express (smooth or horizontal). */
void sendWheel (juce::Component&, juce::Point<int> local, const juce::MouseWheelDetails& wheel);
} // namespace kestrum::test

#pragma once
// The base of every look-and-feel of the system: JUCE's V4 look (dark scheme) plus the editor's
// interface scale. Painters multiply their pixel sizes by scale; the owner writes it and then
// lays out and repaints (writing it notifies nobody).
#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
class ScalableLookAndFeel : public LookAndFeel_V4
{
public:
    float scale = 1.0f;
};
} // namespace juce

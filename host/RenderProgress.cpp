/*
 * Draws a single self-overwriting progress line: update stays silent before showAfterSeconds and
 * between refreshes, then rewrites the line after a carriage return, and finish blanks it.
 */
#include "RenderProgress.h"

RenderProgress::RenderProgress (std::ostream* o, double totalAudioSeconds) : out (o), total (totalAudioSeconds) {}

void RenderProgress::update (double done, double wall)
{
    if (out == nullptr || wall < showAfterSeconds || (lastShown >= 0.0 && wall - lastShown < refreshSeconds))
        return;
    lastShown = wall;
    const auto percent = total > 0.0 ? juce::jlimit (0, 100, (int) (100.0 * done / total)) : 100;
    const auto line = ("Rendering: " + juce::String (percent) + " %, " + juce::String (done / wall, 1)
                       + " s of audio per second").toStdString();
    *out << "\r" << line;
    // Spaces cover whatever remains of a longer previous line: 40 characters written over 42 get
    // two.
    if (line.size() < lineLength)
        *out << std::string (lineLength - line.size(), ' ');
    *out << std::flush;
    lineLength = line.size();
}

void RenderProgress::finish()
{
    if (out == nullptr || lineLength == 0)
        return;
    *out << "\r" << std::string (lineLength, ' ') << "\r" << std::flush;
    lineLength = 0;
}

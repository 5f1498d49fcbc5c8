#include "framework/editor/overlays/WindowOverlay.h"

WindowOverlay::WindowOverlay (const juce::String& titleToUse) : title (titleToUse) {}

WindowOverlay::~WindowOverlay() = default;

void WindowOverlay::paint (juce::Graphics& g) { paintWindow (g, title); }

void WindowOverlay::resized()
{
    corner = (int) (14.5f * scale);
    windowWidth = (int) (420.5f * scale);
    contentWidth = windowWidth - 2 * corner;
}

void WindowOverlay::setScale (float newScale)
{
    AbstractOverlay::setScale (newScale);
    lfButton.scale = newScale;
}

void WindowOverlay::paintWindow (juce::Graphics& g, const juce::String&)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (juce::Colour (0xffeeeeeeu));
    g.fillRoundedRectangle (0.0f, -10.0f, w, h + 10.0f, 0.0f * scale);

    // The title bar's shadow: at scale 1 four lines from the left edge, at the larger scales a
    // fifth, fainter one and the lines start one pixel in. Neither position nor width scales.
    const bool unitScale = scale == 1.0f;
    const juce::uint8 alphas[] = { 0x99, (juce::uint8) (unitScale ? 0x55 : 0x50), (juce::uint8) (unitScale ? 0x22 : 0x20),
                                   (juce::uint8) (unitScale ? 0x11 : 0x10), 0x09 };
    const int lines = unitScale ? 4 : 5;
    const float x0 = unitScale ? 0.0f : 1.0f;
    for (int i = 0; i < lines; ++i)
    {
        const auto y = 0.5f + (float) i;
        g.setColour (juce::Colours::black.withAlpha (alphas[i]));
        g.drawLine ({ x0, y, w - 0.5f, y });
    }

    g.setColour (juce::Colour (0xeeffffffu));
    g.drawLine ({ 0.0f, 0.5f, w, 0.5f });
}

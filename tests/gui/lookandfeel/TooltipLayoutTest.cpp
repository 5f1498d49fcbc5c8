// The two tooltip layouts: fonts, wrapping widths and justification at scales 1 and 1.5.
#include "framework/lookandfeel/FontCollection.h"
#include "framework/lookandfeel/TooltipLayout.h"
#include "gui/support/GuiTest.h"

using namespace kestrum::test;

namespace
{
// Long enough to wrap onto several lines at every width tested.
const juce::String longText = "Drag to change the band's centre frequency; double-click to type a value or "
                              "hold Ctrl while dragging for fine steps across the whole range.";

// Draws the layout on white with a 2-pixel margin, its size rounded up; it only keeps a picture.
juce::Image picture (const juce::TextLayout& layout, const juce::String& label)
{
    return renderCall ((int) std::ceil (layout.getWidth()) + 4, (int) std::ceil (layout.getHeight()) + 4,
                       [&] (juce::Graphics& g) { layout.draw (g, { 2, 2, layout.getWidth(), layout.getHeight() }); },
                       label, juce::Colours::white);
}

// Font height of the first run on the first line.
float lineHeight (const juce::TextLayout& layout)
{
    return layout.getLine (0).runs.getFirst()->font.getHeight();
}
} // namespace

TEST (TooltipLayout, ContextMenuTooltipsAreCentredFourteenPixelsAndAtMost200Wide)
{
    const auto layout = layoutTooltipText (longText, juce::Colours::black);
    picture (layout, "context-menu");
    ASSERT_GT (layout.getNumLines(), 2);
    // The width lies between 150 and 200, so the wrap uses most of the 200-pixel limit.
    EXPECT_LE (layout.getWidth(), 200.0f);
    EXPECT_GT (layout.getWidth(), 150.0f);
    EXPECT_FLOAT_EQ (lineHeight (layout), 14.0f);
    EXPECT_EQ (layout.getLine (0).runs.getFirst()->font.getTypefacePtr(), getRegularFont (14.0f).getTypefacePtr());

    // Centred: a shorter line starts further right than the longest one.
    float narrowest = 1e9f, widest = 0.0f, narrowestX = 0.0f, widestX = 0.0f;
    // Finds the narrowest and the widest line and where each starts.
    for (int i = 0; i < layout.getNumLines(); ++i)
    {
        const auto& line = layout.getLine (i);
        const auto width = line.getLineBoundsX().getLength();
        if (width < narrowest)
            narrowest = width, narrowestX = line.getLineBoundsX().getStart();
        if (width > widest)
            widest = width, widestX = line.getLineBoundsX().getStart();
    }
    // Skipped when the widths differ by 4 pixels or less. Example: widest 190 at x = 5 and
    // narrowest 150 means the narrowest should start near x = 25.
    if (widest - narrowest > 4.0f)
    {
        EXPECT_NEAR (narrowestX - widestX, (widest - narrowest) / 2.0f, 1.0f);
    }
}

TEST (TooltipLayout, OverlayTooltipsScaleTheirFontAndWidth)
{
    struct Case
    {
        float scale;
        float maximumWidth;
    };
    // The maximum width is 300 times the scale.
    for (const auto c : { Case { 1.0f, 300.0f }, Case { 1.5f, 450.0f } })
    {
        const auto layout = layoutOverlayTooltipText (longText, juce::Colours::black, c.scale);
        picture (layout, "overlay-" + juce::String (c.scale));
        EXPECT_LE (layout.getWidth(), c.maximumWidth) << c.scale;
        // Above 0.6 of the maximum, so the wrap width also scales.
        EXPECT_GT (layout.getWidth(), c.maximumWidth * 0.6f) << c.scale;
        EXPECT_FLOAT_EQ (lineHeight (layout), 14.0f * c.scale);
        for (int i = 0; i < layout.getNumLines(); ++i)
            EXPECT_NEAR (layout.getLine (i).getLineBoundsX().getStart(), 0.0f, 0.5f) << "not left-aligned";
    }

    // A single word does not wrap, so its width grows by the scale factor 1.5, within 1 pixel.
    const auto one = layoutOverlayTooltipText ("Undo", juce::Colours::black, 1.0f);
    const auto oneAndHalf = layoutOverlayTooltipText ("Undo", juce::Colours::black, 1.5f);
    EXPECT_NEAR (oneAndHalf.getWidth(), one.getWidth() * 1.5f, 1.0f);
}

// The scales and the logo, painted in software as they appear over the plot.
#include "framework/display/HorizontalRuler.h"
#include "framework/display/Logo.h"
#include "framework/display/VerticalRuler.h"
#include "framework/display/VerticalRuler2.h"
#include "gui/support/GuiTest.h"

#include <cmath>

using namespace kestrum::test;

namespace
{
const juce::Colour plotBackground (0xff2a2c2f);

// The rulers draw on the plot; a backdrop of the plot's colour shows them as the user sees them.
struct Backdrop : juce::Component
{
    // Sized to the content's right and bottom edges, so the content must have its bounds before
    // the backdrop is built; each test sets the ruler's bounds or the logo's size first.
    explicit Backdrop (juce::Component& content)
    {
        addAndMakeVisible (content);
        setSize (content.getRight(), content.getBottom());
    }
    // Every pixel test below relies on this fill being darker than the text, so only what the
    // content paints counts.
    void paint (juce::Graphics& g) override { g.fillAll (plotBackground); }
};

// Counts a pixel as label text only when its JUCE brightness, on a 0 to 1 scale, is above 0.45.
bool isText (juce::Colour c) { return c.getBrightness() > 0.45f; }
} // namespace

TEST (HorizontalRuler, LabelsSitUnderTheirFrequenciesAndStopShortOfTheRightEdge)
{
    HorizontalRuler ruler;
    ruler.setBounds (0, 0, 800, 27);
    ruler.setRanges (4.0f, 28800.0f, -130.0f, 10.0f);
    Backdrop backdrop (ruler);
    const auto image = snapshot (backdrop, "labels");

    // Each label sits centred on its frequency: a 24-pixel-wide window around the truncated x,
    // rows 4 to 23, must hold more than 10 text pixels.
    for (double f : { 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        const int x = (int) std::trunc (ruler.xForFrequency (f));
        EXPECT_GT (countWhere (image, isText, { x - 12, 4, 24, 20 }), 10) << f;
    }
    // Between labels there is nothing; beyond 20 kHz the next label would be 50 kHz, off the range.
    EXPECT_EQ (countWhere (image, isText, { (int) ruler.xForFrequency (28.0), 0, 10, 27 }), 0);
    // A 60-pixel strip starting 20 pixels right of the 20 kHz position must be empty.
    EXPECT_EQ (countWhere (image, isText, { (int) ruler.xForFrequency (20000.0) + 20, 0, 60, 27 }), 0);

    // A label within 15 pixels of the right edge is left out.
    ruler.setRanges (4.0f, 20400.0f, -130.0f, 10.0f);
    const auto clipped = snapshot (backdrop, "edge");
    // The last 30 columns of the 800-pixel ruler, 770 to 799, hold no text at this range.
    EXPECT_EQ (countWhere (clipped, isText, { 770, 0, 30, 27 }), 0);

    // Below 10 Hz there are no labels at all.
    ruler.setRanges (1.5f, 9.0f, -130.0f, 10.0f);
    EXPECT_EQ (countWhere (snapshot (backdrop, "below10Hz"), isText), 0);
}

TEST (HorizontalRuler, ReadOutIsWhiteBelowNyquistAndGreyAbove)
{
    HorizontalRuler ruler;
    ruler.setBounds (0, 0, 800, 27);
    ruler.setRanges (4.0f, 28800.0f, -130.0f, 10.0f);
    // With Nyquist at 24 kHz, the 1 kHz read-out lies below it and the 26 kHz one above it.
    ruler.nyquist = 24000.0f;
    ruler.markerVisible = true;
    Backdrop backdrop (ruler);

    // Takes the largest red channel in the area as the brightness of the read-out's text.
    auto brightestIn = [] (const juce::Image& image, juce::Rectangle<int> area) {
        juce::uint8 top = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                top = juce::jmax (top, image.getPixelAt (x, y).getRed());
        return top;
    };

    ruler.markerValue = 1000.0f;
    const auto below = snapshot (backdrop, "1kHz");
    const int x1k = (int) ruler.xForFrequency (1000.0);
    // A red value of at least 0xf0 means the text is close to white.
    EXPECT_GE (brightestIn (below, { x1k - 20, 6, 40, 18 }), 0xf0);
    // The box is the dark read-out colour and its tip points up at the frequency.
    EXPECT_GT (countWhere (below, near (juce::Colour (0xff99ccff).withMultipliedSaturation (0.5f).withMultipliedBrightness (0.3f), 3),
                           { x1k - 23, 4, 46, 20 }), 200);

    // At the plot's left end the box stops 34 pixels in, and below 4.4 Hz its tip points left.
    const auto readout = juce::Colour (0xff99ccff).withMultipliedSaturation (0.5f).withMultipliedBrightness (0.3f);
    ruler.markerValue = 4.0f;
    const auto left = snapshot (backdrop, "4Hz");
    EXPECT_GT (countWhere (left, near (readout, 3), { 11, 4, 46, 20 }), 500);
    // Columns 9 to 13 and rows 9 to 14 lie left of where the box starts, so read-out pixels there
    // belong to the tip.
    EXPECT_GT (countWhere (left, near (readout, 3), { 9, 9, 5, 6 }), 5) << "the tip pointing left";
    EXPECT_EQ (countWhere (left, near (readout, 3), { 30, 0, 8, 4 }), 0) << "no tip pointing up";

    ruler.markerValue = 26000.0f;
    const auto above = snapshot (backdrop, "26kHz");
    const int x26k = (int) ruler.xForFrequency (26000.0);
    // At 26 kHz the text's red peaks within 2 of 0x73, a grey well short of the 0xf0 seen at 1
    // kHz.
    EXPECT_NEAR (brightestIn (above, { x26k - 20, 6, 40, 18 }), 0x73, 2);
}

TEST (VerticalRuler, LevelLabelsEvery10dBAndNoneInTheBottomBand)
{
    VerticalRuler ruler;
    ruler.setBounds (0, 0, 53, 500);
    ruler.setRanges (4.0f, 28800.0f, -130.0f, 10.0f);
    ruler.markerVisible = true;
    ruler.markerValue = -45.0f;
    Backdrop backdrop (ruler);
    const auto image = snapshot (backdrop, "levels");

    // Steps from 0 dB down to -120 dB in 10 dB steps, giving 13 levels.
    for (int level = 0; level >= -120; level -= 10)
    {
        const int y = (int) ruler.yForLevel (level);
        const int found = countWhere (image, isText, { 8, y - 7, 27, 14 });
        // With a 500-pixel ruler, a label whose y falls in the bottom 150 pixels must not be
        // drawn; every level above that must show more than 5 text pixels.
        if (y <= 500 - 150)
            EXPECT_GT (found, 5) << level;
        else
            EXPECT_EQ (found, 0) << level;
    }

    // The read-out box at -45 dB with its tip pointing right, into the plot.
    const int ym = (int) ruler.yForLevel (-45.0);
    EXPECT_GT (countWhere (image, isText, { 20, ym - 8, 30, 16 }), 5);
    // Column 49 is near the right edge of the 53-pixel ruler, so the read-out colour there shows
    // the tip reaching towards the plot.
    EXPECT_TRUE (coloursNear (image.getPixelAt (49, ym), juce::Colour (0xff99ccff).withMultipliedSaturation (0.5f).withMultipliedBrightness (0.3f), 3));
}

TEST (VerticalRuler2, ResponseLabelsEvery3dB)
{
    VerticalRuler2 ruler;
    ruler.setBounds (0, 0, 21, 500);
    ruler.setRanges (4.0f, 28800.0f, -33.0f, 9.0f);
    Backdrop backdrop (ruler);
    const auto image = snapshot (backdrop, "response");
    // The response labels are reddish: red above 0x80 and more than 0x20 above blue, which the
    // plain brightness test could not tell apart from other text.
    auto isLabel = [] (juce::Colour c) { return c.getRed() > 0x80 && c.getRed() > c.getBlue() + 0x20; };

    for (int level : { 6, 0, -9, -15 })
        EXPECT_GT (countWhere (image, isLabel, { 0, (int) ruler.yForLevel (level) - 7, 21, 14 }), 5) << level;
    // The band from the top down to 8 pixels above the 6 dB label's position must hold no label
    // pixels.
    EXPECT_EQ (countWhere (image, isLabel, { 0, 0, 21, (int) ruler.yForLevel (6) - 8 }), 0) << "the top end is not labelled";
}

TEST (Logo, MarkAndNamesSitInTheirPlaces)
{
    for (float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        Logo logo;
        logo.scale = scale;
        // The sizes are truncated: at 1.5 the logo is 225 by 222.
        logo.setSize ((int) (150.5f * scale), (int) (148.5f * scale));
        Backdrop backdrop (logo);
        const auto image = snapshot (backdrop, "scale" + juce::String (scale));

        // Expected positions are truncated the same way. At 1.5, cx = 117 and base = 222 - 60 =
        // 162.
        auto t = [scale] (float v) { return (int) (scale * v); };
        const int cx = t (78.5f), base = logo.getHeight() - t (40.5f);
        const juce::Rectangle<int> markArea (cx - t (40.5f), base - t (75.5f), t (80.5f), t (49.5f));

        auto isMark = [] (juce::Colour c) { return c.getBrightness() > 0.8f; };
        const auto markBounds = boundsWhere (image, isMark, markArea);
        EXPECT_GT (markBounds.getWidth(), t (70.0f)) << "the mark fills its area's width";
        EXPECT_NEAR (markBounds.getCentreX(), cx, 2 * scale);

        // "KESTRUM" on its baseline under the mark, centred; "VELMORA LABS" dark between them.
        const auto name = boundsWhere (image, isMark, { 0, base, logo.getWidth(), logo.getHeight() - base });
        EXPECT_NEAR (name.getCentreX(), cx, 3 * scale);
        EXPECT_NEAR (name.getBottom(), base + t (22.5f), 2 * scale);
        auto isMaker = [] (juce::Colour c) { return c.getRed() > 0x48 && c.getRed() < 0x70; };
        // Red between 0x48 and 0x70 picks out the dark name: a 13-pixel-high strip starting 18
        // scaled pixels above the baseline needs more than 30 such pixels.
        EXPECT_GT (countWhere (image, isMaker, { 0, base - t (18.0f), logo.getWidth(), t (13.0f) }), 30);
    }
}

TEST (Logo, EmbeddedMarkIsAClosedPathOfSeveralParts)
{
    Logo logo;
    const auto& mark = logo.getMark();
    EXPECT_FALSE (mark.isEmpty());
    EXPECT_TRUE (mark.isUsingNonZeroWinding());
    EXPECT_GT (mark.getBounds().getWidth(), 1.5f * mark.getBounds().getHeight()) << "a wide mark, like its area";
    int parts = 0;
    for (juce::Path::Iterator i (mark); i.next();)
        parts += i.elementType == juce::Path::Iterator::startNewSubPath;
    EXPECT_EQ (parts, 5);
}

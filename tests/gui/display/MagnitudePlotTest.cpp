// What the plot draws, read back from the GL frame: background, curves, fills, grid and markers.
// The alphas are put at their targets at once, so each frame shows the settled picture.
#include "framework/display/MagnitudePlot.h"
#include "framework/lookandfeel/ColourPalette.h"
#include "gui/support/GuiTest.h"

#include <cmath>
#include <map>

using namespace kestrum::test;

namespace
{
// The frame is one pixel taller than its content, leaving a strip that the window paints itself.
struct Frame : juce::Component
{
    explicit Frame (juce::Component& content)
    {
        addAndMakeVisible (content);
        setSize (content.getWidth(), content.getHeight() + 1);
    }

    // The content's GL context watches its parents; it must not see this one deleted.
    ~Frame() override { removeAllChildren(); }
};

struct SnappedPlot : MagnitudePlot
{
    juce::String brokenProgram;

    // Shuts down GL while the object is still a SnappedPlot, so the render and loadShaderSource
    // overrides remain in place.
    ~SnappedPlot() override { shutdownOpenGL(); }

    void render() override
    {
        {
            // The layer list is read and the animators are written under plotLock, before the base
            // render uses them.
            const juce::ScopedLock lock (plotLock);
            // Each of the four animators takes its layer's current alpha at once, so no fade is
            // ever seen; a row with no layer gets 0.
            for (int i = 0; i < 4; ++i)
                layerAlphaAnimators[(size_t) i]->value = i < layers.size() ? layers[i]->getAlpha() : 0.0f;
        }
        MagnitudePlot::render();
    }

    juce::String loadShaderSource (const char* name) override
    {
        auto source = MagnitudePlot::loadShaderSource (name);
        // "void main() {body}" becomes a main that calls an undefined function, followed by
        // unused() holding the old body, so only the named program fails to compile.
        return brokenProgram == name ? source.replace ("void main()", "void main() { undefinedCall(); }\nvoid unused()") : source;
    }
};

// A 400×300 plot with four layers styled as the display styles them: level L at
// y = (30 - L)·5, so 0 dB lies on row 150; 20 Hz to 20 kHz over the width; no masks.
struct PlotFixture : ::testing::Test
{
    // layers is declared after plot, so it is destroyed first; the destructor body must therefore
    // shut down GL while the layers still exist.
    SnappedPlot plot;
    std::array<PlotLayer, 4> layers;
    std::unique_ptr<Frame> frame;
    std::unique_ptr<TestWindow> window;

    PlotFixture()
    {
        const auto spectrum = colourPalette::lightBlue.withMultipliedSaturation (0.5f);
        const juce::Colour colours[] = { colourPalette::lightOrange, colourPalette::lightOrange, spectrum, spectrum };
        const float thickness[] = { 1.25f, 0.5f, 0.9f, 0.9f };
        for (size_t r = 0; r < layers.size(); ++r)
        {
            auto& layer = layers[r];
            layer.setCentred (false);
            layer.setInverted (true);
            layer.setRange (-30.0f, 30.0f, 20.0f, 20000.0f);
            layer.setOffset (-30.0f);
            layer.setLineColour (colours[r]);
            layer.setLineThickness (thickness[r]);
            plot.addLayer (&layer);
        }
        plot.setSize (400, 300);
        plot.setPlotArea ({ 0, 0, 400, 300 });
        plot.setRanges (10.0f, 20000.0f, -60.0f, 0.0f);
    }

    ~PlotFixture() override
    {
        // The window goes first so the GL context is detached from a live component tree, then GL
        // is shut down while the layers are alive.
        window.reset();
        plot.shutdownOpenGL();
    }

    void show()
    {
        frame = std::make_unique<Frame> (plot);
        window = std::make_unique<TestWindow> (*frame);
        plot.resized();
    }

    void setFlat (int row, double level)
    {
        // The two points span from 10 Hz to 30 kHz, beyond both ends of the plotted range, so
        // every column gets the same level.
        const double f[] = { 10.0, 30000.0 }, v[] = { level, level };
        layers[(size_t) row].setData (f, v, 2);
    }

    juce::Image frameShown (const juce::String& label) { return grabGlFrame (plot.openGLContext, label); }

    // Maps 10 Hz to column 0 and 20 kHz to column 400 on a log scale. For example, 150 Hz gives
    // 400·ln 15 / ln 2000 ≈ 142.5, truncated to 142.
    int columnOf (double hz) const { return (int) (400.0 * std::log (hz / 10.0) / std::log (2000.0)); }
};

juce::Colour mostCommon (const juce::Image& image)
{
    // Samples every third pixel in each direction and counts exact ARGB values. If two colours
    // tie, max_element keeps the first in map order, which is the lower ARGB.
    std::map<juce::uint32, int> counts;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            ++counts[image.getPixelAt (x, y).getARGB()];
    return juce::Colour (std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })->first);
}

float colourDistance (juce::Colour a, juce::Colour b)
{
    // Sums the red, green and blue differences and ignores alpha, giving a value from 0 to 765.
    return (float) (std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()));
}

int brightestRow (const juce::Image& image, int x, int from, int to)
{
    // The scan is inclusive at both ends. The strict > keeps the topmost row when several rows are
    // equally bright.
    int best = from;
    for (int y = from; y <= to; ++y)
        if (image.getPixelAt (x, y).getPerceivedBrightness() > image.getPixelAt (x, best).getPerceivedBrightness())
            best = y;
    return best;
}
} // namespace

TEST_F (PlotFixture, BackgroundFollowsTheContrastSetting)
{
    show();
    EXPECT_EQ (plot.getBackgroundColour(), juce::Colour (0xff2a2c2f));
    EXPECT_COLOUR_NEAR (mostCommon (frameShown ("normal")), juce::Colour (0xff2a2c2f), 1);

    plot.setHighContrast (true);
    EXPECT_COLOUR_NEAR (mostCommon (frameShown ("highContrast")), juce::Colour (0xff232527), 1);
}

TEST_F (PlotFixture, SpectrumLineIsDrawnOnItsRowWithTheFillBelowAndFadedEdges)
{
    layers[3].on = true;
    setFlat (3, 0.0);
    show();
    const auto image = frameShown ("outAt0dB");
    const auto background = juce::Colour (0xff2a2c2f);

    // Row 120 lies above the 0 dB line on row 150, so it shows background; row 215 lies below it,
    // inside the fill.
    const int x = columnOf (150.0); // between grid lines
    const int lineRow = brightestRow (image, x, 100, 200);
    EXPECT_NEAR (lineRow, 150, 1);
    const auto line = image.getPixelAt (x, lineRow);
    EXPECT_GT (line.getBlue(), line.getRed() + 15) << "light blue";
    EXPECT_GT (line.getPerceivedBrightness(), 0.6f);

    EXPECT_COLOUR_NEAR (image.getPixelAt (x, 120), background, 2);
    const auto fill = image.getPixelAt (x, 215);
    EXPECT_GT (fill.getBlue(), background.getBlue() + 8) << "the fill below the line";
    EXPECT_LT (fill.getPerceivedBrightness(), line.getPerceivedBrightness());

    // The outermost columns are faded out to the background.
    EXPECT_COLOUR_NEAR (image.getPixelAt (0, 215), background, 3);
    EXPECT_COLOUR_NEAR (image.getPixelAt (399, 215), background, 3);
    // Column 10 is already past the edge fade, so it shows the full fill.
    EXPECT_COLOUR_NEAR (image.getPixelAt (10, 215), fill, 3);
}

TEST_F (PlotFixture, DimmedLayerIsDrawnAtAboutFortyPercent)
{
    layers[3].on = true;
    setFlat (3, 0.0);
    show();
    const int x = columnOf (150.0);
    const auto background = juce::Colour (0xff2a2c2f);
    const float full = colourDistance (frameShown ("full").getPixelAt (x, 170), background);

    layers[3].setDimmed (true);
    const float dimmed = colourDistance (frameShown ("dimmed").getPixelAt (x, 170), background);
    // The ratio of distances from the background measures the dimmed layer's strength: 0.4 ± 0.15.
    EXPECT_NEAR (dimmed / full, 0.4f, 0.15f);
}

TEST_F (PlotFixture, GridLinesAndDashedMarkersAtTheirIntensities)
{
    show();
    const auto image = frameShown ("grid");

    // Level lines every 10 dB at 32/255 of a light grey over the background.
    const int x = columnOf (150.0);
    const auto level = image.getPixelAt (x, brightestRow (image, x, 140, 160));
    // 0x2a is 42; 42 + 198·32/255 in integer maths is 42 + 24 = 66.
    EXPECT_NEAR (level.getRed(), 0x2a + (240 - 0x2a) * 32 / 255, 3);

    // The 20 Hz marker: two pixels on, two off, at 59/255.
    const int marker = (int) std::trunc (400.0 * std::log10 (2.0) / std::log10 (2000.0));
    int on = 0;
    for (int y = 52; y < 92; ++y) // clear of the level lines
    {
        // 0x40 (64) separates lit pixels, expected at 42 + 198·59/255 = 87, from background at 42.
        // Rows 52 to 95 avoid the level lines at rows 50 and 100, which sit at 66.
        const bool lit = image.getPixelAt (marker, y).getRed() > 0x40;
        // A period of four pixels: the pixel four rows down matches this one, and the pixel two
        // rows down is the opposite.
        EXPECT_EQ (lit, image.getPixelAt (marker, y + 4).getRed() > 0x40) << y;
        EXPECT_NE (lit, image.getPixelAt (marker, y + 2).getRed() > 0x40) << y;
        on += lit ? 1 : 0;
        if (lit)
        {
            EXPECT_NEAR (image.getPixelAt (marker, y).getRed(), 0x2a + (240 - 0x2a) * 59 / 255, 3) << y;
        }
    }
    // Half of the 40 rows scanned are lit.
    EXPECT_EQ (on, 20);
}

TEST_F (PlotFixture, BrokenLineProgramLeavesTheGridDrawn)
{
    plot.brokenProgram = OpenGLPlot::lineShaderName;
    layers[3].on = true;
    setFlat (3, 0.0);
    show();
    const auto image = frameShown ("brokenLineProgram");
    EXPECT_FALSE (plot.hasLineProgram());
    EXPECT_TRUE (plot.hasRulerProgram());

    const int x = columnOf (150.0);
    EXPECT_NEAR (image.getPixelAt (x, brightestRow (image, x, 140, 160)).getRed(), 0x2a + (240 - 0x2a) * 32 / 255, 3);
    // With the line program broken, the spectrum's fill below the line is missing too.
    EXPECT_COLOUR_NEAR (image.getPixelAt (x, 215), juce::Colour (0xff2a2c2f), 2) << "no curve without its program";
    EXPECT_EQ (plot.getGlErrorCount(), 0);
}

TEST_F (PlotFixture, CrosshairFollowsTheRealMouse)
{
    show();
    moveMouse (plot, { 200, 80 });
    plot.setCrosshairEnabled (true);
    // Jumps the crosshair fade to its target so the first grabbed frame shows it at full strength.
    plot.finishAnimations();
    auto image = frameShown ("crosshair");

    // A light line through the mouse's column below it, and through its row to its left.
    const auto background = juce::Colour (0xff2a2c2f);
    // (200,100) lies below the mouse in its column, and (150,80) lies to its left in its row.
    EXPECT_GT (image.getPixelAt (200, 100).getRed(), 0xa0);
    EXPECT_GT (image.getPixelAt (150, 80).getRed(), 0xa0);
    EXPECT_COLOUR_NEAR (image.getPixelAt (columnOf (150.0), 125), background, 3);

    // The render thread sees the position the message thread read: the line moves with the mouse.
    moveMouse (plot, { 300, 60 });
    plot.updateMousePosition();
    plot.finishAnimations();
    image = frameShown ("moved");
    EXPECT_GT (image.getPixelAt (300, 100).getRed(), 0xa0);
    EXPECT_LT (image.getPixelAt (200, 100).getRed(), 0x60);

    // Outside the plot's area less its bottom strip the crosshair goes.
    moveMouse (plot, { 300, 250 });
    plot.updateMousePosition();
    plot.finishAnimations();
    image = frameShown ("bottomStrip");
    // The fifth animator, after the four layer ones, is at 0 once the mouse is in the bottom
    // strip.
    EXPECT_EQ (plot.getAnimators()[4].value, 0.0);
    EXPECT_LT (image.getPixelAt (300, 200).getRed(), 0x60);
}

TEST (MagnitudePlot, LayerAddedTwiceIsPackedIntoBothRows)
{
    MagnitudePlot plot;
    PlotLayer layer;
    layer.setCentred (false);
    layer.setRange (-30.0f, 30.0f, 20.0f, 20000.0f);
    plot.addLayer (&layer);
    plot.addLayer (&layer);
    ASSERT_EQ (plot.getNumLayers(), 2);
    plot.setPlotArea ({ 0, 0, 400, 300 });
    plot.setSize (400, 300);

    const double f[] = { 10.0, 30000.0 }, v[] = { 6.0, 6.0 };
    layer.setData (f, v, 2);
    // At 300 pixels over 60 dB there are 5 pixels per dB, so a flat 6 dB becomes -30.
    EXPECT_EQ (layer.getPixelValues()[10], -6.0f * 5.0f);

    const auto data = plot.getDataImage();
    const auto expected = MagnitudePlot::packPixelValue (-30.0f);
    // Both rows that the one layer occupies hold the same packed value.
    for (int row : { 0, 1 })
        EXPECT_EQ (data.getPixelAt (10, row).getARGB(), expected) << row;
    EXPECT_EQ (data.getPixelAt (10, 2).getARGB(), 0u) << "a row nobody owns stays clear";
    plot.shutdownOpenGL();
}

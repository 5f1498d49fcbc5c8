// The display's picture against pictures kept in reference/, taken from the earlier full-screen
// line program: the plot's programs may change how they compute, not what the user sees. Each
// picture holds all four layers (steep spectrum peaks included), the band colours and the
// crosshair. A missing reference is written to test-images/ and the test fails.
#include "framework/display/FrequencyMagnitudeDisplay.h"
#include "gui/support/GuiTest.h"

#include <cmath>
#include <cstdio>

#ifndef KESTRUM_DISPLAY_REFERENCE_DIR
 #error "built with KESTRUM_DISPLAY_REFERENCE_DIR (tests/CMakeLists.txt)"
#endif

using namespace kestrum::test;

namespace
{
struct Frame : juce::Component
{
    explicit Frame (juce::Component& content)
    {
        addAndMakeVisible (content);
        setSize (content.getWidth(), content.getHeight() + 1);
    }
    ~Frame() override { removeAllChildren(); }
};

bool showSettled (MagnitudePlot& plot)
{
    for (int i = 0; i < 2; ++i)
    {
        const int frame = plot.getFrameCount();
        plot.finishAnimations();
        if (! pumpUntil ([&] { return plot.getFrameCount() > frame; }, 20000))
            return false;
    }
    return true;
}

// A bell response, its band, and two spectra with sharp alternating peaks (steep segments and
// narrow tips are where a line program's distance to the curve is hardest).
void feedCurves (FrequencyMagnitudeDisplay& display)
{
    std::vector<double> f, response, band, in, out;
    for (int i = 0; i < 700; ++i)
    {
        const double hz = 5.0 * std::pow (28800.0 / 5.0, i / 699.0);
        const double octaves = std::log2 (hz / 1000.0);
        f.push_back (hz);
        response.push_back (-9.0 * std::exp (-octaves * octaves));
        band.push_back (response.back() - 1.0);
        const double tilt = -3.0 * octaves;
        const double peaks = (i % 37 == 0 ? 30.0 : 0.0) + ((i / 5) % 2 == 0 ? 4.0 : -4.0);
        in.push_back (-45.0 + tilt + 8.0 * std::sin (i * 0.05) + peaks);
        out.push_back (in.back() + response.back() - 12.0);
    }
    for (int row = 0; row < 4; ++row)
    {
        const auto& values = row == 0 ? response : row == 1 ? band : row == 2 ? in : out;
        display.getLayer (row).setData (f.data(), values.data(), (int) f.size());
    }
}

struct Difference
{
    double mean = 0.0;
    int largest = 0, beyondTwo = 0, pixels = 0;
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (int c : { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                           std::abs (p.getBlue() - q.getBlue()) })
            {
                sum += c;
                d.largest = juce::jmax (d.largest, c);
                d.beyondTwo += c > 2 ? 1 : 0;
            }
            ++d.pixels;
        }
    d.mean = sum / (3.0 * juce::jmax (1, d.pixels));
    return d;
}

void expectReferencePicture (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (image.isValid());
    const auto file = juce::File (KESTRUM_DISPLAY_REFERENCE_DIR).getChildFile (name + ".png");
    const auto reference = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (reference.isValid()) << "no reference " << file.getFullPathName() << "; this run's picture is in test-images/";
    ASSERT_EQ (reference.getBounds(), image.getBounds());

    const auto d = compare (image, reference);
    std::printf ("%s: mean difference %.3f, largest %d, channels beyond 2: %d of %d\n", name.toRawUTF8(), d.mean,
                 d.largest, d.beyondTwo, 3 * d.pixels);
    // Within a grey level or two: the dither alone moves a channel by one.
    EXPECT_LT (d.mean, 0.5) << name;
    EXPECT_LT (d.beyondTwo, d.pixels / 1000) << name << " (largest difference " << d.largest << ")";
}
} // namespace

TEST (PlotPicture, DisplayWithEveryLayerAndTheCrosshair)
{
    FrequencyMagnitudeDisplay display;
    display.setRanges (-130.0f, 10.0f, 4.0f, 198000.0f);
    display.setSize (720, 460);
    display.setRanges (-130.0f, 10.0f, 4.0f, 26460.0f);
    display.setAnalyserShown (FrequencyMagnitudeDisplay::outRow, true);
    display.setBandEdges (700.0f, 1400.0f);
    feedCurves (display);

    Frame frame (display);
    TestWindow window (frame);
    moveMouse (display, { 260, 120 });
    display.getPlot().setCrosshairEnabled (true);
    ASSERT_TRUE (showSettled (display.getPlot()));
    expectReferencePicture (grabGlFrame (display.getPlot().openGLContext, "display"), "display");
}

TEST (PlotPicture, DimmedAtScaleOneAndAHalfOnANarrowPlot)
{
    FrequencyMagnitudeDisplay display;
    display.setRanges (-130.0f, 10.0f, 4.0f, 198000.0f);
    display.setScale (1.5f);
    display.setSize (520, 330);
    display.setRanges (-130.0f, 10.0f, 4.0f, 26460.0f);
    display.setAnalyserShown (FrequencyMagnitudeDisplay::outRow, true);
    display.setBandEdges (300.0f, 3000.0f);
    display.setDimmed (true);
    feedCurves (display);

    Frame frame (display);
    TestWindow window (frame);
    moveMouse (display, { 500, 300 }); // away from the plot's curve area: no crosshair
    ASSERT_TRUE (showSettled (display.getPlot()));
    expectReferencePicture (grabGlFrame (display.getPlot().openGLContext, "dimmed"), "dimmed");
}

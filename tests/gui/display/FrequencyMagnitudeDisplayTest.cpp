// The whole display in a real window: layout, ranges, styles, the scales and logo over the GL
// frame, and tearing it down and building it again.
#include "framework/display/FrequencyMagnitudeDisplay.h"
#include "framework/display/AnalyzerCurve.h"
#include "gui/support/GuiTest.h"

#include <atomic>
#include <cmath>
#include <memory>

using namespace kestrum::test;

namespace
{
// An opaque GL component that fills its window keeps JUCE from painting the window itself, which
// the test window waits for: a strip below it is left to the window.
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

// The alphas fade by a fraction of the way each frame, a smaller one the longer a frame takes, so
// on a loaded software renderer a fade can take many seconds: the tests ask for the settled look.
bool showSettled (MagnitudePlot& plot)
{
    // A frame may already be under way; the one after it shows the settled alphas for sure.
    for (int i = 0; i < 2; ++i)
    {
        const int frame = plot.getFrameCount();
        plot.finishAnimations();
        if (! pumpUntil ([&] { return plot.getFrameCount() > frame; }, 20000))
            return false;
    }
    return true;
}

// Curves as the product editor makes them: a bell response, its band, and two spectra.
void feedCurves (FrequencyMagnitudeDisplay& display, double phase)
{
    std::vector<double> f, response, band, in, out;
    for (int i = 0; i < 600; ++i)
    {
        const double hz = 5.0 * std::pow (28800.0 / 5.0, i / 599.0);
        const double octaves = std::log2 (hz / (1000.0 * std::exp2 (std::sin (phase)))) ;
        f.push_back (hz);
        response.push_back (-9.0 * std::exp (-octaves * octaves));
        band.push_back (-9.0 * std::exp (-octaves * octaves) - 1.0);
        const double tilt = -3.0 * std::log2 (hz / 1000.0);
        in.push_back (-40.0 + tilt + 6.0 * std::sin (i * 0.07 + phase));
        out.push_back (in.back() + response.back());
    }
    display.getLayer (0).setData (f.data(), response.data(), (int) f.size());
    display.getLayer (1).setData (f.data(), band.data(), (int) f.size());
    display.getLayer (2).setData (f.data(), in.data(), (int) f.size());
    display.getLayer (3).setData (f.data(), out.data(), (int) f.size());
}
} // namespace

TEST (FrequencyMagnitudeDisplay, ShowsCurvesScalesAndLogo)
{
    FrequencyMagnitudeDisplay display;
    display.setRanges (-130.0f, 10.0f, 4.0f, 198000.0f);
    display.setSize (1050, 831);
    display.setRanges (-130.0f, 10.0f, 4.0f, 26460.0f);
    display.setAnalyserShown (FrequencyMagnitudeDisplay::outRow, true);
    display.setBandEdges (700.0f, 1400.0f);
    feedCurves (display, 0.0);

    Frame frame (display);
    TestWindow window (frame);
    ASSERT_TRUE (showSettled (display.getPlot()));
    const auto image = grabGlFrame (display.getPlot().openGLContext, "display");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (display.getPlot().getGlErrorCount(), 0);

    // The scales and the logo are painted into the GL frame over the curves.
    auto isText = [] (juce::Colour c) { return c.getBrightness() > 0.6f; };
    const auto& ruler = display.getHorizontalRuler();
    const int x1k = (int) ruler.xForFrequency (1000.0);
    EXPECT_GT (countWhere (image, isText, { x1k - 12, ruler.getY() + 4, 24, 20 }), 10) << "the 1k label";
    const auto& logo = display.getLogo();
    EXPECT_GT (countWhere (image, isText, logo.getBounds().removeFromBottom (40)), 100) << "KESTRUM";
    const auto& levels = display.getVerticalRuler();
    EXPECT_GT (countWhere (image, isText, { 0, (int) levels.yForLevel (-50.0) - 7, 40, 14 }), 5) << "the -50 label";

    // The response line at 0 dB outside the band lies on the response scale's 0.
    const int x100 = (int) ruler.xForFrequency (100.0);
    const int zero = (int) display.getResponseRuler().yForLevel (0.0);
    EXPECT_GT (image.getPixelAt (x100, zero).getPerceivedBrightness(), 0.55f);

    // What the screen shows is what the frame holds.
    const auto screen = captureScreen (display.getScreenBounds(), "screen");
    EXPECT_COLOUR_NEAR (screen.getPixelAt (x1k, ruler.getY() + 14), image.getPixelAt (x1k, ruler.getY() + 14), 4);
}

TEST (FrequencyMagnitudeDisplay, LayoutAtScale125For800By500)
{
    FrequencyMagnitudeDisplay display;
    display.setScale (1.25f);
    display.setSize (800, 500);

    EXPECT_EQ (display.getLogo().getBounds(), juce::Rectangle<int> (3, 315, 188, 185));
    EXPECT_EQ (display.getHorizontalRuler().getBounds(), juce::Rectangle<int> (0, 305, 800, 33));
    EXPECT_EQ (display.getVerticalRuler().getBounds(), juce::Rectangle<int> (-14, 0, 65, 500));
    EXPECT_EQ (display.getResponseRuler().getBounds(), juce::Rectangle<int> (35, 0, 25, 500));
    EXPECT_EQ (display.getPlot().getBounds(), juce::Rectangle<int> (0, 0, 800, 500));
    EXPECT_EQ (display.getPlot().getPlotArea(), juce::Rectangle<int> (0, 0, 800, 500)) << "trunc (0.625) is 0";
    for (auto* part : std::initializer_list<ScalableComponent*> { &display.getLogo(), &display.getHorizontalRuler() })
        EXPECT_EQ (part->scale, 1.25f);
    EXPECT_EQ (display.getPlot().getScale(), 1.25f);

    const auto grid = display.getPlot().getGridMask();
    EXPECT_EQ (grid.fadeLeft, 43);
    EXPECT_EQ (grid.fadeBottom, 63);
    EXPECT_EQ (grid.marginLeft, 58);
    EXPECT_EQ (grid.marginBottom, 188);

    const auto band = display.getLayer (1).getMask();
    EXPECT_EQ (band.fadeLeft, 125);
    EXPECT_EQ (band.marginLeft, 33);
    EXPECT_EQ (band.marginBottom, 193);
    EXPECT_EQ (display.getLayer (1).getLineThickness(), 0.5f * 1.25f);
    EXPECT_EQ (display.getLayer (0).getLineThickness(), 1.25f * 1.25f);

    // At scale 2 the plot area is inset by one pixel.
    display.setScale (2.0f);
    EXPECT_EQ (display.getPlot().getPlotArea(), juce::Rectangle<int> (1, 1, 799, 499));
}

TEST (FrequencyMagnitudeDisplay, RangesReachTheScalesPlotAndLayers)
{
    FrequencyMagnitudeDisplay display;
    display.setSize (800, 500);
    display.setRanges (-130.0f, 10.0f, 4.0f, 198000.0f);

    const auto& response = display.getResponseRuler();
    EXPECT_NEAR (response.dbMin, -33.0f, 1.0e-4f);
    EXPECT_NEAR (response.dbMax, 9.0f, 1.0e-4f);
    EXPECT_EQ (display.getVerticalRuler().dbMin, -130.0f);
    EXPECT_EQ (display.getHorizontalRuler().fMax, 198000.0f);
    for (int row : { 0, 1 })
    {
        EXPECT_NEAR (display.getLayer (row).getYMin(), -39.0f, 1.0e-4f);
        EXPECT_NEAR (display.getLayer (row).getYMax(), 3.0f, 1.0e-4f);
        EXPECT_EQ (display.getLayer (row).getOffset(), -9.0f);
    }
    EXPECT_EQ (display.getLayer (3).getYMin(), -130.0f);
    EXPECT_EQ (display.getLayer (3).getOffset(), -10.0f);

    // The same ranges again change nothing and repaint nothing.
    display.getResponseRuler().dbMin = 123.0f; // only a call that takes new ranges overwrites it
    display.setRanges (-130.0f, 10.0f, 4.0f, 198000.0f);
    EXPECT_EQ (display.getResponseRuler().dbMin, 123.0f);

    // The band edges become plot pixels on the display's logarithmic scale.
    display.setBandEdges (100.0f, 1000.0f);
    const float expected = 800.0f * std::log (1000.0f / 4.0f) / std::log (198000.0f / 4.0f);
    EXPECT_NEAR (display.getPlot().getBandUpperX(), expected, 0.01f);
}

TEST (FrequencyMagnitudeDisplay, DimmingFadesLayersAndScalesButNotTheLogo)
{
    FrequencyMagnitudeDisplay display;
    display.setSize (600, 400);
    display.setRanges (-130.0f, 10.0f, 4.0f, 26460.0f);
    feedCurves (display, 0.5);

    Frame frame (display);
    TestWindow window (frame);
    ASSERT_TRUE (showSettled (display.getPlot()));
    const auto before = grabGlFrame (display.getPlot().openGLContext, "undimmed");

    // Dimming is a fade: the first frame that moves the alphas moves them part of the way, at most
    // 0.2. It is watched on the render thread, frame by frame: a frame already under way when
    // dimming starts moves nothing, and neither may the first one after a pause (the step shrinks
    // as the time since the last frame grows), so "the next frame" can be two or three frames on.
    auto& plot = display.getPlot();
    const auto firstMove = std::make_shared<std::atomic<double>> (1.0);
    plot.setFrameObserver ([&plot, firstMove] (double) {
        const double value = plot.getAnimators()[0].value;
        if (firstMove->load() == 1.0)
            firstMove->store (value);
    });
    display.setDimmed (true);
    const bool moved = pumpUntil ([&] { return firstMove->load() < 1.0; }, 20000);
    plot.setFrameObserver (nullptr);
    ASSERT_TRUE (moved) << "no frame faded the layers";
    EXPECT_GE (firstMove->load(), 0.8 - 1.0e-9);

    ASSERT_TRUE (showSettled (display.getPlot()));
    const auto after = grabGlFrame (display.getPlot().openGLContext, "dimmed");

    // Seen on screen: the level labels at about a third of their brightness, the logo unchanged.
    auto brightest = [] (const juce::Image& image, juce::Rectangle<int> area) {
        int top = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                top = juce::jmax (top, (int) image.getPixelAt (x, y).getRed());
        return top;
    };
    const juce::Rectangle<int> labels (0, 20, 30, 100);
    const auto logoArea = display.getLogo().getBounds();
    EXPECT_LT (brightest (after, labels) - 0x2a, (brightest (before, labels) - 0x2a) / 2);
    EXPECT_NEAR (brightest (after, logoArea), brightest (before, logoArea), 2);

    const auto animators = display.getPlot().getAnimators();
    for (int row : { 0, 1, 2 })
        EXPECT_NEAR (animators[(size_t) row].value, 0.4, 1.0e-6) << row;
    EXPECT_EQ (animators[3].value, 0.0) << "the Out spectrum is hidden";
    EXPECT_NEAR (display.getVerticalRuler().getAlpha(), 77.0f / 255.0f, 0.01f);
    EXPECT_EQ (display.getLogo().getAlpha(), 1.0f);

    display.setDimmed (false);
    EXPECT_EQ (display.getHorizontalRuler().getAlpha(), 1.0f);
    EXPECT_EQ (display.getLayer (2).getAlpha(), 1.0f);
}

TEST (FrequencyMagnitudeDisplay, TornDownAndBuiltAgainTwentyTimes)
{
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        auto display = std::make_unique<FrequencyMagnitudeDisplay>();
        display->setSize (300, 200);
        display->setRanges (-130.0f, 10.0f, 4.0f, 26460.0f);
        feedCurves (*display, round * 0.3);
        {
            Frame frame (*display);
            TestWindow window (frame);
            ASSERT_TRUE (pumpUntil ([&] { return display->getPlot().getFrameCount() > 0; }, 10000));
        }
        EXPECT_EQ (display->getPlot().getGlErrorCount(), 0);
        display.reset();
    }
}

namespace
{
bool allSettled (MagnitudePlot& plot)
{
    for (const auto& a : plot.getAnimators())
        if (a.value != a.target)
            return false;
    return true;
}

// The largest channel difference between two pictures within an area.
int largestDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int largest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = juce::jmax (largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()));
        }
    return largest;
}
} // namespace

// A slow machine draws a frame every 100 ms (here a clock that moves 100 ms per frame): the fades
// still end at full opacity, switching both spectra off leaves nothing of them, and at rest the
// display asks for no frame until something it shows changes.
TEST (FrequencyMagnitudeDisplay, FadesEndOnSlowFramesAndARestingDisplayAsksForNoFrames)
{
    FrequencyMagnitudeDisplay display;
    display.setRanges (-130.0f, 10.0f, 4.0f, 198000.0f);
    display.setSize (600, 400);
    display.setRanges (-130.0f, 10.0f, 4.0f, 26460.0f);
    display.setAnalyserShown (FrequencyMagnitudeDisplay::outRow, true);
    display.setBandEdges (700.0f, 1400.0f);
    feedCurves (display, 0.5);
    auto& plot = display.getPlot();
    auto clockCalls = std::make_shared<std::atomic<int>> (0);
    plot.setFrameClock ([clockCalls] { return 1000.0 + 100.0 * clockCalls->fetch_add (1); });

    Frame frame (display);
    TestWindow window (frame);
    ASSERT_TRUE (pumpUntil ([&] { return plot.getAnimators()[0].target == 1.0 && allSettled (plot); }, 60000))
        << "the fade-in never ended; alpha " << plot.getAnimators()[0].value;
    const auto fadedIn = grabGlFrame (plot.openGLContext, "fadedIn");
    ASSERT_TRUE (showSettled (plot));
    const auto finished = grabGlFrame (plot.openGLContext, "finished");
    const juce::Rectangle<int> all (0, 0, 600, 400);
    EXPECT_LE (largestDifference (fadedIn, finished, all), 1) << "the faded-in picture is the finished one";

    const int x100 = (int) display.getHorizontalRuler().xForFrequency (100.0);
    const int zero = (int) display.getResponseRuler().yForLevel (0.0);
    EXPECT_GT (fadedIn.getPixelAt (x100, zero).getPerceivedBrightness(), 0.55f) << "the 0 dB line at full strength";

    // Both spectra off, faded out on slow frames: the picture of an instant switch, no ghost.
    const juce::Rectangle<int> lowerHalf (0, 200, 600, 200);
    display.setAnalyserShown (FrequencyMagnitudeDisplay::inRow, false);
    display.setAnalyserShown (FrequencyMagnitudeDisplay::outRow, false);
    ASSERT_TRUE (pumpUntil ([&] { return plot.getAnimators()[2].target == 0.0 && allSettled (plot); }, 60000));
    EXPECT_EQ (plot.getAnimators()[2].value, 0.0);
    EXPECT_EQ (plot.getAnimators()[3].value, 0.0);
    const auto fadedOut = grabGlFrame (plot.openGLContext, "fadedOut");
    ASSERT_TRUE (showSettled (plot));
    EXPECT_LE (largestDifference (fadedOut, grabGlFrame (plot.openGLContext, "switchedOff"), lowerHalf), 1);
    EXPECT_GT (largestDifference (fadedOut, finished, lowerHalf), 10) << "the spectra's fills have gone";

    // At rest: what the editor repeats on every tick changes nothing and asks for no frame; nor
    // does new data for a hidden spectrum. New data for a curve on show does.
    const int requests = plot.getFrameRequestCount();
    feedCurves (display, 0.5);
    display.setRanges (-130.0f, 10.0f, 4.0f, 26460.0f);
    display.setBandEdges (700.0f, 1400.0f);
    display.setAnalyserShown (FrequencyMagnitudeDisplay::outRow, false);
    display.setDimmed (false);
    std::vector<double> f { 10.0, 30000.0 }, v { -20.0, -20.0 };
    display.getLayer (3).setData (f.data(), v.data(), 2);
    EXPECT_EQ (plot.getFrameRequestCount(), requests);

    display.getLayer (0).setData (f.data(), v.data(), 2);
    EXPECT_GT (plot.getFrameRequestCount(), requests);
}

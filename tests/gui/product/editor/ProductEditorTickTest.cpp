// The product window's tick end to end: a real processor with a host audio thread running, the
// editor in a real window, ticks on the message thread. Controls follow the host and presets,
// dim while bypassed, the level arc shows the band gain, and the display shows the range, the
// band, the response and the input spectrum where they belong.
#include "framework/core/support/TempHome.h"
#include "gui/editor/support/ManualTickClock.h"
#include "gui/product/editor/support/HostAudioThread.h"
#include "gui/support/GuiTest.h"
#include "dsp/AnalogSection.h"
#include "product/editor/VlmSkyloftAudioProcessorEditor.h"
#include "product/processor/ProductParameters.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"

#include <array>
#include <cmath>
#include <utility>

namespace
{
using namespace kestrum::test;

/** The real processor; its band gain and filter curve answers can be pinned, and it counts the
    requests it answers. */
struct PinnableProcessor : VlmSkyloftAudioProcessor
{
    juce::var getData (int id) override
    {
        if (id >= 0 && id < DataInterface::numIds)
            ++answered[(size_t) id];
        const double pinned = pinnedBandGain.load();
        if (id == dataBandRatio && ! std::isnan (pinned))
            return pinned;
        if (id == dataFilterCurves && pinCurves)
            return std::exchange (pinnedCurves, {});
        return VlmSkyloftAudioProcessor::getData (id);
    }
    // The data channel's serve only captures the curves; the editor's thread builds them after.
    bool captureData (int id) override
    {
        if (id >= 0 && id < DataInterface::numIds)
            ++answered[(size_t) id];
        if (id == dataFilterCurves && pinCurves)
            return ! pinnedCurves.isVoid();
        return VlmSkyloftAudioProcessor::captureData (id);
    }
    juce::var buildCapturedData (int id) override
    {
        if (id == dataFilterCurves && pinCurves)
            return std::exchange (pinnedCurves, {});
        return VlmSkyloftAudioProcessor::buildCapturedData (id);
    }
    std::atomic<double> pinnedBandGain { std::nan ("") };
    /** Sent once; set under the callback lock. */
    bool pinCurves = false;
    juce::var pinnedCurves;
    std::array<std::atomic<int>, DataInterface::numIds> answered {};
};

int transparencyByte (const juce::Component& c)
{
    return 255 - juce::roundToInt (c.getAlpha() * 255.0f);
}

class ProductEditorTick : public ::testing::Test
{
protected:
    TempHome home;
    std::unique_ptr<PinnableProcessor> processor { std::make_unique<PinnableProcessor>() };
    std::unique_ptr<HostAudioThread> audio;
    std::unique_ptr<VlmSkyloftAudioProcessorEditor> editor;

    /** Audio first, as in a host, then the window the host opens. */
    void open (double rate = 48000.0, bool realTime = true)
    {
        audio = std::make_unique<HostAudioThread> (*processor, rate, 512, realTime);
        audio->start();
        editor.reset (dynamic_cast<VlmSkyloftAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        // The test counts ticks, so it makes them itself: the editor's own 100 Hz tick stops.
        editor->timerThread.stopThread (VelmoraLabsEditor::tickThreadStopMs);
    }

    void TearDown() override
    {
        if (audio != nullptr)
            audio->stop();
        close();
    }

    /** As a host closes the window. */
    void close()
    {
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    Parameter& param (int index) { return processor->paramController.params->getParameter (index); }

    /** Ticks on the message thread, 10 ms apart, as the editor's own tick thread posts them (it
        runs beside them: a test asks for at least what its own ticks produce). */
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            editor->timerThreadCallback();
            pump (10);
        }
    }
};

TEST_F (ProductEditorTick, AnalyserBallisticsFollowTheTickRateReached)
{
    open();
    TestWindow window (*editor);
    auto clock = std::make_shared<ManualTickClock>();
    editor->timerThread.clock = clock;
    const auto ticksEvery = [&] (double ms, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            clock->now = clock->now.load() + ms;
            editor->timerThreadCallback();
            pump();
        }
    };
    // What a curve's release is at a tick rate, from a curve of its own.
    const auto releaseAt = [] (double ticksPerSecond)
    {
        AnalyzerCurve reference;
        reference.setTimeConstants (ticksPerSecond);
        return reference.getReleaseCoefficients().a1;
    };

    ticksEvery (10.0, 60);
    EXPECT_NEAR (editor->inputCurve.getReleaseCoefficients().a1, releaseAt (100.0), 1.0e-12);

    // Only every other mark reached: the ballistics are set for the 50 ticks a second there are,
    // so the curves fall as fast in seconds as at the full rate.
    ticksEvery (20.0, 60);
    for (auto* curve : { &editor->inputCurve, &editor->detectorCurve })
        EXPECT_NEAR (curve->getReleaseCoefficients().a1, releaseAt (50.0), 1.0e-12);

    // A change of the sample rate rebuilds the curves at the rate reached, not the nominal one.
    editor->lastSampleRate = 0.0;
    ticksEvery (20.0, 1);
    EXPECT_NEAR (editor->inputCurve.getReleaseCoefficients().a1, releaseAt (50.0), 1.0e-12);

    ticksEvery (10.0, 120);
    EXPECT_NEAR (editor->detectorCurve.getReleaseCoefficients().a1, releaseAt (100.0), 1.0e-12);
}

TEST_F (ProductEditorTick, HostAutomationMovesTheKnobWithinTwoTicks)
{
    open();
    TestWindow window (*editor);
    tick (3);

    for (const float value : { 0.8f, 0.25f })
    {
        audio->automate (ProductParams::freq, value);
        ASSERT_TRUE (pumpUntil ([&] { return ! audio->automationPending(); }));
        tick (2);
        EXPECT_NEAR (editor->freqKnob.getValue(), (double) param (ProductParams::freq).getNormalisedValue(), 1.0e-6);
        EXPECT_NEAR (editor->freqKnob.getValue(), value, 1.0e-3);
    }
    // Mirroring records nothing and tells nobody: no undo step came of it.
    EXPECT_EQ (processor->paramController.history.getNumUndoSteps(), 0);
}

TEST_F (ProductEditorTick, PresetChangesReachTheirControls)
{
    open();
    TestWindow window (*editor);
    tick (2);

    // As a preset, undo or A/B sets them: values changed behind the editor's back.
    param (ProductParams::shape).setValue (1.0, false); // Low Shelf
    param (ProductParams::useEqualLoudnessBypass).setValue (1.0, false);
    param (ProductParams::sidechain).setValue (1.0, false); // external sidechain
    param (ProductParams::precision).setValue (2.0, false); // Insane
    param (ProductParams::modulationParam).setValue (1.0, false); // wideband
    param (ProductParams::odd).setValue (1.0, false);
    tick (1);
    EXPECT_EQ (editor->shapeBox.getSelectedId(), 2);
    EXPECT_FALSE (editor->erbKnob.isVisible());
    EXPECT_TRUE (editor->qKnob.isVisible());
    EXPECT_EQ (editor->bypassButton.getButtonText(), "EL Bypass");
    EXPECT_FALSE (editor->bypassButton.getToggleState());
    EXPECT_EQ (editor->analyzerInButton.getButtonText(), "SC");
    EXPECT_EQ (editor->sidechainBox.getSelectedId(), 2);
    EXPECT_EQ (editor->qualityBox.getSelectedId(), 3);
    EXPECT_TRUE (editor->widebandButton.getToggleState());
    EXPECT_EQ (editor->widebandButton.getButtonText(), "Wideband");
    EXPECT_TRUE (editor->oddButton.getToggleState());
    captureScreen (editor->getScreenBounds(), "changed");

    param (ProductParams::shape).setValue (3.0, false); // Flat Top
    param (ProductParams::sidechain).setValue (0.0, false);
    tick (1);
    EXPECT_EQ (editor->shapeBox.getSelectedId(), 4);
    EXPECT_TRUE (editor->erbKnob.isVisible());
    EXPECT_FALSE (editor->qKnob.isVisible());
    EXPECT_EQ (editor->analyzerInButton.getButtonText(), "In");
}

TEST_F (ProductEditorTick, BypassDimsTheControls)
{
    open();
    TestWindow window (*editor);
    tick (5);
    EXPECT_EQ (transparencyByte (editor->freqKnob), 0);
    EXPECT_FALSE (editor->display.isDimmed());

    const auto expectDimmed = [this] (bool dimmed, const char* how)
    {
        for (auto* c : std::initializer_list<juce::Component*> {
                 &editor->freqKnob, &editor->analyzerInButton, &editor->analyzerOutButton, &editor->evenButton,
                 &editor->oddButton, &editor->speedKnob, &editor->shapeBox, &editor->rangeKnob, &editor->outputGainSlider,
                 &editor->outputGainLabel, &editor->erbKnob, &editor->qKnob, &editor->widebandButton, &editor->qualityBox,
                 &editor->channelModeBox })
            EXPECT_EQ (transparencyByte (*c), dimmed ? 178 : 0) << how << " " << c->getName();
        for (auto* c : std::initializer_list<juce::Component*> { &editor->bypassButton, &editor->soloButton, &editor->deltaButton })
            EXPECT_EQ (transparencyByte (*c), 0) << how;
        EXPECT_EQ (editor->display.isDimmed(), dimmed) << how;
        EXPECT_EQ (transparencyByte (editor->display.getHorizontalRuler()), dimmed ? 178 : 0) << how;
    };

    // The bypass parameter, set from the editor.
    processor->setParameterFromEditor (ProductParams::bypass, 1.0f);
    tick (1);
    EXPECT_TRUE (editor->bypassButton.getToggleState());
    expectDimmed (true, "parameter");
    captureScreen (editor->getScreenBounds(), "bypassed");
    processor->setParameterFromEditor (ProductParams::bypass, 0.0f);
    tick (1);
    expectDimmed (false, "parameter off");

    // The host's own bypass reaches the editor through the data channel.
    audio->hostBypass = true;
    audio->waitForBlocks (2);
    tick (2);
    expectDimmed (true, "host");
    EXPECT_FALSE (editor->bypassButton.getToggleState());
    audio->hostBypass = false;
    audio->waitForBlocks (2);
    tick (2);
    expectDimmed (false, "host off");
}

TEST_F (ProductEditorTick, BandGainShowsOnTheLevelArc)
{
    open();
    TestWindow window (*editor);
    auto& range = param (ProductParams::range);
    struct Case { double gain; float levelEnd; };
    for (const auto c : { Case { 0.5, range.convertTo0to1 (-6.0206) }, Case { 2.0, 1.0f }, Case { 0.0, 0.0f },
                          Case { 1.0e-9, 0.0f } })
    {
        processor->pinnedBandGain = c.gain;
        tick (2);
        EXPECT_EQ (editor->rangeKnob.levelStart, 0.0f) << c.gain;
        EXPECT_NEAR (editor->rangeKnob.levelEnd, c.levelEnd, 2.0e-6f) << c.gain;
    }
    processor->pinnedBandGain = 0.5;
    tick (2);
    EXPECT_NEAR (range.convertFrom0to1 (editor->rangeKnob.levelEnd), -6.0206, 1.0e-3);
    snapshot (editor->rangeKnob, "arc-at-minus-6dB");
}

TEST_F (ProductEditorTick, DisplayTopFollowsTheSampleRate)
{
    struct Case { double rate; float fMax; double gridTop; };
    for (const auto c : { Case { 48000.0, 28800.0f, 28800.0 }, Case { 384000.0, 230400.0f, 198000.0 } })
    {
        processor = std::make_unique<PinnableProcessor>();
        open (c.rate);
        tick (2);
        EXPECT_EQ (editor->display.getFMax(), c.fMax) << c.rate;
        EXPECT_EQ (editor->display.getFMin(), 4.0f);
        EXPECT_EQ (editor->display.getDbMin(), -130.0f);
        EXPECT_EQ (editor->display.getHorizontalRuler().nyquist, (float) c.rate * 0.5f);
        ASSERT_FALSE (editor->inputCurve.getFrequencies().empty());
        EXPECT_NEAR (editor->inputCurve.getFrequencies().back(), c.gridTop, c.gridTop * 1.0e-12);
        EXPECT_NEAR (editor->detectorCurve.getFrequencies().back(), c.gridTop, c.gridTop * 1.0e-12);
        audio->stop();
        close();
    }
}

TEST_F (ProductEditorTick, BandHighlightEdges)
{
    open();
    TestWindow window (*editor);
    tick (2);
    const float fMin = editor->display.getFMin(), fMax = editor->display.getFMax();
    struct Case { int shape; double hz, bw; float lo, hi; };
    // Narrow bells give edges swapped (lo above hi); they are kept so.
    for (const auto c : { Case { 0, 1000.0, 10.0, 355.34f, 2814.24f }, Case { 1, 2000.0, 10.0, fMin, 2860.0f },
                          Case { 2, 2000.0, 10.0, 1400.0f, fMax }, Case { 0, 2000.0, 1.0, 2359.8f, 1695.0f },
                          Case { 0, 50.0, 10.0, 10.86f, 230.15f }, Case { 3, 1000.0, 10.0, 355.34f, 2814.24f } })
    {
        param (ProductParams::shape).setValue (c.shape, false);
        param (ProductParams::freq).setValue (c.hz, false);
        param (ProductParams::bw).setValue (c.bw, false);
        tick (1);
        EXPECT_NEAR (editor->bandLowHz, c.lo, c.lo * 5.0e-4f) << c.shape << " " << c.hz;
        EXPECT_NEAR (editor->bandHighHz, c.hi, c.hi * 5.0e-4f) << c.shape << " " << c.hz;

        const auto& plot = editor->display.getPlot();
        const auto x = [&] (float hz) { return (float) editor->display.getWidth() * std::log (hz / fMin) / std::log (fMax / fMin); };
        EXPECT_NEAR (plot.getBandLowerX(), x (editor->bandLowHz), 0.01f);
        EXPECT_NEAR (plot.getBandUpperX(), x (editor->bandHighHz), 0.01f);
    }
}

TEST_F (ProductEditorTick, ResponseCurveOnScreenMatchesTheSections)
{
    // A loud sine in the band pulls it down, so the response has a shape to check.
    param (ProductParams::shape).setValue (0.0, false);
    param (ProductParams::freq).setValue (1000.0, false);
    param (ProductParams::bw).setValue (10.0, false);
    param (ProductParams::range).setValue (-18.0, false);
    param (ProductParams::analyserIn).setValue (0.0, false); // only the two response lines on the plot
    param (ProductParams::analyserOut).setValue (0.0, false);
    open (48000.0, false);
    audio->amplitude = 0.7;
    TestWindow window (*editor);
    for (int i = 0; i < 100; ++i)
        tick (1);
    audio->stop();
    tick (3);
    editor->display.getPlot().finishAnimations(); // no fade left half-way in the picture

    // The lists the processor publishes now, evaluated here.
    SectionList staticList, dynamicList;
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->setData (VlmSkyloftAudioProcessor::dataEditorOpened, {});
        const auto curves = processor->getData (VlmSkyloftAudioProcessor::dataFilterCurves);
        ASSERT_TRUE (curves.isArray());
        sectionsFromVar (staticList, curves[0]);
        sectionsFromVar (dynamicList, curves[1]);
    }
    const auto db = [] (const SectionList& list, double hz)
    { return 20.0 * std::log10 (std::max (1.0e-10, std::abs (evaluateSectionCascade (list, 2.0 * M_PI * hz)))); };
    ASSERT_LT (db (dynamicList, 1000.0), -3.0) << "the band was pulled down";

    const auto image = grabGlFrame (editor->display.getPlot().openGLContext, "response");
    ASSERT_TRUE (image.isValid());
    const auto& frequencies = editor->display.getHorizontalRuler();
    const auto& levels = editor->display.getResponseRuler();
    // The line is bright over the dark plot; its colour runs from white to orange with depth.
    const auto line = [&image] (int x, int y) { return juce::jmax (0.0f, image.getPixelAt (x, y).getPerceivedBrightness() - 0.45f); };

    // Column x shows the highest level within 0.4 columns of its frequency.
    const double logMin = std::log ((double) frequencies.fMin), logMax = std::log ((double) frequencies.fMax);
    const double logPerColumn = (logMax - logMin) / editor->display.getWidth();
    const auto columnLevel = [&] (const SectionList& list, int x)
    {
        double level = -200.0;
        for (int k = -4; k <= 4; ++k)
            level = std::max (level, db (list, std::exp (logMin + (x + 0.1 * k) * logPerColumn)));
        return level;
    };

    int checked = 0;
    for (const double hz : { 150.0, 300.0, 500.0, 700.0, 850.0, 1000.0, 1200.0, 1500.0, 2000.0, 3000.0, 5000.0 })
    {
        const int x = juce::roundToInt (frequencies.xForFrequency (hz));
        const double y = levels.yForLevel (columnLevel (dynamicList, x));
        // Columns where the band curve runs close by cannot tell the two lines apart.
        if (std::abs (levels.yForLevel (columnLevel (staticList, x)) - y) < 12.0)
            continue;
        double weight = 0.0, sum = 0.0;
        for (int row = (int) y - 5; row <= (int) y + 5; ++row)
        {
            weight += line (x, row);
            sum += line (x, row) * (row + 0.5);
        }
        ASSERT_GT (weight, 0.0) << hz << " Hz: no line near row " << y;
        EXPECT_NEAR (sum / weight, y, 1.0) << hz << " Hz";
        ++checked;
    }
    EXPECT_GE (checked, 6);
}

TEST_F (ProductEditorTick, SineShowsItsPeakAtItsColumn)
{
    open();
    TestWindow window (*editor);
    tick (150);

    // On the curve's grid.
    const auto& grid = editor->inputCurve.getFrequencies();
    const auto& values = editor->inLayerValues;
    ASSERT_EQ (values.size(), grid.size());
    const auto peak = (size_t) (std::max_element (values.begin(), values.end()) - values.begin());
    EXPECT_NEAR (std::log2 (grid[peak] / 1000.0), 0.0, 1.0 / 24.0) << grid[peak] << " Hz";
    EXPECT_GT (values[peak], -40.0);

    // In the layer's pixel columns, which are the screen's.
    const auto& pixels = editor->display.getLayer (FrequencyMagnitudeDisplay::inRow).getPixelValues();
    ASSERT_FALSE (pixels.empty());
    // The layer is inverted: up on screen is down in its values.
    const auto column = (int) (std::min_element (pixels.begin(), pixels.end()) - pixels.begin());
    EXPECT_NEAR (column, editor->display.getHorizontalRuler().xForFrequency (1000.0), 2.0);
    grabGlFrame (editor->display.getPlot().openGLContext, "sine-1kHz");
}
TEST_F (ProductEditorTick, SpectraAreRequestedOnlyWhileShown)
{
    open();
    TestWindow window (*editor);
    struct Case { bool in, out, external, input, sidechain; };
    for (const auto c : { Case { false, false, false, false, false }, Case { true, false, false, true, false },
                          Case { false, true, false, true, false }, Case { true, false, true, false, true },
                          Case { false, true, true, true, false }, Case { true, true, true, true, true } })
    {
        param (ProductParams::analyserIn).setValue (c.in ? 1.0 : 0.0, false);
        param (ProductParams::analyserOut).setValue (c.out ? 1.0 : 0.0, false);
        param (ProductParams::sidechain).setValue (c.external ? 1.0 : 0.0, false);
        tick (1); // requests under the new settings
        for (auto& n : processor->answered)
            n = 0;
        tick (3);
        using Data = VlmSkyloftAudioProcessor::DataId;
        EXPECT_EQ (processor->answered[Data::dataInputSpectrum].load() > 0, c.input) << c.in << c.out << c.external;
        EXPECT_EQ (processor->answered[Data::dataSidechainSpectrum].load() > 0, c.sidechain) << c.in << c.out << c.external;
        for (int id : { Data::dataMainBusIsMono, Data::dataHostBypassed, Data::dataSidechainActive, Data::dataFilterCurves,
                        Data::dataBandRatio, Data::dataLoudnessDifference })
            EXPECT_GE (processor->answered[(size_t) id].load(), 3) << id; // the tick thread ticks too
    }
}

TEST_F (ProductEditorTick, MalformedCurvesGiveFlatResponses)
{
    open();
    TestWindow window (*editor);
    tick (2);
    const auto& grid = editor->inputCurve.getFrequencies();
    const SectionList bell { AnalogSection { 0.0, 1.0, 0.0, 1.0, 0.5, 1.0 } };

    struct Case { juce::var curves; bool firstShaped; };
    const Case cases[] = { { juce::var (juce::Array<juce::var> { sectionsToVar (bell) }), true },
                           { juce::var ("not a list"), false },
                           { juce::var (juce::Array<juce::var> { 1, juce::var() }), false } };
    for (const auto& c : cases)
    {
        {
            const juce::ScopedLock lock (processor->getCallbackLock());
            processor->pinnedCurves = c.curves;
            processor->pinCurves = true;
        }
        tick (2);
        ASSERT_EQ (editor->filterResponse2.size(), grid.size());
        ASSERT_EQ (editor->filterResponse1.size(), grid.size());
        for (size_t i = 0; i < grid.size(); i += 37)
        {
            EXPECT_EQ (editor->filterResponse2[i], 0.0) << grid[i];
            const double expected = c.firstShaped
                ? 20.0 * std::log10 (std::abs (evaluateSectionCascade (bell, 2.0 * M_PI * grid[i])))
                : 0.0;
            EXPECT_NEAR (editor->filterResponse1[i], expected, 1.0e-9) << grid[i];
        }
    }
}
} // namespace

namespace
{
TEST_F (ProductEditorTick, RulersReadThePointerWhileTheCrosshairShows)
{
    open();
    TestWindow window (*editor);
    tick (5);
    auto& horizontal = editor->display.getHorizontalRuler();
    auto& vertical = editor->display.getVerticalRuler();
    EXPECT_FALSE (horizontal.markerVisible);

    const juce::Point<int> point { 350, 150 }; // editor coordinates, over the curves
    moveMouse (*editor, point);
    pressMouse (*editor, point);
    tick (2);
    ASSERT_TRUE (editor->display.getPlot().isCrosshairEnabled());
    EXPECT_TRUE (horizontal.markerVisible);
    EXPECT_TRUE (vertical.markerVisible);

    const auto& d = editor->display;
    const float tx = (float) point.x / (float) editor->getWidth();
    const float f = std::exp (std::log (d.getFMin()) + tx * (std::log (d.getFMax()) - std::log (d.getFMin())));
    const float y = (float) (point.y - d.getY());
    const float level = d.getDbMin() + ((float) d.getHeight() - y) / (float) d.getHeight() * (d.getDbMax() - d.getDbMin());
    EXPECT_NEAR (horizontal.markerValue, f, f * 1.0e-5f);
    EXPECT_NEAR (vertical.markerValue, level, 1.0e-3f);
    captureScreen (editor->getScreenBounds(), "crosshair");

    releaseMouse (*editor, point);
    tick (2);
    EXPECT_FALSE (horizontal.markerVisible);
    EXPECT_FALSE (vertical.markerVisible);
}

TEST_F (ProductEditorTick, AppearanceSettingsReachThePlot)
{
    open();
    tick (2);
    auto& plot = editor->display.getPlot();
    EXPECT_EQ (plot.getAnimators()[0].rate, MagnitudePlot::normalLayerRate);

    processor->paramController.setSettingsValue ("animations", "fast", "1");
    processor->paramController.setSettingsValue ("highcontrast", "active", "1");
    tick (1);
    for (const auto& animator : plot.getAnimators())
        EXPECT_EQ (animator.rate, MagnitudePlot::fastRate);
    EXPECT_EQ (plot.getBackgroundColour(), juce::Colour (MagnitudePlot::plotBackground));

    processor->paramController.setSettingsValue ("animations", "fast", "0");
    processor->paramController.setSettingsValue ("highcontrast", "active", "");
    tick (1);
    EXPECT_EQ (plot.getAnimators()[4].rate, MagnitudePlot::normalCrosshairRate);
    EXPECT_EQ (plot.getBackgroundColour(), juce::Colour (MagnitudePlot::plotBackground).withMultipliedBrightness (1.2f));
}
} // namespace

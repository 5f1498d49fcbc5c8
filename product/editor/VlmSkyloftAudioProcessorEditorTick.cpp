// The product window's per-frame work on the message thread: the data channel's requests and
// answers, the controls following every parameter change (presets, undo, A/B, the host) with
// what hangs on them, and the display's feed. Controls are touched only when their parameter's
// editor bit was set; texts and display state only when they change.
#include "product/editor/VlmSkyloftAudioProcessorEditor.h"

#include "dsp/AnalogSection.h"
#include "dsp/EquivalentRectangularBandwidth.h"
#include "framework/core/parameters/NumberText.h"
#include "framework/core/presets/ParamController.h"
#include "framework/display/FrequencyAxis.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"

#include <cmath>

namespace
{
using Data = VlmSkyloftAudioProcessor::DataId;

constexpr double dbPerNeper = 8.685889638065035; // 20 / ln 10
constexpr double floorDb = -200.0;

void setTextIfChanged (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);
}

/** A vector of the grid's length; when it had another length, it holds the floor everywhere. */
void sizeToGrid (std::vector<double>& values, size_t length)
{
    if (values.size() != length)
        values.assign (length, floorDb);
}
} // namespace

//==============================================================================
void VlmSkyloftAudioProcessorEditor::timerThreadCallback()
{
    const juce::ScopedNoDenormals noDenormals;
    auto& product = static_cast<VlmSkyloftAudioProcessor&> (processor);
    auto& params = *controller->params;
    const auto parameter = [&params] (int index) -> Parameter& { return params.getParameter (index); };

    tickFullscreenUpkeep();
    tickAppearanceSettings();
    tickBallisticsRate();

    // What the previous tick asked for.
    product.updateRequestedValues();
    if (product.isValueUpdated (Data::dataHostBypassed))
        hostBypassed = (bool) product.getCachedValue (Data::dataHostBypassed);
    if (product.isValueUpdated (Data::dataMainBusIsMono))
        mainBusIsMono = (bool) product.getCachedValue (Data::dataMainBusIsMono);
    if (product.isValueUpdated (Data::dataSidechainActive))
        sidechainAvailable = (bool) product.getCachedValue (Data::dataSidechainActive);

    // The display's top follows the sample rate.
    const float nyquist = (float) displaySampleRate() * 0.5f;
    // The product in double, rounded once: 28,800 Hz at 48 kHz exactly.
    display.setRanges (display.getDbMin(), display.getDbMax(), display.getFMin(), (float) (1.2 * (double) nyquist));
    auto& horizontalRuler = display.getHorizontalRuler();
    if (horizontalRuler.nyquist != nyquist)
    {
        horizontalRuler.nyquist = nyquist;
        horizontalRuler.repaint();
    }

    fullscreenButton.setToggleState (isFullscreen, juce::dontSendNotification);

    // Whether the pointer is over the curves (above the controls' strip). Asking the window
    // system where the pointer is takes a round trip to it: only a crosshair shown, or a read-out
    // still to hide, needs the answer.
    const bool crosshair = display.getPlot().isCrosshairEnabled();
    const bool readoutsWanted = crosshair || display.getHorizontalRuler().markerVisible
                                || display.getVerticalRuler().markerVisible;
    juce::Point<float> mouseOnScreen;
    bool pointerOverCurves = false;
    if (readoutsWanted)
    {
        mouseOnScreen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        const auto mouse = getLocalPoint (nullptr, mouseOnScreen).roundToInt();
        const int strip = (int) std::floor (scale * 140.0f + 0.5f);
        const auto curveArea = display.getBounds().withHeight (juce::jmax (0, display.getHeight() - strip));
        pointerOverCurves = curveArea.contains (mouse);
        if (crosshair)
            display.getPlot().updateMousePosition();
    }

    // The controls follow their parameters, and what hangs on them follows the controls.
    using namespace ProductParams;
    const auto shown = mirrorParametersOnControls();
    if (shown[analyserIn])
        display.setAnalyserShown (FrequencyMagnitudeDisplay::inRow, parameter (analyserIn).getBoolValue());
    if (shown[analyserOut])
        display.setAnalyserShown (FrequencyMagnitudeDisplay::outRow, parameter (analyserOut).getBoolValue());
    if (parameter (useEqualLoudnessBypass).testAndClearDirty (Parameter::dirtyEditor))
        setTextIfChanged (bypassButton, parameter (useEqualLoudnessBypass).getBoolValue() ? "EL Bypass" : "Bypass");
    if (shown[shape])
    {
        const int shapeChoice = parameter (shape).getIntValue();
        erbKnob.setVisible (shapeChoice == 0 || shapeChoice == 3);
        qKnob.setVisible (! erbKnob.isVisible());
    }
    if (shown[sidechain])
        setTextIfChanged (analyzerInButton, parameter (sidechain).getBoolValue() ? "SC" : "In");
    // The wideband switch also changes the controls' layout, as a click on it does.
    if (shown[modulationParam])
        layoutControls();

    if (readoutsWanted)
        tickRulerReadouts (mouseOnScreen, pointerOverCurves);

    tickCurveConfiguration();
    tickBandHighlight();
    tickDisplayCurves();
    tickLevelArc();

    // What the next tick reads.
    for (int id : { Data::dataMainBusIsMono, Data::dataHostBypassed, Data::dataSidechainActive })
        product.requestValue (id);
    const bool in = parameter (analyserIn).getBoolValue();
    const bool out = parameter (analyserOut).getBoolValue();
    if (! parameter (sidechain).getBoolValue())
    {
        if (in || out)
            product.requestValue (Data::dataInputSpectrum);
    }
    else
    {
        if (in)
            product.requestValue (Data::dataSidechainSpectrum);
        if (out)
            product.requestValue (Data::dataInputSpectrum);
    }
    for (int id : { Data::dataLoudnessDifference, Data::dataFilterCurves, Data::dataBandRatio })
        product.requestValue (id);

    // The framework's tick last: it clears the fresh bits that this tick has read.
    VelmoraLabsEditor::timerThreadCallback();
}

//==============================================================================
double VlmSkyloftAudioProcessorEditor::displaySampleRate() const
{
    // Before a host has told the processor its rate, the engine runs at its start-up rate.
    const double rate = processor.getSampleRate();
    return rate > 0.0 && std::isfinite (rate) ? rate : 44100.0;
}

void VlmSkyloftAudioProcessorEditor::tickFullscreenUpkeep()
{
    // The window follows a change of the main display's resolution while fullscreen.
    if (isFullscreen)
        if (const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            if (getBounds() != main->totalArea)
                setSize (main->totalArea.getWidth(), main->totalArea.getHeight());

    // Fullscreen is rebuilt once the host comes back to the foreground.
    const bool foreground = isApplicationForeground == nullptr || isApplicationForeground();
    if (fullscreenResumePending && foreground)
    {
        fullscreenResumePending = false;
        exitFullscreen();
        enterFullscreen();
    }
    if (isFullscreen && ! foreground)
        fullscreenResumePending = true;

    // The fullscreen window takes the keyboard focus once the X server shows it (the grab on
    // entering fails while it is not mapped yet), and again should a closing menu hand the focus
    // back to the window it came from: Escape must reach the editor.
    // The window system's focus is asked, not JUCE's: JUCE may still count the editor focused
    // from its time in the host's window.
    if (fullscreenFocusTicks > 0)
    {
        --fullscreenFocusTicks;
        auto* peer = getPeer();
        if (peer != nullptr && isFullscreen && isShowing() && ! peer->isFocused())
        {
            peer->grabFocus();
            grabKeyboardFocus();
        }
    }
}

void VlmSkyloftAudioProcessorEditor::tickAppearanceSettings()
{
    const auto settingOn = [this] (const char* section, const char* key)
    {
        juce::String text;
        controller->getSettingsValue (section, key, {}, text);
        return NumberText::readLeadingInt (text) != 0;
    };

    auto& plot = display.getPlot();
    const int fast = settingOn ("animations", "fast") ? 1 : 0;
    if (fast != appliedFastAnimations)
    {
        appliedFastAnimations = fast;
        plot.setFastAnimations (fast != 0);
    }
    const int highContrast = settingOn ("highcontrast", "active") ? 1 : 0;
    if (highContrast != appliedHighContrast)
    {
        appliedHighContrast = highContrast;
        plot.setHighContrast (highContrast != 0);
    }
}

void VlmSkyloftAudioProcessorEditor::tickRulerReadouts (juce::Point<float> mouseOnScreen, bool pointerOverCurves)
{
    const auto p = display.getLocalPoint (nullptr, mouseOnScreen).roundToInt();
    const bool show = display.getPlot().isCrosshairEnabled() && pointerOverCurves;
    const float fMin = display.getFMin(), fMax = display.getFMax();
    const float dbMin = display.getDbMin(), dbMax = display.getDbMax();

    // The display spans the editor's whole width.
    const float tx = getWidth() > 0 ? (float) p.x / (float) getWidth() : 0.0f;
    const float frequency = frequencyAxis::frequencyAtFraction (tx, fMin, fMax);
    const int h = display.getHeight();
    const float ty = h > 0 ? (float) (h - p.y) / (float) h : 0.0f;
    const float level = ty <= 0.0f ? dbMin : ty >= 1.0f ? dbMax : dbMin + ty * (dbMax - dbMin);

    // While no read-out shows, pointer moves repaint nothing.
    const auto update = [show] (auto& ruler, float value)
    {
        if (ruler.markerValue == value && ruler.markerVisible == show)
            return;
        const bool wasVisible = ruler.markerVisible;
        ruler.markerValue = value;
        ruler.markerVisible = show;
        if (show || wasVisible)
            ruler.repaint();
    };
    update (display.getHorizontalRuler(), frequency);
    update (display.getVerticalRuler(), level);
}

void VlmSkyloftAudioProcessorEditor::tickCurveConfiguration()
{
    auto& params = *controller->params;
    auto& smoothing = params.getParameter (ProductParams::analyzerSmoothing);
    auto& slope = params.getParameter (ProductParams::targetSlope);
    const double rate = displaySampleRate();

    // A bit left set is taken by the next tick.
    if (! (rate != lastSampleRate || smoothing.testAndClearDirty (Parameter::dirtyEditor)
           || slope.testAndClearDirty (Parameter::dirtyEditor)))
        return;

    lastSampleRate = rate;
    const double top = juce::jmin (198000.0, std::floor (rate * 0.5 * 1.2));
    const double slopeDbPerOctave = (double) (float) (slope.getValue() * 0.5 + 3.0);
    static constexpr int smoothingModes[] = { 0, 4, 5 };
    const int mode = smoothingModes[juce::jlimit (0, 2, smoothing.getIntValue())];

    for (auto* curve : { &inputCurve, &detectorCurve })
    {
        curve->setFrequencyRange (top);
        curve->reset();
        curve->setWeighting (0, slopeDbPerOctave, 1000.0);
        curve->setTimeConstants (ballisticsRate);
        curve->setSmoothingMode (mode);
    }
}

void VlmSkyloftAudioProcessorEditor::tickBallisticsRate()
{
    // The analysers' time constants are set per tick: they follow the rate the ticks really
    // come at, which a busy message thread or a slow renderer keeps below the nominal one.
    if (! tickRate.tick (timerThread.clock->nowMs()))
        return;
    const auto reached = juce::jlimit (1.0, (double) frameRate, tickRate.getRate());
    if (std::abs (reached - ballisticsRate) <= ballisticsRateTolerance * ballisticsRate)
        return;
    ballisticsRate = reached;
    for (auto* curve : { &inputCurve, &detectorCurve })
        curve->setTimeConstants (ballisticsRate);
}

void VlmSkyloftAudioProcessorEditor::tickBandHighlight()
{
    auto& params = *controller->params;
    const auto f = (float) params.getParameter (ProductParams::freq).getProcessingValue();
    const double bw = params.getParameter (ProductParams::bw).getProcessingValue();
    float lo = 0.0f, hi = 0.0f;

    switch (params.getParameter (ProductParams::shape).getIntValue())
    {
        case 1: lo = display.getFMin(); hi = f * 1.43f; break;
        case 2: lo = f * 0.7f; hi = display.getFMax(); break;
        default:
        {
            // Narrow widths give w above 1: the edges then come out swapped, and stay so.
            const double fc = erb::judgedFrequency (f);
            const float root = std::sqrt ((float) (fc / (bw * erb::bandwidthHz (fc)) * 1.0471975511965976));
            const auto w = (float) (0.4 * (double) root);
            lo = f * w;
            hi = (1.0f / w) * f;
            break;
        }
    }

    bandLowHz = lo;
    bandHighHz = hi;
    display.setBandEdges (lo, hi);
}

void VlmSkyloftAudioProcessorEditor::tickDisplayCurves()
{
    auto& product = static_cast<VlmSkyloftAudioProcessor&> (processor);
    auto& params = *controller->params;

    if (product.isValueUpdated (Data::dataInputSpectrum))
    {
        product.getCachedArrayAsDoubles (Data::dataInputSpectrum, spectrumFrame);
        inputCurve.addFrame (spectrumFrame);
    }
    if (product.isValueUpdated (Data::dataSidechainSpectrum))
    {
        product.getCachedArrayAsDoubles (Data::dataSidechainSpectrum, spectrumFrame);
        detectorCurve.addFrame (spectrumFrame);
    }

    const auto& grid = inputCurve.getFrequencies();
    const size_t n = grid.size();
    const bool in = params.getParameter (ProductParams::analyserIn).getBoolValue();
    const bool out = params.getParameter (ProductParams::analyserOut).getBoolValue();
    const bool external = params.getParameter (ProductParams::sidechain).getBoolValue();
    bool feedLayers = false;

    if (! in && ! out)
    {
        sizeToGrid (inputCurveValues, n);
        sizeToGrid (inLayerValues, n);
    }
    else
    {
        if (! external)
        {
            inputCurve.applyBallistics();
            inputCurve.renderCurve (inputCurveValues);
            inLayerValues = inputCurveValues;
        }
        else
        {
            if (in)
            {
                detectorCurve.applyBallistics();
                detectorCurve.renderCurve (inLayerValues);
            }
            else
            {
                sizeToGrid (inLayerValues, n);
            }
            if (out)
            {
                inputCurve.applyBallistics();
                inputCurve.renderCurve (inputCurveValues);
            }
            else
            {
                sizeToGrid (inputCurveValues, n);
            }
        }
        feedLayers = ! analyserFrozen;
    }

    if (product.isValueUpdated (Data::dataFilterCurves))
    {
        const auto curves = product.getCachedValue (Data::dataFilterCurves);
        staticSections.clear();
        dynamicSections.clear();
        // A missing list is an empty one: the response is flat.
        if (const auto* lists = curves.getArray())
        {
            if (lists->size() > 0)
                sectionsFromVar (staticSections, lists->getReference (0));
            if (lists->size() > 1)
                sectionsFromVar (dynamicSections, lists->getReference (1));
        }
        filterResponse1.resize (n);
        filterResponse2.resize (n);
        for (size_t i = 0; i < n; ++i)
        {
            const double w = 6.283185307179586 * grid[i];
            filterResponse2[i] = dbPerNeper * std::log (std::max (1.0e-10, std::abs (evaluateSectionCascade (dynamicSections, w))));
            filterResponse1[i] = dbPerNeper * std::log (std::max (1.0e-10, std::abs (evaluateSectionCascade (staticSections, w))));
        }
        feedLayers = ! analyserFrozen;
    }
    else if (filterResponse2.size() != n || filterResponse1.size() != filterResponse2.size())
    {
        filterResponse1.assign (n, floorDb);
        filterResponse2.assign (n, floorDb);
    }

    if (! feedLayers || n == 0)
        return;

    // Every vector has the grid's length here: the layers never read past one.
    const int count = (int) n;
    display.getLayer (FrequencyMagnitudeDisplay::responseRow).setData (grid.data(), filterResponse2.data(), count);
    display.getLayer (FrequencyMagnitudeDisplay::bandRow).setData (grid.data(), filterResponse1.data(), count);
    display.getLayer (FrequencyMagnitudeDisplay::inRow).setData (grid.data(), inLayerValues.data(), count);

    const bool solo = params.getParameter (ProductParams::solo).getBoolValue();
    outputCurveValues.resize (n);
    for (size_t i = 0; i < n; ++i)
        outputCurveValues[i] = inputCurveValues[i] + filterResponse2[i] + (solo ? filterResponse1[i] : 0.0);
    display.getLayer (FrequencyMagnitudeDisplay::outRow).setData (grid.data(), outputCurveValues.data(), count);
}

void VlmSkyloftAudioProcessorEditor::tickLevelArc()
{
    auto& product = static_cast<VlmSkyloftAudioProcessor&> (processor);
    if (! product.isValueUpdated (Data::dataBandRatio))
        return;

    auto& range = controller->params->getParameter (ProductParams::range);
    const double gain = juce::jmax ((double) product.getCachedValue (Data::dataBandRatio), 1.0e-6);
    const double db = juce::jlimit (range.getMinimum(), range.getMaximum(), dbPerNeper * std::log (gain));
    const float end = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (db));
    if (rangeKnob.levelStart == 0.0f && rangeKnob.levelEnd == end)
        return;
    rangeKnob.levelStart = 0.0f;
    rangeKnob.levelEnd = end;
    rangeKnob.updateLevelPaths();
}

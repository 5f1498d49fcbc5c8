// The display data: what the editor reads through the data channel.
#include "product/processor/VlmSkyloftAudioProcessor.h"

#include "product/processor/DisplayCurves.h"

#include <cmath>

juce::var VlmSkyloftAudioProcessor::getData (int id)
{
    switch (id)
    {
        case dataMainBusIsMono: return mainBusIsMono;
        case dataHostBypassed: return hostBypassed;
        case dataUnused: return false;
        case dataSidechainActive: return sidechainActive;
        case dataInputSpectrum: return readSpectrum (false);
        case dataSidechainSpectrum: return readSpectrum (true);
        case dataFilterCurves: return readCurves();
        case dataBandRatio: return engine.getBandRatio();
        case dataLoudnessDifference: return std::log (engine.getLoudnessRatio()) * 8.685889638065035;
        default: return {};
    }
}

void VlmSkyloftAudioProcessor::setData (int id, const juce::var&)
{
    // An editor opened: it needs the curves whether or not they changed.
    if (id == dataMainBusIsMono)
        engine.markCurvesChanged();
}

juce::var VlmSkyloftAudioProcessor::readSpectrum (bool detector)
{
    // The analyser built the record on its own thread: this only shares it, so the audio thread
    // may serve it (see FasterFFTAnalyzerProcessor for who releases it).
    return detector ? engine.readDetectorRecord (lastDetectorFrame) : engine.readInputRecord (lastInputFrame);
}

juce::var VlmSkyloftAudioProcessor::readCurves()
{
    juce::var curves;
    engine.takeChangedCurves ([&curves] (const auto& filters, double displayGain, bool wideband, double outputGain)
    {
        juce::Array<juce::var> both;
        both.add (sectionsToVar (DisplayCurves::staticCurve (filters)));
        both.add (sectionsToVar (DisplayCurves::dynamicCurve (filters, displayGain, wideband, outputGain)));
        curves = both;
    });
    return curves;
}

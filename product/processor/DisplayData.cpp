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
        case dataEditorOpened: return false;
        case dataSidechainActive: return sidechainActive;
        case dataInputSpectrum: return readSpectrum (false);
        case dataSidechainSpectrum: return readSpectrum (true);
        case dataFilterCurves: return readCurves();
        case dataBandRatio: return engine.getBandRatio();
        case dataLoudnessDifference: return std::log (engine.getLoudnessRatio()) * (20.0 / std::log (10.0));   // in dB
        default: return {};
    }
}

void VlmSkyloftAudioProcessor::setData (int id, const juce::var&)
{
    // An editor opened: it needs the curves whether or not they changed.
    if (id == dataEditorOpened)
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
    DisplayCurves::CurveCapture capture;
    return captureCurves (capture) ? DisplayCurves::toVar (capture) : juce::var();
}

bool VlmSkyloftAudioProcessor::captureCurves (DisplayCurves::CurveCapture& capture)
{
    return engine.takeChangedCurves ([&capture] (const auto& filters, double displayGain, bool wideband, double outputGain)
    {
        capture.take (filters, displayGain, wideband, outputGain);
    });
}

// The curves take some dozen allocations to build: a serve, which may run on the audio thread,
// only copies the design; the editor's thread builds them after it.
bool VlmSkyloftAudioProcessor::isCapturedId (int id) const
{
    return id == dataFilterCurves;
}

bool VlmSkyloftAudioProcessor::captureData (int id)
{
    return id == dataFilterCurves && captureCurves (servedCurves);
}

juce::var VlmSkyloftAudioProcessor::buildCapturedData (int id)
{
    return id == dataFilterCurves ? DisplayCurves::toVar (servedCurves) : juce::var();
}

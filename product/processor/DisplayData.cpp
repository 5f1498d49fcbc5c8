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
        case dataBandRatio: return engine.withActiveHalf ([] (auto& half) { return half.core.getSmoothedRatio(); });
        case dataLoudnessDifference:
            return engine.withActiveHalf ([] (auto& half) { return std::log (half.loudnessRatio) * 8.685889638065035; });
        default: return {};
    }
}

void VlmSkyloftAudioProcessor::setData (int id, const juce::var&)
{
    // An editor opened: it needs the curves whether or not they changed.
    if (id == dataMainBusIsMono)
    {
        engine.stereoHalf.core.curvesChanged = 1;
        engine.monoHalf.core.curvesChanged = 1;
    }
}

juce::var VlmSkyloftAudioProcessor::readSpectrum (bool detector)
{
    auto& frame = detector ? lastDetectorFrame : lastInputFrame;
    const bool fresh = engine.withActiveHalf ([&] (auto& half)
    {
        auto& analyser = detector ? half.detectorAnalyser : half.inputAnalyser;
        return analyser.readSpectrum (spectrumScratch, frame);
    });
    if (! fresh)
        return {};

    juce::Array<juce::var> record;
    record.ensureStorageAllocated ((int) spectrumScratch.size());
    for (const auto v : spectrumScratch)
        record.add (v);
    return record;
}

juce::var VlmSkyloftAudioProcessor::readCurves()
{
    return engine.withActiveHalf ([] (auto& half) -> juce::var
    {
        auto& core = half.core;
        if (! core.curvesChanged)
            return {};
        core.curvesChanged = 0;

        juce::Array<juce::var> curves;
        curves.add (sectionsToVar (DisplayCurves::staticCurve (core.filters)));
        curves.add (sectionsToVar (DisplayCurves::dynamicCurve (core.filters, core.getDisplayBandGain(),
                                                                core.wideband != 0, half.outputGain)));
        return curves;
    });
}

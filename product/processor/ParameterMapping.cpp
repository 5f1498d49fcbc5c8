// The parameter mapping: each product parameter becomes one setting of the engine.
#include "product/processor/VlmSkyloftAudioProcessor.h"

#include "product/processor/ProductParameters.h"

using namespace ProductParams;

namespace
{
// The exciter's drive per "Filtered Energy Factor" choice.
constexpr double exciterDrives[] = { 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 };
} // namespace

void VlmSkyloftAudioProcessor::parameterChanged (int index)
{
    // Partners read together are cleared together, so their own dispatches find nothing to do.
    auto take = [this] (int i) -> Parameter&
    {
        auto& p = param (i);
        p.clearDirty (Parameter::dirtyProcessor);
        return p;
    };

    switch (index)
    {
        case freq:
        case bw:
        case shelfQ:
        case shape:
        {
            const auto s = take (shape).getIntValue();
            const auto f = take (freq).getProcessingValue();
            const auto width = take (bw).getProcessingValue();
            const auto q = take (shelfQ).getProcessingValue();
            engine.setBand (s, f, width, q);
            break;
        }

        case bypass:
            engine.setBypass (take (bypass).getBoolValue());
            break;

        case even:
        case odd:
        case filterEnergyFactor:
        {
            const bool evenOn = take (even).getBoolValue();
            const bool oddOn = take (odd).getBoolValue();
            const int drive = juce::jlimit (0, (int) std::size (exciterDrives) - 1, take (filterEnergyFactor).getIntValue());
            engine.setExciter (evenOn, oddOn, exciterDrives[drive]);
            break;
        }

        case range:
            engine.setRange (param (range).getProcessingValue());
            break;

        case timing:
            engine.setTiming (param (timing).getProcessingValue());
            break;

        case targetSlope:
            engine.setTargetSlope (param (targetSlope).getIntValue());
            break;

        case precision:
            changeQuality (take (precision).getIntValue());
            break;

        case stereoMode:
            // Into or out of the stereo half's modes, the half that processes may change and
            // must receive every setting.
            if (engine.setChannelMode ((uint32_t) param (stereoMode).getIntValue()))
                markParameters (0, Parameter::dirtyProcessor);
            break;

        case sidechain:
            useExternalSidechain = param (sidechain).getBoolValue();
            break;

        case solo:
        case delta:
        {
            const bool soloOn = take (solo).getBoolValue();
            const bool deltaOn = take (delta).getBoolValue();
            engine.setSoloAndDelta (soloOn, deltaOn);
            break;
        }

        case outputGain:
            engine.setOutputGain (param (outputGain).getProcessingValue());
            break;

        case modulationParam:
            engine.setWideband (param (modulationParam).getBoolValue());
            break;

        case useEqualLoudnessBypass:
            engine.setEqualLoudnessBypass (param (useEqualLoudnessBypass).getBoolValue());
            break;

        default:
            // The analyser switches are read by the block driver, the smoothing by the editor, and
            // the host's bypass arrives as the block's bypass flag.
            break;
    }
}

void VlmSkyloftAudioProcessor::changeQuality (int precisionValue)
{
    // A change of Precision takes effect at once, during an offline bounce too; the next
    // preparation decides afresh (qualityFor).
    if (! engine.setQuality ((uint32_t) precisionValue))
        return;

    // The designs depend on the internal rate.
    markParameters (Parameter::flagRateDependent, Parameter::dirtyValueChange);

    const int latency = engine.getLatencySamples();
    if (latency == getLatencySamples())
        return;
    const int previous = pendingLatency.exchange (latency);
    setLatencySamples (latency);
    if ((paramController.changeOriginFlags.load() & ParamController::originEditor) != 0 && latency != previous)
        latencyChangedFromEditor = true;
}

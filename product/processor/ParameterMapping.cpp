// The parameter mapping: what each product parameter sets in the engine.
#include "product/processor/VlmSkyloftAudioProcessor.h"

#include "product/processor/ProductParameters.h"

using namespace ProductParams;

namespace
{
// The exciter's drive per "Filtered Energy Factor" choice.
constexpr double exciterDrives[] = { 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 };

// Channel modes the stereo half serves on a stereo bus: "Stereo", "Sum/Diff", "Dual Mono".
bool usesStereoHalf (uint32_t mode)
{
    return mode == DspEngine::stereo || mode == DspEngine::sumDiff || mode == DspEngine::dualMono;
}
} // namespace

void VlmSkyloftAudioProcessor::parameterChanged (int index)
{
    auto forBothHalves = [this] (auto&& f)
    {
        f (engine.stereoHalf);
        f (engine.monoHalf);
    };
    auto forActiveHalf = [this] (auto&& f) { engine.withActiveHalf (f); };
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
            engine.designBandFilters (s, f / sampleRate, width, q);
            break;
        }

        case bypass:
        {
            const bool on = take (bypass).getBoolValue();
            forBothHalves ([on] (auto& half)
            {
                half.bypass = on;
                if (on)
                    half.bypassGainSnapshot = half.outputGain;
            });
            break;
        }

        case even:
        case odd:
        case filterEnergyFactor:
        {
            const bool evenOn = take (even).getBoolValue();
            const bool oddOn = take (odd).getBoolValue();
            const int drive = juce::jlimit (0, (int) std::size (exciterDrives) - 1, take (filterEnergyFactor).getIntValue());
            forActiveHalf ([=] (auto& half)
            {
                half.core.evenHarmonics = evenOn;
                half.core.oddHarmonics = oddOn;
                half.core.exciterDrive = exciterDrives[drive];
            });
            break;
        }

        case range:
        {
            const double g = param (range).getProcessingValue();
            forActiveHalf ([g] (auto& half) { half.core.setRange (g); });
            break;
        }

        case timing:
        {
            const double t = param (timing).getProcessingValue();
            forActiveHalf ([t] (auto& half) { half.core.setTiming (t); });
            break;
        }

        case targetSlope:
            engine.designSlopeWeighting (param (targetSlope).getIntValue());
            break;

        case precision:
            changeQuality (take (precision).getIntValue());
            break;

        case stereoMode:
            changeStereoMode ((uint32_t) param (stereoMode).getIntValue());
            break;

        case sidechain:
            useExternalSidechain = param (sidechain).getBoolValue();
            break;

        case solo:
        case delta:
        {
            const bool soloOn = take (solo).getBoolValue();
            const bool deltaOn = take (delta).getBoolValue();
            engine.solo = soloOn;
            engine.delta = deltaOn;
            forBothHalves ([=] (auto& half)
            {
                half.solo = soloOn;
                half.delta = deltaOn;
                half.core.soloOnly = soloOn && ! deltaOn;
            });
            break;
        }

        case outputGain:
        {
            const double g = param (outputGain).getProcessingValue();
            // The dynamic curve the editor draws includes the output gain.
            forBothHalves ([g] (auto& half)
            {
                half.outputGain = g;
                half.core.curvesChanged = 1;
            });
            break;
        }

        case modulationParam:
        {
            const bool wideband = param (modulationParam).getBoolValue();
            forBothHalves ([wideband] (auto& half) { half.core.wideband = wideband; });
            break;
        }

        case useEqualLoudnessBypass:
        {
            const bool on = param (useEqualLoudnessBypass).getBoolValue();
            forBothHalves ([on] (auto& half) { half.equalLoudnessBypass = on; });
            break;
        }

        default:
            // The analyser switches are read by the block driver, the smoothing by the editor, and
            // the host's bypass arrives as the block's bypass flag.
            break;
    }
}

void VlmSkyloftAudioProcessor::changeQuality (int quality)
{
    if ((uint32_t) quality == engine.withActiveHalf ([] (auto& half) { return half.quality; }))
        return;

    engine.stereoHalf.quality = (uint32_t) quality;
    engine.monoHalf.quality = (uint32_t) quality;
    engine.prepare (sampleRate);
    engine.reset();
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

void VlmSkyloftAudioProcessor::changeStereoMode (uint32_t mode)
{
    if (mode == engine.stereoMode)
        return;

    const bool stereoHalfBefore = usesStereoHalf (engine.stereoMode);
    engine.stereoMode = mode;
    engine.stereoHalf.core.linkEnabled = mode == DspEngine::stereo;
    if (usesStereoHalf (mode) != stereoHalfBefore)
        markParameters (0, Parameter::dirtyProcessor);
}

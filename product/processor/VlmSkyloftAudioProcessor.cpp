#include "product/processor/VlmSkyloftAudioProcessor.h"

#include "dsp/AnalogSection.h"
#include "framework/core/settings/SettingsFile.h"
#include "product/processor/DisplayCurves.h"
#include "product/processor/ProductParameters.h"

#include <cmath>

using namespace ProductParams;

const juce::String VlmSkyloftAudioProcessor::defaultFrequencySnaps ("20,40,80,160,315,630,1250,2500,5000,10000,20000");
const juce::String VlmSkyloftAudioProcessor::defaultWidthSnaps ("1,1.5,2.5,4,6,10,15,25,40,65,100");

namespace
{
// The exciter's drive per "Filtered Energy Factor" choice.
constexpr double exciterDrives[] = { 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 };

// Channel modes the stereo half serves on a stereo bus: "Stereo", "Sum/Diff", "Dual Mono".
bool usesStereoHalf (uint32_t mode)
{
    return mode == DspEngine::stereo || mode == DspEngine::sumDiff || mode == DspEngine::dualMono;
}

bool isRunaway (double x) noexcept
{
    // Written so that NaN fails the test too.
    return ! (std::abs (x) < VlmSkyloftAudioProcessor::runawayLimit);
}

bool isRunaway (const S_Sample& x) noexcept { return isRunaway (x.left) || isRunaway (x.right); }

/** Zeroes every used slot of a chunk holding a runaway sample, so that no recursive state of the
    engine is driven to infinity or NaN. */
template <typename T>
void guardChunk (SampleChunk<T>& chunk) noexcept
{
    for (int i = 0; i < chunk.count; ++i)
    {
        if (isRunaway (chunk[i]))
        {
            std::fill (chunk.samples, chunk.samples + chunk.count, T {});
            return;
        }
    }
}

void fillChunk (SampleChunk<S_Sample>& chunk, const juce::AudioBuffer<double>& view, int start, int n) noexcept
{
    chunk.count = n;
    const auto* left = view.getReadPointer (0, start);
    const auto* right = view.getReadPointer (view.getNumChannels() > 1 ? 1 : 0, start);
    for (int i = 0; i < n; ++i)
        chunk[i] = S_Sample (left[i], right[i]);
}

void fillChunk (SampleChunk<double>& chunk, const juce::AudioBuffer<double>& view, int start, int n) noexcept
{
    chunk.count = n;
    std::copy (view.getReadPointer (0, start), view.getReadPointer (0, start) + n, chunk.samples);
}

void writeChunk (const SampleChunk<S_Sample>& chunk, juce::AudioBuffer<double>& view, int start) noexcept
{
    const int channels = view.getNumChannels();
    if (channels < 1)
        return;
    auto* left = view.getWritePointer (0, start);
    auto* right = channels > 1 ? view.getWritePointer (1, start) : nullptr;
    for (int i = 0; i < chunk.count; ++i)
    {
        left[i] = chunk[i].left;
        if (right != nullptr)
            right[i] = chunk[i].right;
    }
}

void writeChunk (const SampleChunk<double>& chunk, juce::AudioBuffer<double>& view, int start) noexcept
{
    if (view.getNumChannels() > 0)
        std::copy (chunk.samples, chunk.samples + chunk.count, view.getWritePointer (0, start));
}

juce::AudioChannelSet busLayout (const juce::Array<juce::AudioChannelSet>& buses, int index)
{
    return index < buses.size() ? buses.getReference (index) : juce::AudioChannelSet();
}
} // namespace

juce::AudioProcessor::BusesProperties VlmSkyloftAudioProcessor::productBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

VlmSkyloftAudioProcessor::VlmSkyloftAudioProcessor()
    : VelmoraLabsAudioProcessor (createProductParameters(), productBuses())
{
    applySnapLists();
    writeMissingSnapLists();
    engine.prepare (44100.0);

    if (wrapperType == wrapperType_AAX)
    {
        gainReductionMeter = new NormalizedMeter (juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
        addParameter (gainReductionMeter);
    }
}

VlmSkyloftAudioProcessor::~VlmSkyloftAudioProcessor() = default;

//==============================================================================
void VlmSkyloftAudioProcessor::applySnapLists()
{
    paramController.setSnapValues (bw, defaultWidthSnaps);
    paramController.setSnapValues (freq, defaultFrequencySnaps);
}

void VlmSkyloftAudioProcessor::writeMissingSnapLists()
{
    // Both locks for the whole step, in the settings' lock order, so the re-read document is the
    // one written back.
    const juce::ScopedLock fileLock (SettingsFile::getFileLock());
    const juce::ScopedLock documentLock (SettingsFile::getDocumentLock());
    paramController.reloadSettingsIfChanged();
    paramController.editSettingsDocument ([this] (juce::XmlElement& root)
    {
        bool added = false;
        for (int i = 0; i < count; ++i)
        {
            const auto& p = param (i);
            if (p.getSnapValues().isEmpty())
                continue;
            juce::String stored;
            if (getChildAttribute (root.getFirstChildElement(), "snap", p.getId(), p.getAlternateId(), stored))
                continue;
            setChildAttribute (root, "snap", p.getId(), p.getSnapValuesAsString());
            added = true;
        }
        return added;
    });
}

void VlmSkyloftAudioProcessor::markParameters (uint32_t flagMask, uint32_t dirtyMask)
{
    for (int i = 0; i < count; ++i)
        if (flagMask == 0 || (param (i).getFlags() & flagMask) != 0)
            param (i).setDirty (dirtyMask);
}

void VlmSkyloftAudioProcessor::followMainLayout (bool isMono)
{
    mainBusIsMono = isMono;
    if ((engine.stereoLayout != 0) == isMono)
    {
        // The other half becomes active and must receive every setting.
        engine.stereoLayout = ! isMono;
        markParameters (0, Parameter::dirtyProcessor);
    }
}

//==============================================================================
void VlmSkyloftAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    VelmoraLabsAudioProcessor::prepareToPlay (newSampleRate, maximumBlockSize);

    auto& precisionParameter = param (precision);
    precisionParameter.clearDirty (Parameter::dirtyProcessor);
    uint32_t quality = (uint32_t) precisionParameter.getIntValue();
    if (isNonRealtime() && alwaysHighestQuality)
        quality = EngineHalf<double>::insane;

    if (quality != engine.withActiveHalf ([] (auto& half) { return half.quality; }))
    {
        engine.stereoHalf.quality = quality;
        engine.monoHalf.quality = quality;
        markParameters (Parameter::flagRateDependent, Parameter::dirtyValueChange);
    }

    engine.prepare (sampleRate);

    const auto mainLayout = getBusCount (true) > 0 ? getChannelLayoutOfBus (true, 0) : juce::AudioChannelSet();
    followMainLayout (mainLayout == juce::AudioChannelSet::mono());
    sidechainActive = getBusCount (true) == 2 && getChannelCountOfBus (true, 1) > 0;

    if (getRemoteConnection() == nullptr)
    {
        const juce::ScopedLock lock (getCallbackLock());
        juce::FloatVectorOperations::enableFlushToZeroMode (true);
        for (const auto index : metaParameterIndices)
            dispatchParameter (index);
        for (int i = 0; i < count; ++i)
            dispatchParameter (i);
        paramController.changeOriginFlags = 0;
    }

    setLatencySamples (engine.getLatencySamples());
    engine.reset();
}

double VlmSkyloftAudioProcessor::getTailLengthSeconds() const
{
    return engine.getLatencySamples() / sampleRate;
}

juce::AudioProcessorEditor* VlmSkyloftAudioProcessor::createEditor()
{
    return nullptr;
}

bool VlmSkyloftAudioProcessor::hasEditor() const
{
    return false;
}

void VlmSkyloftAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    VelmoraLabsAudioProcessor::setStateInformation (data, sizeInBytes);

    // States from 1.0.5 on weight the exciter's harmonics.
    if (versionStringToNumber (versionString) >= versionStringToNumber ("1.0.5"))
    {
        const juce::ScopedLock lock (getCallbackLock());
        engine.stereoHalf.core.weightHarmonics = 1;
        engine.monoHalf.core.weightHarmonics = 1;
    }
}

bool VlmSkyloftAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mainIn = busLayout (layouts.inputBuses, 0);
    const auto mainOut = busLayout (layouts.outputBuses, 0);
    const auto sidechain = busLayout (layouts.inputBuses, 1);

    if (mainIn == mono && mainOut == mono)
        return sidechain.isDisabled() || sidechain == mono;
    if (mainIn == stereo && mainOut == stereo)
        return sidechain.isDisabled() || sidechain == mono || sidechain == stereo;
    return false;
}

//==============================================================================
void VlmSkyloftAudioProcessor::processDoubleBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&, bool bypassed)
{
    const juce::ScopedNoDenormals noDenormals;

    hostBypassed = bypassed;
    // The analyser switches are the only parameters read here outside the dispatch, once a block.
    const bool skipAnalysers = getActiveEditor() == nullptr || isNonRealtime()
                               || ! (param (analyserIn).getBoolValue() || param (analyserOut).getBoolValue());

    sidechainActive = getBusCount (true) == 2 && getChannelCountOfBus (true, 1) > 0;
    const auto mainLayout = getBusCount (true) > 0 ? getChannelLayoutOfBus (true, 0) : juce::AudioChannelSet();
    const auto sidechainLayout = sidechainActive ? getChannelLayoutOfBus (true, 1) : juce::AudioChannelSet();
    const bool stereoMain = mainLayout == juce::AudioChannelSet::stereo();
    const bool monoMain = mainLayout == juce::AudioChannelSet::mono();
    const bool sidechainUsable = ! sidechainActive || monoMain || sidechainLayout == juce::AudioChannelSet::stereo()
                                 || sidechainLayout == juce::AudioChannelSet::mono();

    // The main bus is taken note of even when the sidechain's layout then stops the block.
    if (stereoMain || monoMain)
        followMainLayout (monoMain);

    if ((stereoMain || monoMain) && sidechainUsable)
    {
        const auto input = getBusBuffer (buffer, true, 0);
        const auto sidechainView = sidechainActive ? getBusBuffer (buffer, true, 1) : juce::AudioBuffer<double>();
        auto output = getBusBuffer (buffer, false, 0);
        const bool external = sidechainActive && useExternalSidechain;

        auto runChunks = [&] (auto& main, auto& detector, auto&& process)
        {
            for (int start = 0; start < buffer.getNumSamples(); start += chunkFrames)
            {
                const int n = juce::jmin (chunkFrames, buffer.getNumSamples() - start);
                // Each bus on its own: a runaway sidechain silences only the detection.
                fillChunk (main, input, start, n);
                guardChunk (main);
                if (sidechainActive)
                {
                    fillChunk (detector, sidechainView, start, n);
                    guardChunk (detector);
                }
                process (main, sidechainActive ? detector : main);
                writeChunk (main, output, start);
                dispatchParameterChanges (n);
            }
        };

        if (stereoMain)
        {
            SampleChunk<S_Sample> main, detector;
            runChunks (main, detector, [&] (auto& m, const auto& d)
                       { engine.process (m, d, bypassed, skipAnalysers, external); });
        }
        else
        {
            SampleChunk<double> main, detector;
            runChunks (main, detector, [&] (auto& m, const auto& d)
                       { engine.processMono (m, d, bypassed, skipAnalysers, external); });
        }
    }

    if (gainReductionMeter != nullptr)
    {
        const double g = engine.withActiveHalf ([] (auto& half) { return half.core.getAppliedBandGain(); });
        gainReductionMeter->setValue ((float) (1.0 - g));
    }
}

//==============================================================================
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
            engine.designSlopeWeighting ((int) param (targetSlope).getProcessingValue());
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

//==============================================================================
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

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VlmSkyloftAudioProcessor();
}

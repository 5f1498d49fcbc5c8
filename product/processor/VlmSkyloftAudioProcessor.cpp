#include "product/processor/VlmSkyloftAudioProcessor.h"

#include "framework/core/settings/SettingsFile.h"
#include "product/processor/ProductParameters.h"
#include "product/editor/VlmSkyloftAudioProcessorEditor.h"

using namespace ProductParams;

const juce::String VlmSkyloftAudioProcessor::defaultFrequencySnaps ("20,40,80,160,315,630,1250,2500,5000,10000,20000");
const juce::String VlmSkyloftAudioProcessor::defaultWidthSnaps ("1,1.5,2.5,4,6,10,15,25,40,65,100");

namespace
{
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

    // A host may ask for the latency before it prepares: it is known from here on.
    engine.prepare (44100.0, qualityFor (param (precision).getIntValue()));
    setLatencySamples (engine.getLatencySamples());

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
    // Both locks for the whole step, in the settings' lock order, so the document looked at is
    // the one written. The lists go with the start-up keys: into a new file at once, into a file
    // the user has with its next write, as building an instance only reads it.
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());
    const juce::ScopedLock documentLock (SettingsFile::getDocumentLock());
    paramController.reloadSettingsIfChanged();
    for (int i = 0; i < count; ++i)
    {
        const auto& p = param (i);
        juce::String stored;
        if (! p.getSnapValues().isEmpty() && ! paramController.getSettingsValue ("snap", p.getId(), p.getAlternateId(), stored))
            paramController.setSettingsValueWithNextWrite ("snap", p.getId(), p.getSnapValuesAsString());
    }
    paramController.writeSettingsIfNew();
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
    // The other half becomes active and must receive every setting.
    if (engine.setStereoLayout (! isMono))
        markParameters (0, Parameter::dirtyProcessor);
}

//==============================================================================
void VlmSkyloftAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    // The engine is set up flushing to zero; the host's thread gets its own mode back.
    const juce::ScopedNoDenormals noDenormals;

    VelmoraLabsAudioProcessor::prepareToPlay (newSampleRate, maximumBlockSize);

    auto& precisionParameter = param (precision);
    precisionParameter.clearDirty (Parameter::dirtyProcessor);
    const auto quality = qualityFor (precisionParameter.getIntValue());

    if (quality != engine.getQuality())
        markParameters (Parameter::flagRateDependent, Parameter::dirtyValueChange);

    engine.prepare (sampleRate, quality);

    const auto mainLayout = getBusCount (true) > 0 ? getChannelLayoutOfBus (true, 0) : juce::AudioChannelSet();
    followMainLayout (mainLayout == juce::AudioChannelSet::mono());
    sidechainActive = getBusCount (true) == 2 && getChannelCountOfBus (true, 1) > 0;

    if (getRemoteConnection() == nullptr)
    {
        const juce::ScopedLock lock (getCallbackLock());
        for (const auto index : metaParameterIndices)
            dispatchParameter (index);
        for (int i = 0; i < count; ++i)
            dispatchParameter (i);
        paramController.changeOriginFlags = 0;
    }

    setLatencySamples (engine.getLatencySamples());
    engine.reset();
}

uint32_t VlmSkyloftAudioProcessor::qualityFor (int precisionValue) const
{
    // An offline render with "Highest quality rendering" on is prepared at Insane, whatever
    // Precision shows; a change of Precision during it takes effect until the next preparation.
    if (isNonRealtime() && alwaysHighestQuality.load())
        return EngineHalf<double>::insane;
    return (uint32_t) precisionValue;
}

juce::String VlmSkyloftAudioProcessor::processingQualityName() const
{
    // The engine's quality is the one that renders: an offline render with "Highest quality
    // rendering" on runs at Insane whatever Precision shows.
    return param (precision).getText ((double) engine.getQuality());
}

double VlmSkyloftAudioProcessor::getTailLengthSeconds() const
{
    return engine.getLatencySamples() / sampleRate;
}

juce::AudioProcessorEditor* VlmSkyloftAudioProcessor::createEditor()
{
    auto* editor = new VlmSkyloftAudioProcessorEditor (*this);
    editorOpen = true;
    return editor;
}

bool VlmSkyloftAudioProcessor::hasEditor() const
{
    return true;
}

void VlmSkyloftAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    VelmoraLabsAudioProcessor::setStateInformation (data, sizeInBytes);

    // States from 1.0.5 on weight the exciter's harmonics.
    if (versionStringToNumber (versionString) >= versionStringToNumber ("1.0.5"))
    {
        const juce::ScopedLock lock (getCallbackLock());
        engine.setWeightHarmonics (true);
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
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VlmSkyloftAudioProcessor();
}

/*
 * Builds the processor's host-facing side: one adapter per Parameter, the list of meta parameters,
 * the bypass adapter, and the start-up settings. It also enters the processor into the
 * process-wide instance registry. Preparation records the sample rate, marks rate-dependent
 * parameters when it changes, and sizes the double buffer that float blocks pass through. Both
 * float entry points, plain and bypassed, end in processDoubleBlock. Destruction leaves the
 * registry, and the last instance out releases the shared fonts and settings document.
 */
#include "framework/core/processor/VelmoraLabsAudioProcessor.h"

#include "framework/core/aax/AaxOptions.h"
#include "framework/core/parameters/NumberText.h"
#include "framework/core/processor/FontCollectionRelease.h"
#include "framework/core/processor/InstanceRegistry.h"
#include "framework/core/processor/SameValue.h"
#include "framework/core/processor/VelmoraLabsAudioPlayHead.h"
#include "framework/core/processor/VelmoraLabsAudioProcessorParameter.h"

// These stay false until a constructor reads its settings; the last one read wins for the whole
// process.
std::atomic<bool> aaxSteppedForceOldBehavior { false };
std::atomic<bool> aaxUseLegacyPluginID { false };

//==============================================================================
VelmoraLabsAudioProcessor::VelmoraLabsAudioProcessor (std::unique_ptr<ParamManager> params, const BusesProperties& buses)
    : juce::AudioProcessor (buses),
      DataInterface (getCallbackLock(), *this),
      paramController (std::move (params), productIdentity().settingsFileName)
{
    const int count = getParameterCount();

    for (int i = 0; i < count; ++i)
    {
        // Each adapter holds its parameter's index, so adapter i always speaks for parameter i.
        // addParameter hands ownership to the AudioProcessor; parameterAdapters only keeps plain
        // pointers to them.
        auto* adapter = new VelmoraLabsAudioProcessorParameter (*this, i);
        addParameter (adapter);
        parameterAdapters.push_back (adapter);

        // When several parameters carry flagBypass, the highest index wins.
        if ((parameterAt (i).getFlags() & Parameter::flagBypass) != 0)
            bypassParameter = adapter;
    }

    for (int i = 0; i < count; ++i)
        if ((parameterAt (i).getFlags() & Parameter::flagMeta) != 0)
            metaParameterIndices.push_back (i);

    // Repair mode writes "no" when the key is missing or empty and leaves alwaysHighestQuality at
    // its initial false.
    readAlwaysHighestQuality (true);

    preparedWithEditorOpen = false;
    // An empty numbered name takes the product's name with the first free " (n)".
    registerInstanceName ({}, true);

    readStartupSettings();

    // The processor joins the registry only once it is fully built.
    auto& registry = instanceRegistry();
    const juce::ScopedLock sl (registry.lock);
    registry.processors.insert (this);
}

VelmoraLabsAudioProcessor::~VelmoraLabsAudioProcessor()
{
    {
        auto& registry = instanceRegistry();
        const juce::ScopedLock sl (registry.lock);
        registry.processors.erase (this);

        // The shared fonts and settings document are released only when the last registered
        // instance goes away.
        if (registry.processors.empty())
        {
            FontCollectionRelease::release();
            SettingsFile::releaseDocument();
        }
    }

    // The base's play head is cleared before the wrapper is freed, so the base never keeps a
    // pointer to a destroyed wrapper.
    reaperExtensions.reset();
    latencyUpdater.cancelPendingUpdate();
    juce::AudioProcessor::setPlayHead (nullptr);
    playHeadWrapper.reset();
}

void VelmoraLabsAudioProcessor::readAlwaysHighestQuality (bool repairWhenMissing)
{
    juce::String value;
    const bool found = paramController.getSettingsValue ("rendering", "always_highest_quality", {}, value);

    // Only the exact text "yes" turns it on; any other non-empty value turns it off.
    if (found && value.isNotEmpty())
        alwaysHighestQuality = value == "yes";
    else if (repairWhenMissing)
        paramController.setSettingsValueWithNextWrite ("rendering", "always_highest_quality", "no");
    else
        alwaysHighestQuality = false;
}

// Each flag is read with readLeadingInt: "1" or "12x" sets it and "0" clears it. A missing key is
// written back as "0" and the flag keeps its current value.
void VelmoraLabsAudioProcessor::readStartupSettings()
{
    const auto readFlag = [this] (const char* key, std::atomic<bool>& flag)
    {
        juce::String value;
        if (paramController.getSettingsValue (AaxOptions::section, key, {}, value))
            flag = NumberText::readLeadingInt (value) != 0;
        else
            paramController.setSettingsValueWithNextWrite (AaxOptions::section, key, "0");
    };

    readFlag (AaxOptions::forceOldStepMode, aaxSteppedForceOldBehavior);
    readFlag (AaxOptions::useLegacyPluginId, aaxUseLegacyPluginID);
}

//==============================================================================
const juce::String VelmoraLabsAudioProcessor::getName() const
{
    return productIdentity().name;
}

void VelmoraLabsAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    updateInstanceNameFromTrack();

    // prepared is false throughout preparation and true only after the buffer and counter are
    // reset. The idle dispatch reads it as "audio stopped" outside REAPER.
    prepared = false;
    sampleRate = newSampleRate;

    // NaN on either side counts as a change, so rate-dependent parameters are marked again rather
    // than skipped.
    if (! sameValue (newSampleRate, paramController.lastSampleRate))
    {
        for (int i = 0; i < getParameterCount(); ++i)
            if ((parameterAt (i).getFlags() & Parameter::flagRateDependent) != 0)
                parameterAt (i).setDirty (Parameter::dirtyValueChange);

        paramController.lastSampleRate = newSampleRate;
    }

    preparedWithEditorOpen = getActiveEditor() != nullptr;
    readAlwaysHighestQuality (false);

    // Sized here so the float path never allocates while the host keeps to its announced size.
    doubleBuffer.setSize (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()),
                          juce::jmax (0, maximumBlockSize));
    // The buffer takes the larger of the input and output channel counts. A negative maximum block
    // size becomes 0 frames.
    doubleBuffer.clear();

    // Restarts the rotating poll at parameter 0 for the new run.
    dispatchFrameCounter = 0;
    prepared = true;
}

void VelmoraLabsAudioProcessor::releaseResources()
{
    prepared = false;
}

void VelmoraLabsAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processFloatViaDouble (buffer, midi, false);
}

void VelmoraLabsAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processDoubleBlock (buffer, midi, false);
}

// Bypassed blocks take the same float-to-double path, with the bypassed flag passed on to
// processDoubleBlock.
void VelmoraLabsAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processFloatViaDouble (buffer, midi, true);
}

void VelmoraLabsAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processDoubleBlock (buffer, midi, true);
}

juce::AudioProcessorParameter* VelmoraLabsAudioProcessor::getBypassParameter() const
{
    return bypassParameter;
}

void VelmoraLabsAudioProcessor::processDoubleBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&, bool)
{
}

juce::var VelmoraLabsAudioProcessor::getData (int)
{
    return {};
}

void VelmoraLabsAudioProcessor::setData (int, const juce::var&)
{
}

//==============================================================================
Parameter& VelmoraLabsAudioProcessor::parameterAt (int index) const
{
    return paramController.params->getParameter (index);
}

int VelmoraLabsAudioProcessor::getParameterCount() const
{
    return paramController.params->getNumParameters();
}

// Tokens are split on dots, with double quotes marking text that is kept whole. Example: "1.20"
// gives 1 + 20 × 0.001 = 1.02. A non-numeric token adds 0, and an empty string gives 0.0.
double VelmoraLabsAudioProcessor::versionStringToNumber (const juce::String& version)
{
    juce::StringArray tokens;
    tokens.addTokens (version, ".", "\"");

    double result = 0.0, place = 1.0;
    for (const auto& token : tokens)
    {
        result += token.getDoubleValue() * place;
        place *= 0.001;
    }
    return result;
}

/*
 * Wraps one juce::AudioProcessor, built by the installed factory, as one AAX instance. The host
 * hands over its controller through initialize, which prepares the processor for the controller's
 * stem formats and builds the list of host parameters. Through resetFieldData the algorithm
 * context receives this instance's pointer and a prepared flag, and the bypass field is fed by
 * packets that follow the bypass parameter. The shared algorithmProcessCallback finds each
 * instance through its context and routes main, sidechain and auxiliary buffers into one in-place
 * JUCE buffer. Parameter reports reach the host at once on the message thread, or wait in
 * pendingHostValues for the next idle call, which also runs one idle round of the message queue.
 */
#include "framework/core/aax/JuceAAX_Processor.h"

#include "framework/core/aax/IdleRounds.h"
#include "framework/core/processor/VelmoraLabsAudioProcessor.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/text/TextOfBytes.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace AAXClasses
{
namespace
{
// The longest an idle call goes on dispatching once a dispatch has ended.
constexpr int idleRoundMaxMs = 50;

// With a null buffer or a capacity of zero or less nothing is written; otherwise the UTF-8 text is
// cut to fit capacity bytes, terminator included.
void copyText (const juce::String& source, char* text, int32_t capacity)
{
    if (text == nullptr || capacity <= 0)
        return;
    source.copyToUTF8 (text, (size_t) capacity);
}

/** A context field as the pointer type its kind carries. */
template <typename T>
T field (const aax::AlgorithmContext& context, int32_t index)
{
    // The fields are untyped pointers. The caller must name the type the component description
    // gave that field, and the index is not range-checked.
    return static_cast<T> (context.fields[index]);
}
} // namespace

// Raised and lowered by every constructor and destructor, including an instance whose processor
// could not be built; numLiveObjects adds it to the count that blocks unloading.
std::atomic<int> JuceAAX_Processor::liveInstances { 0 };

// The processor is null when no factory is installed, and createEffectParameters then deletes the
// instance. The instance is the processor's play head, so getPosition feeds it, and it listens for
// changes so latency is re-reported.
JuceAAX_Processor::JuceAAX_Processor()
    : pluginInstance (createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX))
{
    ++liveInstances;
    if (pluginInstance != nullptr)
    {
        pluginInstance->setPlayHead (this);
        pluginInstance->addListener (this);
    }
}

JuceAAX_Processor::~JuceAAX_Processor()
{
    // Lowered before the null check, so the count stays balanced with the constructor even for an
    // instance without a processor.
    --liveInstances;
    if (pluginInstance == nullptr)
        return;
    if (bypassParameter != nullptr)
        bypassParameter->removeListener (this);
    pluginInstance->removeListener (this);
    if (isPrepared)
        pluginInstance->releaseResources();
    pluginInstance.reset();
}

//==============================================================================
AAX_Result JuceAAX_Processor::initialize (aax::Controller* hostController)
{
    // The controller is stored before EffectInit because preparePlugin reads the stem formats,
    // offline flag and sample rate from it.
    if (hostController == nullptr || pluginInstance == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    controller = hostController;
    return EffectInit();
}

AAX_Result JuceAAX_Processor::uninitialize()
{
    // Taken under the callback lock that process also holds around processBlock. isPrepared is
    // cleared before the release, so later process calls write silence.
    if (isPrepared && pluginInstance != nullptr)
    {
        const juce::ScopedLock lock (pluginInstance->getCallbackLock());
        isPrepared = false;
        pluginInstance->releaseResources();
    }
    controller = nullptr;
    return AAX_SUCCESS;
}

void JuceAAX_Processor::release()
{
    delete this;
}

AAX_Result JuceAAX_Processor::EffectInit()
{
    // Read once here; getPosition divides by this value.
    sampleRate = controller->sampleRate();
    if (const auto error = preparePlugin(); error != AAX_SUCCESS)
        return error;
    addAudioProcessorParameters();
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::preparePlugin()
{
    auto& processor = *pluginInstance;
    juce::AudioProcessor::BusesLayout layout;
    // An unsupported format pair fails before anything is released, so an existing preparation
    // survives a refused re-prepare.
    if (! fullBusesLayoutFromMainLayout (processor, channelSetForStemFormat (controller->inputStemFormat()),
                                         channelSetForStemFormat (controller->outputStemFormat()), layout))
        return AAX_ERROR_UNSUPPORTED_LAYOUT;

    // A prepared processor is released before its buses layout is changed.
    if (isPrepared)
    {
        isPrepared = false;
        processor.releaseResources();
    }
    if (! processor.setBusesLayout (layout))
        return AAX_ERROR_UNSUPPORTED_LAYOUT;

    numMainInputs = layout.getMainInputChannelSet().size();
    numMainOutputs = layout.getMainOutputChannelSet().size();
    // The sidechain, when present, is input bus 1; in process its channels follow the main inputs.
    numSidechain = layout.inputBuses.size() > 1 ? layout.inputBuses[1].size() : 0;

    // Output channels beyond the main bus belong to the auxiliary stems the component describes.
    auxOutputChannels.clear();
    // Only buses 1 to 15 map to auxiliary stems, and the first disabled bus ends the list.
    // Example: main stereo plus aux buses stereo and mono gives routes (0,0), (0,1), (1,0), with
    // stem index bus minus one.
    const int lastAux = std::min (maxAuxOutputStems, layout.outputBuses.size() - 1);
    for (int bus = 1; bus <= lastAux; ++bus)
    {
        const auto& set = layout.outputBuses[bus];
        if (set.isDisabled())
            break;
        // A bus without a stem format has no field; its channels render into scratch space.
        const int stem = stemFormatForChannelSet (set) != aax::StemFormat::none ? bus - 1 : -1;
        for (int ch = 0; ch < set.size(); ++ch)
            auxOutputChannels.push_back ({ stem, ch });
    }

    processor.setNonRealtime (controller->isOffline());
    // The play head's position restarts at zero on each prepare.
    samplePosition = 0;
    prepareProcessorWithSampleRateAndBufferSize (sampleRate, maxBufferSize);
    isPrepared = true;
    reportLatency();
    return AAX_SUCCESS;
}

void JuceAAX_Processor::prepareProcessorWithSampleRateAndBufferSize (double rate, int blockSize)
{
    // The block size only grows: with a maximum of 512, a block of 1024 raises it to 1024, and a
    // later 256 leaves it there.
    maxBufferSize = std::max (maxBufferSize, blockSize);
    auto& processor = *pluginInstance;
    processor.setRateAndBufferSizeDetails (rate, maxBufferSize);
    processor.prepareToPlay (rate, maxBufferSize);

    // Processing is in place, so the pointer table and scratch space cover the larger of the input
    // and output channel totals.
    const int numChannels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    channels.assign ((size_t) numChannels, nullptr);
    scratch.setSize (numChannels, maxBufferSize);
    // MIDI space is reserved here so the audio callback does not have to reserve it.
    midi.ensureSize (2048);
}

void JuceAAX_Processor::reportLatency()
{
    // Sent only when the latency differs from the last value reported, and never after
    // uninitialize has cleared the controller.
    const auto latency = pluginInstance->getLatencySamples();
    if (controller != nullptr && latency != reportedLatency)
    {
        reportedLatency = latency;
        controller->setSignalLatency (latency);
    }
}

void JuceAAX_Processor::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    // Any change the processor reports re-checks its latency; reportLatency itself filters out
    // unchanged values.
    reportLatency();
}

//==============================================================================
void JuceAAX_Processor::addAudioProcessorParameters()
{
    auto& processor = *pluginInstance;
    // The wrapper's list is the processor's parameters plus a bypass parameter. When the processor
    // has none, the wrapper owns a bool parameter under the fixed bypass id.
    bypassParameter = processor.getBypassParameter();

    wrapperParameters.clear();
    for (auto* p : processor.getParameters())
        wrapperParameters.add (p);

    if (bypassParameter == nullptr)
    {
        ownBypassParameter = std::make_unique<juce::AudioParameterBool> (bypassParameterId, "Master Bypass", false);
        bypassParameter = ownBypassParameter.get();
    }
    if (! wrapperParameters.contains (bypassParameter))
        wrapperParameters.add (bypassParameter);

    hostParameters.clear();
    aaxMeters.clear();
    // Meters leave the host list and are read into the meter taps in their order here. Ids follow
    // positions in wrapperParameters, meters included, so a meter at position 1 leaves ids "0" and
    // "2".
    for (int i = 0; i < wrapperParameters.size(); ++i)
    {
        auto* p = wrapperParameters[i];
        if (isMeterParameter (*p))
        {
            aaxMeters.add (p);
            continue;
        }

        HostParameter h;
        h.parameter = p;
        h.id = p == bypassParameter ? bypassParameterId : std::to_string (i);
        h.name = p->getName (31).toStdString();
        h.shortName = p->getName (4).toStdString();
        h.unit = p->getLabel().toStdString();
        h.record.defaultValue = p->getDefaultValue();
        h.record.automatable = p->isAutomatable();
        // Steps are capped at 2048. Discrete parameters are described as continuous when the
        // process-wide option asks for it.
        h.record.numberOfSteps = std::min (p->getNumSteps(), 2048);
        h.record.type = p->isDiscrete() && ! aaxSteppedForceOldBehavior ? aax::ParameterType::discrete
                                                                         : aax::ParameterType::continuous;
        h.record.orientation = p->isOrientationInverted()
                                   ? aax::Orientation::rightMinLeftMax | aax::Orientation::topMinBottomMax
                                         | aax::Orientation::rotaryRightMinLeftMax
                                   : aax::Orientation::standard;
        hostParameters.push_back (std::move (h));
    }
    // Pointers are taken in a second pass, after every push_back. Growing the vector moves the
    // strings, and short strings change their character address when moved.
    for (auto& h : hostParameters)
    {
        h.record.id = h.id.c_str();
        h.record.name = h.name.c_str();
        h.record.shortName = h.shortName.c_str();
        h.record.unit = h.unit.c_str();
    }

    // Where the processor's own reports of changed values go.
    hostParameterOfProcessorIndex.assign ((size_t) processor.getParameters().size(), -1);
    pendingHostValues = std::make_unique<std::atomic<float>[]> (hostParameters.size());
    for (size_t k = 0; k < hostParameters.size(); ++k)
    {
        // NaN means nothing is pending for that host parameter.
        pendingHostValues[k] = std::numeric_limits<float>::quiet_NaN();
        const int index = hostParameters[k].parameter->getParameterIndex();
        if (juce::isPositiveAndBelow (index, (int) hostParameterOfProcessorIndex.size())
            && processor.getParameters()[index] == hostParameters[k].parameter)
            hostParameterOfProcessorIndex[(size_t) index] = (int) k;
    }

    // The bypass parameter drives the bypass field of the algorithm context.
    bypassParameter->addListener (this);
    // The listener forwards later bypass changes, for example from the editor; the current state
    // is posted now so the field starts correct.
    postBypassState (bypassParameter->getValue() != 0.0f);
}

// Fills the algorithm context's bypass field through a packet. Without a controller nothing is
// posted.
void JuceAAX_Processor::postBypassState (bool bypassed)
{
    const int32_t state = bypassed ? 1 : 0;
    if (controller != nullptr)
        controller->postPacket (bypassField, &state, sizeof (state));
}

void JuceAAX_Processor::parameterValueChanged (int, float newValue)
{
    // Registered only on the bypass parameter, so the index is not needed.
    postBypassState (newValue != 0.0f);
}

void JuceAAX_Processor::reportParameterValue (int juceIndex, float value)
{
    // Out-of-range indices, unmapped parameters and NaN values are ignored.
    if (! juce::isPositiveAndBelow (juceIndex, (int) hostParameterOfProcessorIndex.size()))
        return;
    const int k = hostParameterOfProcessorIndex[(size_t) juceIndex];
    if (k < 0 || std::isnan (value))
        return;

    // The host takes parameter reports on its main thread, the message thread here; a report from
    // any other thread is kept (without locking or allocating) until the next idle call.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        pendingHostValues[(size_t) k] = std::numeric_limits<float>::quiet_NaN();
        if (controller != nullptr)
            controller->postParameterValue (hostParameters[(size_t) k].id.c_str(), (double) value);
    }
    else
    {
        // A later report from another thread overwrites an earlier one for the same parameter, so
        // only the latest value reaches the host.
        pendingHostValues[(size_t) k] = value;
        anyPendingHostValue = true;
    }
}

void JuceAAX_Processor::postPendingParameterValues()
{
    // The flag is cleared before the scan, so a report that arrives during the loop sets it again
    // for the next idle call. Each slot is swapped back to NaN, so each value is posted once.
    if (! anyPendingHostValue.exchange (false))
        return;
    for (size_t k = 0; k < hostParameters.size(); ++k)
    {
        const float value = pendingHostValues[k].exchange (std::numeric_limits<float>::quiet_NaN());
        if (! std::isnan (value) && controller != nullptr)
            controller->postParameterValue (hostParameters[k].id.c_str(), (double) value);
    }
}

const JuceAAX_Processor::HostParameter* JuceAAX_Processor::findHostParameter (const char* id) const
{
    if (id == nullptr)
        return nullptr;
    // A linear search by id string; the first match wins.
    for (auto& h : hostParameters)
        if (h.id == id)
            return &h;
    return nullptr;
}

int32_t JuceAAX_Processor::numberOfParameters() const
{
    return (int32_t) hostParameters.size();
}

AAX_Result JuceAAX_Processor::parameterRecord (int32_t index, aax::HostParameterRecord& record) const
{
    if (index < 0 || index >= (int32_t) hostParameters.size())
        return AAX_ERROR_INVALID_ARGUMENT;
    record = hostParameters[(size_t) index].record;
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::parameterNormalizedValue (const char* id, double& value) const
{
    const auto* h = findHostParameter (id);
    if (h == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    value = h->parameter->getValue();
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::setParameterNormalizedValue (const char* id, double value)
{
    const auto* h = findHostParameter (id);
    if (h == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    // setValue does not notify the parameter's listeners, so the bypass field is posted here
    // explicitly.
    h->parameter->setValue ((float) value);
    if (h->parameter == bypassParameter)
        postBypassState (! ((float) value == 0.0f));
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::parameterValueString (const char* id, double value, char* text, int32_t capacity) const
{
    const auto* h = findHostParameter (id);
    if (h == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    // The capacity also serves as the maximum text length passed to getText.
    copyText (h->parameter->getText ((float) value, capacity), text, capacity);
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::parameterValueFromString (const char* id, const char* text, double& value) const
{
    const auto* h = findHostParameter (id);
    if (h == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    const auto v = h->parameter->getValueForText (textOfBytes (text));
    // Adapters answer a text they cannot read with a value outside 0..1.
    if (! (v >= 0.0f && v <= 1.0f))
        return AAX_ERROR_INVALID_ARGUMENT;
    value = v;
    return AAX_SUCCESS;
}

//==============================================================================
int32_t JuceAAX_Processor::numberOfChunks() const { return 1; }

AAX_Result JuceAAX_Processor::chunkIdFromIndex (int32_t index, int32_t& chunkId) const
{
    if (index != 0)
        return AAX_ERROR_INVALID_ARGUMENT;
    chunkId = stateChunkId;
    return AAX_SUCCESS;
}

// Serialises the state into chunk. getChunk copies that snapshot, so it must follow chunkSize, and
// any byte count other than the size reported here is refused.
AAX_Result JuceAAX_Processor::chunkSize (int32_t chunkId, uint32_t& bytes)
{
    if (chunkId != stateChunkId)
        return AAX_ERROR_INVALID_CHUNK_ID;
    chunk.reset();
    pluginInstance->getStateInformation (chunk);
    bytes = (uint32_t) chunk.getSize();
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::getChunk (int32_t chunkId, void* data, uint32_t bytes)
{
    if (chunkId != stateChunkId)
        return AAX_ERROR_INVALID_CHUNK_ID;
    if (data == nullptr || bytes != chunk.getSize())
        return AAX_ERROR_INVALID_ARGUMENT;
    std::memcpy (data, chunk.getData(), bytes);
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::setChunk (int32_t chunkId, const void* data, uint32_t bytes)
{
    if (chunkId != stateChunkId)
        return AAX_ERROR_INVALID_CHUNK_ID;
    // A null pointer with zero bytes passes through to setStateInformation as empty state.
    if (data == nullptr && bytes > 0)
        return AAX_ERROR_INVALID_ARGUMENT;
    pluginInstance->setStateInformation (data, (int) bytes);
    // The processor falls back to its first preset on a chunk it cannot read; the result is all
    // a host sees of that, so it says so.
    if (auto* processor = dynamic_cast<VelmoraLabsAudioProcessor*> (pluginInstance.get());
        processor != nullptr && ! processor->lastStateWasReadable())
        return AAX_ERROR_INVALID_ARGUMENT;
    return AAX_SUCCESS;
}

int32_t JuceAAX_Processor::numberOfPrograms() const { return pluginInstance->getNumPrograms(); }

AAX_Result JuceAAX_Processor::programName (int32_t index, char* text, int32_t capacity) const
{
    if (index < 0 || index >= pluginInstance->getNumPrograms())
        return AAX_ERROR_INVALID_ARGUMENT;
    copyText (pluginInstance->getProgramName (index), text, capacity);
    return AAX_SUCCESS;
}

int32_t JuceAAX_Processor::currentProgram() const { return pluginInstance->getCurrentProgram(); }

AAX_Result JuceAAX_Processor::setCurrentProgram (int32_t index)
{
    if (index < 0 || index >= pluginInstance->getNumPrograms())
        return AAX_ERROR_INVALID_ARGUMENT;
    pluginInstance->setCurrentProgram (index);
    return AAX_SUCCESS;
}

double JuceAAX_Processor::tailLengthSeconds() const { return pluginInstance->getTailLengthSeconds(); }

// Does nothing off the message thread or before JUCE exists. Pending parameter values go out
// first, then one bounded round of the queue runs.
void JuceAAX_Processor::idle()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || ! mm->isThisTheMessageThread())
        return;
    postPendingParameterValues();
    // What was queued when the call came, so that a tick that keeps posting cannot hold the
    // host's thread.
    idleRounds::run (idleRoundMaxMs);
}

AAX_Result JuceAAX_Processor::processingQuality (char* text, int32_t capacity) const
{
    juce::String name;
    if (auto* processor = dynamic_cast<VelmoraLabsAudioProcessor*> (pluginInstance.get()))
    {
        // The quality is switched where processing is, under the callback lock.
        const juce::ScopedLock lock (processor->getCallbackLock());
        name = processor->processingQualityName();
    }
    copyText (name, text, capacity);
    return AAX_SUCCESS;
}

// Takes at most one notice per call, and all four buffers share one capacity. For a lock refusal
// keptAs is left empty; otherwise lockRefusal is.
bool JuceAAX_Processor::takeMovedAsideFile (char* original, char* keptAs, char* lockRefusal, char* why, bool& judged, int32_t capacity)
{
    MovedAsideNotice notice;
    if (! takeMovedAsideNotice (notice))
        return false;
    copyText (notice.original.getFullPathName(), original, capacity);
    copyText (notice.isLockRefusal() ? juce::String() : notice.keptAs.getFullPathName(), keptAs, capacity);
    copyText (notice.isLockRefusal() ? notice.lockRefusal : juce::String(), lockRefusal, capacity);
    copyText (notice.damage, why, capacity);
    judged = notice.judged;
    return true;
}

//==============================================================================
AAX_Result JuceAAX_Processor::resetFieldData (int32_t fieldIndex, void* data, uint32_t bytes)
{
    // Gives each field its starting contents. The instance pointer lets the shared callback find
    // this object, the prepared flag comes from preparing, and every other field, bypass included,
    // starts zeroed.
    if (data == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    switch (fieldIndex)
    {
        case pluginInstanceField:
            if (bytes < sizeof (JuceAAX_Processor*))
                return AAX_ERROR_INVALID_ARGUMENT;
            *static_cast<JuceAAX_Processor**> (data) = this;
            return AAX_SUCCESS;

        case preparedFlagField:
        {
            if (bytes < sizeof (int32_t))
                return AAX_ERROR_INVALID_ARGUMENT;
            // The host sets the algorithm up after restoring the session: preparing here hands
            // every pending parameter change to the processor before the first block.
            const auto result = controller != nullptr ? preparePlugin() : AAX_ERROR_INCORRECT_CONTEXT;
            *static_cast<int32_t*> (data) = result == AAX_SUCCESS ? 1 : 0;
            return result;
        }

        default:
            std::memset (data, 0, bytes);
            return AAX_SUCCESS;
    }
}

// Contexts without an instance pointer are skipped. The sidechain field is read only when the
// layout has a sidechain, and the meter field only when there are meters; all 15 aux fields are
// read.
void JuceAAX_Processor::algorithmProcessCallback (aax::AlgorithmContext* const* begin, aax::AlgorithmContext* const* end)
{
    for (auto it = begin; it < end; ++it)
    {
        const auto& context = **it;
        auto* self = *field<JuceAAX_Processor* const*> (context, pluginInstanceField);
        if (self == nullptr)
            continue;

        const bool prepared = *field<const int32_t*> (context, preparedFlagField) != 0;
        const int frames = *field<const int32_t*> (context, bufferSizeField);
        const bool bypass = *field<const int32_t*> (context, bypassField) != 0;
        const float* sidechain = nullptr;
        if (self->numSidechain > 0)
            sidechain = *field<const float* const*> (context, sideChainField);
        float* meterTaps = self->aaxMeters.isEmpty() ? nullptr : field<float*> (context, meterTapsField);

        float* const* auxFields[maxAuxOutputStems] = {};
        for (int k = 0; k < maxAuxOutputStems; ++k)
            auxFields[k] = field<float* const*> (context, firstAuxOutputField + k);

        self->process (field<const float* const*> (context, inputField), field<float* const*> (context, outputField),
                       sidechain, auxFields, frames, bypass, prepared, meterTaps);
    }
}

void JuceAAX_Processor::process (const float* const* inputs, float* const* outputs, const float* sidechain,
                                 float* const* const* auxFields, int frames, bool bypass, bool prepared, float* meterTaps)
{
    auto& processor = *pluginInstance;

    // An unprepared instance writes silence to the main outputs only; a negative frame count
    // clears nothing.
    if (! prepared || ! isPrepared || frames <= 0)
    {
        for (int ch = 0; ch < numMainOutputs; ++ch)
            juce::FloatVectorOperations::clear (outputs[ch], std::max (frames, 0));
        return;
    }

    // A block longer than any seen before re-prepares the processor on this thread before
    // processing.
    if (frames > maxBufferSize)
        prepareProcessorWithSampleRateAndBufferSize (sampleRate, frames);

    const int totalIns = numMainInputs + numSidechain;
    const int totalOuts = numMainOutputs + (int) auxOutputChannels.size();
    const int numChannels = (int) channels.size();

    // JUCE processes in place: channel c is input c and output c at once.
    for (int c = 0; c < numChannels; ++c)
    {
        float* destination = scratch.getWritePointer (c);
        if (c < numMainOutputs)
            destination = outputs[c];
        else if (c < totalOuts)
            if (const auto route = auxOutputChannels[(size_t) (c - numMainOutputs)]; route.stem >= 0)
                if (auto* const* stem = auxFields[route.stem])
                    destination = stem[route.channel];

        const float* source = nullptr;
        if (c < numMainInputs)
            source = inputs[c];
        else if (c < totalIns)
            source = sidechain;

        // When the host already processes in place, source and destination are the same and
        // nothing is copied.
        if (source == nullptr || c >= totalIns)
            juce::FloatVectorOperations::clear (destination, frames);
        else if (source != destination)
            juce::FloatVectorOperations::copy (destination, source, frames);
        channels[(size_t) c] = destination;
    }

    // Wraps the routed pointers without copying the audio.
    juce::AudioBuffer<float> buffer (channels.data(), numChannels, frames);
    midi.clear();
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        if (bypass)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        // Meters are read under the same lock, right after the block that set them.
        if (meterTaps != nullptr)
            for (int k = 0; k < aaxMeters.size(); ++k)
                meterTaps[k] = aaxMeters.getUnchecked (k)->getValue();
    }
    // Advances only for blocks that were actually processed.
    samplePosition += frames;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> JuceAAX_Processor::getPosition() const
{
    // Always reports playing. Seconds are samples divided by the rate: 96000 samples at 48000 Hz
    // gives 2.0.
    PositionInfo info;
    info.setIsPlaying (true);
    info.setTimeInSamples (samplePosition.load());
    info.setTimeInSeconds ((double) samplePosition.load() / sampleRate);
    return info;
}
} // namespace AAXClasses

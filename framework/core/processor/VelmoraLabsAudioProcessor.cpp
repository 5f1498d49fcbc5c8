#include "framework/core/processor/VelmoraLabsAudioProcessor.h"

#include "framework/core/processor/FontCollectionRelease.h"
#include "framework/core/processor/InstanceRegistry.h"
#include "framework/core/processor/VelmoraLabsAudioPlayHead.h"
#include "framework/core/processor/VelmoraLabsAudioProcessorParameter.h"
#include "framework/core/settings/SafeXml.h"
#include "platform/reaper/ReaperFunctionTable.h"

#include <cmath>
#include <cstdio>
#include <cstring>

std::atomic<bool> aaxSteppedForceOldBehavior { false };
std::atomic<bool> aaxUseLegacyPluginID { false };

const juce::String VelmoraLabsAudioProcessor::productName { "VLM Kestrum" };
const juce::String VelmoraLabsAudioProcessor::settingsFileName { "VLM Kestrum.conf" };

namespace
{
constexpr int framesPerPoll = 32;
constexpr int frameCounterLimit = 1000000000;
constexpr int maxIdlePasses = 3;
constexpr juce::uint32 mergeAcrossControlsMs = 50;
constexpr juce::uint32 mergeSameControlMs = 1000;
constexpr juce::uint32 stateBlobMagic = 0x21324356; // "VC2!"
constexpr size_t vendorTextBufferSize = 256;

bool sameValue (double a, double b)
{
    return ! std::isnan (a) && ! std::isnan (b) && a == b;
}
} // namespace

//==============================================================================
VelmoraLabsAudioProcessor::VelmoraLabsAudioProcessor (std::unique_ptr<ParamManager> params, const BusesProperties& buses)
    : juce::AudioProcessor (buses),
      DataInterface (getCallbackLock(), *this),
      paramController (std::move (params), settingsFileName)
{
    const int count = getParameterCount();

    for (int i = 0; i < count; ++i)
    {
        auto* adapter = new VelmoraLabsAudioProcessorParameter (*this, i);
        addParameter (adapter);
        parameterAdapters.push_back (adapter);

        if ((parameterAt (i).getFlags() & Parameter::flagBypass) != 0)
            bypassParameter = adapter;
    }

    for (int i = 0; i < count; ++i)
        if ((parameterAt (i).getFlags() & Parameter::flagMeta) != 0)
            metaParameterIndices.push_back (i);

    readAlwaysHighestQuality (true);

    preparedWithEditorOpen = false;
    registerInstanceName ({}, true);

    readStartupSettings();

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

        if (registry.processors.empty())
        {
            FontCollectionRelease::release();
            SettingsFile::releaseDocument();
        }
    }

    reaperExtensions.reset();
    latencyUpdater.cancelPendingUpdate();
    juce::AudioProcessor::setPlayHead (nullptr);
    playHeadWrapper.reset();
}

void VelmoraLabsAudioProcessor::readAlwaysHighestQuality (bool repairWhenMissing)
{
    juce::String value;
    const bool found = paramController.getSettingsValue ("rendering", "always_highest_quality", {}, value);

    if (found && value.isNotEmpty())
        alwaysHighestQuality = value == "yes";
    else if (repairWhenMissing)
        paramController.setSettingsValueWithNextWrite ("rendering", "always_highest_quality", "no");
    else
        alwaysHighestQuality = false;
}

void VelmoraLabsAudioProcessor::readStartupSettings()
{
    const auto readFlag = [this] (const char* key, std::atomic<bool>& flag)
    {
        juce::String value;
        if (paramController.getSettingsValue ("on_load", key, {}, value))
            flag = value.getIntValue() != 0;
        else
            paramController.setSettingsValueWithNextWrite ("on_load", key, "0");
    };

    readFlag ("AAX_stepped_force_old_behavior", aaxSteppedForceOldBehavior);
    readFlag ("AAX_useLegacyPluginID", aaxUseLegacyPluginID);
}

//==============================================================================
const juce::String VelmoraLabsAudioProcessor::getName() const
{
    return productName;
}

void VelmoraLabsAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    updateInstanceNameFromTrack();

    prepared = false;
    sampleRate = newSampleRate;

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
    doubleBuffer.clear();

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

void VelmoraLabsAudioProcessor::processFloatViaDouble (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                                       bool bypassed)
{
    const int numIns = getTotalNumInputChannels();
    const int numOuts = getTotalNumOutputChannels();
    const int numChannels = juce::jmax (numIns, numOuts);
    const int numSamples = buffer.getNumSamples();

    // Reuses the prepared memory; only a block larger than the host announced allocates.
    if (doubleBuffer.getNumChannels() != numChannels || doubleBuffer.getNumSamples() != numSamples)
        doubleBuffer.setSize (numChannels, numSamples, false, false, true);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = doubleBuffer.getWritePointer (ch);

        if (ch < numIns && ch < buffer.getNumChannels())
        {
            const auto* in = buffer.getReadPointer (ch);
            for (int i = 0; i < numSamples; ++i)
                out[i] = (double) in[i];
        }
        else
        {
            std::fill (out, out + numSamples, 0.0);
        }
    }

    processDoubleBlock (doubleBuffer, midi, bypassed);

    for (int ch = 0; ch < numOuts && ch < buffer.getNumChannels(); ++ch)
    {
        const auto* in = doubleBuffer.getReadPointer (ch);
        auto* out = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            out[i] = (float) in[i];
    }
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

bool VelmoraLabsAudioProcessor::dispatchParameter (int index)
{
    // Cleared before the call, so a value change that lands while the product recomputes stays
    // pending instead of being wiped by a clear afterwards.
    if (! parameterAt (index).testAndClearDirty (Parameter::dirtyProcessor))
        return false;

    parameterChanged (index);
    return true;
}

void VelmoraLabsAudioProcessor::dispatchParameterChanges (int numFrames)
{
    for (auto index : metaParameterIndices)
        dispatchParameter (index);

    dispatchFrameCounter += numFrames;
    if (dispatchFrameCounter > frameCounterLimit)
        dispatchFrameCounter = 0;

    if (const int count = getParameterCount(); count > 0)
        dispatchParameter ((dispatchFrameCounter / framesPerPoll) % count);

    if (isWaitingForAudioThread())
        serveRequestsFromAudioThread();
}

void VelmoraLabsAudioProcessor::dispatchPendingParameterChangesIdle()
{
    if (getRemoteConnection() != nullptr)
        return;

    juce::FloatVectorOperations::enableFlushToZeroMode (true);

    for (auto index : metaParameterIndices)
        dispatchParameter (index);

    const int count = getParameterCount();
    const int blockSize = getBlockSize();
    int limit = blockSize < framesPerPoll ? count : blockSize / framesPerPoll;

    // While no audio runs the limit is raised to cover every parameter, never lowered.
    bool audioStopped = ! prepared;
    if (reaperExtensions != nullptr)
    {
        const auto& api = reaper::ReaperFunctionTable::get();
        audioStopped = api.Audio_IsRunning != nullptr && api.Audio_IsRunning() == 0;
    }
    if (audioStopped)
        limit = juce::jmax (limit, count);

    int dispatched = 0;
    for (int pass = 0; pass < maxIdlePasses && dispatched < limit; ++pass)
    {
        bool any = false;
        for (int i = 0; i < count && dispatched < limit; ++i)
        {
            if (dispatchParameter (i))
            {
                ++dispatched;
                any = true;
            }
        }

        if (! any)
            break;
    }

    paramController.changeOriginFlags = 0;
}

void VelmoraLabsAudioProcessor::tryDispatchIdle()
{
    const juce::ScopedTryLock tl (getCallbackLock());
    if (tl.isLocked())
        dispatchPendingParameterChangesIdle();
}

juce::uint32 VelmoraLabsAudioProcessor::undoClockMilliseconds() const
{
    return juce::Time::getMillisecondCounter();
}

void VelmoraLabsAudioProcessor::setParameterFromEditor (int index, float value)
{
    const int count = getParameterCount();
    {
        const juce::ScopedLock sl (paramController.mutex);

        if (index >= 0 && index < count)
        {
            auto& parameter = parameterAt (index);

            if (! paramController.isGestureOpen (index) && paramController.undoRecording
                && (parameter.getFlags() & Parameter::flagNoUndo) == 0)
            {
                const float current = parameter.getNormalisedValue();
                if (! sameValue (current, value))
                    mergeUndo (index, current);
            }

            parameter.setNormalisedValue (value, true, Parameter::dirtyValueChange);
            paramController.abEqual = false;
            paramController.presetModified = true;
            paramController.changeOriginFlags |= 0x10;
        }
    }

    if (getRemoteConnection() == nullptr)
        tryDispatchIdle();

    if (index >= 0 && index < (int) parameterAdapters.size())
        sendParamChangeMessageToListeners (index, value);

    parameterAt (index).clearDirty (Parameter::dirtyHost);
}

void VelmoraLabsAudioProcessor::mergeUndo (int index, float current)
{
    auto& ring = paramController.history;
    const auto now = undoClockMilliseconds();

    const auto push = [&]
    {
        ring.pushValueRecord (index, current);
        ring.getUndoRecord()->time = now;
        paramController.undoChanged = true;
    };

    if (ring.getNumUndoSteps() == 0)
        return push();

    auto& record = *ring.getUndoRecord();
    if (record.type != UndoRecord::parameterValue && record.type != UndoRecord::severalValues)
        return push();

    const juce::uint32 age = now - record.time;

    if (age < mergeAcrossControlsMs)
    {
        if (record.type == UndoRecord::parameterValue && record.paramIndex == index)
        {
            record.time = now;
            return;
        }

        if (record.type == UndoRecord::parameterValue)
        {
            record.type = UndoRecord::severalValues;
            record.normValues[record.paramIndex] = record.normValue;
            record.paramIndex = 0;
            record.normValue = 0.0f;
        }

        // An entry already there keeps the older value the step returns to.
        record.normValues.emplace (index, current);
        record.time = now;
        return;
    }

    const bool holdsParameter = record.type == UndoRecord::parameterValue
                                    ? record.paramIndex == index
                                    : record.normValues.count (index) != 0;

    if (age < mergeSameControlMs && holdsParameter)
    {
        record.time = now;
        return;
    }

    push();
}

void VelmoraLabsAudioProcessor::notifyHostOfParameterChanges()
{
    {
        const juce::ScopedLock sl (getCallbackLock());
        for (auto index : metaParameterIndices)
            dispatchParameter (index);
    }

    for (int i = 0; i < getParameterCount(); ++i)
    {
        auto& parameter = parameterAt (i);
        if (parameter.testAndClearDirty (Parameter::dirtyHost) && i < (int) parameterAdapters.size())
            sendParamChangeMessageToListeners (i, parameter.getNormalisedValue());
    }
}

void VelmoraLabsAudioProcessor::beginParameterChangeGesture (int index)
{
    if (index >= 0 && index < (int) parameterAdapters.size())
        parameterAdapters[(size_t) index]->beginChangeGesture();
}

void VelmoraLabsAudioProcessor::endParameterChangeGesture (int index)
{
    if (index >= 0 && index < (int) parameterAdapters.size())
        parameterAdapters[(size_t) index]->endChangeGesture();
}

void VelmoraLabsAudioProcessor::updateHostDisplayIfIdle()
{
    tryDispatchIdle();
    updateHostDisplay();
}

//==============================================================================
int VelmoraLabsAudioProcessor::getNumPrograms()
{
    return (int) paramController.params->slots.size();
}

int VelmoraLabsAudioProcessor::getCurrentProgram()
{
    return paramController.params->currentIndex;
}

void VelmoraLabsAudioProcessor::setCurrentProgram (int index)
{
    bool selectable = false;
    {
        const juce::ScopedLock sl (paramController.mutex);
        const auto& manager = *paramController.params;
        selectable = index >= 0 && index < (int) manager.slots.size()
                     && (index < manager.numFactory || manager.slots[(size_t) index].filled);
    }

    if (selectable)
        paramController.selectPreset (index);

    tryDispatchIdle();
}

const juce::String VelmoraLabsAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return {};
    return paramController.getPresetName (index);
}

void VelmoraLabsAudioProcessor::changeProgramName (int index, const juce::String& newName)
{
    if (index >= 0 && index < getNumPrograms())
        paramController.renamePreset (index, newName);
}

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

//==============================================================================
// Host state: the blob is JUCE's binary XML form ("VC2!", length, one-line XML, zero byte)
// around an element named after the product. It carries the live values as their texts, the
// current slot, both A/B states, the slots that differ from their stored copies and a chosen
// instance name, so a saved session reopens as it was left.
namespace
{
const juce::Identifier attrVersion { "version" };
const juce::Identifier attrProgram { "program" };
const juce::Identifier attrPresetChosen { "presetChosen" };
const juce::Identifier attrActiveState { "activeState" };
const juce::Identifier attrLinked { "abLinked" };
const juce::Identifier attrInstanceName { "instanceName" };
const juce::Identifier attrSlot { "_Slot_" };
const juce::Identifier attrSlotName { "_Name_" };
const juce::Identifier attrSlotFilled { "_Filled_" };
const juce::String tagParameters { "Parameters" };
const juce::String tagStateA { "StateA" };
const juce::String tagStateB { "StateB" };
const juce::String tagSlot { "Slot" };

/** Compares what the state keeps of a slot: values the state does not save cannot make a slot
    worth saving, or a restored session would save differently. */
bool sameSavedSlot (const ParamManager& manager, const ParamSnapshot& a, const ParamSnapshot& b)
{
    if (a.name != b.name || a.filled != b.filled || a.attributes != b.attributes)
        return false;

    for (int i = 0; i < manager.getNumParameters(); ++i)
        if ((manager.getParameter (i).getFlags() & Parameter::flagNotSaved) == 0
            && ! sameValue (a.getValue (i), b.getValue (i)))
            return false;

    return true;
}

std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateBlobMagic)
        return {};

    const juce::uint64 length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || length + 9 > (juce::uint64) sizeInBytes || bytes[8 + length] != 0)
        return {};

    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    if (! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return {};

    return parseXmlSafely (juce::String::fromUTF8 (text, (int) length));
}
} // namespace

std::unique_ptr<juce::XmlElement> VelmoraLabsAudioProcessor::createStateXml()
{
    auto xml = std::make_unique<juce::XmlElement> (getName().removeCharacters (" "));

    const juce::ScopedLock sl (paramController.mutex);
    const auto& manager = *paramController.params;

    xml->setAttribute (attrVersion, versionString);
    xml->setAttribute (attrProgram, manager.currentIndex);
    xml->setAttribute (attrPresetChosen, manager.presetChosen ? 1 : 0);
    xml->setAttribute (attrActiveState, manager.activeIsB ? "B" : "A");
    xml->setAttribute (attrLinked, manager.abLinked ? 1 : 0);
    if (! instanceNameIsAutomatic)
        xml->setAttribute (attrInstanceName, instanceName);

    paramController.getStateAsXml (*xml->createNewChildElement (tagParameters));
    manager.writeSnapshotToXml (manager.stateA, *xml->createNewChildElement (tagStateA), false);
    manager.writeSnapshotToXml (manager.stateB, *xml->createNewChildElement (tagStateB), false);

    for (size_t s = 0; s < manager.slots.size(); ++s)
    {
        const auto& slot = manager.slots[s];
        if (sameSavedSlot (manager, slot, manager.storedSlots[s]))
            continue;

        auto* element = xml->createNewChildElement (tagSlot);
        element->setAttribute (attrSlot, (int) s);
        element->setAttribute (attrSlotName, slot.name);
        element->setAttribute (attrSlotFilled, slot.filled ? 1 : 0);
        manager.writeSnapshotToXml (slot, *element, false);
    }

    return xml;
}

void VelmoraLabsAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    updateInstanceNameFromTrack();

    if (auto xml = createStateXml())
        copyXmlToBinary (*xml, destData);
}

void VelmoraLabsAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    updateInstanceNameFromTrack();

    const auto xml = readStateBlob (data, sizeInBytes);
    if (xml == nullptr || ! restoreSavedState (*xml))
        restoreSlotZero();
}

bool VelmoraLabsAudioProcessor::restoreSavedState (const juce::XmlElement& state)
{
    const auto* values = state.getChildByName (tagParameters);
    if (! state.hasTagName (getName().removeCharacters (" ")) || values == nullptr)
        return false;

    {
        const juce::ScopedLock sl (paramController.mutex);
        auto& manager = *paramController.params;
        const int numSlots = manager.getNumSlots();

        manager.slots = manager.storedSlots;
        for (auto* element : state.getChildWithTagNameIterator (tagSlot))
        {
            const int s = element->getIntAttribute (attrSlot, -1);
            if (s < 0 || s >= numSlots)
                continue;

            auto& slot = manager.slots[(size_t) s];
            manager.readSnapshotFromXml (slot, *element);
            slot.name = element->getStringAttribute (attrSlotName, slot.name);
            slot.filled = element->getBoolAttribute (attrSlotFilled, true);
        }

        int current = state.getIntAttribute (attrProgram, 0);
        if (current < 0 || current >= numSlots)
            current = 0;

        manager.currentIndex = current;
        manager.presetChosen = state.getBoolAttribute (attrPresetChosen, false);
        manager.currentPresetChanged = true;
        manager.presetListChanged = true;

        const auto& slot = manager.slots[(size_t) current];

        // Values the state does not name (those never saved) come from the current slot.
        ParamSnapshot live (slot);
        manager.readSnapshotFromXml (live, *values);
        live.defaults = slot.defaults;
        manager.makeLive (live, true);

        manager.stateA = slot;
        manager.stateB = slot;
        if (const auto* a = state.getChildByName (tagStateA))
            manager.readSnapshotFromXml (manager.stateA, *a);
        if (const auto* b = state.getChildByName (tagStateB))
            manager.readSnapshotFromXml (manager.stateB, *b);
        manager.activeIsB = state.getStringAttribute (attrActiveState) == "B";
        manager.abLinked = state.getBoolAttribute (attrLinked, true);

        paramController.abEqual = manager.isOtherABEqual();
        paramController.presetModified = manager.isCurrentPresetModified();
        paramController.changeOriginFlags |= 0x8;
    }

    if (state.hasAttribute (attrInstanceName))
        registerInstanceName (state.getStringAttribute (attrInstanceName), false);

    return true;
}

void VelmoraLabsAudioProcessor::restoreSlotZero()
{
    const juce::ScopedLock sl (paramController.mutex);
    auto& manager = *paramController.params;

    manager.slots = manager.storedSlots;
    manager.currentIndex = 0;
    manager.activeIsB = false;

    const auto& slot = manager.slots[0];
    manager.makeLive (slot, true);
    manager.stateA = slot;
    manager.stateB = slot;
    manager.abLinked = true;
    paramController.changeOriginFlags |= 0x8;
}

//==============================================================================
// Instance names
void VelmoraLabsAudioProcessor::registerInstanceName (const juce::String& name, bool numbered)
{
    auto& registry = instanceRegistry();
    const juce::ScopedLock sl (registry.lock);

    const auto isTaken = [&] (const juce::String& candidate)
    {
        for (auto* other : registry.processors)
            if (other != this && other->instanceName == candidate)
                return true;
        return false;
    };

    if (numbered)
    {
        const auto base = name.isEmpty() ? productName : name;
        for (int n = 1; n <= 999; ++n)
        {
            const auto candidate = base + " (" + juce::String (n) + ")";
            if (! isTaken (candidate))
            {
                instanceName = candidate;
                instanceNameIsAutomatic = name.isEmpty();
                return;
            }
        }
        return;
    }

    if (! isTaken (name))
    {
        instanceName = name;
        instanceNameIsAutomatic = false;
        return;
    }

    const auto last = name.getLastCharacter();
    if (name.isNotEmpty() && last >= '0' && last <= '9' && name.containsChar (' '))
        registerInstanceName (name.upToLastOccurrenceOf (" ", false, false), true);
}

void VelmoraLabsAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    if (instanceNameIsAutomatic && properties.name.isNotEmpty())
        registerInstanceName (properties.name, true);
}

void VelmoraLabsAudioProcessor::updateInstanceNameFromTrack()
{
    if (reaperExtensions == nullptr || ! instanceNameIsAutomatic)
        return;

    const auto& api = reaper::ReaperFunctionTable::get();
    juce::String text;

    if (api.GetTakeName != nullptr)
    {
        auto* take = static_cast<reaper::MediaItem_Take*> (reaperExtensions->getContext (reaper::contextTake));
        if (const char* takeName = api.GetTakeName (take))
            text = juce::String::fromUTF8 (takeName);
    }

    if (text.isEmpty() && api.GetSetMediaTrackInfo_String != nullptr)
    {
        char buffer[2048] = {};
        auto* track = static_cast<reaper::MediaTrack*> (reaperExtensions->getContext (reaper::contextTrack));
        if (api.GetSetMediaTrackInfo_String (track, "P_NAME", buffer, false))
        {
            buffer[sizeof (buffer) - 1] = 0;
            text = juce::String::fromUTF8 (buffer);
        }
    }

    if (text.isNotEmpty())
        registerInstanceName (productName + " \"" + text + "\"", true);
}

//==============================================================================
// Host extensions
void VelmoraLabsAudioProcessor::setPlayHead (juce::AudioPlayHead* hostPlayHead)
{
    // One wrapper for the life of the processor: the audio thread may be inside it right now.
    if (playHeadWrapper == nullptr)
        playHeadWrapper = std::make_unique<VelmoraLabsAudioPlayHead> (*this, hostPlayHead);
    else
        playHeadWrapper->setHostPlayHead (hostPlayHead);

    juce::AudioProcessor::setPlayHead (playHeadWrapper.get());
}

void VelmoraLabsAudioProcessor::setHostContext (reaper::HostContext* hostContext)
{
    if (hostContext == nullptr)
        return;

    void* reaperHost = nullptr;
    if (hostContext->queryInterface (reaper::IReaperHostApplication::interfaceId, &reaperHost) == reaper::resultOk
        && reaperHost != nullptr)
        attachReaperExtension (reaper::ReaperExtensions::forVst3 (static_cast<reaper::IReaperHostApplication*> (reaperHost)));
}

void VelmoraLabsAudioProcessor::handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback)
{
    handleVstHostCallback (std::move (callback));
}

void VelmoraLabsAudioProcessor::handleVstHostCallback (reaper::VstHostCallback hostCallback)
{
    if (juce::PluginHostType().isReaper())
        attachReaperExtension (reaper::ReaperExtensions::forVst2 (std::move (hostCallback)));
}

void VelmoraLabsAudioProcessor::attachReaperExtension (std::unique_ptr<reaper::ReaperExtensions> extension)
{
    if (extension == nullptr)
        return;

    if (! reaper::ReaperFunctionTable::isLoaded())
        reaper::ReaperFunctionTable::load (extension->getFunc());

    reaperExtensions = std::move (extension);

    if (reaper::ReaperFunctionTable::get().GetCursorPosition == nullptr)
        reaperExtensions.reset();
}

juce::pointer_sized_int VelmoraLabsAudioProcessor::handleVstManufacturerSpecific (juce::int32 index,
                                                                                  juce::pointer_sized_int value,
                                                                                  void* ptr, float)
{
    const int parameterIndex = value >= 0 && value < getParameterCount() ? (int) value : -1;
    auto& parameter = parameterAt (parameterIndex);

    if (index == 8)
        return parameter.getNumSteps() > 0 ? 0xBEEF : 0;

    if (index == 27)
    {
        if (auto* buffer = static_cast<char*> (ptr))
        {
            // The caller's buffer is both the text and the answer; never read or write past
            // the size this call promises.
            const auto length = strnlen (buffer, vendorTextBufferSize - 1);
            float normalised = 0.0f;

            if (juce::CharPointer_UTF8::isValidString (buffer, (int) length)
                && parameter.textToNormalised (juce::String::fromUTF8 (buffer, (int) length), normalised))
                std::snprintf (buffer, vendorTextBufferSize, "%f", (double) normalised);
            else
                buffer[0] = 0;
        }
        return 0xBEEF;
    }

    return 0;
}

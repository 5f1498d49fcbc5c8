#include "framework/core/processor/VelmoraLabsAudioProcessor.h"

#include "framework/core/parameters/NumberText.h"
#include "framework/core/processor/SameValue.h"
#include "framework/text/SafeXml.h"
#include "framework/text/TextOfBytes.h"

// Host state: the blob is JUCE's binary XML form ("VC2!", length, one-line XML, zero byte)
// around an element named after the product. It carries the live values as their texts, the
// current slot, both A/B states, the slots that differ from their stored copies and a chosen
// instance name, so a saved session reopens as it was left. Beside each set of texts an "Exact"
// child holds the numbers themselves (and, for the live values, the host's normalised positions),
// since a text is rounded for display; a state from before them is read from its texts.
namespace
{
constexpr juce::uint32 stateBlobMagic = 0x21324356; // "VC2!"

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
const juce::String tagExact { "Exact" };

bool isSaved (const Parameter& p) { return (p.getFlags() & Parameter::flagNotSaved) == 0; }

/** The exact numbers of a snapshot beside its texts: one attribute per saved parameter id. */
void writeExactValues (const ParamManager& manager, const ParamSnapshot& s, juce::XmlElement& element)
{
    auto* exact = element.createNewChildElement (tagExact);
    for (int i = 0; i < manager.getNumParameters(); ++i)
        if (const auto& p = manager.getParameter (i); isSaved (p))
            exact->setAttribute (p.getId(), NumberText::formatExact (s.getValue (i)));
}

/** Puts the exact numbers of element, where it has them, over what its texts gave. */
void readExactValues (const ParamManager& manager, ParamSnapshot& s, const juce::XmlElement& element)
{
    const auto* exact = element.getChildByName (tagExact);
    if (exact == nullptr)
        return;
    for (int i = 0; i < manager.getNumParameters() && i < s.count; ++i)
    {
        const auto& p = manager.getParameter (i);
        double v = 0.0;
        if (isSaved (p) && NumberText::parseExact (exact->getStringAttribute (p.getId()), v))
            s.values[(size_t) i] = v;
    }
}

/** The live values: "value position" per saved parameter id. */
void writeExactLiveValues (const ParamManager& manager, juce::XmlElement& element)
{
    auto* exact = element.createNewChildElement (tagExact);
    for (int i = 0; i < manager.getNumParameters(); ++i)
        if (const auto& p = manager.getParameter (i); isSaved (p))
            exact->setAttribute (p.getId(), NumberText::formatExact (p.getValue()) + " "
                                                + NumberText::formatExact (p.getNormalisedValue()));
}

void readExactLiveValues (ParamManager& manager, const juce::XmlElement& element)
{
    const auto* exact = element.getChildByName (tagExact);
    if (exact == nullptr)
        return;
    for (int i = 0; i < manager.getNumParameters(); ++i)
    {
        auto& p = manager.getParameter (i);
        const auto pair = exact->getStringAttribute (p.getId());
        double v = 0.0;
        float n = 0.0f;
        if (isSaved (p) && NumberText::parseExact (pair.upToFirstOccurrenceOf (" ", false, false), v)
            && NumberText::parseExact (pair.fromFirstOccurrenceOf (" ", false, false), n))
            p.restoreValueAndPosition (v, n);
    }
}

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

    // The text is all L bytes: a NUL inside would end a juce::String early, so that what follows
    // it went unread, and bytes that are not UTF-8 are no text. Either makes the blob no XML.
    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    if (! isUtf8FileText (text, (size_t) length))
        return {};

    return parseXmlSafely (textOfBytes (text, (size_t) length));
}

/** The blob's layout around element, its text written as the settings files are (writeXmlText):
    what it holds always reads back, whatever bytes its strings were made of. */
void writeStateBlob (const juce::XmlElement& element, juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream text;
    writeXmlText (element, text, juce::XmlElement::TextFormat().singleLine());

    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    out.writeInt ((int) stateBlobMagic);
    out.writeInt ((int) text.getDataSize());
    out.write (text.getData(), text.getDataSize());
    out.writeByte (0);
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

    auto* live = xml->createNewChildElement (tagParameters);
    paramController.getStateAsXml (*live);
    writeExactLiveValues (manager, *live);
    for (const auto& [state, tag] : { std::pair (&manager.stateA, tagStateA), std::pair (&manager.stateB, tagStateB) })
    {
        auto* element = xml->createNewChildElement (tag);
        manager.writeSnapshotToXml (*state, *element, false);
        writeExactValues (manager, *state, *element);
    }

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
        writeExactValues (manager, slot, *element);
    }

    return xml;
}

void VelmoraLabsAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    updateInstanceNameFromTrack();

    if (auto xml = createStateXml())
        writeStateBlob (*xml, destData);
}

void VelmoraLabsAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    updateInstanceNameFromTrack();

    const auto xml = readStateBlob (data, sizeInBytes);
    // An element of this product without values is a state too (the first slot's); anything
    // else is not one of ours, which the host binding reports.
    lastStateReadable = xml != nullptr && xml->hasTagName (getName().removeCharacters (" "));
    if (xml == nullptr || ! restoreSavedState (*xml))
        restoreSlotZero();

    reportParameterChangesToHost();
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
            const int s = element->hasAttribute (attrSlot) ? NumberText::readLeadingInt (element->getStringAttribute (attrSlot)) : -1;
            if (s < 0 || s >= numSlots)
                continue;

            auto& slot = manager.slots[(size_t) s];
            manager.readSnapshotFromXml (slot, *element);
            readExactValues (manager, slot, *element);
            slot.name = element->getStringAttribute (attrSlotName, slot.name);
            slot.filled = element->getBoolAttribute (attrSlotFilled, true);
        }

        int current = NumberText::readLeadingInt (state.getStringAttribute (attrProgram));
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
        readExactLiveValues (manager, *values);

        manager.stateA = slot;
        manager.stateB = slot;
        for (const auto& [target, tag] : { std::pair (&manager.stateA, tagStateA), std::pair (&manager.stateB, tagStateB) })
        {
            if (const auto* element = state.getChildByName (tag))
            {
                manager.readSnapshotFromXml (*target, *element);
                readExactValues (manager, *target, *element);
            }
        }
        manager.activeIsB = state.getStringAttribute (attrActiveState) == "B";
        manager.abLinked = state.getBoolAttribute (attrLinked, true);

        paramController.abEqual = manager.isOtherABEqual();
        paramController.presetModified = manager.isCurrentPresetModified();
        paramController.changeOriginFlags |= ParamController::originStateRestored;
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
    paramController.changeOriginFlags |= ParamController::originStateRestored;
}

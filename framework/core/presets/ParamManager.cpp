/*
 * Keeps each preset slot twice, as the user has it (slots) and as last saved or loaded
 * (storedSlots), next to the two A/B states, and moves presets between those snapshots, the live
 * parameters and the presets element of the settings file. Factory slots take preset numbers from
 * 1 and user slots from 1000, and a preset element is found by its _No_. Deleting only marks an
 * element _Deleted_, so reading a preset takes the first element of its number that is not marked.
 * Each file operation holds the shared settings file lock for its whole read and write.
 * presetTexts keeps each slot's preset text as this instance last saw it in the file, and
 * refreshUserPresetsFromFile compares against it to take over what other instances changed.
 */
#include "framework/core/presets/ParamManager.h"

#include "framework/core/parameters/NumberText.h"
#include "framework/core/settings/SettingsFile.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"

#include <cerrno>
#include <cmath>

namespace
{
// Tags are matched ignoring case. The underscored attributes hold a preset's number, name,
// deletion mark and partial flag, beside the attributes named after parameters.
const juce::String presetsTag ("presets");
const juce::String presetTag ("preset");
const juce::String logicalTag ("logical");
const juce::Identifier numberAttribute ("_No_");
const juce::Identifier nameAttribute ("_Name_");
const juce::Identifier deletedAttribute ("_Deleted_");
const juce::Identifier partialAttribute ("_Partial_");

bool isPreset (const juce::XmlElement& e) { return ! e.isTextElement() && e.getTagName().equalsIgnoreCase (presetTag); }
// A preset without _Deleted_ counts as not deleted.
bool isDeleted (const juce::XmlElement& e) { return e.getBoolAttribute (deletedAttribute, false); }

/** Preset numbers beyond this (either way) name no slot and are refused unread: the numbers of
    every slot, and the slot of every number read, stay far from where an int overflows. */
constexpr juce::int64 largestPresetNumber = 1000000;

/** The number of a preset element, judged before any arithmetic sees it: the whole number that
    its _No_ begins with (past white space, as earlier builds read it), of at most
    largestPresetNumber either way. A number beyond that, which an int may not even hold, makes
    the element a damaged one: 0, the number of no preset. */
int presetNumberOf (const juce::XmlElement& e)
{
    // For example, _No_="1002" gives 1002, while "5000000" gives 0. Callers that skip number 0
    // therefore skip such an element as well.
    const auto number = NumberText::readLeadingInt64 (e.getStringAttribute (numberAttribute));
    return number > largestPresetNumber || number < -largestPresetNumber ? 0 : (int) number;
}

// The first element of the number, deleted or not. Writing a preset reuses this element, and
// undeletes it, instead of adding a second element with the same number.
juce::XmlElement* findPresetNumbered (const juce::XmlElement& presets, int number)
{
    for (auto* e : presets.getChildIterator())
        if (isPreset (*e) && presetNumberOf (*e) == number)
            return e;
    return nullptr;
}

/** The preset a number stands for: its first element that is not deleted. */
const juce::XmlElement* findLivePreset (const juce::XmlElement& presets, int number)
{
    for (auto* e : presets.getChildIterator())
        if (isPreset (*e) && presetNumberOf (*e) == number && ! isDeleted (*e))
            return e;
    return nullptr;
}

/** Whether JUCE's number reader overflows the int it reads an exponent into on text: more than
    nine digits after the exponent's leading zeros. */
bool hasOverlongExponent (const juce::String& text)
{
    // Only the first 'e' or 'E' counts. "1e0000000005" skips the zeros and finds one digit, so it
    // gives false. "1e1234567890" finds ten digits, so it gives true.
    auto p = text.getCharPointer();
    while (! p.isEmpty() && *p != 'e' && *p != 'E')
        ++p;
    if (p.isEmpty())
        return false;
    ++p;
    if (*p == '+' || *p == '-')
        ++p;
    while (*p == '0')
        ++p;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        ++digits;
    return digits > 9;
}

// Compares names, filled flags, attributes and values, but not defaults.
// refreshUserPresetsFromFile uses it to tell whether the user edited a slot away from its stored
// copy.
bool sameSlotContents (const ParamSnapshot& a, const ParamSnapshot& b)
{
    return a.name == b.name && a.filled == b.filled && a.attributes == b.attributes && a.values == b.values;
}

/** Whether nothing stands at file, links followed: a missing file holds no presets. */
bool isMissing (const juce::File& file)
{
    // errno is read only after lookOnPath fails. Any other failure counts as present, so callers
    // treat the file as unreadable rather than empty.
    struct stat info {};
    return ! lookOnPath (pathBytes (file), info) && (errno == ENOENT || errno == ENOTDIR);
}
} // namespace

// Negative counts become 0. Both slot vectors get one snapshot of every parameter per slot, and
// each preset text starts empty.
ParamManager::ParamManager (int32_t numParameters, int32_t numFactorySlots, int32_t numUserSlots)
    : ParamList (numParameters),
      numFactory (juce::jmax (0, numFactorySlots)),
      numUser (juce::jmax (0, numUserSlots)),
      stateA (numParameters),
      stateB (numParameters)
{
    createPresetSlots (slots);
    createPresetSlots (storedSlots);
    presetTexts.resize ((size_t) getNumSlots());
}

ParamManager::~ParamManager() = default;

int ParamManager::getPresetNumber (int slot) const
{
    // With numFactory 3, slot 0 gives 1, slot 2 gives 3, slot 3 gives 1000 and slot 5 gives 1002.
    return slot < numFactory ? slot + 1 : slot - numFactory + 1000;
}

int ParamManager::getSlotOfPresetNumber (int number) const
{
    // In 64 bits: a number no slot has gives a slot out of range, never an overflow.
    const auto slot = number <= 999 ? (juce::int64) number - 1 : (juce::int64) number - 1000 + numFactory;
    // With numFactory 3, number 1002 gives 1002 - 1000 + 3 = 5, and number 0 gives -1. The clamp
    // keeps any number inside -1 to getNumSlots(), and both ends name no slot.
    return (int) juce::jlimit<juce::int64> (-1, getNumSlots(), slot);
}

void ParamManager::createPresetSlots (std::vector<ParamSnapshot>& out) const
{
    // Appends, so out must start empty to end up with exactly one snapshot per slot.
    out.reserve ((size_t) getNumSlots());
    for (int i = 0; i < getNumSlots(); ++i)
        out.emplace_back (count);
}

void ParamManager::captureInto (ParamSnapshot& s) const
{
    // Takes values only; defaults stay as they are, and attributes are replaced whole.
    for (int i = 0; i < count; ++i)
        s.setValue (i, getParameter (i).getValue());
    s.attributes = attributes;
}

void ParamManager::captureCurrentValues()
{
    // The current slot takes the live values when there is one. Linked A/B states both take them;
    // otherwise only the active state does.
    if (juce::isPositiveAndBelow (currentIndex, (int) slots.size()))
        captureInto (slots[(size_t) currentIndex]);

    if (abLinked)
    {
        captureInto (stateA);
        captureInto (stateB);
    }
    else
    {
        captureInto (activeIsB ? stateB : stateA);
    }
}

void ParamManager::applySnapshot (const ParamSnapshot& s)
{
    for (int i = 0; i < count; ++i)
    {
        auto& parameter = getParameter (i);
        // Parameters flagged flagNotInPresets are skipped. A partial snapshot also skips the
        // parameters it does not hold, and below it merges its attributes instead of replacing
        // them.
        if ((parameter.getFlags() & Parameter::flagNotInPresets) != 0 || (s.partial && ! s.isPresent (i)))
            continue;
        parameter.setValue (s.getValue (i), true);
        parameter.setDefault (s.getDefault (i));
    }

    if (s.partial)
    {
        for (const auto& [key, value] : s.attributes)
            attributes[key] = value;
    }
    else
    {
        attributes = s.attributes;
    }
}

void ParamManager::makeLive (const ParamSnapshot& s, bool force)
{
    // Unlike applySnapshot, every parameter is set, whatever its flags, and the attributes are
    // replaced whole.
    for (int i = 0; i < count; ++i)
    {
        auto& parameter = getParameter (i);
        parameter.setValue (s.getValue (i), force);
        parameter.setDefault (s.getDefault (i));
    }
    attributes = s.attributes;
}

void ParamManager::revertCurrentPreset()
{
    if (! juce::isPositiveAndBelow (currentIndex, (int) slots.size()))
        return;

    auto& slot = slots[(size_t) currentIndex];
    const auto oldName = slot.name;
    // The working slot goes back to its stored copy. A name that differs marks the presets box for
    // a rebuild.
    slot = storedSlots[(size_t) currentIndex];
    if (slot.name != oldName)
        presetListChanged = true;

    makeLive (slot, true);

    // Slot 0 and user slots are left unfilled. They are filled again only when
    // revertCurrentPresetFromFile finds their preset in the file and readSnapshotFromXml marks
    // them filled.
    if (currentIndex == 0 || currentIndex >= numFactory)
        slot.filled = false;
}

bool ParamManager::matchesLive (const ParamSnapshot& s) const
{
    // == is false for a NaN on either side, so a NaN never compares equal.
    for (int i = 0; i < count; ++i)
        if (! (getParameter (i).getValue() == s.getValue (i)))
            return false;
    // Values and attributes are compared, but not defaults.
    return attributes == s.attributes;
}

bool ParamManager::isOtherABEqual() const
{
    return matchesLive (activeIsB ? stateA : stateB);
}

bool ParamManager::isCurrentPresetModified() const
{
    if (! juce::isPositiveAndBelow (currentIndex, (int) slots.size()))
        return false;
    const auto& stored = storedSlots[(size_t) currentIndex];
    // A renamed slot counts as modified even when its values match the stored ones.
    if (slots[(size_t) currentIndex].name != stored.name)
        return true;
    return ! matchesLive (stored);
}

void ParamManager::writeSnapshotToXml (const ParamSnapshot& s, juce::XmlElement& element, bool withLogical) const
{
    for (int i = 0; i < count; ++i)
    {
        const auto& parameter = getParameter (i);
        // flagNotSaved parameters are left out. The value goes as its text under the parameter's
        // id, and the attributes follow.
        if ((parameter.getFlags() & Parameter::flagNotSaved) == 0)
            element.setAttribute (parameter.getId(), parameter.getText (s.getValue (i)));
    }

    for (const auto& [key, value] : s.attributes)
        element.setAttribute (key, value);

    if (! withLogical)
        return;

    // An existing logical child is reused, so saving again overwrites its exact numbers instead of
    // adding another child.
    auto* logical = findChildIgnoringCase (element, logicalTag);
    if (logical == nullptr)
        logical = element.createNewChildElement (logicalTag);

    for (int i = 0; i < count; ++i)
    {
        const auto& parameter = getParameter (i);
        if ((parameter.getFlags() & Parameter::flagNotSaved) == 0)
            logical->setAttribute (parameter.getId(), s.getValue (i));
    }
}

void ParamManager::readSnapshotFromXml (ParamSnapshot& s, const juce::XmlElement& element) const
{
    const auto* logical = findChildIgnoringCase (element, logicalTag);
    s.partial = element.getBoolAttribute (partialAttribute, false);

    // Each value starts from the one the snapshot holds, so a parameter the element does not
    // mention keeps it. For example, with no "gain" attribute but logical gain="0.5", the value
    // becomes 0.5 and counts as found.
    for (int i = 0; i < count && i < s.count; ++i)
    {
        const auto& parameter = getParameter (i);
        auto v = s.getValue (i);

        // The value text first, then the exact number, each under the id and then the alternate id.
        auto fromText = [&] (const juce::String& attribute)
        {
            return element.hasAttribute (attribute)
                   && parameter.getValueFromText (element.getStringAttribute (attribute), v);
        };
        auto fromLogical = [&] (const juce::String& attribute)
        {
            if (logical == nullptr || ! logical->hasAttribute (attribute))
                return false;
            // Only a number counts: "nan", or an exponent JUCE's reader cannot hold, keeps the
            // slot's value.
            if (hasOverlongExponent (logical->getStringAttribute (attribute)))
                return false;
            const auto number = logical->getDoubleAttribute (attribute);
            if (std::isnan (number))
                return false;
            v = number;
            return true;
        };

        const auto id = parameter.getId();
        const auto alternate = parameter.hasAlternateId() ? parameter.getAlternateId() : juce::String();
        const auto found = fromText (id) || fromLogical (id)
                           || (alternate.isNotEmpty() && (fromText (alternate) || fromLogical (alternate)));

        // An infinity, as text or as a number, stands for the end of the range it points to.
        if (std::isinf (v))
            v = v < 0.0 ? parameter.getMinimum() : parameter.getMaximum();
        // The infinity check runs whether or not anything was found; -inf becomes getMinimum().
        s.values[(size_t) i] = v;
        // A full snapshot marks every parameter present. A partial one marks only those the
        // element supplied.
        s.present[(size_t) i] = found || ! s.partial;
    }

    // A full snapshot starts from defaultAttributes, while a partial one starts empty. Either way,
    // only the known attributeNames are taken from the element.
    if (s.partial)
        s.attributes.clear();
    else
        s.attributes = defaultAttributes;

    for (const auto& name : attributeNames)
        if (element.hasAttribute (name))
            s.attributes[name] = element.getStringAttribute (name);

    s.filled = true;
}

bool ParamManager::saveCurrentPresetToFile (const juce::String& fileName)
{
    if (! juce::isPositiveAndBelow (currentIndex, (int) slots.size()))
        return false;

    // The lock is held from reading the file through writing it, so no other instance writes in
    // between.
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());

    if (! ensureMakerDataFolder())
        return false;

    // Work on a copy: the slot changes only once the file holds the preset.
    auto captured = slots[(size_t) currentIndex];
    captureInto (captured);
    const auto number = getPresetNumber (currentIndex);
    const auto file = getMakerDataFile (fileName);

    // A file that cannot be read was moved aside, or must not be written at all.
    const auto root = readSettingsXml (file).root;
    // When the file cannot be read, nothing is written and the slot keeps showing as modified.
    if (root == nullptr)
        return false;

    juce::XmlElement* preset = nullptr;
    if (auto* presets = findChildIgnoringCase (*root, presetsTag))
        preset = findPresetNumbered (*presets, number);

    if (preset == nullptr)
    {
        auto* presets = findChildIgnoringCase (*root, presetsTag);
        if (presets == nullptr)
            presets = root->createNewChildElement (presetsTag);
        preset = presets->createNewChildElement (presetTag);
        preset->setAttribute (numberAttribute, number);
    }
    else if (isDeleted (*preset))
    {
        preset->setAttribute (deletedAttribute, "0");
    }
    preset->setAttribute (nameAttribute, captured.name);
    writeSnapshotToXml (captured, *preset, true);

    if (! writeXmlFile (*root, file))
        return false;
    SettingsFile::forgetModificationTime();
    // Keeps the text just written, so refreshUserPresetsFromFile does not take this instance's own
    // write for another's change.
    rememberPresetText (currentIndex, preset);

    // The working slot and A/B states change only after the write succeeded; storedSlots is left
    // as it is here.
    captureCurrentValues();
    auto& slot = slots[(size_t) currentIndex];
    if (! slot.filled)
    {
        slot.filled = true;
        presetListChanged = true;
    }
    return true;
}

void ParamManager::revertCurrentPresetFromFile (const juce::String& fileName)
{
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());

    // Goes back to the stored copy first. When the file cannot be read or holds no live preset for
    // the slot, that copy is what stays.
    revertCurrentPreset();
    if (! juce::isPositiveAndBelow (currentIndex, (int) slots.size()))
        return;

    const auto root = readSettingsXml (getMakerDataFile (fileName)).root;
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (SettingsFile::rootName))
        return;
    const auto* presets = findChildIgnoringCase (*root, presetsTag);
    if (presets == nullptr)
        return;

    for (auto* e : presets->getChildIterator())
    {
        if (! isPreset (*e) || presetNumberOf (*e) != getPresetNumber (currentIndex)
            || isDeleted (*e))
            continue;

        auto& slot = slots[(size_t) currentIndex];
        // Reads the file's preset over the reverted slot, then makes all of it live.
        takePreset (slot, *e);
        makeLive (slot, true);
        return;
    }
}

void ParamManager::takePreset (ParamSnapshot& slot, const juce::XmlElement& preset)
{
    const auto name = preset.getStringAttribute (nameAttribute);
    // A name change marks the presets box. Parameters the element leaves out keep the values the
    // slot already held.
    if (slot.name != name)
    {
        slot.name = name;
        presetListChanged = true;
    }
    readSnapshotFromXml (slot, preset);
}

bool ParamManager::markPresetDeletedInFile (const juce::String& fileName, int32_t slot)
{
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());

    const auto file = getMakerDataFile (fileName);
    const auto root = readSettingsXml (file).root;
    if (root == nullptr)
        return false;
    auto* presets = findChildIgnoringCase (*root, presetsTag);
    // Returns true without writing anything.
    if (presets == nullptr)
        return true; // no presets at all: none to mark

    // Only the first element of the number is marked.
    if (auto* preset = findPresetNumbered (*presets, getPresetNumber (slot)))
        preset->setAttribute (deletedAttribute, "1");

    if (! writeXmlFile (*root, file))
        return false;
    SettingsFile::forgetModificationTime();
    // Our own deletion: what the slot shows now is the caller's business.
    if (isUserSlot (slot))
        rememberPresetText (slot, findLivePreset (*presets, getPresetNumber (slot)));
    return true;
}

int32_t ParamManager::findFreeUserPresetSlot (const juce::String& fileName) const
{
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());

    const auto root = readSettingsXml (getMakerDataFile (fileName)).root;
    const auto* presets = root != nullptr ? findChildIgnoringCase (*root, presetsTag) : nullptr;
    // A file that cannot be read, or one without presets, leaves the first user slot free.
    if (presets == nullptr)
        return numFactory;

    std::vector<bool> used ((size_t) getNumSlots(), false);
    for (auto* e : presets->getChildIterator())
    {
        if (! isPreset (*e) || isDeleted (*e))
            continue;
        const auto number = presetNumberOf (*e);
        const auto slot = getSlotOfPresetNumber (number);
        // Number 0 and numbers outside the slots are ignored. With numFactory 3 and live numbers
        // 1000 and 1002, slots 3 and 5 are used and slot 4 is returned; -1 means every user slot
        // is taken.
        if (number != 0 && juce::isPositiveAndBelow (slot, getNumSlots()))
            used[(size_t) slot] = true;
    }

    for (int slot = numFactory; slot < getNumSlots(); ++slot)
        if (! used[(size_t) slot])
            return slot;
    return -1;
}

bool ParamManager::fileHoldsPreset (const juce::String& fileName, int32_t slot) const
{
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());

    const auto root = readSettingsXml (getMakerDataFile (fileName)).root;
    const auto* presets = root != nullptr ? findChildIgnoringCase (*root, presetsTag) : nullptr;
    // A file that cannot be read holds nothing.
    return presets != nullptr && findLivePreset (*presets, getPresetNumber (slot)) != nullptr;
}

int ParamManager::loadUserPresetsFromFile (const juce::String& fileName)
{
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());

    const auto root = readSettingsXml (getMakerDataFile (fileName)).root;
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (SettingsFile::rootName))
        return 0;
    const auto* presets = findChildIgnoringCase (*root, presetsTag);
    if (presets == nullptr)
        return 0;

    // As for a revert: the first element of a number that is not deleted.
    std::set<int> seen;
    int loaded = 0;
    for (auto* e : presets->getChildIterator())
    {
        if (! isPreset (*e))
            continue;
        const auto number = presetNumberOf (*e);
        // isDeleted is tested before the insert. A deleted element therefore never blocks a later
        // live one of the same number.
        if (number == 0 || isDeleted (*e) || ! seen.insert (number).second)
            continue;
        const auto slotIndex = getSlotOfPresetNumber (number);
        if (! isUserSlot (slotIndex))
            continue;

        auto& slot = slots[(size_t) slotIndex];
        takePreset (slot, *e);
        // Working and stored copies match after loading, so the preset does not show as modified.
        storedSlots[(size_t) slotIndex] = slot;
        rememberPresetText (slotIndex, e);
        ++loaded;
    }
    return loaded;
}

namespace
{
juce::String presetText (const juce::XmlElement* preset)
{
    // One line without a header. No preset gives the empty text.
    return preset != nullptr ? preset->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                             : juce::String();
}
} // namespace

void ParamManager::rememberPresetText (int slot, const juce::XmlElement* preset)
{
    // A slot out of range changes nothing.
    if (juce::isPositiveAndBelow (slot, (int) presetTexts.size()))
        presetTexts[(size_t) slot] = presetText (preset);
}

juce::String ParamManager::getPresetText (int slot) const
{
    return juce::isPositiveAndBelow (slot, (int) presetTexts.size()) ? presetTexts[(size_t) slot] : juce::String();
}

bool ParamManager::readPresetTextFromFile (const juce::String& fileName, int slot, juce::String& text) const
{
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());

    text = {};
    const auto file = getMakerDataFile (fileName);
    // A missing file holds no preset: true with empty text.
    if (isMissing (file))
        return true;
    const auto root = readXmlFile (file);
    // Not readable, or not a settings root: false, with text left empty.
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (SettingsFile::rootName))
        return false;
    if (const auto* presets = findChildIgnoringCase (*root, presetsTag))
        text = presetText (findLivePreset (*presets, getPresetNumber (slot)));
    return true;
}

bool ParamManager::refreshUserPresetsFromFile (const juce::String& fileName)
{
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());

    // A missing file holds no presets; one that does not read says nothing about them.
    const auto file = getMakerDataFile (fileName);
    std::unique_ptr<juce::XmlElement> root;
    // A missing file is read as holding no presets, which empties every user slot. An unreadable
    // file returns false before any slot or text changes.
    if (! isMissing (file))
    {
        root = readXmlFile (file);
        if (root == nullptr || ! root->getTagName().equalsIgnoreCase (SettingsFile::rootName))
            return false;
    }
    const auto* presets = root != nullptr ? findChildIgnoringCase (*root, presetsTag) : nullptr;

    bool changed = false;
    for (int s = numFactory; s < getNumSlots(); ++s)
    {
        const auto* preset = presets != nullptr ? findLivePreset (*presets, getPresetNumber (s)) : nullptr;
        const auto before = presetTexts[(size_t) s];
        rememberPresetText (s, preset);
        // Only slots whose text changed since the last look are touched.
        if (presetTexts[(size_t) s] == before)
            continue;

        auto& slot = slots[(size_t) s];
        auto& stored = storedSlots[(size_t) s];
        // Decided before stored is overwritten. The working slot keeps its values when it is
        // current or when the user edited it away from the stored copy; otherwise it follows the
        // file.
        const bool keepValues = s == currentIndex || ! sameSlotContents (slot, stored);

        if (preset != nullptr)
            takePreset (stored, *preset);
        else
            stored.filled = false;

        if (! keepValues)
            slot = stored;
        else if (preset != nullptr)
            slot.filled = true; // the slot holds a preset now, whatever the user made of it

        presetListChanged = true;
        changed = true;
    }
    return changed;
}

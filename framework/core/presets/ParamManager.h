#pragma once
// A product's parameter set: its parameters, the preset slots (factory first, then user) with a
// stored copy of each, and the two A/B states. The user presets live in the "presets" section of
// the settings file.
//
// Nothing here locks but the file operations: each takes the settings lock (SettingsLock.h, shared
// with other processes) and reads the file afresh under it before it changes it. Callers hold the
// controller's mutex, and the file lock around several file operations that must see one file.
#include "framework/core/settings/ParamList.h"
#include "framework/core/presets/ParamSnapshot.h"

#include <map>
#include <set>

class ParamManager : public ParamList
{
public:
    ParamManager (int32_t numParameters, int32_t numFactorySlots = 11, int32_t numUserSlots = 30);
    ~ParamManager() override;

    int getNumSlots() const { return numFactory + numUser; }
    bool isUserSlot (int slot) const { return slot >= numFactory && slot < getNumSlots(); }
    /** The number a slot has in the settings file: s + 1 for factory slots, 1000 on for user slots. */
    int getPresetNumber (int slot) const;
    /** The slot of a preset number; a number of no slot gives one outside the slot range. A
        preset element whose number (the whole number its "_No_" begins with) is beyond a million
        either way is a damaged one: it counts as a preset of no number, and so stands for no slot. */
    int getSlotOfPresetNumber (int number) const;

    /** Fills an empty vector with one snapshot of the parameter count per slot. */
    void createPresetSlots (std::vector<ParamSnapshot>& out) const;
    /** Live values into the current slot and the A/B states (only the active one when unlinked). */
    void captureCurrentValues();
    /** Live values and the manager's attributes into one snapshot. */
    void captureInto (ParamSnapshot& s) const;
    /** Makes s live, leaving the parameters flagged not to follow presets; a partial snapshot sets
        only its present values and merges its attributes. */
    void applySnapshot (const ParamSnapshot& s);
    /** Every value and default of s, whatever the flags, and its attributes. */
    void makeLive (const ParamSnapshot& s, bool force);
    /** The current slot returns to its stored copy and is made live. */
    void revertCurrentPreset();
    /** The live state equals the inactive A/B state; a NaN never equals anything. */
    bool isOtherABEqual() const;
    /** The live state differs from the current slot's stored copy, or the slot was renamed. */
    bool isCurrentPresetModified() const;

    // XML form of a snapshot: one attribute per saved parameter id with its value text, the
    // extra attributes, and optionally a "logical" child with the exact numbers.
    void writeSnapshotToXml (const ParamSnapshot& s, juce::XmlElement& element, bool withLogical) const;
    void readSnapshotFromXml (ParamSnapshot& s, const juce::XmlElement& element) const;

    /** Writes the current slot into the named settings file. On success the slot holds the live
        values and is filled; on failure the slot, the A/B states and the file stay as they were. */
    bool saveCurrentPresetToFile (const juce::String& fileName);
    /** The current slot returns to its stored copy, then takes what the file holds for it. */
    void revertCurrentPresetFromFile (const juce::String& fileName);
    /** Marks the slot's preset deleted in the file; the slots in memory are not touched. Returns
        whether the file no longer holds it: false when the file could not be read or written. */
    bool markPresetDeletedInFile (const juce::String& fileName, int32_t slot);
    /** The first user slot whose number the file does not use, -1 when all are used. */
    int32_t findFreeUserPresetSlot (const juce::String& fileName) const;
    /** Whether the file holds a preset for the slot that is not marked deleted: for slot 0, a
        default state the user saved. */
    bool fileHoldsPreset (const juce::String& fileName, int32_t slot) const;
    /** Fills the user slots and their stored copies from the presets the file holds, so a new
        instance reaches the presets saved before. Returns the number of slots filled. */
    int loadUserPresetsFromFile (const juce::String& fileName);
    /** Takes over the user presets that changed in the file since this manager last read or
        wrote them (another instance saved, overwrote or deleted one): their stored copies
        follow the file, and so does every slot the user has not changed. A slot the user changed,
        and the current slot whose values are live, keep their values and so show as modified.
        A file that does not read leaves everything as it is. Returns whether a slot changed. */
    bool refreshUserPresetsFromFile (const juce::String& fileName);

    /** The text of a user slot's preset element as this manager last read or wrote it; empty when
        the slot held no preset. A confirmation keeps it to learn later whether the file still
        holds the preset the user was asked about. */
    juce::String getPresetText (int slot) const;
    /** Reads the text of the slot's live preset element from the file (empty when there is none,
        or no file). False when the file is there but cannot be read. */
    bool readPresetTextFromFile (const juce::String& fileName, int slot, juce::String& text) const;

    std::set<juce::String> attributeNames;              // extra attributes taken over from preset XML
    std::map<juce::String, juce::String> attributes;    // live extra attributes
    std::map<juce::String, juce::String> defaultAttributes;
    std::vector<ParamSnapshot> slots;
    std::vector<ParamSnapshot> storedSlots;
    int32_t numFactory = 11;
    int32_t numUser = 30;
    int32_t currentIndex = 0;
    bool presetChosen = false;
    ParamSnapshot stateA;
    ParamSnapshot stateB;
    bool activeIsB = false;
    bool abLinked = true;
    bool presetListChanged = false;
    bool currentPresetChanged = true;

private:
    bool matchesLive (const ParamSnapshot& s) const;
    /** Remembers the element a user slot's preset has in the file ("" for none). */
    void rememberPresetText (int slot, const juce::XmlElement* preset);

    // Per slot, the text of its preset element as this manager last read or wrote it.
    std::vector<juce::String> presetTexts;
    /** Name and values of a preset element of the settings file into slot, marking it filled. */
    void takePreset (ParamSnapshot& slot, const juce::XmlElement& preset);
};

/*
 * Keeps a ParamManager's presets, A/B states and undo history consistent behind one mutex, and
 * sets the flags (abEqual, presetModified, undoChanged, changeOriginFlags) that other code reads
 * to learn what changed. Most preset operations first reload user presets when the settings file
 * changed, and take the cross-process settings-file lock around anything that reads or writes the
 * file. A user-visible change pushes an UndoRecord describing the state before it when
 * undoRecording is set. Undo and redo apply the newest record and put back an inverse built from
 * the state just before, so one record type serves both directions. Public methods re-enter the
 * lock through each other, which juce::CriticalSection allows on the same thread.
 */
#include "framework/core/presets/ParamController.h"

#include "framework/core/undo/UndoPurging.h"
#include "framework/text/ShownText.h"

#include <cmath>
#include <utility>

namespace
{
const juce::String quote ("\"");

// Unit text with a leading space, so a value text followed by unit "dB" reads "… dB". An empty
// unit gives empty text, leaving no trailing space.
juce::String unitPart (const Parameter& p)
{
    return p.getUnit().isEmpty() ? juce::String() : " " + p.getUnit();
}

/** The most characters a name takes in an undo step's description: a tooltip one line wide. */
constexpr int longestNameInStep = 40;

/** A name in an undo step's description, which the editor shows as a tooltip: a preset's and a
    state's are outside text, escaped and cut as every name on screen is. */
juce::String quoted (const juce::String& s)
{
    return quote + shownName (s, longestNameInStep).text() + quote;
}

// A missing entry reads as 0.0: with a 3-entry vector, i = 5 gives 0.0, so a record holding fewer
// values than there are parameters sets the rest to 0.0. Callers pass i counting up from 0.
double valueAt (const std::vector<double>& values, int i)
{
    return i < (int) values.size() ? values[(size_t) i] : 0.0;
}
} // namespace

// history and gestureBits are sized from params->getNumParameters(). Members initialise in
// declaration order, so this depends on params being declared before them in the class.
ParamController::ParamController (std::unique_ptr<ParamManager> manager, const juce::String& settingsFileName)
    : params (std::move (manager)),
      history (historyCapacity, params->getNumParameters()),
      settings (settingsFileName),
      gestureBits ((size_t) params->getNumParameters(), false)
{
}

ParamController::~ParamController() = default;

// True for 0 <= slot < slots.size(); -1, which several callers use as "none", gives false.
bool ParamController::isSlot (juce::int32 slot) const
{
    return juce::isPositiveAndBelow (slot, (int) params->slots.size());
}

// One plain value per parameter, in index order, read through getValue. The vector always has
// getNumParameters() entries, the count recordPresetRestore copies.
std::vector<double> ParamController::liveValues() const
{
    std::vector<double> out ((size_t) params->getNumParameters());
    for (int i = 0; i < params->getNumParameters(); ++i)
        out[(size_t) i] = params->getParameter (i).getValue();
    return out;
}

void ParamController::readState (bool b, std::vector<double>& values, std::map<juce::String, juce::String>& attributes) const
{
    // The active state is the live one: its snapshot only holds what the last capture saw, so
    // a copy over it (and its undo) must keep the live values.
    const auto& p = *params;
    if (p.activeIsB == b)
    {
        values = liveValues();
        attributes = p.attributes;
    }
    else
    {
        // Both branches leave values with exactly getNumParameters() entries and replace
        // attributes entirely.
        const auto& state = b ? p.stateB : p.stateA;
        values.resize ((size_t) p.getNumParameters());
        for (int i = 0; i < p.getNumParameters(); ++i)
            values[(size_t) i] = state.getValue (i);
        attributes = state.attributes;
    }
}

// Caches the manager's two answers so readers of abEqual and presetModified need not ask it.
// Called after any step that may have changed either answer.
void ParamController::recomputeFlags()
{
    abEqual = params->isOtherABEqual();
    presetModified = params->isCurrentPresetModified();
}

// Takes no lock, records no undo step and does not check the index, so callers hold the mutex and
// pass a slot isSlot accepts. presetChosen is set even when the same slot is chosen again.
// currentPresetChanged is set only when the index moves; takeCurrentPresetChange reads and clears
// it.
void ParamController::selectSlot (juce::int32 slot)
{
    auto& p = *params;
    // The slot being left keeps its edits in memory.
    p.captureCurrentValues();
    p.applySnapshot (p.slots[(size_t) slot]);
    if (p.currentIndex != slot)
    {
        p.currentIndex = slot;
        p.currentPresetChanged = true;
    }
    p.presetChosen = true;
}

// Same switch as selectSlot but through makeLive, and presetChosen is left as it is. Callers hold
// the mutex and pass a valid slot.
void ParamController::makeSlotLive (juce::int32 slot)
{
    auto& p = *params;
    p.captureCurrentValues();
    p.makeLive (p.slots[(size_t) slot], true);
    if (p.currentIndex != slot)
    {
        p.currentIndex = slot;
        p.currentPresetChanged = true;
    }
}

// Does nothing when there is no valid current slot. presetListChanged is set only when the name
// actually differs.
void ParamController::setCurrentSlotName (const juce::String& name)
{
    auto& p = *params;
    if (! isSlot (p.currentIndex))
        return;

    auto& slot = p.slots[(size_t) p.currentIndex];
    if (slot.name != name)
    {
        slot.name = name;
        p.presetListChanged = true;
    }
}

// Presets -------------------------------------------------------------------------------------

bool ParamController::refreshUserPresets()
{
    // Returns true only when the global change count moved since the last call and the manager's
    // reload succeeded. The seen count is stored before the reload, so a failed reload is not
    // retried until the count changes again.
    const juce::ScopedLock sl (mutex);

    // A preset written by any instance, in this process or another, makes the next reload count.
    settings.reloadIfChanged();
    const int count = SettingsFile::getChangeCount();
    if (count == seenSettingsChangeCount)
        return false;
    seenSettingsChangeCount = count;

    if (! params->refreshUserPresetsFromFile (settings.getFileName()))
        return false;
    presetModified = params->isCurrentPresetModified();
    return true;
}

// The record holds the index before the switch, which is what undo returns to. An out-of-range
// slot changes nothing, but the flags are still recomputed and the origin flag set.
void ParamController::selectPreset (juce::int32 slot)
{
    const juce::ScopedLock sl (mutex);
    refreshUserPresets();

    if (undoRecording)
    {
        recordPresetSelection (params->currentIndex);
        undoChanged = true;
    }

    if (isSlot (slot))
        selectSlot (slot);

    recomputeFlags();
    changeOriginFlags |= originPresetSelected;
}

// Example: numFactory 3, current 4, next: slot 5 is empty and skipped, slot 6 is filled and
// chosen. Every slot below numFactory counts, filled or not. If the walk runs off either end, no
// slot is selected and the selection record just pushed is dropped again, so no empty step
// remains.
bool ParamController::selectAdjacentPreset (bool next)
{
    const juce::ScopedLock sl (mutex);
    refreshUserPresets();
    auto& p = *params;

    if (undoRecording)
    {
        recordPresetSelection (p.currentIndex);
        undoChanged = true;
    }

    // Empty user slots are skipped; the walk stops at either end.
    int found = -1;
    const int step = next ? 1 : -1;
    for (int s = p.currentIndex + step; isSlot (s); s += step)
    {
        if (s < p.numFactory || p.slots[(size_t) s].filled)
        {
            found = s;
            break;
        }
    }

    if (found >= 0)
        selectSlot (found);
    else if (undoRecording)
        history.popLast();

    recomputeFlags();
    changeOriginFlags |= originPresetSelected;
    return found >= 0;
}

// The undo record holds the live values, the current slot's name and its attributes before the
// revert, so undo brings back the unsaved edits. presetModified is cleared without asking the
// manager, since the slot now holds what it returns to.
void ParamController::restorePresetValues()
{
    const juce::ScopedLock sl (mutex);
    refreshUserPresets();
    auto& p = *params;

    if (undoRecording)
    {
        const auto values = liveValues();
        recordPresetRestore (p.slots[(size_t) p.currentIndex].name, values.data(), p.attributes);
        undoChanged = true;
    }

    // Factory presets return to their stored copy; user presets and a saved default state are
    // read back from the settings file.
    const auto index = p.currentIndex;
    // Slot 0 is left out of factory: filled, it holds a saved default read from the file. Example:
    // index 0 filled goes to the file branch, while index 0 empty and index 2 with numFactory 3
    // both revert from memory.
    const bool factory = index > 0 && index < p.numFactory;
    if (factory || (index == 0 && ! p.slots[0].filled))
    {
        p.revertCurrentPreset();
    }
    else
    {
        const ScopedSettingsLock fileLock (SettingsFile::getFileLock());
        p.revertCurrentPresetFromFile (settings.getFileName());
    }

    abEqual = p.isOtherABEqual();
    presetModified = false;
    changeOriginFlags |= originPresetRestored;
}

// On a failed write nothing else changes and presetModified keeps its value. Only user slots copy
// the saved preset into storedSlots.
bool ParamController::saveCurrentPreset()
{
    const juce::ScopedLock sl (mutex);
    refreshUserPresets();
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());
    auto& p = *params;

    if (! p.saveCurrentPresetToFile (settings.getFileName()))
        return false;

    // A saved user preset is what its slot now returns to, so it does not show as modified.
    // Factory slots keep the factory preset as their stored copy.
    if (p.isUserSlot (p.currentIndex))
        p.storedSlots[(size_t) p.currentIndex] = p.slots[(size_t) p.currentIndex];

    presetModified = false;
    return true;
}

// Only a rename of the current slot is recorded, since undoing a rename (applyUndoRecord) always
// names the current slot through setCurrentSlotName. The record holds the old name. When the name
// would not change, the pushed record is popped, leaving no undo step.
void ParamController::renamePreset (juce::int32 slot, const juce::String& name)
{
    const juce::ScopedLock sl (mutex);
    refreshUserPresets();
    auto& p = *params;

    if (! isSlot (slot))
        return;

    // Slot 0 keeps its name until a preset has been chosen.
    auto& target = p.slots[(size_t) slot];
    // Example: slot 0 before any preset was chosen keeps its name whatever is passed, and so does
    // any slot asked to take the name it already has.
    const bool keep = (slot == 0 && ! p.presetChosen) || target.name == name;

    if (slot == p.currentIndex && undoRecording)
    {
        UndoRecord record;
        record.type = UndoRecord::presetRename;
        record.text = target.name;
        record.time = juce::Time::getMillisecondCounter();
        history.push (record);
        undoChanged = true;

        if (keep)
            history.popLast();
    }

    if (keep)
        return;

    target.name = name;
    p.presetListChanged = true;
    // A renamed preset differs from its stored copy until it is saved, hence modified.
    presetModified = true;
}

ParamController::PresetWrite ParamController::createUserPreset (const juce::String& name)
{
    const juce::ScopedLock sl (mutex);
    // The free slot is found and filled under one hold of the lock: another process waits.
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());
    refreshUserPresets();
    auto& p = *params;
    const auto& fileName = settings.getFileName();

    // A result that is not a user slot (for example a negative "none") means every user slot is
    // taken, and nothing is changed.
    const int slot = p.findFreeUserPresetSlot (fileName);
    if (! p.isUserSlot (slot))
        return PresetWrite::noFreeSlot;

    // Filled apart and put in place after the revert below: the free slot may be the current one
    // (its preset deleted by another instance), whose revert would undo the filling.
    auto fresh = p.slots[(size_t) slot];
    // The live values are captured into the copy before the revert below, so the new preset gets
    // the unsaved edits.
    p.captureInto (fresh);
    fresh.name = name;

    // The preset left keeps what it had stored: its unsaved changes go to the new one.
    if (p.currentIndex < p.numFactory)
        p.revertCurrentPreset();
    else
        p.revertCurrentPresetFromFile (fileName);

    // The new slot becomes current without an undo record.
    p.captureCurrentValues();
    p.slots[(size_t) slot] = fresh;
    p.makeLive (p.slots[(size_t) slot], true);
    if (p.currentIndex != slot)
    {
        p.currentIndex = slot;
        p.currentPresetChanged = true;
    }

    // The list changed in memory whether or not the write succeeded, so presetListChanged is set
    // either way; the result tells the caller if the file has it.
    const bool saved = p.saveCurrentPresetToFile (fileName);
    p.presetListChanged = true;
    return saved ? PresetWrite::written : PresetWrite::notWritten;
}

juce::String ParamController::getPresetTextForConfirmation (juce::int32 slot)
{
    const juce::ScopedLock sl (mutex);
    refreshUserPresets();
    return params->getPresetText (slot);
}

// Takes neither lock; every caller already holds the mutex and the file lock. False when the
// preset cannot be read from the file or its text differs from what the user confirmed.
bool ParamController::isConfirmedPresetInFile (juce::int32 slot, const juce::String& confirmedText)
{
    juce::String text;
    return params->readPresetTextFromFile (settings.getFileName(), slot, text) && text == confirmedText;
}

// A negative slot means the current one and skips the confirmation check. A given slot must still
// be current and still hold the confirmed text in the file, or nothing is written. renamePreset
// and saveCurrentPreset take the mutex again, which the same thread may do.
ParamController::PresetWrite ParamController::overwriteUserPreset (juce::int32 slot, const juce::String& confirmedText,
                                                                   const juce::String& name)
{
    const juce::ScopedLock sl (mutex);
    // The check and the write under one hold of the lock: nothing changes the file in between.
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());
    if (slot < 0)
        slot = params->currentIndex;
    else if (slot != params->currentIndex || ! isConfirmedPresetInFile (slot, confirmedText))
        return PresetWrite::changedElsewhere;

    if (name != params->slots[(size_t) slot].name)
        renamePreset (slot, name);
    return saveCurrentPreset() ? PresetWrite::written : PresetWrite::notWritten;
}

// With no valid current slot, the confirmation is returned as default-constructed. Its text is
// what overwriteUserPreset and deleteUserPreset later compare with the file.
ParamController::PresetConfirmation ParamController::getCurrentPresetForConfirmation()
{
    const juce::ScopedLock sl (mutex);
    PresetConfirmation confirmation;
    const auto current = params->currentIndex;
    if (! isSlot (current))
        return confirmation;

    confirmation.text = getPresetTextForConfirmation (current);
    confirmation.name = params->slots[(size_t) current].name;
    confirmation.slot = current;
    return confirmation;
}

// Order: confirm against the file, refuse a slot that is not a user slot, mark it deleted in the
// file, then clear it in memory, then purge history, then pick a new current slot if the deleted
// one was current. A negative slot means the current preset and skips the confirmation.
ParamController::PresetWrite ParamController::deleteUserPreset (juce::int32 slot, const juce::String& confirmedText)
{
    const juce::ScopedLock sl (mutex);
    // The check and the deletion under one hold of the lock: another instance may have deleted
    // the preset, or saved another into its slot, since the user confirmed it.
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());
    auto& p = *params;

    // The preset the user confirmed, even when another became current meanwhile (the host can
    // change the program while the dialog is open).
    const int current = p.currentIndex;
    const int deleted = slot >= 0 ? slot : current;
    if (slot >= 0 && ! isConfirmedPresetInFile (deleted, confirmedText))
        return PresetWrite::changedElsewhere;
    if (! p.isUserSlot (deleted))
        return PresetWrite::noSuchPreset;

    if (! p.markPresetDeletedInFile (settings.getFileName(), deleted))
        return PresetWrite::notWritten; // still in the file: still in the box, with its history

    // Gone from the presets box too, not only from the file.
    p.slots[(size_t) deleted].filled = false;
    p.storedSlots[(size_t) deleted].filled = false;
    // With the current preset deleted, its values are reverted through restorePresetValues, which
    // may itself push a restore record. Otherwise only the in-memory user list is reloaded.
    if (deleted == current)
        restorePresetValues();
    else
        refreshUserPresets();

    // The history purge returns a slot to fall back on; a negative result falls back to slot 0.
    // undoChanged is set because records naming the deleted slot may be gone.
    const int fallback = UndoPurging::dropDeletedPreset (history, deleted, current);
    undoChanged = true;

    if (deleted == current)
    {
        const int s = fallback >= 0 ? fallback : 0;
        // Guards the case of a manager with no slots at all, where slot 0 does not exist.
        if (s < p.getNumSlots())
        {
            p.captureCurrentValues();
            p.applySnapshot (p.slots[(size_t) s]);
            if (p.currentIndex != s)
            {
                p.currentIndex = s;
                p.currentPresetChanged = true;
            }
        }
    }
    p.presetListChanged = true;
    return PresetWrite::written;
}

// If marking the default deleted in the file fails, nothing else happens: no undo record and no
// change of values.
ParamController::PresetWrite ParamController::revertDefaultPreset()
{
    const juce::ScopedLock sl (mutex);
    auto& p = *params;

    // The file first: a default it still holds would come back with the next instance.
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());
    if (! p.markPresetDeletedInFile (settings.getFileName(), 0))
        return PresetWrite::notWritten;

    if (undoRecording)
    {
        // Recorded under the default slot's own name: undoing puts the values back on the
        // default slot, which must keep its name.
        const auto values = liveValues();
        // With no slots the record carries an empty name.
        const auto defaultName = p.getNumSlots() > 0 ? p.slots[0].name : juce::String();
        recordPresetRestore (defaultName, values.data(), p.attributes);
        undoChanged = true;
    }

    if (p.getNumSlots() > 0)
        makeSlotLive (0);
    p.revertCurrentPreset();
    return PresetWrite::written;
}

// Captures the live values into slot 0, makes slot 0 current and writes it. No undo record is
// pushed. With no slots nothing is locked or written.
ParamController::PresetWrite ParamController::storeDefaultPreset()
{
    const juce::ScopedLock sl (mutex);
    auto& p = *params;
    if (p.getNumSlots() == 0)
        return PresetWrite::noSuchPreset;

    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());
    p.captureInto (p.slots[0]);
    makeSlotLive (0);
    return p.saveCurrentPresetToFile (settings.getFileName()) ? PresetWrite::written : PresetWrite::notWritten;
}

bool ParamController::isDefaultPresetSaved()
{
    const juce::ScopedLock sl (mutex);
    return params->getNumSlots() > 0 && params->fileHoldsPreset (settings.getFileName(), 0);
}

bool ParamController::hasFreeUserPresetSlot()
{
    const juce::ScopedLock sl (mutex);
    return params->findFreeUserPresetSlot (settings.getFileName()) >= 0;
}

// "N/A" stands for both an invalid slot and an empty name; getCurrentSlotName returns the raw name
// instead.
juce::String ParamController::getPresetName (juce::int32 slot) const
{
    const juce::ScopedLock sl (mutex);
    if (! isSlot (slot) || params->slots[(size_t) slot].name.isEmpty())
        return "N/A";
    return params->slots[(size_t) slot].name;
}

juce::String ParamController::getCurrentPresetName() const
{
    const juce::ScopedLock sl (mutex);
    return getPresetName (params->currentIndex);
}

juce::String ParamController::getCurrentSlotName() const
{
    const juce::ScopedLock sl (mutex);
    const auto current = params->currentIndex;
    return isSlot (current) ? params->slots[(size_t) current].name : juce::String();
}

// The file lock is held as well, so a reload by another instance cannot change names or filled
// flags while the list is built.
std::vector<ParamController::PresetListEntry> ParamController::getPresetList() const
{
    // The names and the filled flags of one moment.
    const juce::ScopedLock sl (mutex);
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());
    const auto& p = *params;
    std::vector<PresetListEntry> list;
    for (int s = 0; s < p.getNumSlots(); ++s)
        list.push_back ({ getPresetName (s), p.isUserSlot (s), p.slots[(size_t) s].filled });
    return list;
}

// Reading clears the flag, so each change of current preset is reported to only one caller, once.
bool ParamController::takeCurrentPresetChange()
{
    const juce::ScopedLock sl (mutex);
    return std::exchange (params->currentPresetChanged, false);
}

// Compares lower-cased names across every slot, factory or user, filled or not. For example, "Warm
// Pad" matches "warm pad".
bool ParamController::presetNameExists (const juce::String& name) const
{
    const juce::ScopedLock sl (mutex);
    const auto wanted = name.toLowerCase();
    for (const auto& slot : params->slots)
        if (slot.name.toLowerCase() == wanted)
            return true;
    return false;
}

// Captures the live state into a temporary snapshot, so neither the slots nor the A/B states are
// touched.
void ParamController::getStateAsXml (juce::XmlElement& element) const
{
    const juce::ScopedLock sl (mutex);
    ParamSnapshot state (params->getNumParameters());
    params->captureInto (state);
    params->writeSnapshotToXml (state, element, false);
}

// A/B states ----------------------------------------------------------------------------------

void ParamController::switchAB()
{
    // The record holds which state was active before the switch. The state being left keeps the
    // live values through captureCurrentValues before the other is made live.
    const juce::ScopedLock sl (mutex);
    auto& p = *params;

    if (undoRecording)
    {
        recordABSwitch (p.activeIsB);
        undoChanged = true;
    }

    p.captureCurrentValues();
    const bool toB = ! p.activeIsB;
    p.makeLive (toB ? p.stateB : p.stateA, false);
    p.activeIsB = toB;
    presetModified = p.isCurrentPresetModified();
    changeOriginFlags |= originABSwitch;
}

// The record stores the target's old contents: readState(aToB, …) reads state B when copying A to
// B. When A and B were still linked, only that fact is stored, since undo then just relinks them.
// A live target is made live again so the parameters show the copy. Afterwards A and B are equal
// but no longer linked.
void ParamController::copyState (bool aToB)
{
    const juce::ScopedLock sl (mutex);
    auto& p = *params;
    auto& source = aToB ? p.stateA : p.stateB;
    auto& target = aToB ? p.stateB : p.stateA;

    if (undoRecording)
    {
        UndoRecord record;
        record.type = aToB ? UndoRecord::copyAToB : UndoRecord::copyBToA;
        record.wasLinked = p.abLinked;
        if (! p.abLinked)
            readState (aToB, record.values, record.attributes);
        record.time = juce::Time::getMillisecondCounter();
        history.push (record);
        undoChanged = true;
    }

    p.captureCurrentValues();
    target = source;
    if (p.activeIsB == aToB)
        p.makeLive (target, true);

    p.abLinked = false;
    abEqual = true;
}

// Undo ----------------------------------------------------------------------------------------

void ParamController::beginParameterGesture (juce::int32 index)
{
    // The record holds the position at the start of the drag. Parameters flagged flagNoUndo get no
    // record, but the gesture is still marked open.
    const juce::ScopedLock sl (mutex);
    if (! juce::isPositiveAndBelow (index, params->getNumParameters()))
        return;

    const auto& parameter = params->getParameter (index);
    if (undoRecording && (parameter.getFlags() & Parameter::flagNoUndo) == 0)
    {
        history.pushValueRecord (index, parameter.getNormalisedValue());
        undoChanged = true;
    }
    gestureBits[(size_t) index] = true;
}

void ParamController::endParameterGesture (juce::int32 index)
{
    const juce::ScopedLock sl (mutex);
    if (! juce::isPositiveAndBelow (index, params->getNumParameters()))
        return;

    // Example: a drag from 0.25 back to 0.25 pops its record; one ending at 0.30 keeps it. Only a
    // value record for this same index, still the newest, can be popped. A NaN position never
    // counts as unchanged.
    const auto& parameter = params->getParameter (index);
    if (undoRecording && (parameter.getFlags() & Parameter::flagNoUndo) == 0)
    {
        // A drag that ends where it started leaves no step; the redo steps its push discarded
        // stay discarded.
        const auto* newest = history.getUndoRecord();
        const float now = parameter.getNormalisedValue();
        if (newest != nullptr && newest->type == UndoRecord::parameterValue && newest->paramIndex == index
            && ! std::isnan (now) && ! std::isnan (newest->normValue) && newest->normValue == now)
        {
            history.popLast();
            abEqual = params->isOtherABEqual();
            undoChanged = true;
        }
    }
    gestureBits[(size_t) index] = false;
}

// Takes no lock; an index outside the list reports no open gesture.
bool ParamController::isGestureOpen (juce::int32 index) const
{
    return juce::isPositiveAndBelow (index, (int) gestureBits.size()) && gestureBits[(size_t) index];
}

bool ParamController::undo()
{
    return step (false);
}

bool ParamController::redo()
{
    return step (true);
}

// The inverse is built before the record is applied, because it reads the state the record is
// about to overwrite. Example: an undo record holds 0.2 while the parameter is at 0.7. The inverse
// gets 0.7, the parameter is set to 0.2, and a later redo returns it to 0.7. Returns false when
// recording is off or there is nothing to step.
bool ParamController::step (bool forward)
{
    const juce::ScopedLock sl (mutex);
    const auto* next = forward ? history.getRedoRecord() : history.getUndoRecord();
    if (! undoRecording || next == nullptr)
        return false;

    // The record is applied and replaced by its inverse, which goes the other way next time.
    const UndoRecord record = *next;
    UndoRecord inverse;
    makeInverseRecord (inverse, record);
    applyUndoRecord (record);
    if (forward)
        history.stepForward (inverse);
    else
        history.stepBack (inverse);

    recomputeFlags();
    undoChanged = true;
    changeOriginFlags |= forward ? originRedo : originUndo;
    return true;
}

// The three record helpers only push. Callers hold the mutex and set undoChanged themselves.
void ParamController::recordPresetSelection (juce::int32 previousIndex)
{
    UndoRecord record;
    record.type = UndoRecord::presetSelection;
    record.presetIndex = previousIndex;
    record.time = juce::Time::getMillisecondCounter();
    history.push (record);
}

void ParamController::recordPresetRestore (const juce::String& name, const double* values,
                                           const std::map<juce::String, juce::String>& attributes)
{
    UndoRecord record;
    record.type = UndoRecord::presetRestore;
    record.text = name;
    // Reads getParamCount() doubles from values, so the caller's array must hold at least that
    // many; liveValues provides one per parameter.
    record.values.assign (values, values + history.getParamCount());
    record.attributes = attributes;
    record.time = juce::Time::getMillisecondCounter();
    history.push (record);
}

void ParamController::recordABSwitch (bool wasB)
{
    UndoRecord record;
    record.type = UndoRecord::abSwitch;
    record.wasB = wasB;
    record.time = juce::Time::getMillisecondCounter();
    history.push (record);
}

// Captures the current value of whatever the record would change. For severalValues and
// extraAttributes, only the keys the record touches are captured.
void ParamController::makeInverseRecord (UndoRecord& out, const UndoRecord& record) const
{
    const auto& p = *params;
    out.clear();
    out.type = record.type;

    switch (record.type)
    {
        case UndoRecord::parameterValue:
            out.paramIndex = record.paramIndex;
            out.normValue = p.getParameter (record.paramIndex).getNormalisedValue();
            break;
        case UndoRecord::presetSelection:
            out.presetIndex = p.currentIndex;
            break;
        case UndoRecord::presetRestore:
            out.text = p.slots[(size_t) p.currentIndex].name;
            out.values = liveValues();
            out.attributes = p.attributes;
            break;
        case UndoRecord::abSwitch:
            out.wasB = p.activeIsB;
            break;
        case UndoRecord::copyAToB:
        case UndoRecord::copyBToA:
        {
            out.wasLinked = p.abLinked;
            if (! p.abLinked)
                readState (record.type == UndoRecord::copyAToB, out.values, out.attributes);
            break;
        }
        case UndoRecord::presetRename:
            out.text = p.slots[(size_t) p.currentIndex].name;
            break;
        case UndoRecord::severalValues:
            for (const auto& entry : record.normValues)
                out.normValues[entry.first] = p.getParameter (entry.first).getNormalisedValue();
            break;
        case UndoRecord::extraAttributes:
            for (const auto& entry : record.attributes)
            {
                const auto found = p.attributes.find (entry.first);
                // An attribute absent now is stored as empty text, which describeRecord shows as a
                // removal.
                out.attributes[entry.first] = found != p.attributes.end() ? found->second : juce::String();
            }
            break;
        default:
            break;
    }
}

void ParamController::applyUndoRecord (const UndoRecord& record)
{
    auto& p = *params;
    const int count = p.getNumParameters();
    // An index outside the list changes nothing (it would only reach the shared fallback).
    auto setNormalised = [&] (int index, float value) {
        if (juce::isPositiveAndBelow (index, count))
            p.getParameter (index).setNormalisedValue (value, true, Parameter::dirtyValueChange);
    };

    switch (record.type)
    {
        case UndoRecord::parameterValue:
            setNormalised (record.paramIndex, record.normValue);
            break;
        case UndoRecord::presetSelection:
            if (isSlot (record.presetIndex))
                selectSlot (record.presetIndex);
            break;
        case UndoRecord::presetRestore:
            for (int i = 0; i < count; ++i)
                p.getParameter (i).setValue (valueAt (record.values, i), true);
            // Slot 0 keeps its name until a preset has been chosen, as in renamePreset.
            if (p.currentIndex != 0 || p.presetChosen)
                setCurrentSlotName (record.text);
            for (const auto& entry : record.attributes)
                p.attributes[entry.first] = entry.second;
            break;
        case UndoRecord::abSwitch:
            p.captureCurrentValues();
            p.makeLive (record.wasB ? p.stateB : p.stateA, false);
            p.activeIsB = record.wasB;
            break;
        case UndoRecord::copyAToB:
        case UndoRecord::copyBToA:
        {
            // A copy made while linked is undone by relinking alone; values stay as they are.
            p.abLinked = record.wasLinked;
            if (record.wasLinked)
                break;

            const bool intoB = record.type == UndoRecord::copyAToB;
            auto& target = intoB ? p.stateB : p.stateA;
            // An inactive target gets the values in its snapshot, counting its own entries. An
            // active target gets them on the live parameters, and its attributes are merged rather
            // than replaced.
            if (p.activeIsB != intoB)
            {
                for (int i = 0; i < target.count; ++i)
                    target.setValue (i, valueAt (record.values, i));
                target.attributes = record.attributes;
            }
            else
            {
                for (int i = 0; i < count; ++i)
                    p.getParameter (i).setValue (valueAt (record.values, i), true);
                for (const auto& entry : record.attributes)
                    p.attributes[entry.first] = entry.second;
            }
            break;
        }
        case UndoRecord::presetRename:
            if (p.currentIndex != 0 || p.presetChosen)
                setCurrentSlotName (record.text);
            break;
        case UndoRecord::severalValues:
            for (const auto& entry : record.normValues)
                setNormalised (entry.first, entry.second);
            break;
        case UndoRecord::extraAttributes:
            for (const auto& entry : record.attributes)
                p.attributes[entry.first] = entry.second;
            break;
        default:
            break;
    }
}

juce::String ParamController::describeUndoRecord (const UndoRecord& record) const { return describeRecord (record, false); }

juce::String ParamController::describeRedoRecord (const UndoRecord& record) const { return describeRecord (record, true); }

// Forward descriptions read "to", backward ones "back to", since the same record serves as an undo
// step or, once inverted, a redo step.
juce::String ParamController::describeRecord (const UndoRecord& record, bool forward) const
{
    const auto& p = *params;
    juce::String s;
    const char* const backTo = forward ? " to " : " back to ";

    switch (record.type)
    {
        case UndoRecord::parameterValue:
        {
            const auto& parameter = p.getParameter (record.paramIndex);
            s << "Change " << quoted (parameter.getName()) << " parameter value" << backTo
              << parameter.getTextForNormalised (record.normValue) << unitPart (parameter);
            break;
        }
        case UndoRecord::presetSelection:
            s << "Change the current preset" << backTo
              << quoted (isSlot (record.presetIndex) ? p.slots[(size_t) record.presetIndex].name : juce::String());
            break;
        case UndoRecord::presetRestore:
            s << "Restore " << quoted (record.text) << " preset values";
            break;
        case UndoRecord::abSwitch:
            // wasB names the state the step leads to: the record's own side for undo, the
            // inverse's for redo.
            s << (forward ? "Change A/B to " : "Restore A/B back to ") << juce::String::charToString (record.wasB ? 'B' : 'A');
            break;
        case UndoRecord::copyAToB:
            s = record.wasLinked ? "Revert A>B to initial state" : "Restore overwritten values by copy A>B operation";
            break;
        case UndoRecord::copyBToA:
            s = record.wasLinked ? "Revert B>A to initial state" : "Restore overwritten values by copy B>A operation";
            break;
        case UndoRecord::presetRename:
            s << (forward ? "Change the preset name to " : "Restore the preset name back to ") << quoted (record.text);
            break;
        case UndoRecord::severalValues:
        {
            int n = 0;
            for (const auto& entry : record.normValues)
            {
                const auto& parameter = p.getParameter (entry.first);
                s << (n == 0 ? "Change " : " and ") << quoted (parameter.getName()) << " to "
                  << parameter.getTextForNormalised (entry.second) << unitPart (parameter);
                // At most six names are listed, then " <...>" follows; a record of ten values
                // shows six.
                if (++n == 6)
                {
                    s << " <...>";
                    break;
                }
            }
            break;
        }
        case UndoRecord::extraAttributes:
        {
            int n = 0;
            for (const auto& entry : record.attributes)
            {
                const auto& value = entry.second;
                if (value.isEmpty())
                {
                    s << (n == 0 ? "Remove " : " and remove ") << quoted (entry.first) << " parameter value";
                }
                else
                {
                    // Values of 32 characters or more are cut to their first 32 plus "...". A
                    // 40-character value shows 32 characters and the dots; a 31-character value
                    // shows whole.
                    const auto shown = value.length() >= 32 ? value.substring (0, 32) + "..." : value;
                    s << (n == 0 ? "Set " : " and set ") << quoted (entry.first) << " parameter value" << backTo
                      << quoted (shown);
                }
                // At most seven attributes are listed before " <...>".
                if (++n == 7)
                {
                    s << " <...>";
                    break;
                }
            }
            break;
        }
        default:
            break;
    }

    return s;
}

juce::String ParamController::describeUndoStep() const
{
    const juce::ScopedLock sl (mutex);
    const auto* r = history.getUndoRecord();
    // Empty text when there is nothing to undo; describeRedoStep does the same for redo.
    return r != nullptr ? describeUndoRecord (*r) : juce::String();
}

juce::String ParamController::describeRedoStep() const
{
    const juce::ScopedLock sl (mutex);
    const auto* r = history.getRedoRecord();
    return r != nullptr ? describeRedoRecord (*r) : juce::String();
}

// Takes no lock. The parameter is looked up by index and the list handed to the settings object,
// which decides what to apply.
void ParamController::setSnapValues (juce::int32 parameterIndex, const juce::String& defaultList)
{
    settings.applySnapValues (params->getParameter (parameterIndex), defaultList);
}

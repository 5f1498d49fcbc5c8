#pragma once
// The processor's service for everything the user does with presets, A/B states and undo. It owns
// the parameter set, holds the lock under which presets and A/B states change, and keeps the
// flags through which the editors learn that something changed.
//
// Everything runs on the message thread. Each operation takes the locks it needs itself, the
// settings folder's lock that other processes share included. Lock order: mutex, then the
// settings file lock, then the settings document lock. The operations change parameters but tell
// nobody: after one, the caller tells the host and the processor (notifyHostOfParameterChanges,
// updateHostDisplayIfIdle).
#include "framework/core/ProductIdentity.h"
#include "framework/core/presets/ParamManager.h"
#include "framework/core/settings/SettingsFile.h"
#include "framework/core/undo/UndoRing.h"

#include <atomic>
#include <memory>

class ParamController
{
public:
    // Bits of changeOriginFlags: what last changed the parameters.
    enum ChangeOrigin : juce::uint32
    {
        originPresetSelected = 0x2,
        originStateRestored = 0x8,
        originEditor = 0x10,
        originPresetRestored = 0x20,
        originABSwitch = 0x40,
        originUndo = 0x200,
        originRedo = 0x400,
        originConstruction = 0x800
    };

    static constexpr int historyCapacity = 256;

    explicit ParamController (std::unique_ptr<ParamManager> manager,
                              const juce::String& settingsFileName = productIdentity().settingsFileName);
    ~ParamController();

    // Presets -------------------------------------------------------------------------------
    /** Captures the slot being left and applies the chosen one; a slot outside the range still
        leaves its undo step. */
    void selectPreset (juce::int32 slot);
    /** Previous or next preset: the nearest factory slot or filled user slot below or above the
        current one. Returns false, leaving no undo step, when there is none. */
    bool selectAdjacentPreset (bool next);
    /** Returns the current preset to its saved state (the settings file for user slots and a saved
        default state). */
    void restorePresetValues();
    /** Writes the current slot into the settings file. Returns false when nothing was written;
        the preset then still shows as modified. */
    bool saveCurrentPreset();
    void renamePreset (juce::int32 slot, const juce::String& name);

    /** How a preset change the user confirmed in a dialog ended. */
    enum class PresetWrite
    {
        written,
        notWritten,       ///< the settings file could not be read or written
        noFreeSlot,       ///< every user slot holds a preset (another instance took the last)
        changedElsewhere, ///< the slot no longer holds the preset the user was asked about: nothing changed
        noSuchPreset      ///< no user preset to delete, or no default slot to store into: nothing changed
    };

    /** What a confirmation of a preset asks about: its slot, its name and its text
        (getPresetTextForConfirmation). */
    struct PresetConfirmation
    {
        juce::int32 slot = -1;
        juce::String name;
        juce::String text;
    };

    /** One slot as the presets box lists it. */
    struct PresetListEntry
    {
        juce::String name; ///< getPresetName
        bool user = false;
        bool filled = false;
    };

    /** A new user preset from the live values, named name, in the first user slot the settings
        file leaves free, found and written under one hold of the settings lock, so two instances
        never take the same slot. The preset left keeps what it had stored; its unsaved changes
        go to the new one, which becomes current. */
    PresetWrite createUserPreset (const juce::String& name);
    /** The text of the user slot's preset as this instance knows it now, having taken over what
        other instances changed (ParamManager::getPresetText): what a confirmation asks about. */
    juce::String getPresetTextForConfirmation (juce::int32 slot);
    /** Whether the settings file still holds for slot the preset whose text a confirmation kept.
        A file that cannot be read holds nothing confirmed. */
    bool isConfirmedPresetInFile (juce::int32 slot, const juce::String& confirmedText);
    /** Overwrites the current user preset with the live values, renamed to name, provided it is
        still slot and the file still holds the preset the user confirmed (confirmedText). A slot
        of -1 stands for the current one, unchecked. */
    PresetWrite overwriteUserPreset (juce::int32 slot, const juce::String& confirmedText, const juce::String& name);
    /** The current preset as a dialog that confirms it names it; slot -1 when there is none. */
    PresetConfirmation getCurrentPresetForConfirmation();
    /** Deletes the user preset in slot, provided the file still holds the preset the user
        confirmed (confirmedText); a slot of -1 stands for the current one, unchecked. It goes from
        the file and the presets box, and from the undo history with every step made while it was
        current (UndoPurging). When it was current, the slot current before it was chosen becomes
        current, or the default slot. When the file cannot be written (notWritten), nothing
        changes: the preset stays in the file and the presets box, with its history. */
    PresetWrite deleteUserPreset (juce::int32 slot, const juce::String& confirmedText);
    /** Forgets the default state the user saved: slot 0 returns to the factory default and
        becomes current, with one undo step that keeps slot 0's name. When the file cannot be
        written (notWritten), nothing changes: the saved default would return with the next
        instance. */
    PresetWrite revertDefaultPreset();
    /** Makes the live values and attributes the default state: slot 0 takes them, becomes current
        and is written to the settings file. */
    PresetWrite storeDefaultPreset();
    /** Whether the settings file holds a default state the user saved. */
    bool isDefaultPresetSaved();
    /** Whether the settings file leaves a user slot free; createUserPreset looks again. */
    bool hasFreeUserPresetSlot();
    /** The slot's name, "N/A" when it is empty. */
    juce::String getPresetName (juce::int32 slot) const;
    /** getPresetName of the current slot. */
    juce::String getCurrentPresetName() const;
    /** The current slot's name as it is, empty when it has none: what a name dialog starts from. */
    juce::String getCurrentSlotName() const;
    /** Every slot, factory slots first, as the presets box lists it. */
    std::vector<PresetListEntry> getPresetList() const;
    /** Whether another slot became current since the last call. */
    bool takeCurrentPresetChange();
    /** Whether any slot has this name, ignoring case. */
    bool presetNameExists (const juce::String& name) const;
    /** The live values and attributes as attributes of element (no exact numbers). */
    void getStateAsXml (juce::XmlElement& element) const;
    /** When the settings file changed since the last look (its change counter moved), takes over
        the user presets another instance saved, overwrote or deleted there. Every operation here
        that reads or writes a user slot does this first. Returns whether a slot changed. */
    bool refreshUserPresets();

    // A/B states ------------------------------------------------------------------------------
    /** Makes the other A/B state live, keeping the one left. */
    void switchAB();
    /** Copies A into B (or B into A), which separates the two states. */
    void copyAToB() { copyState (true); }
    void copyBToA() { copyState (false); }

    // Undo ------------------------------------------------------------------------------------
    /** An editor drag opens a parameter record; one that ends where it started leaves none. */
    void beginParameterGesture (juce::int32 index);
    void endParameterGesture (juce::int32 index);
    bool isGestureOpen (juce::int32 index) const;
    /** Return false when there was nothing to do. */
    bool undo();
    bool redo();
    void recordPresetSelection (juce::int32 previousIndex);
    void recordPresetRestore (const juce::String& name, const double* values, const std::map<juce::String, juce::String>& attributes);
    void recordABSwitch (bool wasB);
    void makeInverseRecord (UndoRecord& out, const UndoRecord& record) const;
    void applyUndoRecord (const UndoRecord& record);
    /** The record as the undo button's tooltip says it: what its step goes back to. */
    juce::String describeUndoRecord (const UndoRecord& record) const;
    /** The record as the redo button's tooltip says it: where its step goes, forward, so a value,
        a preset, an A/B state or a name is never said to be gone "back to". */
    juce::String describeRedoRecord (const UndoRecord& record) const;
    /** Tooltips of the undo and redo buttons; empty when there is no step. */
    juce::String describeUndoStep() const;
    juce::String describeRedoStep() const;

    // Settings file ---------------------------------------------------------------------------
    void reloadSettingsIfChanged() { settings.reloadIfChanged(); }
    /** False when the file could not be written (SettingsFile::setValue). */
    bool setSettingsValue (const juce::String& section, const juce::String& key, const juce::String& value)
    {
        return settings.setValue (section, key, value);
    }
    /** Start-up repairs: set in the cached document, written with the file's next write. */
    void setSettingsValueWithNextWrite (const juce::String& section, const juce::String& key, const juce::String& value,
                                        bool replacing = false)
    {
        settings.setValueWithNextWrite (section, key, value, replacing);
    }
    /** The keys set while another process held the settings lock, once it let go
        (SettingsFile::writeUnsavedChanges). */
    bool writeUnsavedSettings() { return settings.writeUnsavedChanges(); }
    const juce::String& settingsFileName() const { return settings.getFileName(); }
    /** The start-up keys into a new settings file at once (SettingsFile::writeIfNew). */
    bool writeSettingsIfNew() { return settings.writeIfNew(); }
    bool getSettingsValue (const juce::String& section, const juce::String& key, const juce::String& fallbackKey, juce::String& out)
    {
        return settings.getValue (section, key, fallbackKey, out);
    }
    void setSnapValues (juce::int32 parameterIndex, const juce::String& defaultList);
    const juce::String& getSettingsFileName() const { return settings.getFileName(); }
    const juce::String& getSettingsFilePath() const { return settings.getFilePath(); }
    /** Edits the cached settings document under both settings locks; the file is written once
        when edit returns true (SettingsFile::editDocument). */
    bool editSettingsDocument (const std::function<bool (juce::XmlElement& root)>& edit)
    {
        return settings.editDocument (edit);
    }

    std::unique_ptr<ParamManager> params;
    juce::CriticalSection mutex; // recursive
    bool abEqual = false;
    bool presetModified = false;
    bool undoChanged = false;
    double lastSampleRate = 0.0;
    UndoRing history;
    bool undoRecording = true;
    /** Written on the message thread, read by the product's parameterChanged on the audio thread. */
    std::atomic<juce::uint32> changeOriginFlags { originConstruction };

private:
    /** describeUndoRecord (forward false) and describeRedoRecord (forward true). */
    juce::String describeRecord (const UndoRecord& record, bool forward) const;
    void copyState (bool aToB);
    bool step (bool forward);
    void recomputeFlags();
    bool isSlot (juce::int32 slot) const;
    void selectSlot (juce::int32 slot);
    /** Makes slot current without an undo record: the values and defaults it holds go live. */
    void makeSlotLive (juce::int32 slot);
    void setCurrentSlotName (const juce::String& name);
    std::vector<double> liveValues() const;
    /** The values and attributes of state B (b) or A as the user has them now. */
    void readState (bool b, std::vector<double>& values, std::map<juce::String, juce::String>& attributes) const;

    SettingsFile settings;
    std::vector<bool> gestureBits;
    int seenSettingsChangeCount = -1; // the settings file's change counter at the last refresh

    JUCE_DECLARE_NON_COPYABLE (ParamController)
};

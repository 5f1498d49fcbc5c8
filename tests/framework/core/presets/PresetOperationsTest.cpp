// What the user-preset operations the editor's dialogs confirm do, through the controller alone:
// creating, overwriting and deleting a user preset, storing and reverting the default state, and
// what each leaves in the presets, the settings file and the undo history, also when another
// instance changed the file meanwhile.
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/core/support/TestProcessor.h"
#include "framework/files/DescriptorFiles.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using kestrum::test::TestProcessor;
using PresetWrite = ParamController::PresetWrite;

namespace
{
// Each test gets a temporary home that holds the settings file, plus a processor over a fresh test
// parameter set. home is declared first, so it exists before the processor is built.
class PresetOperations : public ::testing::Test
{
protected:
    ParamController& controller() { return processor.paramController; }
    ParamManager& params() { return *controller().params; }
    UndoRing& history() { return controller().history; }

    /** The undo steps, oldest first, as (type, preset index). */
    std::vector<std::pair<int, int>> undoSteps()
    {
        std::vector<std::pair<int, int>> out;
        // Only records from the ring's start up to its cursor are listed, so redo steps are left
        // out.
        for (int i = history().getStart(); i != history().getCursor(); ++i)
            out.push_back ({ history().getRecord (i).type, history().getRecord (i).presetIndex });
        return out;
    }

    /** Slot saved as a user preset and made current. */
    void savePreset (int slot)
    {
        controller().selectPreset (slot);
        // ASSERT_TRUE returns from this helper only; the calling test goes on after a failed save.
        ASSERT_TRUE (controller().saveCurrentPreset());
    }

    juce::String settingsFileText() { return home.file ("VLM Kestrum.conf").loadFileAsString(); }

    TempHome home;
    TestProcessor processor { testset::make() };
};
} // namespace

TEST_F (PresetOperations, CreatingAPresetStoresItUnderItsNameAndMakesItCurrent)
{
    auto& freq = params().getParameter (testset::freq);
    freq.setValue (1234.0, true); // an unsaved change of the default preset
    const auto historyBefore = history().getNumUndoSteps();
    EXPECT_TRUE (controller().hasFreeUserPresetSlot());

    // The live values, including the unsaved 1234, go into the first user slot, numFactory,
    // because no user slot is taken yet.
    EXPECT_EQ (controller().createUserPreset ("Warm Vox"), PresetWrite::written);

    const int slot = params().numFactory;
    EXPECT_EQ (params().currentIndex, slot);
    EXPECT_EQ (params().slots[(size_t) slot].name, "Warm Vox");
    EXPECT_TRUE (params().slots[(size_t) slot].filled);
    EXPECT_DOUBLE_EQ (params().slots[(size_t) slot].getValue (testset::freq), 1234.0);
    EXPECT_DOUBLE_EQ (freq.getValue(), 1234.0);
    // The default preset lost its unsaved change; the history is as it was.
    EXPECT_DOUBLE_EQ (params().slots[0].getValue (testset::freq), 4000.0);
    EXPECT_EQ (history().getNumUndoSteps(), historyBefore);
    EXPECT_TRUE (settingsFileText().contains ("Warm Vox"));

    // A new instance finds it.
    TestProcessor second (testset::make());
    // A second instance sees the preset after it rereads the same settings file.
    second.paramController.refreshUserPresets();
    EXPECT_EQ (second.paramController.getPresetName (slot), "Warm Vox");
}

TEST_F (PresetOperations, CreatingWithEveryUserSlotTakenCreatesNothing)
{
    // Another instance filled every user slot since the dialog opened.
    {
        // The other instance exists only inside this block, and each of its saves has reported
        // success before this controller is asked.
        TestProcessor other (testset::make());
        auto& p = *other.paramController.params;
        for (int s = p.numFactory; s < p.getNumSlots(); ++s)
        {
            other.paramController.selectPreset (s);
            ASSERT_TRUE (other.paramController.saveCurrentPreset());
        }
    }
    // This controller never refreshed its own slots, yet it finds no free one, writes nothing and
    // leaves slot 0 current.
    EXPECT_FALSE (controller().hasFreeUserPresetSlot());
    EXPECT_EQ (controller().createUserPreset ("Too Many"), PresetWrite::noFreeSlot);
    EXPECT_EQ (params().currentIndex, 0);
    EXPECT_FALSE (settingsFileText().contains ("Too Many"));
}

TEST_F (PresetOperations, ASettingsFileThatCannotBeWrittenTakesNoPreset)
{
    // A folder stands in the settings file's place.
    auto file = home.file ("VLM Kestrum.conf");
    file.deleteFile();
    ASSERT_TRUE (file.createDirectory());

    // With a folder where the file should be, every write fails: no user slot is filled and the
    // default stays unsaved.
    EXPECT_EQ (controller().createUserPreset ("Lost"), PresetWrite::notWritten);
    EXPECT_FALSE (params().slots[(size_t) params().numFactory].filled);
    EXPECT_EQ (controller().storeDefaultPreset(), PresetWrite::notWritten);
    EXPECT_FALSE (controller().isDefaultPresetSaved());
    removeTree (file);
}

TEST_F (PresetOperations, OverwritingSavesAndRecordsOnlyAChangedName)
{
    savePreset (params().numFactory);
    // The first user slot is now saved and current, and the step count after that save is the
    // baseline.
    const auto steps = history().getNumUndoSteps();

    // The name unchanged: saved, nothing recorded.
    params().getParameter (testset::range).setValue (-6.0, true);
    // Slot -1 with no text writes the current user preset. Because its name is unchanged, no step
    // is recorded and presetModified ends false.
    EXPECT_EQ (controller().overwriteUserPreset (-1, {}, controller().getCurrentSlotName()), PresetWrite::written);
    EXPECT_EQ (history().getNumUndoSteps(), steps);
    EXPECT_FALSE (controller().presetModified);

    // A new name is recorded as one presetRename step and reaches the file.
    EXPECT_EQ (controller().overwriteUserPreset (-1, {}, "Renamed"), PresetWrite::written);
    EXPECT_EQ (params().slots[(size_t) params().numFactory].name, "Renamed");
    EXPECT_EQ (history().getUndoRecord()->type, UndoRecord::presetRename);
    EXPECT_TRUE (settingsFileText().contains ("Renamed"));

    // Over the preset a confirmation asked about, as the dialog the menu opens does.
    const auto confirmation = controller().getCurrentPresetForConfirmation();
    // The confirmation names the current preset by slot and name, and its text is handed back to
    // the overwrite along with the slot.
    EXPECT_EQ (confirmation.slot, params().numFactory);
    EXPECT_EQ (confirmation.name, "Renamed");
    EXPECT_EQ (controller().overwriteUserPreset (confirmation.slot, confirmation.text, "Again"), PresetWrite::written);
    EXPECT_TRUE (settingsFileText().contains ("Again"));
}

TEST_F (PresetOperations, DeletingPurgesThePresetFromTheHistory)
{
    const int x = 1, a = 2, d = params().numFactory;
    savePreset (d);
    controller().selectPreset (x);
    // The history is emptied after d is saved and x is selected, so only the steps made below
    // count.
    history().replaceHistory ({});

    controller().selectPreset (a); // made while X was current
    controller().selectPreset (d); // made while A was current
    params().getParameter (testset::freq).setValue (500.0, true);
    history().pushValueRecord (testset::freq, 0.3f);

    EXPECT_EQ (controller().deleteUserPreset (d, params().getPresetText (d)), PresetWrite::written);

    // Only the step made while x was current survives. The selection of d and the value step made
    // on d are gone, and the current preset falls back to a, the preset d was selected from.
    EXPECT_EQ (params().currentIndex, a);
    EXPECT_FALSE (params().slots[(size_t) d].filled);
    EXPECT_EQ (undoSteps(), (std::vector<std::pair<int, int>> { { UndoRecord::presetSelection, x } }));
    // The file keeps the element and marks it deleted.
    EXPECT_TRUE (settingsFileText().contains ("_Deleted_=\"1\""));
    ASSERT_TRUE (controller().undo());
    EXPECT_EQ (params().currentIndex, x);
}

TEST_F (PresetOperations, DeletingWithoutHistorySelectsTheDefaultAndDropsRedo)
{
    const int d = params().numFactory;
    savePreset (d);
    history().replaceHistory ({});
    params().getParameter (testset::range).setValue (-3.0, true);
    history().pushValueRecord (testset::range, 0.5f);
    // Undoing moves the only value step to the redo side, leaving no undo step and one redo step.
    ASSERT_TRUE (controller().undo());
    ASSERT_EQ (history().getNumRedoSteps(), 1);

    EXPECT_EQ (controller().deleteUserPreset (d, params().getPresetText (d)), PresetWrite::written);

    // With no step to fall back on, the delete selects slot 0 and empties the redo side as well.
    EXPECT_EQ (params().currentIndex, 0);
    EXPECT_EQ (history().getNumUndoSteps(), 0);
    EXPECT_EQ (history().getNumRedoSteps(), 0);
}

TEST_F (PresetOperations, DeletingActsOnTheConfirmedPresetEvenWhenAnotherBecameCurrent)
{
    const int d = params().numFactory, other = d + 1;
    savePreset (d);
    savePreset (other);
    controller().selectPreset (d);

    // The slot and text are taken while d is current; the host then selects other before the
    // delete arrives.
    const auto confirmation = controller().getCurrentPresetForConfirmation();
    EXPECT_EQ (confirmation.slot, d);
    EXPECT_EQ (confirmation.name, params().slots[(size_t) d].name);
    controller().selectPreset (other); // the host changed the program meanwhile
    EXPECT_EQ (controller().deleteUserPreset (confirmation.slot, confirmation.text), PresetWrite::written);

    // The delete removes d, the preset the confirmation names, and leaves other current. A fresh
    // instance reading the file shows which slot is gone.
    EXPECT_EQ (params().currentIndex, other);
    TestProcessor fresh (testset::make());
    fresh.paramController.refreshUserPresets();
    EXPECT_FALSE (fresh.paramController.params->slots[(size_t) d].filled);
    EXPECT_TRUE (fresh.paramController.params->slots[(size_t) other].filled);
}

TEST_F (PresetOperations, DeletingAFactoryPresetDoesNothing)
{
    controller().selectPreset (3);
    const auto steps = undoSteps();
    // Slot -1 with a factory preset current deletes nothing: the current slot and the history stay
    // as they were.
    EXPECT_EQ (controller().deleteUserPreset (-1, {}), PresetWrite::noSuchPreset);
    EXPECT_EQ (params().currentIndex, 3);
    EXPECT_EQ (undoSteps(), steps);
}

TEST_F (PresetOperations, RevertingTheDefaultKeepsItsNameThroughUndo)
{
    // A stored default with a value of its own, then a user preset current.
    EXPECT_FALSE (controller().isDefaultPresetSaved());
    params().getParameter (testset::freq).setValue (800.0, true);
    EXPECT_EQ (controller().storeDefaultPreset(), PresetWrite::written);
    EXPECT_EQ (params().currentIndex, 0);
    EXPECT_TRUE (params().slots[0].filled);
    EXPECT_TRUE (settingsFileText().contains ("800"));
    EXPECT_TRUE (controller().isDefaultPresetSaved());

    savePreset (params().numFactory);
    controller().renamePreset (params().numFactory, "Mine");

    // Reverting the default selects slot 0 with the built-in 4000, records a presetRestore step
    // and leaves the default unsaved.
    controller().revertDefaultPreset();
    EXPECT_EQ (params().currentIndex, 0);
    EXPECT_DOUBLE_EQ (params().getParameter (testset::freq).getValue(), 4000.0);
    EXPECT_EQ (history().getUndoRecord()->type, UndoRecord::presetRestore);
    EXPECT_FALSE (controller().isDefaultPresetSaved());

    // One undo takes back only the restore: slot 0 gets its name back, and the user preset keeps
    // its earlier rename.
    ASSERT_TRUE (controller().undo());
    EXPECT_EQ (params().slots[0].name, "Default");
    EXPECT_EQ (params().slots[(size_t) params().numFactory].name, "Mine");
}

TEST_F (PresetOperations, ADeleteOrOverwriteOfAPresetReplacedMeanwhileChangesNothing)
{
    using Confirmation = ParamController::PresetConfirmation;
    // Both cases run in the same fixture, so the second starts from the file the first left
    // behind.
    struct Case
    {
        const char* what;
        std::function<PresetWrite (const Confirmation&)> act;
    };
    const Case cases[] = {
        { "delete", [&] (const Confirmation& c) { return controller().deleteUserPreset (c.slot, c.text); } },
        { "overwrite", [&] (const Confirmation& c) { return controller().overwriteUserPreset (c.slot, c.text, "Mine"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int slot = params().numFactory;
        controller().selectPreset (slot);
        controller().renamePreset (slot, "Mine");
        ASSERT_TRUE (controller().saveCurrentPreset());

        // The user is asked about "Mine"...
        const auto confirmation = controller().getCurrentPresetForConfirmation();

        // ...while another instance deletes it and saves its own preset into the free slot.
        {
            TestProcessor other (testset::make());
            auto& o = other.paramController;
            o.refreshUserPresets();
            // The other instance marks the slot deleted through its manager, and its create then
            // reuses that freed slot. The confirmed slot number now names the other instance's
            // preset, "Theirs".
            ASSERT_TRUE (o.params->markPresetDeletedInFile (o.getSettingsFileName(), slot));
            o.params->getParameter (testset::freq).setValue (2000.0, true);
            ASSERT_EQ (o.createUserPreset ("Theirs"), PresetWrite::written);
            ASSERT_EQ (o.params->currentIndex, slot);
        }

        // Both operations refuse with changedElsewhere, and a fresh read of the file still finds
        // "Theirs" with its 2000.
        EXPECT_EQ (c.act (confirmation), PresetWrite::changedElsewhere);
        TestProcessor fresh (testset::make());
        fresh.paramController.refreshUserPresets();
        EXPECT_EQ (fresh.paramController.getPresetName (slot), "Theirs");
        EXPECT_NEAR (fresh.paramController.params->slots[(size_t) slot].getValue (testset::freq), 2000.0, 0.01);
    }
}

TEST_F (PresetOperations, ADeleteTheSettingsFileDoesNotTakeChangesNothing)
{
    struct Case { const char* what; std::function<PresetWrite()> act; };
    const int d = params().numFactory;
    const Case cases[] = {
        { "delete", [&] { const auto c = controller().getCurrentPresetForConfirmation();
                          // The confirmation is taken inside the action, so it names d, the preset
                          // current at that moment.
                          return controller().deleteUserPreset (c.slot, c.text); } },
        { "revert default", [&] { return controller().revertDefaultPreset(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts with a stored default at 800, user preset d saved and current, and an
        // unsaved 900 on freq.
        controller().selectPreset (0);
        params().getParameter (testset::freq).setValue (800.0, true);
        ASSERT_EQ (controller().storeDefaultPreset(), PresetWrite::written);
        savePreset (d);
        params().getParameter (testset::freq).setValue (900.0, true);
        const auto fileBefore = settingsFileText();
        const auto stepsBefore = undoSteps();

        // The user made the settings folder read-only.
        const auto folder = home.folder().getFullPathName();
        // With the folder read-only the write fails. The permission is restored right after the
        // call, before any check, so the next case and the home's cleanup can write there again.
        ASSERT_EQ (::chmod (folder.toRawUTF8(), 0555), 0);
        EXPECT_EQ (c.act(), PresetWrite::notWritten);
        ::chmod (folder.toRawUTF8(), 0755);

        // A refused write changes nothing: the same preset is current and filled, the default is
        // still saved, the unsaved 900 is kept, and the history and file are as before.
        EXPECT_EQ (params().currentIndex, d);
        EXPECT_TRUE (params().slots[(size_t) d].filled);
        EXPECT_TRUE (controller().isDefaultPresetSaved());
        EXPECT_DOUBLE_EQ (params().getParameter (testset::freq).getValue(), 900.0);
        EXPECT_EQ (undoSteps(), stepsBefore);
        EXPECT_EQ (settingsFileText(), fileBefore);
    }
}

TEST_F (PresetOperations, ThePresetListNamesEverySlotAndTheUserSlotsThatHoldAPreset)
{
    ASSERT_EQ (controller().createUserPreset ("Mine"), PresetWrite::written);
    // Factory slot 3 gets an empty name, which the list and the box show as "N/A".
    params().slots[3].name = "";

    const auto list = controller().getPresetList();
    // The list has one entry per slot. Entries from numFactory on are user entries, and they are
    // filled only where a preset is held.
    ASSERT_EQ ((int) list.size(), params().getNumSlots());
    const int user = params().numFactory;
    EXPECT_EQ (list[0].name, "Default");
    EXPECT_FALSE (list[0].user);
    EXPECT_EQ (list[3].name, "N/A");
    EXPECT_EQ (list[(size_t) user].name, "Mine");
    EXPECT_TRUE (list[(size_t) user].user);
    EXPECT_TRUE (list[(size_t) user].filled);
    EXPECT_TRUE (list[(size_t) user + 1].user);
    EXPECT_FALSE (list[(size_t) user + 1].filled);

    // The current preset's name, as the box shows it and as a name dialog starts from it.
    controller().selectPreset (3);
    EXPECT_EQ (controller().getCurrentPresetName(), "N/A");
    // getCurrentSlotName gives the raw empty name, while getCurrentPresetName gives the text
    // shown.
    EXPECT_EQ (controller().getCurrentSlotName(), "");
    // The change made by selecting slot 3 is reported once and then cleared.
    EXPECT_TRUE (controller().takeCurrentPresetChange());
    EXPECT_FALSE (controller().takeCurrentPresetChange());
}

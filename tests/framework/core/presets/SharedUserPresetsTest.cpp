// Two instances on one settings folder: a user preset saved or overwritten in one is what the
// other selects, shows and overwrites next, without a restart; a slot the user is editing keeps
// the edit and shows as modified.
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/core/support/TestProcessor.h"

#include <gtest/gtest.h>

using kestrum::test::TestProcessor;
using namespace testset;

namespace
{
class SharedUserPresets : public ::testing::Test
{
protected:
    /** The user's way to a new preset in slot: the slot made current, named, edited and saved. */
    static void saveNewPreset (TestProcessor& p, int slot, const juce::String& name, double frequency)
    {
        auto& c = p.paramController;
        c.params->currentIndex = slot;
        c.renamePreset (slot, name);
        set (p, freq, frequency);
        ASSERT_TRUE (c.saveCurrentPreset());
    }

    static void set (TestProcessor& p, int index, double value)
    {
        p.setParameterFromEditor (index, p.parameter (index).convertTo0to1 (value));
    }

    TempHome home;
    TestProcessor first { make() }, second { make() };
};

TEST_F (SharedUserPresets, APresetSavedInOneInstanceIsSelectedAndOverwrittenInTheOther)
{
    saveNewPreset (first, 11, "Bright", 8000.0);

    // The second instance lists it and the host can select it.
    EXPECT_EQ (second.getProgramName (11), "Bright");
    second.setCurrentProgram (11);
    ASSERT_EQ (second.getCurrentProgram(), 11);
    EXPECT_NEAR (second.parameter (freq).getValue(), 8000.0, 0.01);
    EXPECT_FALSE (second.paramController.presetModified);

    // Overwritten there with the range changed as well...
    set (second, range, -9.0);
    ASSERT_TRUE (second.paramController.saveCurrentPreset());

    // ...the first, still on the preset with the old values, keeps them and shows them as
    // modified; restoring the preset gives the newer one.
    auto& c = first.paramController;
    c.refreshUserPresets();
    EXPECT_TRUE (c.presetModified);
    EXPECT_DOUBLE_EQ (first.parameter (range).getValue(), 0.0);
    c.restorePresetValues();
    EXPECT_NEAR (first.parameter (freq).getValue(), 8000.0, 0.01);
    EXPECT_DOUBLE_EQ (first.parameter (range).getValue(), -9.0);
    EXPECT_FALSE (c.presetModified);
}

TEST_F (SharedUserPresets, SlotsTheUserDidNotTouchFollowTheFileAndEditedOnesKeepTheirEdits)
{
    saveNewPreset (first, 11, "One", 500.0);
    saveNewPreset (first, 12, "Two", 600.0);

    // The second instance edits preset 12 and leaves it (the edit stays in memory).
    second.setCurrentProgram (12);
    set (second, freq, 650.0);
    second.setCurrentProgram (0);

    // The first overwrites both.
    first.setCurrentProgram (11);
    set (first, freq, 510.0);
    ASSERT_TRUE (first.paramController.saveCurrentPreset());
    first.setCurrentProgram (12);
    set (first, freq, 610.0);
    ASSERT_TRUE (first.paramController.saveCurrentPreset());

    second.setCurrentProgram (11);
    EXPECT_NEAR (second.parameter (freq).getValue(), 510.0, 0.01) << "untouched: the newer preset";
    EXPECT_FALSE (second.paramController.presetModified);
    second.setCurrentProgram (12);
    EXPECT_NEAR (second.parameter (freq).getValue(), 650.0, 0.01) << "the user's edit is not lost";
    EXPECT_TRUE (second.paramController.presetModified) << "and it differs from the preset as saved";

    // Overwriting there now writes the edit over the newer preset knowingly. The first instance,
    // still playing preset 12 as it saved it, keeps its sound and shows it as modified; restoring
    // the preset gives what was written.
    ASSERT_TRUE (second.paramController.saveCurrentPreset());
    first.paramController.refreshUserPresets();
    EXPECT_TRUE (first.paramController.presetModified);
    EXPECT_NEAR (first.parameter (freq).getValue(), 610.0, 0.01);
    first.paramController.restorePresetValues();
    EXPECT_NEAR (first.parameter (freq).getValue(), 650.0, 0.01);
}

TEST_F (SharedUserPresets, AFileChangedByAnotherProgramIsSeenAndOneThatDoesNotReadChangesNothing)
{
    saveNewPreset (first, 11, "Mine", 500.0);
    ASSERT_EQ (second.getProgramName (11), "Mine");

    // Another process (another host) adds preset 1002 and deletes 1000.
    const auto text = home.file ("VLM Kestrum.conf").loadFileAsString()
                          .replace ("_No_=\"1000\"", "_No_=\"1000\" _Deleted_=\"1\"")
                          .replace ("</presets>", "<preset _No_=\"1002\" _Name_=\"Theirs\" freq=\"1200\"/></presets>");
    home.write ("VLM Kestrum.conf", text);
    home.touchLater ("VLM Kestrum.conf");

    EXPECT_EQ (second.getProgramName (13), "Theirs");
    second.setCurrentProgram (13);
    EXPECT_EQ (second.getCurrentProgram(), 13);
    EXPECT_NEAR (second.parameter (freq).getValue(), 1200.0, 0.01);
    second.setCurrentProgram (11);
    EXPECT_EQ (second.getCurrentProgram(), 13) << "the deleted preset's slot is empty again";

    // A file that does not read leaves the slots as they are.
    home.write ("VLM Kestrum.conf", "<VelmoraLabs><presets>cut off");
    home.touchLater ("VLM Kestrum.conf", 20);
    EXPECT_EQ (second.getProgramName (13), "Theirs");
    second.setCurrentProgram (0);
    second.setCurrentProgram (13);
    EXPECT_EQ (second.getCurrentProgram(), 13);
}
} // namespace

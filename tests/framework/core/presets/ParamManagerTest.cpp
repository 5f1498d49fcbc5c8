// Preset slots and A/B states: capture, apply, revert and the two comparisons.
#include "framework/core/support/TestParamSet.h"

#include <gtest/gtest.h>

#include <limits>

using namespace testset;

// make() builds a manager whose 41 slots exist twice, as live slots and as stored copies; the A/B
// states start linked with A active, and A covers every parameter.
TEST (ParamManager, ANewManagerStartsAtSlotZeroWithLinkedStates)
{
    auto m = make();
    EXPECT_EQ (m->getNumSlots(), 41);
    EXPECT_EQ (m->slots.size(), 41u);
    EXPECT_EQ (m->storedSlots.size(), 41u);
    EXPECT_EQ (m->currentIndex, 0);
    EXPECT_FALSE (m->activeIsB);
    EXPECT_TRUE (m->abLinked);
    EXPECT_FALSE (m->presetChosen);
    EXPECT_TRUE (m->currentPresetChanged);
    EXPECT_FALSE (m->presetListChanged);
    // Nothing has changed yet, so the live values match the other state and slot 0 matches its
    // stored copy.
    EXPECT_TRUE (m->isOtherABEqual());
    EXPECT_FALSE (m->isCurrentPresetModified());
    EXPECT_EQ (m->stateA.count, numParameters);

    // Slot 0 is number 1 and slot 10 is number 11; then the numbers jump, so slot 11 is 1000 and
    // slot 40 is 1029. Each pair is checked in both directions, pinning both ends of both runs.
    const std::pair<int, int> numbers[] = { { 0, 1 }, { 10, 11 }, { 11, 1000 }, { 40, 1029 } };
    for (const auto& [slot, number] : numbers)
    {
        EXPECT_EQ (m->getPresetNumber (slot), number);
        EXPECT_EQ (m->getSlotOfPresetNumber (number), slot);
    }
    // Numbers of no slot give slots out of range, never an overflow.
    for (const auto number : { std::numeric_limits<int>::min(), -1, 0, 1030, std::numeric_limits<int>::max() })
        EXPECT_FALSE (juce::isPositiveAndBelow (m->getSlotOfPresetNumber (number), m->getNumSlots())) << number;
}

TEST (ParamManager, CaptureFollowsTheLink)
{
    auto m = make();
    m->currentIndex = 5;
    m->getParameter (freq).setValue (1000.0, true);
    m->attributes["colour"] = "blue";
    // While abLinked is set, one capture copies the live values, presence marks and attributes
    // into the current slot (5 here) and into both A and B.
    m->captureCurrentValues();
    for (const auto* s : { &m->slots[5], &m->stateA, &m->stateB })
    {
        EXPECT_EQ (s->getValue (freq), 1000.0);
        EXPECT_TRUE (s->isPresent (freq));
        EXPECT_EQ (s->attributes.at ("colour"), "blue");
    }

    m->abLinked = false; // as after a copy
    m->getParameter (freq).setValue (2000.0, true);
    // Unlinked, the capture reaches only the active state: A takes 2000, and B keeps the 1000 from
    // the linked capture.
    m->captureCurrentValues();
    EXPECT_EQ (m->stateA.getValue (freq), 2000.0);
    EXPECT_EQ (m->stateB.getValue (freq), 1000.0);

    m->activeIsB = true;
    m->getParameter (freq).setValue (3000.0, true);
    // Setting activeIsB sends the next capture to B, and A stays at 2000.
    m->captureCurrentValues();
    EXPECT_EQ (m->stateA.getValue (freq), 2000.0);
    EXPECT_EQ (m->stateB.getValue (freq), 3000.0);
}

TEST (ParamManager, ApplyingLeavesParametersThatIgnorePresets)
{
    auto m = make();
    m->attributes = { { "old", "1" } };
    // This is a copy, so slot 3 itself stays as it was.
    auto s = m->slots[3];
    s.values = { 500.0, 2.0, -6.0, 1.0, 0.0, 1.0 };
    s.defaults = { 600.0, 1.0, -3.0, 1.0, 0.0, 1.0 };
    s.attributes = { { "new", "2" } };
    m->applySnapshot (s);

    EXPECT_EQ (m->getParameter (freq).getValue(), 500.0);
    EXPECT_EQ (m->getParameter (freq).getDefault(), 600.0);
    EXPECT_EQ (m->getParameter (range).getValue(), -6.0);
    EXPECT_EQ (m->getParameter (keep).getValue(), 1.0); // flag 0x100
    EXPECT_EQ (m->getParameter (keep).getDefault(), 1.0);
    EXPECT_EQ (m->getParameter (masterBypass).getValue(), 1.0);
    EXPECT_EQ (m->attributes, s.attributes); // replaced whole
}

TEST (ParamManager, APartialSnapshotChangesOnlyWhatItCarries)
{
    auto m = make();
    m->attributes = { { "a", "1" }, { "b", "1" } };
    ParamSnapshot s (numParameters);
    s.partial = true;
    // setValue stores the value and marks bypass present. The direct write to values[freq] below
    // sets no mark, so a partial apply skips it.
    s.setValue (bypass, 1.0);
    s.defaults[bypass] = 1.0;
    s.values[freq] = 50.0; // not present: ignored
    s.attributes = { { "b", "2" }, { "c", "3" } };
    // All of freq's dirty bits are cleared first, so a zero afterwards shows the apply never wrote
    // freq, not even its unchanged value.
    m->getParameter (freq).clearDirty (~0u);

    m->applySnapshot (s);
    EXPECT_EQ (m->getParameter (bypass).getValue(), 1.0);
    EXPECT_EQ (m->getParameter (bypass).getDefault(), 1.0);
    EXPECT_EQ (m->getParameter (freq).getValue(), 4000.0);
    EXPECT_EQ (m->getParameter (freq).getDirtyBits(), 0u);
    // A partial snapshot merges attributes: b is overwritten, c is added, and a, which the
    // snapshot lacks, is kept.
    EXPECT_EQ (m->attributes, (std::map<juce::String, juce::String> { { "a", "1" }, { "b", "2" }, { "c", "3" } }));
}

TEST (ParamManager, RevertReturnsTheSlotToItsStoredCopy)
{
    auto m = make();
    // The stored copy of slot 4 is made to differ in keep and in name, so the revert visibly takes
    // both from it.
    m->storedSlots[4].values[keep] = 0.0;
    m->storedSlots[4].name = "Smile";
    m->currentIndex = 4;
    m->getParameter (freq).setValue (123.0, true);
    m->captureCurrentValues();

    m->revertCurrentPreset();
    EXPECT_EQ (m->getParameter (freq).getValue(), 4000.0);
    EXPECT_EQ (m->getParameter (keep).getValue(), 0.0); // a revert ignores flag 0x100
    EXPECT_EQ (m->slots[4].name, "Smile");
    EXPECT_TRUE (m->presetListChanged);
    EXPECT_TRUE (m->slots[4].filled); // a factory slot keeps its mark

    // Unlike factory slot 4, slot 0 and user slot 15 come out of a revert unfilled, even when they
    // were marked filled beforehand.
    for (const int slot : { 0, 15 })
    {
        m->currentIndex = slot;
        m->slots[(size_t) slot].filled = true;
        m->revertCurrentPreset();
        EXPECT_FALSE (m->slots[(size_t) slot].filled) << slot;
    }
}

TEST (ParamManager, ComparisonsSeeValuesAttributesAndNames)
{
    auto m = make();
    // A live change nobody captured makes B differ from the live values and slot 0 differ from its
    // stored copy. Setting the value back makes A and B equal again.
    m->getParameter (range).setValue (-1.0, true);
    EXPECT_FALSE (m->isOtherABEqual());
    EXPECT_TRUE (m->isCurrentPresetModified());
    m->getParameter (range).setValue (0.0, true);
    EXPECT_TRUE (m->isOtherABEqual());

    m->attributes["x"] = "1";
    EXPECT_FALSE (m->isOtherABEqual());
    EXPECT_TRUE (m->isCurrentPresetModified());
    m->attributes.clear();

    // A name counts only for the preset comparison: renaming slot 0 marks the preset modified but
    // leaves A and B equal.
    m->slots[0].name = "Renamed";
    EXPECT_TRUE (m->isCurrentPresetModified());
    EXPECT_TRUE (m->isOtherABEqual());
}

TEST (ParamManager, ANaNIsNeverEqual)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    auto m = make();
    // A NaN compares unequal to everything, itself included, so both comparisons report a
    // difference.
    m->stateB.values[range] = nan;
    m->storedSlots[0].values[range] = nan;
    EXPECT_FALSE (m->isOtherABEqual());
    EXPECT_TRUE (m->isCurrentPresetModified());

    m->getParameter (range).setValue (nan, true); // identical NaNs on both sides
    EXPECT_FALSE (m->isOtherABEqual());
    EXPECT_TRUE (m->isCurrentPresetModified());
}

TEST (ParamSnapshot, CopiesAndReadsBeyondItsCount)
{
    ParamSnapshot s (3);
    EXPECT_EQ (s.values, std::vector<double> (3, 0.0));
    EXPECT_FALSE (s.isPresent (0));
    s.setValue (1, 5.0);
    s.setValue (7, 9.0); // outside: ignored
    s.name = "n";
    s.filled = s.partial = true;
    s.attributes["k"] = "v";

    // The copy carries every field set above. Reads past the count, and the default at -1, return
    // 0.0 rather than failing.
    const auto copy = s;
    EXPECT_EQ (copy.values, s.values);
    EXPECT_EQ (copy.present, s.present);
    EXPECT_EQ (copy.name, "n");
    EXPECT_TRUE (copy.filled && copy.partial);
    EXPECT_EQ (copy.attributes, s.attributes);
    EXPECT_EQ (copy.getValue (1), 5.0);
    EXPECT_EQ (copy.getValue (3), 0.0);
    EXPECT_EQ (copy.getDefault (-1), 0.0);
}

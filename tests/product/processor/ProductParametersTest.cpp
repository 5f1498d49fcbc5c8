// The parameter table, the factory presets and the user presets a new instance finds.
#include "framework/core/ProductIdentity.h"
#include "framework/core/support/TempHome.h"
#include "product/processor/ProductParameters.h"

#include <gtest/gtest.h>

namespace
{
using namespace ProductParams;

// Each test has its own home, so createProductParameters finds a settings file only when the test
// itself writes one.
class ProductParametersTest : public ::testing::Test
{
protected:
    TempHome home; // no test reads or writes the user's settings
};

// Holds one expected row per parameter, where index is the parameter's position and flags are
// compared as an exact integer.
struct TableRow
{
    int index;
    const char* id;
    const char* name;
    const char* typeName;
    const char* unit;
    int decimals;
    // Values are in the parameter's own units, not normalised. Discrete parameters use indices:
    // targetSlope runs from 0 to 6 with default 3, which prints as "4.5".
    double minimum, maximum, defaultValue;
    uint32_t flags;
    // Zero marks a continuous parameter. Otherwise the value is the number of value texts, for
    // example 4 for shape.
    int steps;
    // The value texts are joined with "|", and the string is empty for continuous parameters.
    const char* texts;
};

// Defaults are the effective ones: those of the "Default" preset, which moves the target slope.
const TableRow table[] = {
    { freq, "freq", "Frequency", "FrequencyParameter", "Hz", 2, 20, 20000, 4000, 0x8, 0, "" },
    { bypass, "bypass", "Bypass", "TimeParameter", "", 0, 0, 1, 0, 0, 2, "Off|On" },
    { analyserIn, "analyserIn", "Analyser In", "TimeParameter", "", 0, 0, 1, 1, 0x14, 2, "Off|On" },
    { analyserOut, "analyserOut", "Analyser Out", "TimeParameter", "", 0, 0, 1, 1, 0x14, 2, "Off|On" },
    { even, "even", "Even", "TimeParameter", "", 0, 0, 1, 0, 0, 2, "Off|On" },
    { odd, "odd", "Odd", "TimeParameter", "", 0, 0, 1, 0, 0, 2, "Off|On" },
    { bw, "bw", "BW", "Parameter", "", 1, 1, 100, 10, 0x8, 0, "" },
    { shelfQ, "shelfQ", "Shelf Q", "Parameter", "", 2, 0.2, 3.0, 0.5, 0x8, 0, "" },
    { range, "range", "Range", "DecibelParameter", "dB", 1, -18, 0, 0, 0x800, 0, "" },
    { shape, "shape", "Shape", "DiscreteParameter", "", 0, 0, 3, 0, 0, 4, "Bell|Low Shelf|High Shelf|Flat Top" },
    { timing, "timing", "Timing", "Parameter", "", 2, 0, 1, 0.5, 0x8, 0, "" },
    { targetSlope, "targetSlope", "Target Slope", "DiscreteParameter", "dB/Oct", 0, 0, 6, 3, 0x8, 7,
      "3.0|3.5|4.0|4.5|5.0|5.5|6.0" },
    { precision, "precision", "Precision", "DiscreteParameter", "", 0, 0, 2, 1, 0, 3, "Eco|Precise|Insane" },
    { stereoMode, "stereoMode", "Stereo Mode", "DiscreteParameter", "", 0, 0, 7, 1, 0, 8,
      "Mono|Stereo|Sum/Diff|Sum|Diff|Left|Right|Dual Mono" },
    { sidechain, "sidechain", "Sidechain Source", "TimeParameter", "", 0, 0, 1, 0, 0, 2, "Int|Ext" },
    { solo, "solo", "Solo", "TimeParameter", "", 0, 0, 1, 0, 0, 2, "Off|On" },
    { delta, "delta", "Delta", "TimeParameter", "", 0, 0, 1, 0, 0, 2, "Off|On" },
    { outputGain, "outputGain", "Output Gain", "DecibelParameter", "dB", 1, -12, 12, 0, 0x800, 0, "" },
    { modulationParam, "modulationParam", "Modulation Target", "TimeParameter", "", 0, 0, 1, 0, 0, 2, "Band|Wideband" },
    { useEqualLoudnessBypass, "useEqualLoudnessBypass", "Use Equal Loudness Bypass", "TimeParameter", "", 0, 0, 1, 0,
      0, 2, "Off|On" },
    { filterEnergyFactor, "filterEnergyFactor", "Filtered Energy Factor", "DiscreteParameter", "%", 0, 0, 6, 3, 0, 7,
      "25|50|75|100|125|150|200" },
    { analyzerSmoothing, "analyzerSmoothing", "Analyzer Smoothing", "DiscreteParameter", "", 0, 0, 2, 1, 0, 3,
      "Raw|1/12 oct|Human" },
    { masterBypass, "MasterBypass", "MasterBypass", "TimeParameter", "", 0, 0, 1, 0, 0x1410, 2, "Off|On" },
};

TEST_F (ProductParametersTest, TwentyThreeParametersAsTheTableGivesThem)
{
    const auto m = createProductParameters();
    ASSERT_EQ (m->getNumParameters(), ProductParams::count);
    // Ties the table's length to the parameter count at compile time, so a parameter added without
    // a row fails to build.
    static_assert (std::size (table) == ProductParams::count);

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.id);
        const auto& p = m->getParameter (row.index);
        EXPECT_EQ (p.getId(), row.id);
        EXPECT_FALSE (p.hasAlternateId());
        EXPECT_EQ (p.getName(), row.name);
        EXPECT_EQ (p.getTypeName(), row.typeName);
        EXPECT_EQ (p.getUnit(), row.unit);
        EXPECT_EQ (p.getDecimals(), row.decimals);
        EXPECT_DOUBLE_EQ (p.getMinimum(), row.minimum);
        EXPECT_DOUBLE_EQ (p.getMaximum(), row.maximum);
        EXPECT_DOUBLE_EQ (p.getDefault(), row.defaultValue);
        // A fresh instance holds its defaults, so value and default agree.
        EXPECT_DOUBLE_EQ (p.getValue(), row.defaultValue);
        EXPECT_EQ (p.getFlags(), row.flags);
        EXPECT_EQ (p.getNumSteps(), row.steps);
        EXPECT_EQ (p.getValueTexts().joinIntoString ("|"), row.texts);
        // Continuous parameters carry their automatic ticks from the lowest to the highest value.
        const auto& snaps = p.getSnapValues();
        // Continuous parameters need at least three ticks, starting at the minimum and ending at
        // the maximum. Discrete parameters carry none.
        if (row.steps == 0)
        {
            ASSERT_GE (snaps.size(), 3);
            EXPECT_DOUBLE_EQ (snaps.getFirst(), row.minimum);
            EXPECT_DOUBLE_EQ (snaps.getLast(), row.maximum);
        }
        else
        {
            EXPECT_TRUE (snaps.isEmpty());
        }
    }
}

TEST_F (ProductParametersTest, TicksOfALinearAndADecibelParameter)
{
    const auto m = createProductParameters();
    // Timing runs from 0 to 1 in steps of 0.1, giving 11 ticks with two decimals. Range runs from
    // -18 to 0 in steps of 2 dB, giving 10 ticks with one decimal.
    EXPECT_EQ (m->getParameter (timing).getSnapValuesAsString(), "0.00,0.10,0.20,0.30,0.40,0.50,0.60,0.70,0.80,0.90,1.00");
    EXPECT_EQ (m->getParameter (range).getSnapValuesAsString(),
               "-18.0,-16.0,-14.0,-12.0,-10.0,-8.0,-6.0,-4.0,-2.0,0.0");
}

TEST_F (ProductParametersTest, SlotNames)
{
    const auto m = createProductParameters();
    // 41 slots means the 11 factory presets plus 30 user slots.
    ASSERT_EQ (m->getNumSlots(), 41);
    EXPECT_EQ (m->numFactory, 11);

    const char* factory[] = { "Default", "Smooth DeEsser", "Fast DeEsser", "Sunset", "Smile", "De-Box",
                              "Plosive Removal", "Low-Frequency Balance", "Vacuum Cleaner", "Smooth LF",
                              "Smooth HF" };
    for (int slot = 0; slot < 41; ++slot)
    {
        // User slot names count from 1: slot 11 gives 11 - 10 = 1, "USER001", and slot 40 gives
        // "USER030".
        const auto expected = slot < 11 ? juce::String (factory[slot]) : juce::String::formatted ("USER%03d", slot - 10);
        EXPECT_EQ (m->slots[(size_t) slot].name, expected) << "slot " << slot;
        EXPECT_EQ (m->storedSlots[(size_t) slot].name, expected) << "slot " << slot;
        // Only the factory slots are filled, while storedSlots repeat each name.
        EXPECT_EQ (m->slots[(size_t) slot].filled, slot < 11) << "slot " << slot;
    }
    EXPECT_EQ (m->slots[11].name, "USER001");
    EXPECT_EQ (m->slots[40].name, "USER030");
}

TEST_F (ProductParametersTest, FactoryPresetValues)
{
    const auto m = createProductParameters();

    struct PresetRow
    {
        const char *freq, *even, *odd, *bw, *shelfQ, *range, *shape, *timing, *targetSlope, *outputGain;
    };
    // The texts as the parameters print them (two decimals for timing).
    const PresetRow presets[] = {
        { "4000", "Off", "Off", "10.0", "0.50", "0.0", "Bell", "0.50", "4.5", "0.0" },
        { "5000", "Off", "Off", "14.0", "0.50", "-8.0", "Bell", "0.30", "3.0", "0.0" },
        { "5000", "Off", "Off", "7.0", "0.50", "-8.0", "Bell", "0.70", "3.0", "0.0" },
        { "3000", "Off", "Off", "10.0", "0.40", "-8.0", "High Shelf", "0.40", "3.0", "0.0" },
        { "680", "On", "Off", "80.0", "0.40", "-5.0", "Bell", "0.10", "3.0", "1.0" },
        { "800", "On", "On", "60.0", "0.40", "-5.0", "Bell", "0.40", "3.0", "1.0" },
        { "60", "Off", "Off", "1.0", "0.40", "-8.0", "Flat Top", "0.50", "3.0", "0.0" },
        { "145", "On", "Off", "1.0", "0.40", "-8.0", "Low Shelf", "0.00", "3.0", "0.0" },
        { "50", "Off", "On", "1.0", "2.00", "-10.0", "Low Shelf", "0.30", "3.0", "0.0" },
        { "140", "On", "On", "8.0", "2.00", "-9.0", "Bell", "0.50", "3.0", "0.0" },
        { "7700", "On", "On", "40.0", "2.00", "-9.0", "Bell", "0.60", "3.0", "0.0" },
    };

    for (int slot = 0; slot < 11; ++slot)
    {
        SCOPED_TRACE (m->slots[(size_t) slot].name);
        const auto& s = m->slots[(size_t) slot];
        // Prints the slot's stored value through the live parameter's getText, so the checks
        // compare printed text rather than raw numbers.
        auto text = [&] (int index) { return m->getParameter (index).getText (s.getValue (index)); };
        const auto& row = presets[slot];
        // Each preset's own values come first. The fixed entries after them are expected to be the
        // same in every factory preset.
        const std::pair<int, const char*> cells[] = {
            { freq, row.freq }, { even, row.even }, { odd, row.odd }, { bw, row.bw }, { shelfQ, row.shelfQ },
            { range, row.range }, { shape, row.shape }, { timing, row.timing }, { targetSlope, row.targetSlope },
            { outputGain, row.outputGain }, { bypass, "Off" }, { analyserIn, "On" }, { analyserOut, "On" },
            { precision, "Precise" }, { stereoMode, "Stereo" }, { sidechain, "Int" }, { solo, "Off" }, { delta, "Off" },
            // Named by no preset: the constructor defaults.
            { modulationParam, "Band" }, { useEqualLoudnessBypass, "Off" }, { filterEnergyFactor, "100" },
            { analyzerSmoothing, "1/12 oct" }, { masterBypass, "Off" },
        };
        for (const auto& [index, expected] : cells)
            EXPECT_EQ (text (index), expected) << m->getParameter (index).getId();

        // Every parameter is present in each factory slot, and the slot's default for it equals
        // its value.
        for (int i = 0; i < count; ++i)
        {
            EXPECT_TRUE (s.isPresent (i));
            EXPECT_EQ (s.getDefault (i), s.getValue (i));
        }
    }
}

TEST_F (ProductParametersTest, DefaultPresetIsLiveAndResettingTheSlopeGivesFourPointFive)
{
    const auto m = createProductParameters();
    // A new instance opens on slot 0: live values and both A/B states equal its values, and
    // nothing counts as modified.
    EXPECT_EQ (m->currentIndex, 0);
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ (m->getParameter (i).getValue(), m->slots[0].getValue (i)) << i;
        EXPECT_EQ (m->stateA.getValue (i), m->slots[0].getValue (i)) << i;
        EXPECT_EQ (m->stateB.getValue (i), m->slots[0].getValue (i)) << i;
    }
    EXPECT_TRUE (m->isOtherABEqual());
    EXPECT_FALSE (m->isCurrentPresetModified());

    auto& slope = m->getParameter (targetSlope);
    EXPECT_EQ (slope.getValueTextWithUnit(), "4.5 dB/Oct");
    // Moving the slope to index 0 and then back to its default lands on index 3, "4.5", not on
    // "3.0".
    slope.setValue (0.0, false);
    slope.setValue (slope.getDefault(), false);
    EXPECT_EQ (slope.getValueText(), "4.5");
}

TEST_F (ProductParametersTest, ApplyingVacuumCleanerRestoresTheParametersNoPresetNames)
{
    const auto m = createProductParameters();
    // These five parameters are named by no preset, and each is moved away from its default here.
    m->getParameter (modulationParam).setValue (1.0, true);
    m->getParameter (useEqualLoudnessBypass).setValue (1.0, true);
    m->getParameter (filterEnergyFactor).setValue (6.0, true);
    m->getParameter (analyzerSmoothing).setValue (0.0, true);
    m->getParameter (masterBypass).setValue (1.0, true);

    const auto& vacuum = m->slots[8];
    ASSERT_EQ (vacuum.name, "Vacuum Cleaner");
    // Applying the slot sets the preset's values. The five unnamed parameters return to their
    // table defaults: 0, 0, 3, 1 and 0.
    m->applySnapshot (vacuum);

    EXPECT_EQ (m->getParameter (shape).getValueText(), "Low Shelf");
    EXPECT_EQ (m->getParameter (freq).getValueTextWithUnit(), "50 Hz");
    EXPECT_EQ (m->getParameter (shelfQ).getValueText(), "2.00");
    EXPECT_EQ (m->getParameter (range).getValueTextWithUnit(), "-10.0 dB");
    EXPECT_TRUE (m->getParameter (odd).getBoolValue());
    EXPECT_FALSE (m->getParameter (even).getBoolValue());
    EXPECT_EQ (m->getParameter (modulationParam).getValue(), 0.0);
    EXPECT_EQ (m->getParameter (useEqualLoudnessBypass).getValue(), 0.0);
    EXPECT_EQ (m->getParameter (filterEnergyFactor).getValue(), 3.0);
    EXPECT_EQ (m->getParameter (analyzerSmoothing).getValue(), 1.0);
    EXPECT_EQ (m->getParameter (masterBypass).getValue(), 0.0);
}

TEST_F (ProductParametersTest, EmbeddedDocumentIsTheIndentedText)
{
    const auto text = getFactoryPresetsText();
    // The embedded text uses two spaces of indent per level, and each preset holds one VelmoraLabs
    // data element.
    EXPECT_TRUE (text.startsWith ("<presets>\n  <preset _Name_=\"Default\">\n    <VelmoraLabs freq=\"4000\" bypass=\"Off\""));
    EXPECT_TRUE (text.endsWith ("  </preset>\n</presets>\n"));
    // The count is the <presets> open and close lines plus three lines per preset: the open tag,
    // the data element and the close tag. trimEnd drops the final newline so that no empty last
    // line is counted.
    EXPECT_EQ (juce::StringArray::fromLines (text.trimEnd()).size(), 2 + 11 * 3);
}

TEST_F (ProductParametersTest, WalkNumbersSkipsAndDataElements)
{
    const auto m = createProductParameters();
    // Cleared first, so the later check shows the flag was set by readFactoryPresets.
    m->presetListChanged = false;
    // A copy of the slots before reading, used to show which slots were left alone.
    const auto before = m->slots;

    // Only used presets advance the running number; a number from 1000 on is a user slot.
    const auto root = juce::parseXML (R"(<Presets>
  <other _Name_="not a preset"><VelmoraLabs freq="100"/></other>
  <PRESET _Name_="First"><velmoralabs freq="101"/></PRESET>
  <preset _Name_="Deleted" _Deleted_="1"><VelmoraLabs freq="102"/></preset>
  <preset _Name_="User" _No_="1000"><VelmoraLabs freq="103"/></preset>
  <preset _Name_="Zero" _No_="0"><VelmoraLabs freq="104"/></preset>
  <preset _Name_="Beyond" _No_="1030"><VelmoraLabs freq="105"/></preset>
  <preset freq="106" bw="2.0"/>
</Presets>)");
    ASSERT_NE (root, nullptr);
    // Tags are matched regardless of case: "PRESET" and "velmoralabs" are read, while "other" is
    // skipped. "First" fills slot 0 and _No_ 1000 fills slot 11, the first user slot.
    readFactoryPresets (*m, *root);

    auto freqText = [&] (int slot) { return m->getParameter (freq).getText (m->slots[(size_t) slot].getValue (freq)); };
    EXPECT_EQ (m->slots[0].name, "First");
    EXPECT_EQ (freqText (0), "101");
    EXPECT_EQ (m->slots[11].name, "User");
    EXPECT_EQ (freqText (11), "103");
    EXPECT_TRUE (m->slots[11].filled);
    // The third used preset, without a data element: its own attributes, no name.
    EXPECT_EQ (m->slots[2].name, "");
    EXPECT_EQ (freqText (2), "106");
    EXPECT_EQ (m->getParameter (bw).getText (m->slots[2].getValue (bw)), "2.0");
    EXPECT_TRUE (m->presetListChanged);

    // No element changed these slots, so they keep the name and values they had before reading.
    for (const int slot : { 1, 3, 10, 12, 40 })
    {
        EXPECT_EQ (m->slots[(size_t) slot].name, before[(size_t) slot].name) << slot;
        EXPECT_EQ (m->slots[(size_t) slot].values, before[(size_t) slot].values) << slot;
    }
}

TEST_F (ProductParametersTest, UserPresetsOfTheSettingsFileFillTheUserSlots)
{
    // Element _No_ 1000 maps to slot 11. The deleted 1002 leaves slot 13 empty, and _No_ 1 is not
    // applied at creation.
    home.write (productIdentity().settingsFileName, R"(<?xml version="1.0" encoding="UTF-8"?>
<VelmoraLabs>
  <presets>
    <preset _No_="1" _Name_="My Default" freq="200"/>
    <preset _No_="1000" _Name_="Vocals" freq="1234" shape="Flat Top" range="-6.0"/>
    <preset _No_="1002" _Name_="Gone" _Deleted_="1" freq="300"/>
  </presets>
</VelmoraLabs>
)");
    const auto m = createProductParameters();

    const auto& vocals = m->slots[11];
    EXPECT_EQ (vocals.name, "Vocals");
    EXPECT_TRUE (vocals.filled);
    EXPECT_EQ (m->getParameter (freq).getText (vocals.getValue (freq)), "1234");
    // Attribute values are given as the parameters' printed text, such as "Flat Top" and "-6.0",
    // and are read back as values.
    EXPECT_EQ (m->getParameter (shape).getText (vocals.getValue (shape)), "Flat Top");
    EXPECT_EQ (m->getParameter (range).getText (vocals.getValue (range)), "-6.0");
    // Not named by the element: the factory defaults.
    EXPECT_EQ (m->getParameter (bw).getText (vocals.getValue (bw)), "10.0");
    // The stored copy matches the live slot in both values and name.
    EXPECT_EQ (m->storedSlots[11].values, vocals.values);
    EXPECT_EQ (m->storedSlots[11].name, "Vocals");

    // The deleted preset's slot stays unfilled and keeps its generated name, "USER003", because 13
    // - 10 = 3.
    EXPECT_FALSE (m->slots[13].filled);
    EXPECT_EQ (m->slots[13].name, "USER003");
    // A saved default state is read only when slot 0 is reverted; the instance opens on the factory one.
    EXPECT_EQ (m->slots[0].name, "Default");
    EXPECT_EQ (m->getParameter (freq).getValueText(), "4000");
}
} // namespace

// The parameter model: construction, mapping, rounding, setters and dirty bits.
#include "framework/core/parameters/DiscreteParameter.h"
#include "framework/core/parameters/Parameter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
// Builds a plain linear Parameter with id "p" and no name, unit or value texts.
Parameter linear (double minimum, double maximum, double defaultValue, int decimals = 1, uint32_t flags = 0)
{
    return Parameter ("p", "", "", decimals, "", flags, minimum, maximum, defaultValue);
}
} // namespace

TEST (Parameter, ConstructorSplitsIdAlternateIdAndName)
{
    // The first argument is split at its first bar into id and alternate id, so "a|b|c" keeps
    // "b|c" as the alternate. When the name is empty, the whole first argument, bars included,
    // becomes the name.
    struct Case { const char* first; const char* name; const char* id; const char* alternate; const char* expectedName; };
    const Case cases[] = {
        { "freq|f", "", "freq", "f", "freq|f" },
        { "freq|f", "Frequency", "freq", "f", "Frequency" },
        { "gain", "", "gain", "", "gain" },
        { "a|b|c", "", "a", "b|c", "a|b|c" },
    };
    for (const auto& c : cases)
    {
        Parameter p (c.first, c.name, "Hz", 0, "", 0, 0.0, 1.0, 0.0);
        EXPECT_EQ (p.getId(), c.id) << c.first;
        EXPECT_EQ (p.getAlternateId(), c.alternate) << c.first;
        EXPECT_EQ (p.hasAlternateId(), juce::String (c.alternate).isNotEmpty()) << c.first;
        EXPECT_EQ (p.getName(), c.expectedName) << c.first;
        EXPECT_EQ (p.getTypeName(), "Parameter");
        EXPECT_EQ (p.getUnit(), "Hz");
    }
}

TEST (Parameter, ValueTextsSetTheSpecialTextsByCount)
{
    // One text sets the minimum text, two set minimum and maximum, and three also set the centre.
    // Four or more are all kept, but none of them becomes a special text.
    struct Case { const char* texts; int count; const char* minimum; const char* centre; const char* maximum; };
    const Case cases[] = {
        { "", 0, "", "", "" },
        { "Off", 1, "Off", "", "" },
        { "Off|On", 2, "Off", "", "On" },
        { "L|C|R", 3, "L", "C", "R" },
        { "a|b|c|d", 4, "", "", "" },
    };
    for (const auto& c : cases)
    {
        Parameter p ("p", "", "", 0, c.texts, 0, -1.0, 1.0, 0.0);
        EXPECT_EQ (p.getValueTexts().size(), c.count) << c.texts;
        EXPECT_EQ (p.getMinimumText(), c.minimum) << c.texts;
        EXPECT_EQ (p.getCentreText(), c.centre) << c.texts;
        EXPECT_EQ (p.getMaximumText(), c.maximum) << c.texts;
    }
}

TEST (Parameter, DefaultOutsideTheRangeClampsOnlyTheValue)
{
    // The default 12 lies beyond the maximum 10. Only the current value is clamped, so the
    // position is 1, while default and range default both stay 12.
    auto p = linear (0.0, 10.0, 12.0);
    EXPECT_EQ (p.getValue(), 10.0);
    EXPECT_EQ (p.getDefault(), 12.0);
    EXPECT_EQ (p.getRangeDefault(), 12.0);
    EXPECT_EQ (p.getNormalisedValue(), 1.0f);
    EXPECT_EQ (p.getDirtyBits(), 0u);
    // Construction sets no dirty bits, and the centre is the midpoint of the range.
    EXPECT_EQ (p.getCentre(), 5.0);
}

TEST (Parameter, InvertedLinearScaleRunsFromMaximumToMinimum)
{
    // Inverted, 10 sits at position 0 and 0 at position 1, so 2.5 sits at 1 - 0.25 = 0.75.
    auto p = linear (0.0, 10.0, 0.0, 1, Parameter::flagInverted);
    EXPECT_EQ (p.convertTo0to1 (10.0), 0.0f);
    EXPECT_EQ (p.convertTo0to1 (0.0), 1.0f);
    EXPECT_FLOAT_EQ (p.convertTo0to1 (2.5), 0.75f);
    EXPECT_EQ (p.convertFrom0to1 (1.0f), 0.0);
    EXPECT_EQ (p.convertFrom0to1 (0.0f), 10.0);
    EXPECT_NEAR (p.convertFrom0to1 (0.25f), 7.5, 1e-6);
}

TEST (Parameter, WarpMapBendsThePositionBothWays)
{
    // One warp point maps position 0.5 to 0.25 of the range, with straight lines between the
    // points. Position 0.25 therefore gives 0.125 and 0.75 gives 0.25 + 0.5 × 0.75 = 0.625, and
    // the same holds in reverse.
    auto p = linear (0.0, 1.0, 0.0, 3);
    p.setWarpMap ({ { 0.5f, 0.25f } });
    const std::pair<float, double> cases[] = { { 0.0f, 0.0 }, { 0.25f, 0.125 }, { 0.5f, 0.25 }, { 0.75f, 0.625 }, { 1.0f, 1.0 } };
    for (const auto& [position, plain] : cases)
    {
        EXPECT_NEAR (p.convertFrom0to1 (position), plain, 1e-6) << position;
        EXPECT_NEAR (p.convertTo0to1 (plain), position, 1e-6) << plain;
    }
}

TEST (Parameter, RoundingFollowsDecimalsUnlessFlagged)
{
    // roundValue uses the parameter's decimals unless a second argument overrides them: 1.235 at
    // one decimal gives 1.2, and 2.25 rounds up to 2.3.
    EXPECT_DOUBLE_EQ (linear (0, 10, 0, 2).roundValue (1.23456), 1.23);
    EXPECT_DOUBLE_EQ (linear (0, 10, 0, 2).roundValue (1.235, 1), 1.2);
    EXPECT_DOUBLE_EQ (linear (0, 10, 0, 1).roundValue (2.25), 2.3);
    EXPECT_DOUBLE_EQ (linear (0, 10, 0, 2, Parameter::flagNoRounding).roundValue (1.23456), 1.23456);
    // The processing value is the rounded value: 2.345 at two decimals gives 2.35.
    EXPECT_DOUBLE_EQ (linear (0, 10, 2.345, 2).getProcessingValue(), 2.35);
}

TEST (Parameter, SetValueSkipsAnUnchangedValueUnlessForced)
{
    // Setting the unchanged 5 without force sets nothing; forcing it sets all sixteen low bits, as
    // a real change does.
    auto p = linear (0.0, 10.0, 5.0);
    p.setValue (5.0, false);
    EXPECT_EQ (p.getDirtyBits(), 0u);
    p.setValue (5.0, true);
    EXPECT_EQ (p.getDirtyBits(), 0xFFFFu);

    p.clearDirty (0xFFFF);
    p.setValue (7.0, false);
    EXPECT_EQ (p.getDirtyBits(), 0xFFFFu);
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 0.7f);

    p.setValue (12.0, false); // stored as given, clamped on the way out
    EXPECT_EQ (p.getValue(), 10.0);
    EXPECT_EQ (p.getNormalisedValue(), 1.0f);
}

TEST (Parameter, NonFiniteValuesAreRefusedOrTakeTheRangesEnd)
{
    // Exact numbers come from stored states and hosts: not a number keeps the value and tells
    // nobody; an infinity stands for the end it points to, as the text "inf" does.
    const double inf = std::numeric_limits<double>::infinity();
    // changes tells whether any dirty bit ends up set; p carries its value and bits from the
    // unforced pass into the forced one.
    struct Case { const char* name; double value; bool normalised; double expected; bool changes; };
    const Case cases[] = {
        { "nan", std::nan (""), false, 3.0, false },
        { "inf", inf, false, 10.0, true },
        { "-inf", -inf, false, -2.0, true },
        { "nan position", std::nan (""), true, 3.0, false },
        { "inf position", inf, true, 10.0, true },
        { "-inf position", -inf, true, -2.0, true },
    };
    for (const auto& c : cases)
    {
        auto p = linear (-2.0, 10.0, 3.0);
        for (const bool force : { false, true })
        {
            if (c.normalised)
                p.setNormalisedValue ((float) c.value, force, 0xFFFF);
            else
                p.setValue (c.value, force);
            EXPECT_EQ (p.getValue(), c.expected) << c.name;
            EXPECT_TRUE (std::isfinite (p.getNormalisedValue())) << c.name;
            EXPECT_EQ (p.getDirtyBits() != 0, c.changes) << c.name;
            // The value text is the text of the expected value, so a refused NaN does not leave a
            // NaN text behind.
            EXPECT_EQ (p.getValueText(), p.getText (c.expected)) << c.name;
        }
    }
}

TEST (Parameter, SteppedMoveThatKeepsTheIntegerTellsNobodyUnlessForced)
{
    // The range is 0 to 4 with a default of 2. The unreported move still stores 2.2 and keeps the
    // position 0.55.
    DiscreteParameter p ("d", "", "", 0, 4, 2, "", 0);
    p.setNormalisedValue (0.55f, false, 0xFFFF); // 2.2 rounds to the current 2
    EXPECT_EQ (p.getDirtyBits(), 0u);
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 0.55f);
    EXPECT_NEAR (p.getValue(), 2.2, 1e-6);

    // A forced set marks only the bits in its mask, here 0x3.
    p.setNormalisedValue (0.5f, true, 0x3);
    EXPECT_EQ (p.getDirtyBits(), 0x3u);

    p.clearDirty (0x3);
    p.setNormalisedValue (0.75f, false, 0xFFFF); // 3: a new integer
    EXPECT_EQ (p.getDirtyBits(), 0xFFFFu);
}

TEST (Parameter, DisplayRangeClampsValueAndPosition)
{
    // The display range 2 to 5 clamps the shown value from 8 to 5. The position 0.5 is where 5
    // sits in the full range 0 to 10, not in the display range. The call sets the sixteen low bits
    // plus 0x20000, and the range default becomes 3 while the default stays 8.
    auto p = linear (0.0, 10.0, 8.0);
    p.setDisplayRange (1, 2.0, 5.0, 3.0);
    EXPECT_EQ (p.getValue(), 5.0);
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 0.5f);
    EXPECT_EQ (p.getDirtyBits(), 0x2FFFFu);
    EXPECT_EQ (p.getDefault(), 8.0);
    EXPECT_EQ (p.getRangeDefault(), 3.0);

    p.setDisplayRange (1, -5.0, 20.0, 3.0); // limited to the full range; the stored 8 shows again
    EXPECT_EQ (p.getDisplayMinimum(), 0.0);
    EXPECT_EQ (p.getDisplayMaximum(), 10.0);
    EXPECT_EQ (p.getValue(), 8.0);
}

TEST (Parameter, RangeAndDefaultKeepValueOrPosition)
{
    // Keeping the value holds 4 and moves the position to 4/20 = 0.2, setting the sixteen low bits
    // plus 0x10000. The default becomes 6.
    auto keep = linear (0.0, 10.0, 4.0);
    keep.setRangeAndDefault (1, true, 0.0, 20.0, 6.0);
    EXPECT_EQ (keep.getValue(), 4.0);
    EXPECT_FLOAT_EQ (keep.getNormalisedValue(), 0.2f);
    EXPECT_EQ (keep.getDefault(), 6.0);
    EXPECT_EQ (keep.getDirtyBits(), 0x1FFFFu);

    auto move = linear (0.0, 10.0, 4.0);
    // Keeping the position instead holds 0.4 and moves the value to 0.4 × 20 = 8.
    move.setRangeAndDefault (1, false, 0.0, 20.0, 6.0);
    EXPECT_NEAR (move.getValue(), 8.0, 1e-6);
    EXPECT_FLOAT_EQ (move.getNormalisedValue(), 0.4f);

    move.clearDirty (~0u);
    move.setRangeAndDefault (1, false, 0.0, 20.0, 6.0); // all equal: nothing happens
    EXPECT_EQ (move.getDirtyBits(), 0u);
}

TEST (Parameter, DefaultSettersMarkOnlyRealChanges)
{
    // Setting the unchanged default 4 marks nothing. A normalised 0.5 over 0 to 10 gives the
    // default 5 and marks only 0x40000.
    auto p = linear (0.0, 10.0, 4.0);
    p.setDefault (4.0);
    EXPECT_EQ (p.getDirtyBits(), 0u);
    p.setDefaultNormalised (0.5f);
    EXPECT_EQ (p.getDefault(), 5.0);
    EXPECT_EQ (p.getDirtyBits(), 0x40000u);
    EXPECT_EQ (p.getDefaultInt(), 5);
}

TEST (Parameter, NiceStepIsOneTwoOrFiveTimesAPowerOfTen)
{
    // These cases fit the largest 1, 2 or 5 times a power of ten not above a fiftieth of the
    // range, returned as a fraction of the range. For example, 18/50 = 0.36 gives a step of 0.2,
    // returned as 0.2/18.
    struct Case { double minimum, maximum; int decimals; bool display; float expected; };
    const Case cases[] = {
        { 0.0, 1.0, 2, false, 0.02f },      // 100 steps of 0.01 halved to 50: 0.02
        { -18.0, 0.0, 1, false, 0.2f / 18.0f },
        { 0.0, 10.0, 1, false, 0.02f },
        { 0.0, 100000000.0, 0, false, 2000000.0f / 100000000.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (linear (c.minimum, c.maximum, c.minimum, c.decimals).getNiceStep (c.display), c.expected)
            << c.minimum << ".." << c.maximum;

    auto p = linear (0.0, 10.0, 0.0, 1);
    p.setDisplayRange (1, 0.0, 5.0, 0.0);
    EXPECT_FLOAT_EQ (p.getNiceStep (true), 0.01f); // 0.1 of the full range 10
}

TEST (Parameter, NiceStepOfAnEmptyOrReversedRangeIsZero)
{
    // A zero-width range from 5 to 5 and a reversed one from 10 to 0 both give 0, with or without
    // the display flag.
    for (const auto& [minimum, maximum] : { std::pair { 5.0, 5.0 }, std::pair { 10.0, 0.0 } })
    {
        Parameter p ("p", "", "", 1, "", 0, minimum, maximum, minimum);
        EXPECT_EQ (p.getNiceStep (false), 0.0f);
        EXPECT_EQ (p.getNiceStep (true), 0.0f);
    }
    EXPECT_EQ (linear (0.0, 1.0, 0.0, 400).getNiceStep (false), 0.0f); // 10^400 overflows
}

TEST (Parameter, TestAndClearDirtyClearsOnlyTheGivenBits)
{
    // 0x5 sets bits 0 and 2. testAndClearDirty reports whether any given bit was set and clears
    // the given bits: 0x2 finds none, while 0x3 finds bit 0 and leaves only 0x4.
    auto p = linear (0.0, 1.0, 0.0);
    p.setDirty (0x5);
    EXPECT_TRUE (p.isDirty (0x4));
    EXPECT_FALSE (p.testAndClearDirty (0x2));
    EXPECT_TRUE (p.testAndClearDirty (0x3));
    EXPECT_EQ (p.getDirtyBits(), 0x4u);
    p.clearDirty (0x4);
    EXPECT_EQ (p.getDirtyBits(), 0u);
}

TEST (Parameter, NoDirtyBitIsLostBetweenTwoThreads)
{
    // Each thread sets and then consumes its own bit; a read-modify-write that is not atomic lets
    // one thread's clear wipe the other's fresh bit, which that thread then misses.
    auto p = linear (0.0, 1.0, 0.0);
    // The threads touch disjoint bits, so each one's checks can fail only if the other's update
    // overwrites its bits.
    constexpr int rounds = 200000;
    std::atomic<bool> go { false };
    std::atomic<int> missed { 0 };

    // Both threads spin on go so that their loops start together and their updates overlap.
    std::thread audio ([&] {
        while (! go) {}
        for (int i = 0; i < rounds; ++i)
        {
            p.setDirty (Parameter::dirtyProcessor);
            if (! p.testAndClearDirty (Parameter::dirtyProcessor))
                ++missed;
        }
    });
    std::thread message ([&] {
        while (! go) {}
        for (int i = 0; i < rounds; ++i)
        {
            // The message thread checks that both of its bits survive between its own set and
            // clear.
            p.setDirty (Parameter::dirtyHost | Parameter::dirtyDefault);
            if (! p.isDirty (Parameter::dirtyHost) || ! p.isDirty (Parameter::dirtyDefault))
                ++missed;
            p.clearDirty (Parameter::dirtyHost | Parameter::dirtyDefault);
        }
    });
    go = true;
    audio.join();
    message.join();

    // Every bit set has been consumed by the thread that set it, so none remains.
    EXPECT_EQ (missed.load(), 0);
    EXPECT_EQ (p.getDirtyBits(), 0u);
}

TEST (Parameter, InvalidParameterIsANeutralFallback)
{
    // invalidParameter is a shared fallback over 0 to 1, with a default of 0, no flags, no unit
    // and no decimals.
    EXPECT_EQ (invalidParameter.getId(), "invalid");
    EXPECT_EQ (invalidParameter.getName(), "invalid");
    EXPECT_TRUE (invalidParameter.getUnit().isEmpty());
    EXPECT_EQ (invalidParameter.getFlags(), 0u);
    EXPECT_EQ (invalidParameter.getMinimum(), 0.0);
    EXPECT_EQ (invalidParameter.getMaximum(), 1.0);
    EXPECT_EQ (invalidParameter.getDefault(), 0.0);
    EXPECT_EQ (invalidParameter.getDecimals(), 0);
}

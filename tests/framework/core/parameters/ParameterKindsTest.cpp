// The five parameter kinds: their texts, parsing, scales and processing values.
#include "framework/core/parameters/BooleanParameter.h"
#include "framework/core/parameters/DecibelParameter.h"
#include "framework/core/parameters/DiscreteParameter.h"
#include "framework/core/parameters/FrequencyParameter.h"
#include "framework/core/parameters/LogParameter.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (BooleanParameter, TwoTextsAndAFixedRange)
{
    // Values below 0.5 read as the first text and 0.5 upward as the second, as the checks on 0.3
    // and 0.5 show.
    BooleanParameter p ("bypass", "Bypass", "", 0, "Off|On", 0, 0.0, 1.0, 0.0);
    EXPECT_EQ (p.getTypeName(), "TimeParameter");
    EXPECT_EQ (p.getNumSteps(), 2);
    EXPECT_EQ (p.getText (0.3), "Off");
    EXPECT_EQ (p.getText (0.5), "On");

    // v starts at -1 so each successful parse is seen to write it; the texts match without regard
    // to case, so "on" and "OFF" both parse.
    double v = -1.0;
    EXPECT_TRUE (p.getValueFromText ("on", v));
    EXPECT_EQ (v, 1.0);
    EXPECT_TRUE (p.getValueFromText ("OFF", v));
    EXPECT_EQ (v, 0.0);

    // The processing value keeps no in-between state: 0.7 processes as the full 1 and reads as
    // "On".
    p.setValue (0.7, true);
    EXPECT_EQ (p.getProcessingValue(), 1.0);
    EXPECT_EQ (p.getValueTextWithUnit(), "On");

    // The requested 5 to 10 is not taken; the range stays 0 to 1.
    p.setRange (5.0, 10.0);
    EXPECT_EQ (p.getMinimum(), 0.0);
    EXPECT_EQ (p.getMaximum(), 1.0);
}

TEST (DecibelParameter, ProcessingValueIsTheGainOfTheRoundedLevel)
{
    // A range of -18 to 0 dB with one decimal and a default of 0.
    DecibelParameter p ("range", "Range", "dB", 1, "", 0, -18.0, 0.0, 0.0);
    EXPECT_EQ (p.getTypeName(), "DecibelParameter");
    EXPECT_FALSE (p.isLinear());
    // -6.04 is first rounded to one decimal, -6.0, and only then turned into the gain 10^(-6/20);
    // 0 dB gives a gain of exactly 1.
    p.setValue (-6.04, true);
    EXPECT_NEAR (p.getProcessingValue(), std::pow (10.0, -6.0 / 20.0), 1e-12); // ~0.501
    p.setValue (0.0, true);
    EXPECT_DOUBLE_EQ (p.getProcessingValue(), 1.0);
    // The 0..1 position stays linear in decibels: -9 lies halfway between -18 and 0.
    EXPECT_FLOAT_EQ (p.convertTo0to1 (-9.0), 0.5f); // the mapping stays linear
}

TEST (DiscreteParameter, ChoicesReplaceTheSpecialTexts)
{
    // The range is 0 to 3 with four choices and a default of 0; the choices take the place of the
    // minimum and maximum texts, which stay empty.
    DiscreteParameter shape ("shape", "Shape", "", 0, 3, 0, "Bell|Low Shelf|High Shelf|Flat Top", 0);
    EXPECT_EQ (shape.getTypeName(), "DiscreteParameter");
    EXPECT_EQ (shape.getNumSteps(), 4);
    EXPECT_TRUE (shape.getMinimumText().isEmpty());
    EXPECT_TRUE (shape.getMaximumText().isEmpty());
    // getText picks the choice by index, so 2 gives the third; 4 and -1 lie outside the choices
    // and give an empty text rather than a clamped one.
    EXPECT_EQ (shape.getText (2.0), "High Shelf");
    EXPECT_EQ (shape.getText (4.0), "");
    EXPECT_EQ (shape.getText (-1.0), "");

    shape.setValue (4.0, true); // beyond the choices only through setValue
    EXPECT_EQ (shape.getValueText(), "Flat Top"); // clamped to the range on the way out

    // The processing value of this kind is not rounded: 2.4 stays 2.4, while getIntValue gives 2.
    shape.setValue (2.4, true);
    EXPECT_DOUBLE_EQ (shape.getProcessingValue(), 2.4);
    EXPECT_EQ (shape.getIntValue(), 2);

    // Without choices the text is the rounded integer, 150.4 reading "150"; a range of 1 to 200
    // counts 200 steps, one per integer.
    DiscreteParameter plain ("mouseSensitivity", "", "", 1, 200, 100, "", 0);
    EXPECT_EQ (plain.getText (150.4), "150");
    EXPECT_EQ (plain.getNumSteps(), 200);
}

TEST (DiscreteParameter, ParsingPrefersChoicesOverNumbers)
{
    // value is what v holds after the call, and ok is the parse result.
    struct Case { const char* choices; const char* text; bool ok; double value; };
    const Case cases[] = {
        { "3.0|3.5|4.0|4.5|5.0|5.5|6.0", "4.5", true, 3 },
        { "25|50|75|100|125|150|200", "100", true, 3 },
        { "25|50|75|100|125|150|200", "60", true, 60 },
        { "Bell|Low Shelf|High Shelf|Flat Top", "low shelf", true, 1 },
        { "a|b|a", "A", true, 2 }, // the later match wins
        { "Eco|Precise|Insane", "fast", false, 1 },
        { "", "7,9", true, 7 }, // no decimal comma for integers
    };
    for (const auto& c : cases)
    {
        // Each case gets a fresh parameter over 0 to 6 with a default of 1. "4.5" and "100" match
        // the choice at index 3 before being read as numbers, while "60" matches no choice and
        // comes back as 60 even though it lies past the maximum. On failure, v is left at 1, which
        // here is both the default and the current value.
        DiscreteParameter p ("d", "", "", 0, 6, 1, c.choices, 0);
        double v = -1.0;
        EXPECT_EQ (p.getValueFromText (c.text, v), c.ok) << c.text;
        EXPECT_EQ (v, c.value) << c.text;
    }
}

TEST (FrequencyParameter, LogScaleAndKilohertzTexts)
{
    // The range is 20 Hz to 20 kHz on a log scale, with a default of 4000.
    FrequencyParameter f ("freq", "Frequency", "Hz", 2, "", 0, 20.0, 20000.0, 4000.0);
    EXPECT_EQ (f.getTypeName(), "FrequencyParameter");
    EXPECT_FALSE (f.isLinear());
    // On a log scale the midpoint is the geometric mean, sqrt(20 × 20000) ≈ 632.46 Hz.
    EXPECT_NEAR (f.convertFrom0to1 (0.5f), std::sqrt (20.0 * 20000.0), 0.01);
    EXPECT_FLOAT_EQ (f.getNormalisedValue(), f.convertTo0to1 (4000.0));

    struct Case { double v; const char* text; const char* withUnit; double processing; };
    // Up to 2500 the text is whole hertz. Above that, these cases round to hundreds and the unit
    // text switches to kilohertz with one decimal: 4321 reads as "4300" and "4.3 kHz". The
    // processing value follows the rounded text.
    const Case cases[] = {
        { 20.0, "20", "20 Hz", 20 },
        { 1234.4, "1234", "1234 Hz", 1234 },
        { 2500.0, "2500", "2500 Hz", 2500 },
        { 2501.0, "2500", "2.5 kHz", 2500 },
        { 4321.0, "4300", "4.3 kHz", 4300 },
        { 19990.0, "20000", "20.0 kHz", 20000 },
    };
    for (const auto& c : cases)
    {
        f.setValue (c.v, true);
        EXPECT_EQ (f.getValueText(), c.text) << c.v;
        EXPECT_EQ (f.getValueTextWithUnit(), c.withUnit) << c.v;
        EXPECT_DOUBLE_EQ (f.getProcessingValue(), c.processing) << c.v;
    }

    // Without a unit, the kilohertz form still shows, just without "kHz".
    FrequencyParameter noUnit ("freq", "", "", 2, "", 0, 20.0, 20000.0, 4321.0);
    EXPECT_EQ (noUnit.getValueTextWithUnit(), "4.3");

    // With flagNoRounding, 4321 reaches processing unchanged.
    FrequencyParameter exact ("freq", "", "Hz", 2, "", Parameter::flagNoRounding, 20.0, 20000.0, 4321.0);
    EXPECT_DOUBLE_EQ (exact.getProcessingValue(), 4321.0);

    FrequencyParameter inverted ("freq", "", "Hz", 2, "", Parameter::flagInverted, 20.0, 20000.0, 4000.0);
    EXPECT_EQ (inverted.convertTo0to1 (20.0), 0.0f); // the flag does not turn this scale
}

TEST (FrequencyParameter, TypedTextsMayBeKilohertz)
{
    // user chooses getValueFromUserText, for typed input, over getValueFromText, which reads
    // preset files.
    struct Case { const char* text; bool user; double value; };
    const Case cases[] = {
        { "5", true, 5000 },
        { "5", false, 5 }, // from a preset file: clamped later
        { "5k", false, 5000 },
        { "2,5 kHz", true, 2500 },
        { "5K", true, 5000 },
        { "30", true, 30 },
        { "0.01", true, 0.01 }, // 10 Hz would still be below the range
    };
    // A bare user "5" becomes 5000 Hz, while "30", already inside the range, stays 30. A decimal
    // comma and either case of k are accepted.
    FrequencyParameter f ("freq", "", "Hz", 2, "", 0, 20.0, 20000.0, 4000.0);
    for (const auto& c : cases)
    {
        double v = -1.0;
        EXPECT_TRUE (c.user ? f.getValueFromUserText (c.text, v) : f.getValueFromText (c.text, v)) << c.text;
        EXPECT_DOUBLE_EQ (v, c.value) << c.text;
    }

    // A failed parse leaves v at 4000, the parameter's current value.
    double v = -1.0;
    EXPECT_FALSE (f.getValueFromUserText ("high", v));
    EXPECT_EQ (v, 4000.0);

    // userTextToNormalised applies the same kilohertz reading before mapping to 0..1.
    float n = 0.0f;
    EXPECT_TRUE (f.userTextToNormalised ("5", n));
    EXPECT_FLOAT_EQ (n, f.convertTo0to1 (5000.0));
}

TEST (LogParameter, LogScaleWithDecimalTexts)
{
    // On the log range 1 to 100, the default 10 is the geometric mean, so it sits at position 0.5.
    // The ends map back exactly to 1 and 100.
    LogParameter p ("bw", "BW", "", 1, "", 0, 1.0, 100.0, 10.0);
    EXPECT_EQ (p.getTypeName(), "Parameter");
    EXPECT_FALSE (p.isLinear());
    EXPECT_NEAR (p.convertFrom0to1 (0.5f), 10.0, 1e-5);
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 0.5f);
    EXPECT_EQ (p.getValueText(), "10.0");
    EXPECT_EQ (p.convertFrom0to1 (0.0f), 1.0);
    EXPECT_EQ (p.convertFrom0to1 (1.0f), 100.0);
}

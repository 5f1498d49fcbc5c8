// Parameter texts, parsing, snap lists and automatic ticks.
#include "framework/core/parameters/FrequencyParameter.h"
#include "framework/core/parameters/LogParameter.h"
#include "framework/core/parameters/Parameter.h"
#include "framework/files/DescriptorFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace
{
std::vector<double> snapsOf (const Parameter& p)
{
    return { p.getSnapValues().begin(), p.getSnapValues().end() };
}

// A frequency parameter from 20 Hz to 20 kHz with default 4000 and 2 decimals. Several tests
// depend on those ends: comma-form snap lists gain 20 and 20000, and ticks start at 20 and end at
// 20000.
FrequencyParameter frequency() { return { "freq", "Frequency", "Hz", 2, "", 0, 20.0, 20000.0, 4000.0 }; }
} // namespace

TEST (ParameterText, ValueToText)
{
    // Each case gives the unit, the decimals, the "|"-separated texts, an input value, and the
    // expected plain text and text with unit. Every case runs on the range -18..6 with default 0.
    struct Case { const char* unit; int decimals; const char* texts; double v; const char* text; const char* withUnit; };
    // Worked values: with 1 decimal, 2.25 gives "2.3", and with 0 decimals, 2.5 gives "3". The
    // value -25 lies below the minimum and still gives "Off". With two texts the second names the
    // maximum 6. With three, "Mid" names the centre (-18+6)/2 = -6. At two decimals, -0.004 shows
    // as "0.00" with no minus sign.
    const Case cases[] = {
        { "", 1, "", 2.25, "2.3", "2.3" },
        { "", 0, "", 2.5, "3", "3" },
        { "dB", 1, "", -8.0, "-8.0", "-8.0 dB" },
        { "dB", 1, "Off", -18.0, "Off", "Off" },     // minimum text stands alone
        { "dB", 1, "Off", -25.0, "Off", "Off" },
        { "dB", 1, "Off|Max", 6.0, "Max", "Max" },
        { "dB", 1, "Lo|Mid|Hi", -6.0, "Mid", "Mid dB" }, // the centre text keeps the unit
        { "dB", 2, "", -0.004, "0.00", "0.00 dB" },
    };
    for (const auto& c : cases)
    {
        // A fresh parameter for each case, so that texts and decimals from one case never carry
        // into the next.
        Parameter p ("p", "", c.unit, c.decimals, c.texts, 0, -18.0, 6.0, 0.0);
        EXPECT_EQ (p.getText (c.v), c.text) << c.v;
        EXPECT_EQ (p.getTextWithUnit (c.v), c.withUnit) << c.v;
    }
}

TEST (ParameterText, TextToValue)
{
    // ok is the expected return of getValueFromText, and value is what the output argument must
    // hold afterwards.
    struct Case { const char* text; bool ok; double value; };
    // The comma and the point both work as decimal separators. Leading spaces and trailing text
    // are ignored, and texts match without regard to case. Every failing case expects -3.0, the
    // parameter's current value, so a failed parse writes the current value into v rather than
    // leaving it untouched.
    const Case cases[] = {
        { "-8,5", true, -8.5 },
        { "-8.5", true, -8.5 },
        { "  12 dB", true, 12.0 }, // not clamped here
        { "12abc", true, 12.0 },
        { "+3", true, 3.0 },
        { "1e1", true, 10.0 },
        { "off", true, -18.0 },
        { "MID", true, -6.0 },
        { "abc", false, -3.0 },
        { "", false, -3.0 },
        { "-", false, -3.0 },
        { "nan", false, -3.0 }, // a NaN would reach the processor unclamped
    };
    // Range -18..6 with current value -3, so "Off" maps to -18 and "Mid" to the centre, -6.
    Parameter p ("p", "", "dB", 1, "Off|Mid|Max", 0, -18.0, 6.0, -3.0);
    for (const auto& c : cases)
    {
        // 99 lies outside the range, so each case shows whether v was written.
        double v = 99.0;
        EXPECT_EQ (p.getValueFromText (c.text, v), c.ok) << c.text;
        EXPECT_DOUBLE_EQ (v, c.value) << c.text;
    }

    // A rejected text leaves the stored value at its default of -3.
    EXPECT_FALSE (p.setValueFromText ("letters"));
    EXPECT_EQ (p.getValue(), -3.0);
    EXPECT_TRUE (p.setValueFromText ("2,5"));
    // The stored value is compared with a tolerance of 1e-5, not exactly.
    EXPECT_NEAR (p.getValue(), 2.5, 1e-5);
    EXPECT_EQ (p.getDirtyBits(), 0xFFFFu);
}

TEST (ParameterText, TextsIgnoreTheProcessLocale)
{
    // Hosts switch LC_NUMERIC to the user's locale; build one with a decimal comma.
    const auto dir = juce::File::createTempFile ("locale");
    ASSERT_TRUE (dir.createDirectory());
    // localedef compiles a de_DE definition into the temporary directory with its output silenced.
    // LOCPATH then lets the C library find it without a system-wide install.
    const auto command = "localedef -i de_DE -f UTF-8 '" + dir.getFullPathName() + "/de_DE.UTF-8' >/dev/null 2>&1";
    const auto built = std::system (command.toRawUTF8()) == 0;
    ::setenv ("LOCPATH", dir.getFullPathName().toRawUTF8(), 1);
    // switched needs both a successful build and a locale whose decimal point really is a comma;
    // otherwise the test skips after cleaning up.
    const auto switched = built && std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr
                          && std::localeconv()->decimal_point[0] == ',';

    Parameter p ("p", "", "dB", 1, "", 0, -18.0, 6.0, 0.0);
    double a = 0.0, b = 0.0;
    // All parsing and formatting happen while the comma locale is active. Results go into locals
    // so the locale can be reset before any assertion or skip returns from the test.
    const auto parsedPoint = p.getValueFromText ("-8.5", a);
    const auto parsedComma = p.getValueFromText ("-8,5", b);
    const auto text = p.getTextWithUnit (-8.5);
    const auto kilohertz = frequency().getTextWithUnit (4321.0);

    // Reset before GTEST_SKIP and the expectations, since either may leave the test early, and the
    // process-wide locale would otherwise leak into later tests.
    std::setlocale (LC_NUMERIC, "C");
    ::unsetenv ("LOCPATH");
    removeTree (dir);
    if (! switched)
        GTEST_SKIP() << "no de_DE locale could be built (localedef and the locales package)";

    EXPECT_TRUE (parsedPoint);
    EXPECT_TRUE (parsedComma);
    EXPECT_EQ (a, -8.5);
    EXPECT_EQ (b, -8.5);
    EXPECT_EQ (text, "-8.5 dB");
    EXPECT_EQ (kilohertz, "4.3 kHz");
}

TEST (ParameterText, CommaFormClosesTheListWithTheEnds)
{
    // list is the snap string, and values is the expected result, which includes the range ends 20
    // and 20000.
    struct Case { const char* list; std::vector<double> values; };
    // An item that does not parse ("x") is dropped, and quotes around a number are stripped. A
    // listed 20 is not added twice. An empty or all-invalid list leaves only the maximum.
    const Case cases[] = {
        { "40,80,160", { 20, 40, 80, 160, 20000 } },
        { "20,40", { 20, 40, 20000 } },
        { "40,x,20000", { 20, 40, 20000 } },
        { "\"40\",80", { 20, 40, 80, 20000 } },
        { "", { 20000 } },
        { "x,y", { 20000 } },
    };
    for (const auto& c : cases)
    {
        auto p = frequency();
        // The comma form reports success even when no item parses.
        EXPECT_TRUE (p.setSnapValuesFromString (c.list));
        EXPECT_EQ (snapsOf (p), c.values) << c.list;
    }

    Parameter zeroTop ("p", "", "", 1, "", 0, -10.0, 0.0, 0.0);
    zeroTop.setSnapValuesFromString ("");
    EXPECT_TRUE (zeroTop.getSnapValues().isEmpty()); // the maximum 0 equals the empty list's "last"
}

TEST (ParameterText, RangeFormOnALinearScale)
{
    // The range form is ":from:to:step" on a parameter over 0..1. A step ending in S is a count of
    // steps, so 4S gives 0.25 and 0S gives ten steps of 0.1. An L suffix gives the same list on
    // this linear scale. "::" uses the display range with a step of 1. A reversed range still
    // returns true but gives an empty list.
    struct Case { const char* list; std::vector<double> values; };
    const Case cases[] = {
        { ":0:1:0.25", { 0, 0.25, 0.5, 0.75, 1 } },
        { ":0:1:4S", { 0, 0.25, 0.5, 0.75, 1 } },
        { ":0:1:0.25L", { 0, 0.25, 0.5, 0.75, 1 } },
        { "::", { 0, 1 } },       // display range, steps of 1.0
        { ":0:1:0S", { 0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1 } },
        { ":1:0", {} },
        { ":1:0:4S", {} },
    };
    for (const auto& c : cases)
    {
        Parameter p ("p", "", "", 2, "", 0, 0.0, 1.0, 0.0);
        EXPECT_TRUE (p.setSnapValuesFromString (c.list)) << c.list;
        const auto got = snapsOf (p);
        // ASSERT rather than EXPECT, so the loop below never indexes past the end of either
        // vector.
        ASSERT_EQ (got.size(), c.values.size()) << c.list;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR (got[i], c.values[i], 1e-6) << c.list << " #" << i;
    }
}

TEST (ParameterText, RangeFormOnALogScaleStepsEvenlyOnTheScale)
{
    LogParameter p ("bw", "", "", 1, "", 0, 1.0, 100.0, 10.0);
    EXPECT_TRUE (p.setSnapValuesFromString (":1:100")); // a plain step of 1 at the low end: doublings
    const auto got = snapsOf (p);
    // The first step runs from 1 to 2, and each later step covers the same distance on the log
    // scale. The list therefore doubles until 64, since 128 is past 100, and 100 itself is not
    // added.
    const std::vector<double> expected { 1, 2, 4, 8, 16, 32, 64 };
    ASSERT_EQ (got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR (got[i], expected[i], expected[i] * 1e-5);
}

TEST (ParameterText, RangeFormIsBoundedAndAnUnboundedOneKeepsTheOldList)
{
    // Each list is refused: one is infinite, and the others give too many points or a step that is
    // negative, negative as a count, or too small. ":0:10000:1" has one point more than the
    // accepted ":0:9999:1" below.
    const char* refused[] = {
        ":0:1:40000000S", ":1:100:1e-17L", ":0:1:-1", ":0:1:-3S", ":0:inf:1", ":0:10000:1",
    };
    for (const auto* list : refused)
    {
        Parameter p ("p", "", "", 0, "", 0, 0.0, 10000.0, 0.0);
        // A known list is set first. "5000" becomes {0, 5000, 10000} once the ends are added, and
        // each refused form must leave that list intact.
        p.setSnapValuesFromString ("5000");
        EXPECT_FALSE (p.setSnapValuesFromString (list)) << list;
        EXPECT_EQ (snapsOf (p), (std::vector<double> { 0, 5000, 10000 })) << list;
    }

    Parameter p ("p", "", "", 0, "", 0, 0.0, 10000.0, 0.0);
    EXPECT_TRUE (p.setSnapValuesFromString (":0:9999:1"));
    // The accepted range fills exactly maxSnapPoints entries.
    EXPECT_EQ (p.getSnapValues().size(), Parameter::maxSnapPoints);

    LogParameter top ("bw", "", "", 1, "", 0, 1.0, 100.0, 10.0);
    EXPECT_FALSE (top.setSnapValuesFromString (":100:100:1")); // the derived step is 0
}

TEST (ParameterText, JoinedListUsesTheParametersOwnTexts)
{
    auto f = frequency();
    // The joined text uses the parameter's own formatting, so 20 and 20000 show with no decimals
    // here.
    f.setSnapValuesFromString ("20,40,20000");
    EXPECT_EQ (f.getSnapValuesAsString(), "20,40,20000");

    Parameter p ("p", "", "", 1, "", 0, 1.0, 4.0, 1.0);
    p.setSnapValuesFromString ("1,1.5,2.5,4");
    EXPECT_EQ (p.getSnapValuesAsString(), "1.0,1.5,2.5,4.0");

    Parameter withEnds ("p", "", "dB", 1, "Off|Max", 0, -18.0, 6.0, 0.0);
    withEnds.setSnapValuesFromString ("-6");
    // The end values are written with the parameter's "Off" and "Max" texts, and the middle value
    // -6 with one decimal.
    EXPECT_EQ (withEnds.getSnapValuesAsString(), "Off,-6.0,Max");

    Parameter empty ("p", "", "", 1, "", 0, 0.0, 1.0, 0.0);
    // A parameter whose snap list was never set joins to an empty string.
    EXPECT_EQ (empty.getSnapValuesAsString(), "");
}

TEST (ParameterText, TicksAreEvenlySpacedNiceValues)
{
    Parameter p ("p", "", "", 2, "", 0, 0.0, 1.0, 0.0);
    // With no snap list set, computeTicks on 0..1 gives eleven ticks at steps of 0.1.
    p.computeTicks();
    const auto got = snapsOf (p);
    ASSERT_EQ (got.size(), 11u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR (got[i], 0.1 * (double) i, 1e-9);

    Parameter range ("range", "", "dB", 1, "", 0, -18.0, 0.0, 0.0);
    range.computeTicks();
    // On -18..0 the ticks fall every 2 units, ten in all, both ends included.
    EXPECT_EQ (range.getSnapValuesAsString(), "-18.0,-16.0,-14.0,-12.0,-10.0,-8.0,-6.0,-4.0,-2.0,0.0");

    auto f = frequency();
    f.computeTicks();
    const auto ticks = snapsOf (f);
    ASSERT_GE (ticks.size(), 3u);
    EXPECT_EQ (ticks.front(), 20.0);
    EXPECT_EQ (ticks[1], 40.0); // evenly spaced on the log scale, rounded through the text
    EXPECT_EQ (ticks.back(), 20000.0);
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GT (ticks[i], ticks[i - 1]);

    // A zero-width range, 5..5, gives no ticks.
    Parameter empty ("p", "", "", 1, "", 0, 5.0, 5.0, 5.0);
    empty.computeTicks(); // ends, and leaves no list
    EXPECT_TRUE (empty.getSnapValues().isEmpty());
}

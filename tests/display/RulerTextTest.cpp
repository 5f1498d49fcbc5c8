/*
 * Tests the marker read-outs of the frequency and level rulers and rulerLevels, which picks the
 * level labels for a range and step. A hidden marker gives an empty label.
 */
#include "framework/display/HorizontalRuler.h"
#include "framework/display/VerticalRuler.h"

#include <gtest/gtest.h>

TEST (RulerText, FrequencyReadOutHasOneDecimalBelowAKilohertzAndTwoAbove)
{
    juce::ScopedJuceInitialiser_GUI juce;
    HorizontalRuler ruler;
    ruler.markerValue = 440.0f;
    EXPECT_TRUE (ruler.getLabelText (true).isEmpty()) << "hidden marker";

    ruler.markerVisible = true;
    struct Case { float hz; const char* withUnit; const char* without; };
    // 999.94 Hz stays below a kilohertz and rounds to 999.9 Hz, and 23456 Hz becomes 23.46 kHz.
    // Without the unit, the text keeps the trailing space and the k prefix.
    for (const auto& c : { Case { 440.0f, "440.0 Hz", "440.0 " }, Case { 1000.0f, "1.00 kHz", "1.00 k" },
                           Case { 999.94f, "999.9 Hz", "999.9 " }, Case { 23456.0f, "23.46 kHz", "23.46 k" } })
    {
        ruler.markerValue = c.hz;
        EXPECT_EQ (ruler.getLabelText (true), juce::String (c.withUnit));
        EXPECT_EQ (ruler.getLabelText (false), juce::String (c.without));
    }
}

TEST (RulerText, LevelReadOutIsRoundedToATenth)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VerticalRuler ruler;
    ruler.markerVisible = true;
    ruler.markerValue = -12.34f;
    EXPECT_EQ (ruler.getLabelText (true), juce::String ("-12.3 dB"));
    ruler.markerValue = 2.0f;
    EXPECT_EQ (ruler.getLabelText (false), juce::String ("2.0"));
    ruler.markerVisible = false;
    EXPECT_TRUE (ruler.getLabelText (true).isEmpty());
}

TEST (RulerText, LevelLabelsLeaveOutBothEndsOfTheRange)
{
    // From -130 to 10 in steps of 10 the labels run 0 down to -120, thirteen values, with both
    // ends left out.
    const auto levels = rulerLevels (-130.0, 10.0, 10.0);
    ASSERT_EQ (levels.size(), 13);
    EXPECT_EQ (levels.getFirst(), 0.0);
    EXPECT_EQ (levels.getLast(), -120.0);

    // The response scale of -33 to 9 dB in 3 dB steps.
    const auto response = rulerLevels (-33.0, 9.0, 3.0);
    ASSERT_EQ (response.size(), 13);
    EXPECT_EQ (response.getFirst(), 6.0);
    EXPECT_EQ (response.getLast(), -30.0);

    // An odd number of steps is rounded up: the label below the bottom end lies outside anyway.
    EXPECT_EQ (rulerLevels (-50.0, 0.0, 10.0).getLast(), -50.0);
    // A single step from -10 to 0 leaves nothing once both ends are dropped, and a range reaching
    // -1e30 also gives no labels.
    EXPECT_TRUE (rulerLevels (-10.0, 0.0, 10.0).isEmpty());
    EXPECT_TRUE (rulerLevels (-1.0e30, 0.0, 10.0).isEmpty());
}

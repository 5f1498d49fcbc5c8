// Version texts from the update server and the settings file: which are accepted, and which of
// them mean an update of the running 1.0.8.
#include "framework/editor/update/UpdateVersion.h"

#include <gtest/gtest.h>

TEST (UpdateVersion, ComparedPartByPartAsNumbers)
{
    struct Case
    {
        const char* a;
        int order; // of a against the running 1.0.8
    };
    const Case cases[] = {
        { "1.0.9", 1 },
        { "1.0.10", 1 },   // numbers, not texts
        { "1.1", 1 },
        { "2", 1 },
        { "1.0.8.1", 1 },  // the fourth part is compared with 0
        { "1.0.8", 0 },
        { "1.0", 0 },      // only a's parts are compared
        { "1.0.08", 0 },
        { "", 0 },
        { "1.0.7", -1 },
        { "0.9.9", -1 },
        { "beta", -1 },    // a part without digits reads as 0
        { "1.0.9\n", 1 },
        { "99999999999999999999999999999", 1 }, // saturates instead of overflowing
        { "1.-99999999999999999999999999999", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateVersion::compare (c.a, "1.0.8"), c.order) << c.a;
}

TEST (UpdateVersion, OnlyDigitGroupsJoinedByFullStopsAreVersions)
{
    for (const char* good : { "1", "1.0.9", "10.200.3000.4", "1.2.3.4.5.6.7.8.9.10.11.12.13.14" })
        EXPECT_TRUE (UpdateVersion::isVersionText (good)) << good;

    const juce::String tooLong = juce::String::repeatedString ("1.", 16) + "1";
    ASSERT_EQ (tooLong.length(), 33);
    for (const juce::String& bad : { juce::String(), juce::String ("."), juce::String ("1."), juce::String (".1"),
                                    juce::String ("1..2"), juce::String (" 1.0"), juce::String ("1.0.9\n"),
                                    juce::String ("v1.0"), juce::String ("-1"), juce::String ("1,0"),
                                    juce::String ("<!DOCTYPE html>"), juce::String (L"1.0.\u0661"), tooLong })
        EXPECT_FALSE (UpdateVersion::isVersionText (bad)) << bad;
}

TEST (UpdateVersion, PartsReadAsLeadingIntegers)
{
    EXPECT_EQ (UpdateVersion::readPart ("12"), 12);
    EXPECT_EQ (UpdateVersion::readPart ("  7x"), 7);
    EXPECT_EQ (UpdateVersion::readPart ("-3"), -3);
    EXPECT_EQ (UpdateVersion::readPart ("abc"), 0);
    EXPECT_EQ (UpdateVersion::readPart (""), 0);
    EXPECT_EQ (UpdateVersion::readPart ("99999999999999999999999"), std::numeric_limits<juce::int64>::max());
}

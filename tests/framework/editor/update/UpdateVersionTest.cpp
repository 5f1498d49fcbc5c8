// Version texts from the update server and the settings file: which are accepted, and which of
// them mean an update of the running 1.0.8.
#include "framework/editor/update/UpdateVersion.h"

#include <gtest/gtest.h>

TEST (UpdateVersion, NewerOlderAndEqualVersions)
{
    struct Case
    {
        const char* latest;
        bool update;
        const char* latestVersion;
    };
    const Case cases[] = {
        { "1.0.9", true, "1.0.9" },
        { "1.0.10", true, "1.0.10" }, // numbers, not texts
        { "1.1", true, "1.1" },
        { "2", true, "2" },
        { "1.0.8.1", true, "1.0.8.1" }, // the fourth part is compared with 0
        { "1.0.8", false, "1.0.8" },
        { "1.0", false, "1.0.8" },      // only the stored parts are compared
        { "1.0.7", false, "1.0.7" },
        { "0.9.9", false, "0.9.9" },
        { "1.0.08", false, "1.0.8" },   // the same numbers
        { "", false, "1.0.8" },
        { "Unknown product", false, "1.0.8" },
        { "<html>2</html>", false, "1.0.8" },
        { "2.0\n", false, "1.0.8" },    // the reply is trimmed before it is stored
        { "99999999999999999999999999999", true, "99999999999999999999999999999" },
    };
    for (const auto& c : cases)
    {
        const auto status = UpdateVersion::compare (c.latest, "1.0.8");
        EXPECT_EQ (status.updateAvailable, c.update) << c.latest;
        EXPECT_EQ (status.latestVersion, juce::String (c.latestVersion)) << c.latest;
    }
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

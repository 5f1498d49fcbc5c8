// Versions from the update server: which answers name one, judged on their bytes, and which
// versions mean an update of the running 1.0.8.
#include "framework/editor/update/UpdateVersion.h"

#include <gtest/gtest.h>

#include <string>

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

TEST (UpdateVersion, AnAnswerIsAVersionByItsBytesAlone)
{
    using namespace std::string_literals;
    struct Case
    {
        std::string answer;
        const char* version; // "" for none
    };
    const Case cases[] = {
        { "1", "1" },
        { "1.0.9", "1.0.9" },
        { "10.200.3000.4", "10.200.3000.4" },
        { "1.2.3.4.5.6.7.8.9.10.11.12.13.14", "1.2.3.4.5.6.7.8.9.10.11.12.13.14" },
        // ASCII white space around it is no part of it.
        { "1.0.9\n", "1.0.9" },
        { " 1.0", "1.0" },
        { "\r\n\t1.0.9 \v\f", "1.0.9" },
        { "", "" },
        { " \n", "" },
        { ".", "" },
        { "1.", "" },
        { ".1", "" },
        { "1..2", "" },
        { "1 .2", "" },
        { "v1.0", "" },
        { "-1", "" },
        { "+1", "" },
        { "1,0", "" },
        { "<!DOCTYPE html>", "" },
        { "1.0.9; rm -rf /", "" },
        { "1.0\0"s, "" },
        { "1.0.\xd9\xa1", "" },             // an Arabic-Indic digit one
        { "\xc2\xa0" "1.0.9", "" },          // white space, but not ASCII
        { "\xef\xbb\xbf" "1.0.9", "" },     // a byte-order mark
        // Bytes that are no UTF-8, which a conversion to text would read as a version.
        { "\xe9" "1.2.3", "" },
        { "9\xc0\xae" "9", "" },
        { "\xc0\xb1\xc0\xae\xc0\xb2", "" },
        { "1.2.3\x80", "" },
        { "\x80" "1.2.3", "" },
        { std::string (32, '1'), "11111111111111111111111111111111" },
        { std::string (33, '1'), "" },
        { " " + std::string (32, '1') + "\n", "11111111111111111111111111111111" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateVersion::versionInAnswer (c.answer.data(), c.answer.size()), juce::String (c.version))
            << juce::String (juce::String::toHexString (c.answer.data(), (int) c.answer.size()));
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

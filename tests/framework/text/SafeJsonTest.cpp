// Outside JSON: the grammar that state files are read by, and the check that keeps from JUCE's
// parser the numbers it would misread or overflow on (the help file, read by that parser).
#include "framework/text/SafeJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

TEST (SafeJson, TheGrammarReadsJsonAndNamesWhatIsNot)
{
    struct Case
    {
        const char* text;
        const char* error; // the start of the error text; nullptr: read
    };
    const Case cases[] = {
        { R"({"a": [1, -2.5e3, true, false, null, "x\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"], "b": {}})", nullptr },
        { " \t\r\n[]\n", nullptr },
        { "0", nullptr },
        { "\"top\"", nullptr },
        { R"({"a": 1, "a": 2})", nullptr }, // the last one counts, as with JUCE's parser
        // What JUCE's parser made a number of: "--1" was 29, "-.5" 15, "-\"" 14.
        { "{\"Bypass\": --1}", "it is not JSON: a number should have a digit after its minus sign (line 1, column 13)" },
        { "{\"Range\": -.5}", "it is not JSON: a number should have a digit after its minus sign (line 1, column 12)" },
        { "{\"Range\": -\"}", "it is not JSON: a number should have a digit after its minus sign" },
        { "{\"Range\": - 5}", "it is not JSON: a number should have a digit after its minus sign" },
        { "[-", "it ends in a minus sign" },
        { "[- \n", "it ends in a minus sign" },
        { "[.5]", "it is not JSON: a value should stand here" },
        { "[01]", "it is not JSON: a number should not begin with 0" },
        { "[1.]", "it is not JSON: a number should have a digit after its decimal point" },
        { "[1e]", "it is not JSON: a number should have a digit in its exponent" },
        { "[+1]", "it is not JSON: a value should stand here" },
        { "['x']", "it is not JSON: a value should stand here" },
        { "[1,]", "it is not JSON: a value should stand here" },
        { "{\"a\":1,}", "it is not JSON: a key in double quotes should stand here" },
        { "{a:1}", "it is not JSON: a key in double quotes should stand here" },
        { "{\"a\" 1}", "it is not JSON: a ':' should follow the key" },
        { "[1 2]", "it is not JSON: a ',' or ']' should stand here" },
        { "[\"\\a\"]", "it is not JSON: a string holds an escape JSON does not know" },
        { "[\"\\u12\"]", "it is not JSON: four hexadecimal digits should follow" },
        { "[\"\\ud800\"]", "it is not JSON: a string holds half of a surrogate pair" },
        { "[\"\\u0000\"]", "it is not JSON: a string holds the character 0" },
        { "[\"tab\there\"]", "it is not JSON: a string holds a control character" },
        { "[\"open", "it is not JSON: a string should close" },
        { "[tru]", "it is not JSON: a value should stand here" },
        { "", "it is not JSON: a value should stand here (line 1, column 1, where the text ends)" },
        { "{}\n{}", "it is not JSON: more follows the end of its value (line 2, column 1)" },
        { "{} x", "it is not JSON: more follows the end of its value" },
        { "{\"a\":1}}", "it is not JSON: more follows the end of its value" },
        // An empty key is JSON, but no key of a juce::var: named, never asserted on.
        { "{\"controls\": {\"\": 0.5}}", "it holds an empty key (line 1, column 15)" },
        // JSON is UTF-8 text: what JUCE would decode into other characters is refused.
        { "[\"\xed\xa0\x80\"]", "it is not JSON: bytes that are not UTF-8 text stand here (line 1, column 3)" },
        { "[\"\xed\xa0\xbd\xed\xb8\x80\"]", "it is not JSON: bytes that are not UTF-8 text stand here" }, // CESU-8
        { "[\"\xc0\xaf\"]", "it is not JSON: bytes that are not UTF-8 text stand here" },           // overlong "/"
        { "{\"a\":\"Mine\xc0\x80Tail\"}", "it is not JSON: bytes that are not UTF-8 text stand here (line 1, column 11)" },
        { "[\"caf\xe9\"]", "it is not JSON: bytes that are not UTF-8 text stand here" },             // Latin-1
        { "\xef\xbb\xbf{\"a\": \"caf\xc3\xa9\"}", nullptr }, // a UTF-8 byte-order mark is skipped
    };
    for (const auto& c : cases)
    {
        juce::var read;
        // The reader of a file's bytes, and the one of text held as a juce::String.
        const auto error = readJson (c.text, std::strlen (c.text), read);
        if (isUtf8Text (c.text, std::strlen (c.text)) && std::strncmp (c.text, "\xef\xbb\xbf", 3) != 0)
        {
            juce::var again;
            EXPECT_EQ (readJson (juce::String::fromUTF8 (c.text), again), error) << c.text;
        }
        if (c.error == nullptr)
        {
            EXPECT_EQ (error, "") << c.text;
        }
        else
        {
            EXPECT_TRUE (error.startsWith (c.error)) << c.text << "\n" << error;
            EXPECT_TRUE (read.isVoid()) << c.text;
        }
    }

    juce::var read;
    ASSERT_EQ (readJson (juce::String::fromUTF8 (cases[0].text), read), "");
    EXPECT_EQ (read["a"][5].toString(), juce::String::fromUTF8 ("x\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80"));
    EXPECT_EQ ((double) read["a"][1], -2500.0);
    ASSERT_EQ (readJson ("{\"a\": 1, \"a\": 2}", read), "");
    EXPECT_EQ ((int) read["a"], 2);
    // A juce::String holds the bytes it was made of: an encoded surrogate in one is refused too.
    EXPECT_TRUE (readJson ("[\"" + juce::String::charToString (0xd800) + "\"]", read).startsWith ("it is not JSON: bytes that"));
}

TEST (SafeJson, NumbersAreReadAsTheNearestDoubleWhateverTheirDigits)
{
    struct Case
    {
        const char* text;
        double value;
        bool integer; // read as an int or a 64-bit int, as JUCE's parser reads it
    };
    const Case cases[] = {
        { "29", 29.0, true },
        // No int holds the sign of -0, which the nearest double does.
        { "-0", -0.0, false },
        { "0", 0.0, true },
        { "2147483648", 2147483648.0, true },
        { "9223372036854775807", 9223372036854775807.0, true },
        { "-9223372036854775808", -9223372036854775808.0, true },
        // Beyond a 64-bit integer, where JUCE's parser overflowed (18446744073709551616 became 0).
        { "9223372036854775808", 9223372036854775808.0, false },
        { "18446744073709551616", 18446744073709551616.0, false },
        { "-99999999999999999999", -1e20, false },
        { "1234567890123456789012345678901234567890", 1.2345678901234568e39, false },
        { "0.1", 0.1, false },
        { "1e-400", 0.0, false },
        { "-2.5E+3", -2500.0, false },
        { "1e99999999999", HUGE_VAL, false },
        { "-1e400", -HUGE_VAL, false },
    };
    for (const auto& c : cases)
    {
        juce::var read;
        ASSERT_EQ (readJson (juce::String ("[") + c.text + "]", read), "") << c.text;
        const auto& v = read[0];
        EXPECT_EQ (v.isInt() || v.isInt64(), c.integer) << c.text;
        EXPECT_TRUE (v.isInt() || v.isInt64() || v.isDouble()) << c.text;
        EXPECT_EQ ((double) v, c.value) << c.text;
        EXPECT_EQ (std::signbit ((double) v), std::signbit (c.value)) << c.text;
    }
}

TEST (SafeJson, LimitsOfDepthAndKeysHold)
{
    juce::var read;
    EXPECT_EQ (readJson (juce::String::repeatedString ("[", maxJsonDepth) + juce::String::repeatedString ("]", maxJsonDepth), read), "");
    EXPECT_EQ (readJson (juce::String::repeatedString ("[", 100000), read), "it nests more than 64 levels deep");
    EXPECT_EQ (readJson ("{\"a\":{\"b\":[{\"c\":1}]}}", read, 3), "it nests more than 3 levels deep");
    EXPECT_EQ (readJson ("{\"a\":1,\"b\":{\"c\":2}}", read, maxJsonDepth, 3), "");
    EXPECT_EQ (readJson ("{\"a\":1,\"b\":{\"c\":2,\"d\":3}}", read, maxJsonDepth, 3), "it holds more than 3 keys");
}

TEST (SafeJson, TheParsersCheckRefusesNumbersItWouldMisreadAndKeepsItsLeniency)
{
    struct Case
    {
        const char* text;
        JsonCheck check;
    };
    const Case cases[] = {
        // What earlier builds' help files may hold, and JUCE's parser reads as they meant it.
        { R"({"help": {"k": {"title": 'single', "description": "\a", "n": [1, -2.5e3, - 7, 0.5,],}}})", JsonCheck::safe },
        { "[9223372036854775807, -9223372036854775807, 000000000000000000000000001, 1e999999999, 1e-0000000000005]",
          JsonCheck::safe },
        { "[\"18446744073709551616\", '99999999999999999999']", JsonCheck::safe }, // in strings
        { "[1.99999999999999999999999]", JsonCheck::safe },
        // The integer digits go into a 64-bit integer, overflowing from here on.
        { "[9223372036854775808]", JsonCheck::badNumber },
        { "[18446744073709551616]", JsonCheck::badNumber },
        { "[-99999999999999999999]", JsonCheck::badNumber },
        { "[12345678901234567890.5]", JsonCheck::badNumber },
        // The exponent's digits go into an int.
        { "[1e9999999999]", JsonCheck::badNumber },
        { "[1.5E-0012345678901]", JsonCheck::badNumber },
        // After a minus sign JUCE's parser takes any character for a digit.
        { "[--1]", JsonCheck::badNumber },
        { "[-.5]", JsonCheck::badNumber },
        { "[-\"]", JsonCheck::badNumber },
        { "[-", JsonCheck::cutOffSign },
        { "[-  ", JsonCheck::cutOffSign },
        // The parser makes an encoded surrogate of each half of a pair, which is no text.
        { R"({"help": {"k": {"title": "\ud800"}}})", JsonCheck::surrogate },
        { R"(['\uDFFF'])", JsonCheck::surrogate },
        { R"(["\ud83d\ude00"])", JsonCheck::surrogate },
        { R"(["\\ud800", "\u00e9\uFFFF\u1234"])", JsonCheck::safe }, // an escaped backslash, then text
        { R"(["\ud8"])", JsonCheck::safe },                            // no escape: the parser refuses it
        // The parser takes the character 0 for the end of the text.
        { R"({"help": {"k": {"title": "a\u0000b"}}})", JsonCheck::nulEscape },
        { R"(['\u0000'])", JsonCheck::nulEscape },
        { R"(["\\u0000", "\u0100"])", JsonCheck::safe }, // an escaped backslash; a character
    };
    for (const auto& c : cases)
        EXPECT_EQ (checkJsonForParser (juce::String::fromUTF8 (c.text)), c.check) << c.text;

    // What it lets through, the parser reads without overflow.
    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (cases[1].text), parsed).wasOk());
    EXPECT_EQ ((juce::int64) parsed[0], std::numeric_limits<juce::int64>::max());
    EXPECT_EQ ((int) parsed[2], 1);
}

TEST (SafeJson, AFilesBytesAreReadAsTheyAreNulAndOtherEncodingsRefused)
{
    const struct
    {
        std::string bytes;
        const char* error; // the start of the error text; nullptr: read
    } rows[] = {
        { std::string ("{}\0 garbage", 11), "it is not JSON: a NUL byte stands here, which no text holds (line 1, column 3)" },
        { std::string ("\xff\xfe{\0}\0", 6), "it is not JSON: bytes that are not UTF-8 text stand here (line 1, column 1)" },
        { std::string ("\xfe\xff\0{\0}", 6), "it is not JSON: bytes that are not UTF-8 text stand here" },
        { "\xef\xbb\xbf", "it is not JSON: a value should stand here (line 1, column 1, where the text ends)" },
        { "\xef\xbb\xbf[1]", nullptr },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String::toHexString (row.bytes.data(), (int) row.bytes.size()));
        // In a block of exactly its size: nothing past it is read.
        const auto exact = std::make_unique<char[]> (row.bytes.size());
        std::memcpy (exact.get(), row.bytes.data(), row.bytes.size());
        juce::var read;
        const auto error = readJson (exact.get(), row.bytes.size(), read);
        EXPECT_TRUE (row.error == nullptr ? error.isEmpty() : error.startsWith (row.error)) << error;
        EXPECT_EQ (read.isVoid(), row.error != nullptr);
    }
}

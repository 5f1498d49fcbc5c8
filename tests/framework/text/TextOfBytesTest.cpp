// Bytes from outside as text: valid UTF-8 exactly as it stands, anything else shown with U+FFFD,
// and never a byte read past the ones given.
#include "framework/text/TextOfBytes.h"
#include "support/AwkwardNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using kestrum::test::codePoints;

TEST (TextOfBytes, ValidTextStandsAndEveryOtherByteIsShownAsAReplacement)
{
    const juce::String replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    const struct
    {
        std::string bytes;
        bool valid;
        juce::String text;
    } rows[] = {
        { "plain", true, "plain" },
        { "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x8e\xb5", true, juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x8e\xb5")) },
        { "a\xaf" "b", false, "a" + replacement + "b" },              // a continuation byte alone
        { "caf\xe9.wav", false, "caf" + replacement + ".wav" },        // Latin-1
        { "ab\xe2\x82", false, "ab" + replacement + replacement },     // cut off by the end
        { "\xc0\xaf", false, replacement + replacement },              // overlong "/"
        { "\xed\xa0\x80", false, replacement + replacement + replacement }, // a surrogate
        { "\xf4\x90\x80\x80", false, replacement + replacement + replacement + replacement }, // past U+10FFFF
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String::toHexString (row.bytes.data(), (int) row.bytes.size()));
        EXPECT_EQ (isUtf8Text (row.bytes.data(), row.bytes.size()), row.valid);
        EXPECT_EQ (textOfBytes (row.bytes.data(), row.bytes.size()), row.text);
    }
}

TEST (TextOfBytes, ASequenceCutOffAtTheEndIsNeverReadPast)
{
    // The lead byte stands last in its buffer, before bytes that would complete it: they are not
    // the text's, so they must not become part of it.
    const char buffer[] = "ok\xe2\x9c\x93";
    EXPECT_EQ (textOfBytes (buffer, 3), "ok" + juce::String::charToString ((juce::juce_wchar) 0xfffd));
    EXPECT_EQ (textOfBytes (buffer, 0), juce::String());
}

TEST (TextOfBytes, AFilesBytesAreTextOnlyWhenUtf8ThroughoutWithoutNul)
{
    const struct
    {
        std::string bytes;
        bool text;
        juce::String read;
    } rows[] = {
        { "", true, "" },
        { "\xef\xbb\xbf", true, "" }, // a byte-order mark alone: nothing past it is read
        { "\xef\xbb\xbf{}", true, "{}" },
        { "\xef\xbb\xbf\xef\xbb\xbf", true, codePoints ({ 0xfeff }) }, // only the first is no text
        { "\xef\xbb", false, "" },                                // a mark cut off
        { "caf\xc3\xa9 \xf0\x9f\x98\x80", true, codePoints ({ 'c', 'a', 'f', 0xe9, ' ', 0x1f600 }) },
        { std::string ("a\0b", 3), false, "" },                   // a crash's zeros
        { std::string ("\xff\xfe<\0a\0/\0>\0", 10), false, "" }, // UTF-16 with its mark
        { std::string ("\xfe\xff\0<\0a\0/\0>", 10), false, "" },
        { "Mine\xc0\x80Tail", false, "" },                        // overlong NUL
        { "\xe0\x80\x80", false, "" },                            // overlong NUL, three bytes
        { "\xc0\xaf", false, "" },                                // overlong "/"
        { "\xed\xa0\x80", false, "" },                            // a surrogate
        { "\xed\xa0\xbd\xed\xb8\x80", false, "" },                // an emoji in CESU-8
        { "caf\xe9", false, "" },                                 // Latin-1
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String::toHexString (row.bytes.data(), (int) row.bytes.size()));
        // In a block of exactly its size, so a read past it is caught under AddressSanitizer.
        const auto exact = std::make_unique<char[]> (row.bytes.size());
        std::memcpy (exact.get(), row.bytes.data(), row.bytes.size());
        juce::String read ("untouched");
        EXPECT_EQ (utf8FileText (exact.get(), row.bytes.size(), read), row.text);
        EXPECT_EQ (read, row.text ? row.read : juce::String ("untouched"));
    }
}

TEST (TextOfBytes, AStringOfBytesThatAreNoTextIsWrittenWithReplacements)
{
    // A juce::String made of code points keeps a surrogate or a value past U+10FFFF as bytes no
    // reader takes; each of those bytes becomes U+FFFD, what is text stays.
    for (const auto& [given, readBack] : kestrum::test::awkwardNames())
    {
        SCOPED_TRACE (readBack);
        EXPECT_EQ (isUtf8Text (given), given == readBack);
        EXPECT_EQ (textAsCharacters (given), readBack);
    }
}

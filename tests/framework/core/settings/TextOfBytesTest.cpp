// Bytes from outside as text: valid UTF-8 exactly as it stands, anything else shown with U+FFFD,
// and never a byte read past the ones given.
#include "framework/core/settings/TextOfBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

// The help file's bytes become text only through the strict check: a byte-order mark alone is
// read without reading past it, bytes that are not UTF-8 and escapes the parser would turn into
// encoded surrogates are refused with a message.
#include "framework/editor/help/UserHelpFile.h"
#include "framework/files/DescriptorFiles.h"

#include <gtest/gtest.h>

#include <string>

TEST (UserHelpFileBytes, OnlyUtf8TextIsReadAndNothingPastTheFile)
{
    const auto folder = juce::File::createTempFile ("help");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("help.json");

    const struct
    {
        const char* name;
        std::string bytes;
        bool ok;
        const char* message;
    } rows[] = {
        { "a byte-order mark alone", "\xef\xbb\xbf", true, "" }, // as an empty file: no texts
        { "a byte-order mark", "\xef\xbb\xbf{ \"help\": { \"k\": { \"title\": \"T\" } } }", true, "" },
        { "escapes of characters", R"({ "help": { "k": { "title": "caf\u00e9 \u2713" } } })", true, "" },
        { "an overlong NUL", "{ \"help\": { \"k\": { \"title\": \"Mine\xc0\x80Tail\" } } }", false, "is not UTF-8 text" },
        { "an encoded surrogate", "{ \"help\": { \"k\": { \"title\": \"\xed\xa0\x80\" } } }", false, "is not UTF-8 text" },
        { "an emoji in CESU-8", "{ \"help\": { \"k\": { \"title\": \"\xed\xa0\xbd\xed\xb8\x80\" } } }", false, "is not UTF-8 text" },
        { "Latin-1", "{ \"help\": { \"k\": { \"title\": \"caf\xe9\" } } }", false, "is not UTF-8 text" },
        { "a NUL", std::string ("{}\0{", 4), false, "is not UTF-8 text" },
        { "UTF-16", std::string ("\xff\xfe{\0}\0", 6), false, "is not UTF-8 text" },
        // JUCE's parser makes an encoded surrogate of each half, paired or not.
        { "a lone surrogate escape", R"({ "help": { "k": { "title": "\ud800" } } })", false, "half a surrogate pair" },
        { "a surrogate pair's escapes", R"({ "help": { "k": { "title": '\uD83D\uDE00' } } })", false, "half a surrogate pair" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ASSERT_TRUE (file.replaceWithData (row.bytes.data(), row.bytes.size()));
        juce::var parsed ("stale");
        const auto result = readUserHelpFile (file, parsed);
        EXPECT_EQ (result.wasOk(), row.ok) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (row.message)) << result.getErrorMessage();
        EXPECT_TRUE (row.ok || parsed.isVoid());
    }

    ASSERT_TRUE (file.replaceWithData (rows[2].bytes.data(), rows[2].bytes.size()));
    juce::var parsed;
    ASSERT_TRUE (readUserHelpFile (file, parsed).wasOk());
    EXPECT_EQ (parsed["help"]["k"]["title"].toString(), juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x9c\x93"));
    removeTree (folder);
}

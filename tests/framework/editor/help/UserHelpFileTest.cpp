// The help file's bytes become text only through the strict check: a byte-order mark alone is
// read without reading past it, bytes that are not UTF-8 and escapes the parser would turn into
// encoded surrogates are refused with a message, and a file that holds nothing is taken as none
// with a word; every message names the file.
#include "framework/editor/help/UserHelpFile.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/text/TextOfBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The help file's message is shown text from where it is made: a raw name handed to it does not
// compile.
template <typename Text, typename = void>
struct FailsWith : std::false_type
{
};
template <typename Text>
struct FailsWith<Text, std::void_t<decltype (UserHelpFileResult::fail (std::declval<Text>()))>> : std::true_type
{
};
static_assert (FailsWith<ShownText>::value && FailsWith<const char (&)[3]>::value);
static_assert (! FailsWith<juce::String>::value && ! FailsWith<std::string>::value && ! FailsWith<const char*>::value);
static_assert (! std::is_convertible_v<juce::Result, UserHelpFileResult>);
static_assert (std::is_same_v<decltype (std::declval<UserHelpFileResult>().message()), const ShownText&>);
} // namespace

TEST (UserHelpFileBytes, OnlyUtf8TextIsReadAndNothingPastTheFile)
{
    const auto folder = juce::File::createTempFile ("help");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("help.json");
    // Every message names the file, as the other messages name theirs.
    const auto named = "The help file \"" + file.getFullPathName() + "\" ";

    const struct
    {
        const char* name;
        std::string bytes;
        bool ok;
        const char* message; ///< what the message (or the notice, for a file taken as none) says after the name
    } rows[] = {
        // Taken as no help file, with a word for the user.
        { "a byte-order mark alone", "\xef\xbb\xbf", true, "is empty, or holds white space alone, and adds no help texts." },
        { "no bytes", "", true, "is empty, or holds white space alone, and adds no help texts." },
        { "white space", " \r\n\t ", true, "is empty, or holds white space alone, and adds no help texts." },
        { "a byte-order mark", "\xef\xbb\xbf{ \"help\": { \"k\": { \"title\": \"T\" } } }", true, "" },
        { "escapes of characters", R"({ "help": { "k": { "title": "caf\u00e9 \u2713" } } })", true, "" },
        // JUCE's parser's own words, after the name.
        { "a byte-order mark and a brace", "\xef\xbb\xbf{", false,
          "is not JSON (line 1, column 2: Unexpected EOF in object declaration) and was not read." },
        { "an overlong NUL", "{ \"help\": { \"k\": { \"title\": \"Mine\xc0\x80Tail\" } } }", false, "is not UTF-8 text and was not read." },
        { "an encoded surrogate", "{ \"help\": { \"k\": { \"title\": \"\xed\xa0\x80\" } } }", false, "is not UTF-8 text and was not read." },
        { "an emoji in CESU-8", "{ \"help\": { \"k\": { \"title\": \"\xed\xa0\xbd\xed\xb8\x80\" } } }", false, "is not UTF-8 text and was not read." },
        { "Latin-1", "{ \"help\": { \"k\": { \"title\": \"caf\xe9\" } } }", false, "is not UTF-8 text and was not read." },
        { "a NUL", std::string ("{}\0{", 4), false, "is not UTF-8 text and was not read." },
        { "UTF-16", std::string ("\xff\xfe{\0}\0", 6), false, "is not UTF-8 text and was not read." },
        // JUCE's parser makes an encoded surrogate of each half, paired or not.
        { "a lone surrogate escape", R"({ "help": { "k": { "title": "\ud800" } } })", false, "holds an escape of half a surrogate pair" },
        { "a surrogate pair's escapes", R"({ "help": { "k": { "title": '\uD83D\uDE00' } } })", false, "holds an escape of half a surrogate pair" },
        // JSON's own escape of the character 0, which the parser takes for the end of the text.
        { "an escape of the character 0", R"({ "help": { "k": { "title": "a\u0000b" } } })", false,
          "holds the escape \\u0000, the character 0, which no help text may hold, and was not read." },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ASSERT_TRUE (file.deleteFile());
        ASSERT_TRUE (juce::FileOutputStream (file).write (row.bytes.data(), row.bytes.size()));
        ASSERT_EQ (file.getSize(), (juce::int64) row.bytes.size());
        juce::var parsed ("stale");
        ShownText notice ("stale");
        const auto result = readUserHelpFile (file, parsed, &notice);
        EXPECT_EQ (result.wasOk(), row.ok) << result.message();
        // A file taken as it is leaves the notice as it was.
        const auto told = (row.ok ? notice : result.message()).text();
        EXPECT_TRUE (told.startsWith (*row.message == 0 ? juce::String ("stale") : named + row.message)) << told;
        EXPECT_TRUE (row.ok || parsed.isVoid());
    }

    ASSERT_TRUE (file.replaceWithData (rows[4].bytes.data(), rows[4].bytes.size()));
    juce::var parsed;
    ASSERT_TRUE (readUserHelpFile (file, parsed).wasOk());
    EXPECT_EQ (parsed["help"]["k"]["title"].toString(), textOfBytes ("caf\xc3\xa9 \xe2\x9c\x93"));
    removeTree (folder);
}

// The help file's messages name it escaped: a folder named with a line break and terminal codes
// shows on one line, with no control reaching the screen.
TEST (UserHelpFileBytes, TheFileIsNamedEscaped)
{
    const auto folder = juce::File::createTempFile ("help").getFullPathName() + "\n\033]0;x\007";
    ASSERT_TRUE (juce::File (folder).createDirectory());
    const auto file = juce::File (folder).getChildFile ("help.json");
    ASSERT_TRUE (file.replaceWithText ("{"));
    juce::var parsed;
    const auto result = readUserHelpFile (file, parsed);
    EXPECT_TRUE (result.message().text().startsWith ("The help file \"" + folder.replace ("\n", "\\n").replace ("\033", "\\033")
                                                     .replace ("\007", "\\a") + "/help.json\" is not JSON"))
        << result.message();
    removeTree (juce::File (folder));
}

// The user's link to another user's help file, in a folder every user may write: that user's to
// change at any moment, so never read as the user's help, and said with its owner.
TEST (UserHelpFileBytes, AnotherUsersFileALinkLeadsToIsNotRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to give a file to another user";
    const auto folder = juce::File::createTempFile ("help");
    ASSERT_TRUE (folder.getChildFile ("pub").createDirectory());
    ASSERT_EQ (::chmod (folder.getChildFile ("pub").getFullPathName().toRawUTF8(), 01777), 0);
    const auto theirs = folder.getChildFile ("pub/theirs.json");
    ASSERT_TRUE (theirs.replaceWithText ("{ \"knob\": { \"title\": \"THEIRS\" } }"));
    ASSERT_EQ (::chown (theirs.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    const auto file = folder.getChildFile ("help.json");
    ASSERT_TRUE (theirs.createSymbolicLink (file, true));
    juce::var parsed;
    const auto result = readUserHelpFile (file, parsed);
    EXPECT_FALSE (result.wasOk());
    EXPECT_TRUE (result.message().text().contains ("a file that belongs to user 'nobody', and was not read")) << result.message();
    EXPECT_TRUE (parsed.isVoid());
    ::chown (theirs.getFullPathName().toRawUTF8(), 0, 0);
    removeTree (folder);
}

// kestrum-host's state files are read by the JSON grammar: what is not JSON is refused with the
// file named and nothing written, and every number is read as the nearest double, then judged by
// the control's range.
#include "framework/text/SafeJson.h"
#include "framework/text/SafeXml.h"
#include "framework/text/TextOfBytes.h"

#include "support/HostRun.h"
#include "support/KestrumHostFixture.h"
#include "support/WavFileWriting.h"
#include "support/ManyJsonKeys.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <string>

namespace
{
class StateFile : public ::testing::Test
{
protected:
    void SetUp() override { writeSilence (path ("in.wav")); }

    juce::String path (const juce::String& name) const { return home.path (name); }

    /** A tenth of a second of stereo silence, 32-bit float at 48 kHz. */
    static void writeSilence (const juce::String& file)
    {
        constexpr int frames = 4800, channels = 2;
        juce::MemoryOutputStream s;
        s.write ("RIFF", 4);
        s.writeInt (36 + frames * channels * 4);
        s.write ("WAVEfmt ", 8);
        s.writeInt (16);
        s.writeShort (3);
        s.writeShort (channels);
        s.writeInt (48000);
        s.writeInt (48000 * channels * 4);
        s.writeShort (channels * 4);
        s.writeShort (32);
        s.write ("data", 4);
        s.writeInt (frames * channels * 4);
        s.writeRepeatedByte (0, (size_t) frames * channels * 4);
        ASSERT_TRUE (juce::File (file).replaceWithData (s.getData(), s.getDataSize()));
    }

    static HostRun run (juce::StringArray args) { return runHost (std::move (args)); }

    /** A render of in.wav with the state file of these bytes into out.wav. */
    HostRun renderWithState (const std::string& bytes)
    {
        folder.getChildFile ("out.wav").deleteFile();
        EXPECT_TRUE (folder.getChildFile ("state.json").replaceWithData (bytes.data(), bytes.size()));
        return run ({ "render", path ("in.wav"), "--state-in", path ("state.json"), path ("out.wav") });
    }
    HostRun renderWithState (const juce::String& text) { return renderWithState (text.toStdString()); }

    /** The id of one control of the plug-in, from a state it saved. */
    juce::String someControl()
    {
        const auto saved = run ({ "render", path ("in.wav"), "--state-out", path ("saved.json"), path ("saved.wav") });
        EXPECT_EQ (saved.exitCode, 0) << saved.output;
        juce::var state;
        EXPECT_EQ (readJson (folder.getChildFile ("saved.json").loadFileAsString(), state), "");
        auto* controls = state["controls"].getDynamicObject();
        return controls != nullptr && ! controls->getProperties().isEmpty() ? controls->getProperties().getName (0).toString()
                                                                            : juce::String();
    }

    TestHome home { "kestrum-state" };
    const juce::File& folder = home.folder;
};

/** The plug-in's blob around text: "VC2!", the text's length (changed by lengthChange), the text
    and a zero byte. */
juce::MemoryBlock stateBlob (const juce::String& text, int lengthChange = 0)
{
    juce::MemoryOutputStream b;
    b.write ("VC2!", 4);
    b.writeInt ((int) text.getNumBytesAsUTF8() + lengthChange);
    b.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    b.writeByte (0);
    return b.getMemoryBlock();
}

/** The blob of a state file's first chunk. */
juce::MemoryBlock firstChunkOf (const juce::File& stateFile)
{
    juce::MemoryOutputStream decoded;
    juce::Base64::convertFromBase64 (decoded, juce::JSON::parse (stateFile)["chunks"][0]["data"].toString());
    return decoded.getMemoryBlock();
}

/** The text of a blob the plug-in wrote. */
juce::String textOfBlob (const juce::MemoryBlock& blob)
{
    return blob.getSize() > 9 ? textOfBytes (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9) : juce::String();
}

/** ASCII text as UTF-16, little-endian, with or without its byte-order mark. */
std::string utf16 (const std::string& ascii, bool withMark)
{
    std::string bytes = withMark ? std::string ("\xff\xfe") : std::string();
    for (const char c : ascii)
        bytes += std::string { c, '\0' };
    return bytes;
}
} // namespace

TEST_F (StateFile, WhatIsNotJsonIsRefusedWithTheFileNamedAndNothingWritten)
{
    const auto control = someControl();
    ASSERT_TRUE (control.isNotEmpty());
    const auto state = [&] (const juce::String& value) { return ("{\"controls\": {\"" + control + "\": " + value + "}, \"chunks\": []}").toStdString(); };
    const auto good = state ("0.5");

    struct Case
    {
        std::string bytes;
        juce::String error;
    };
    const Case cases[] = {
        // JUCE's parser read these as 29, 15 and 14, each with its assertion text on stderr.
        { state ("--1"), "it is not JSON: a number should have a digit after its minus sign" },
        { state ("-.5"), "it is not JSON: a number should have a digit after its minus sign" },
        { state ("-\""), "it is not JSON: a number should have a digit after its minus sign" },
        { state ("'0.5'"), "it is not JSON: a value should stand here" },
        { good + good, "it is not JSON: more follows the end of its value" },
        { state ("0.5,"), "it is not JSON: a key in double quotes should stand here" },
        // Valid JSON, but an empty key names nothing a state holds: named, without assertion text.
        { "{\"controls\": {\"\": 0.5}, \"chunks\": []}", "it holds an empty key (line 1, column 15)" },
        // The text is the file's bytes: a string's reading stopped at the NUL, decoded UTF-16 and
        // took bytes that are not UTF-8 as Windows-1252.
        { good + std::string ("\0 garbage", 9), "it is not JSON: a NUL byte stands here, which no text holds (line 1, column " + juce::String ((int) good.size() + 1) + ")" },
        { utf16 (good, true), "it is not JSON: it is UTF-16 text (it begins with a byte-order mark); a state file is UTF-8" },
        { utf16 (good, false), "it is not JSON: a NUL byte stands here, which no text holds (line 1, column 2)" },
        { "{\"controls\": {\"caf\xe9\": 0.5}, \"chunks\": []}", "it is not JSON: bytes that are not UTF-8 text stand here (line 1, column 19)" },
        { "{\"controls\": {\"\xc0\xaf\": 0.5}, \"chunks\": []}", "it is not JSON: bytes that are not UTF-8 text stand here (line 1, column 16)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.error);
        const auto r = renderWithState (c.bytes);
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (r.output.contains ("cannot read the state file '" + path ("state.json") + "': " + c.error)) << r.output;
        EXPECT_FALSE (r.output.containsIgnoreCase ("assert")) << r.output;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }
    // The good state itself is read, with UTF-8's own byte-order mark before it too, which a JSON
    // reader may skip.
    EXPECT_EQ (renderWithState (good).exitCode, 0);
    EXPECT_EQ (renderWithState ("\xef\xbb\xbf" + good).exitCode, 0);
}

TEST_F (StateFile, WhatIsNoRegularFileIsNamedSoWithoutWaitingOnIt)
{
    // A pipe is opened without waiting for a writer that never comes; a socket cannot be opened.
    ASSERT_EQ (::mkfifo (path ("pipe.json").toRawUTF8(), 0644), 0);
    ASSERT_TRUE (folder.getChildFile ("folder.json").createDirectory());
    const int listener = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto socketPath = path ("socket.json").toStdString();
    ASSERT_LT (socketPath.size(), sizeof (address.sun_path));
    std::copy (socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    for (const auto& [name, kind] : { std::pair { "pipe.json", "a pipe" }, { "folder.json", "a folder" }, { "socket.json", "a socket" } })
    {
        SCOPED_TRACE (name);
        const auto r = run ({ "render", path ("in.wav"), "--state-in", path (name), path ("out.wav") });
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (r.output.contains ("cannot read the state file '" + path (name) + "': it is " + kind + ", and kestrum-host reads only regular files")) << r.output;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }
    ::close (listener);
}

TEST_F (StateFile, NumbersOfAnyLengthAreReadAsTheNearestDoubleAndJudgedByTheControlsRange)
{
    const auto control = someControl();
    ASSERT_TRUE (control.isNotEmpty());

    // 18446744073709551616 became 0 with JUCE's parser, without a word; 19 digits and more
    // overflowed its integer.
    for (const auto* number : { "18446744073709551616", "9999999999999999999", "123456789012345678901234567890", "1e999" })
    {
        SCOPED_TRACE (number);
        const auto r = renderWithState ("{\"controls\": {\"" + control + "\": " + number + "}, \"chunks\": []}");
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains (control + " (")) << r.output;
        EXPECT_TRUE (r.output.contains ("beyond 0 to 1; it was set to 1")) << r.output;
        EXPECT_TRUE (folder.getChildFile ("out.wav").existsAsFile());
    }

    for (const auto* number : { "-18446744073709551616", "-1e999" })
    {
        SCOPED_TRACE (number);
        const auto r = renderWithState ("{\"controls\": {\"" + control + "\": " + number + "}, \"chunks\": []}");
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains ("beyond 0 to 1; it was set to 0")) << r.output;
    }

    // An integer within range, however it is written, is the number it says.
    const auto r = renderWithState ("{\"controls\": {\"" + control + "\": 0000}, \"chunks\": []}");
    EXPECT_EQ (r.exitCode, 1) << r.output; // leading zeros are not JSON
    const auto plain = renderWithState ("{\"controls\": {\"" + control + "\": 1e0}, \"chunks\": []}");
    EXPECT_EQ (plain.exitCode, 0) << plain.output;
    EXPECT_FALSE (plain.output.contains ("beyond 0 to 1")) << plain.output;
}

TEST_F (KestrumHost, AStateSavedAndRestoredGivesTheSameOutput)
{
    const auto in = writeInput ("in.wav", 2);
    const auto first = render ({ in, "--preset", "Fast DeEsser", "--set", "0=6500", "--set", "10=0.9", "--state-out",
                                 path ("state.json") },
                               "first.wav");
    ASSERT_TRUE (folder.getChildFile ("state.json").existsAsFile());

    const auto restored = render ({ in, "--state-in", path ("state.json") }, "restored.wav");
    EXPECT_TRUE (identical (first, restored));

    const auto fresh = render ({ in }, "fresh.wav");
    EXPECT_FALSE (identical (first, fresh)) << "the state carried the settings";
}

TEST_F (KestrumHost, DeeplyNestedStateFilesAreRefusedBeforeTheyAreParsed)
{
    // JUCE's parser takes strings in either quote kind and recurses once per level: a bracket
    // after a string of the other kind is still a level, and tens of thousands of them overflowed
    // the stack of render and editor alike.
    const auto in = writeInput ("in.wav", 2);
    const struct
    {
        const char* name;
        juce::String text;
        const char* message;
    } files[] = {
        { "arrays.json", "[\"'\"," + juce::String::repeatedString ("[", 80000), "nests more than 64 levels deep" },
        { "quotes.json", "['\"'," + juce::String::repeatedString ("[", 80000), "is not JSON: a value should stand here (line 1, column 2)" },
        { "objects.json", "{\"a\":\"'\",\"b\":" + juce::String::repeatedString ("{\"a\":", 100000),
          "nests more than 64 levels deep" },
        { "minus.json", "[-", "ends in a minus sign" },
    };
    for (const auto& f : files)
    {
        folder.getChildFile (f.name).replaceWithText (f.text);
        for (const auto& command : { juce::StringArray { "render", in, "--state-in", path (f.name), path ("out.wav") },
                                     juce::StringArray { "editor", "--state-in", path (f.name) } })
        {
            SCOPED_TRACE (command.joinIntoString (" "));
            const auto r = run (command);
            EXPECT_EQ (r.exitCode, 1) << r.output;
            EXPECT_TRUE (r.output.contains ("cannot read the state file '" + path (f.name) + "': it " + f.message)) << r.output;
            EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
        }
    }
}

TEST_F (KestrumHost, AStateFileOfTooManyKeysIsRefusedInTimeProportionalToItsSize)
{
    const auto in = writeInput ("in.wav", 2);
    const auto saved = render ({ in, "--preset", "Fast DeEsser", "--state-out", path ("state.json") }, "saved.wav");
    const auto state = folder.getChildFile ("state.json").loadFileAsString();
    const auto controls = state.indexOf ("\"controls\"");
    ASSERT_GE (controls, 0) << state;
    const auto intoControls = state.indexOfChar (controls, '{') + 1;
    // Its keys are counted by their colons; the saved state has none in its strings.
    const auto keysSaved = state.length() - state.removeCharacters (":").length();
    const auto withExtraControls = [&] (const char* name, int count)
    {
        EXPECT_TRUE (folder.getChildFile (name).replaceWithText (state.substring (0, intoControls) + kestrum::test::manyJsonKeys (count)
                                                                 + "," + state.substring (intoControls)));
        return path (name);
    };

    // Up to the cap the state is taken, the controls this plug-in does not know left out.
    const auto atTheCap = render ({ in, "--state-in", withExtraControls ("cap.json", maxJsonKeys - keysSaved) }, "cap.wav");
    EXPECT_TRUE (identical (saved, atTheCap));
    const auto over = run ({ "render", in, "--state-in", withExtraControls ("over.json", maxJsonKeys - keysSaved + 1), path ("out.wav") });
    EXPECT_EQ (over.exitCode, 1) << over.output;
    EXPECT_TRUE (over.output.contains ("cannot read the state file '" + path ("over.json") + "': it holds more than 2000 keys"))
        << over.output;

    // 200,000 keys took 24 s to read; the same size in one string, what a reader proportional to
    // the size takes, is refused as no state after it was read through.
    const auto manyKeys = withExtraControls ("keys.json", 200000);
    const auto bytes = (int) folder.getChildFile ("keys.json").getSize();
    ASSERT_TRUE (folder.getChildFile ("string.json").replaceWithText ("[\"" + juce::String::repeatedString ("x", bytes - 4) + "\"]"));
    HostRun refused, notAState;
    const auto linear = kestrum::test::secondsTaken ([&] { notAState = run ({ "render", in, "--state-in", path ("string.json"), path ("out.wav") }); });
    const auto refusing = kestrum::test::secondsTaken ([&] { refused = run ({ "render", in, "--state-in", manyKeys, path ("out.wav") }); });
    EXPECT_TRUE (notAState.output.contains ("it is not a kestrum-host state")) << notAState.output;
    EXPECT_TRUE (refused.output.contains ("it holds more than 2000 keys")) << refused.output;
    // Far beyond what a reader proportional to the size takes, even on a loaded machine.
    EXPECT_LT (refusing, std::max (5.0, 20.0 * linear)) << "the one string took " << linear << " s";
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
}

TEST_F (KestrumHost, AStateChunkThePlugInCannotReadIsReportedAndTheRenderGoesOn)
{
    const auto in = writeInput ("in.wav", 2, false, 48000.0, 0.5);
    const auto saved = render ({ in, "--preset", "Fast DeEsser", "--set", "0=6500", "--state-out", path ("state.json") }, "saved.wav");
    const auto fresh = render ({ in }, "fresh.wav");
    ASSERT_FALSE (identical (saved, fresh));

    const auto blob = firstChunkOf (folder.getChildFile ("state.json"));
    ASSERT_GT (blob.getSize(), 9u);
    const auto blobOf = [] (const juce::String& text, int lengthChange = 0) { return stateBlob (text, lengthChange); };
    const auto text = textOfBlob (blob);
    juce::MemoryBlock garbage (300);
    juce::Random (3).fillBitsRandomly (garbage.getData(), garbage.getSize());
    const auto laughs = juce::String ("<?xml version=\"1.0\"?><!DOCTYPE VLMKestrum [<!ENTITY a \"aaaaaaaaaa\">")
                      + "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                      + "<VLMKestrum version=\"&c;\"/>";

    // The chunk alone (a state without the host's controls), but for the last case.
    const struct
    {
        const char* name;
        juce::MemoryBlock chunk;
        const AudioClip* sounds; ///< what the render sounds like
        bool applied;
        bool withControls = false;
    } cases[] = {
        { "the saved chunk", blob, &saved, true },
        { "the first preset's empty element", blobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VLMKestrum/>"), &fresh, true },
        { "garbage", garbage, &fresh, false },
        { "no bytes", {}, &fresh, false },
        { "cut short", juce::MemoryBlock (blob.getData(), blob.getSize() / 2), &fresh, false },
        { "a length beyond its end", blobOf (text, 1000), &fresh, false },
        { "a length short of its end", blobOf (text, -10), &fresh, false },
        { "another plug-in's state", blobOf (text.replace ("VLMKestrum", "OtherPlugin")), &fresh, false },
        { "XML nested 10,000 deep", blobOf ("<VLMKestrum>" + juce::String::repeatedString ("<a>", 10000)
                                            + juce::String::repeatedString ("</a>", 10000) + "</VLMKestrum>"), &fresh, false },
        { "entities that expand a billion times", blobOf (laughs), &fresh, false },
        { "garbage beside the host's controls", garbage, &saved, false, true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto edited = juce::JSON::parse (folder.getChildFile ("state.json"));
        edited["chunks"][0].getDynamicObject()->setProperty ("data", juce::Base64::toBase64 (c.chunk.getData(), c.chunk.getSize()));
        if (! c.withControls)
            edited.getDynamicObject()->setProperty ("controls", new juce::DynamicObject());
        ASSERT_TRUE (folder.getChildFile ("edited.json").replaceWithText (juce::JSON::toString (edited)));

        const auto r = run ({ "render", in, path ("out.wav"), "--state-in", path ("edited.json"), "--report", path ("report.json") },
                            std::chrono::seconds (60));
        EXPECT_FALSE (r.timedOut);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto warning = "the state in '" + path ("edited.json") + "' was not applied" + (c.withControls ? " in full" : "")
                           + ": the plug-in refused its chunk 'juce' (" + juce::String ((int) c.chunk.getSize()) + " bytes, error ";
        EXPECT_EQ (r.output.contains ("kestrum-host: warning: " + warning), ! c.applied) << r.output;
        EXPECT_TRUE (c.applied || r.output.contains (") and went back to its preset \"Default\"")) << r.output;
        EXPECT_EQ (r.output.contains ("only the parameter values of the host's controls saved beside it were restored"), c.withControls);
        const auto warnings = juce::JSON::parse (folder.getChildFile ("report.json"))["warnings"];
        EXPECT_EQ (warnings.size(), c.applied ? 0 : 1);
        EXPECT_TRUE (c.applied || (warnings.size() == 1 && warnings[0].toString().startsWith (warning))) << r.output;

        AudioClip out;
        ASSERT_EQ (readWavFileAt (folder.getChildFile ("out.wav"), out), "");
        EXPECT_TRUE (identical (out, *c.sounds));
    }
}

TEST_F (KestrumHost, LongNamesInAStateAreReadInTimeProportionalToTheirSize)
{
    // The plug-in writes every "&" of a name as "&amp;", and JUCE's reader copied a quoted value
    // once per entity: a state of a million of them took seconds to render, two million 47 s.
    const auto in = writeInput ("in.wav", 2, false, 48000.0, 0.1);
    render ({ in, "--state-out", path ("saved.json") }, "saved.wav");
    const auto saved = textOfBlob (firstChunkOf (folder.getChildFile ("saved.json")));
    ASSERT_TRUE (saved.contains ("</VLMKestrum>")) << saved;
    constexpr int characters = 1500000;

    const struct
    {
        const char* name;
        bool isInstanceName;
        juce::String (*withName) (const juce::String& text, const juce::String& escapedName);
    } rows[] = {
        { "the instance name", true, [] (const juce::String& text, const juce::String& escapedName)
          { return text.replaceFirstOccurrenceOf ("<VLMKestrum ", "<VLMKestrum instanceName=\"" + escapedName + "\" "); } },
        // The plug-in keeps a preset slot's name as it is, and writes it back into every state.
        { "a preset slot's name", false, [] (const juce::String& text, const juce::String& escapedName)
          { return text.replaceFirstOccurrenceOf ("</VLMKestrum>", "<Slot _Slot_=\"5\" _Name_=\"" + escapedName + "\" _Filled_=\"1\"/></VLMKestrum>"); } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Plain letters, as many bytes as the entities: what a reader proportional to the size takes.
        const auto renderWithName = [&] (const juce::String& escapedName)
        {
            const auto blob = stateBlob (row.withName (saved, escapedName));
            auto state = juce::JSON::parse (folder.getChildFile ("saved.json"));
            state["chunks"][0].getDynamicObject()->setProperty ("data", juce::Base64::toBase64 (blob.getData(), blob.getSize()));
            EXPECT_TRUE (folder.getChildFile ("named.json").replaceWithText (juce::JSON::toString (state, true)));
            TimedRun done;
            const auto seconds = kestrum::test::secondsTaken ([&] {
                done = run ({ "render", in, path ("out.wav"), "--state-in", path ("named.json"), "--state-out", path ("again.json") });
            });
            EXPECT_EQ (done.exitCode, 0) << done.output;
            EXPECT_FALSE (done.output.contains ("warning")) << done.output;
            return seconds;
        };
        const auto plain = renderWithName (juce::String::repeatedString ("x", 5 * characters));
        const auto entities = renderWithName (juce::String::repeatedString ("&amp;", characters));
        // Far beyond what a reader proportional to the size takes, even on a loaded machine.
        EXPECT_LT (entities, std::max (5.0, 10.0 * plain)) << "the plain name took " << plain << " s";

        // The instance name keeps what the name field of the editor takes, as written.
        const auto again = parseXmlSafely (textOfBlob (firstChunkOf (folder.getChildFile ("again.json"))));
        ASSERT_NE (again, nullptr);
        EXPECT_EQ (again->getStringAttribute ("instanceName"),
                   row.isInstanceName ? juce::String::repeatedString ("&", 32) : juce::String());
    }
}

// kestrum-host's state files are read by the JSON grammar: what is not JSON is refused with the
// file named and nothing written, and every number is read as the nearest double, then judged by
// the control's range.
#include "framework/core/settings/SafeJson.h"

#include "support/HostRun.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class StateFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("kestrum-state");
        ASSERT_TRUE (folder.createDirectory());
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        writeSilence (path ("in.wav"));
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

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

    /** A render of in.wav with the state file of text into out.wav. */
    HostRun renderWithState (const juce::String& text)
    {
        folder.getChildFile ("out.wav").deleteFile();
        EXPECT_TRUE (folder.getChildFile ("state.json").replaceWithText (text));
        return run ({ "render", path ("in.wav"), "--state-in", path ("state.json"), path ("out.wav") });
    }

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

    juce::File folder;
};
} // namespace

TEST_F (StateFile, WhatIsNotJsonIsRefusedWithTheFileNamedAndNothingWritten)
{
    const auto control = someControl();
    ASSERT_TRUE (control.isNotEmpty());
    const auto state = [&] (const juce::String& value) { return "{\"controls\": {\"" + control + "\": " + value + "}, \"chunks\": []}"; };

    struct Case
    {
        juce::String text;
        const char* error;
    };
    const Case cases[] = {
        // JUCE's parser read these as 29, 15 and 14, each with its assertion text on stderr.
        { state ("--1"), "it is not JSON: a number should have a digit after its minus sign" },
        { state ("-.5"), "it is not JSON: a number should have a digit after its minus sign" },
        { state ("-\""), "it is not JSON: a number should have a digit after its minus sign" },
        { state ("'0.5'"), "it is not JSON: a value should stand here" },
        { state ("0.5") + state ("0.5"), "it is not JSON: more follows the end of its value" },
        { state ("0.5,"), "it is not JSON: a key in double quotes should stand here" },
        // Valid JSON, but an empty key names nothing a state holds: named, without assertion text.
        { "{\"controls\": {\"\": 0.5}, \"chunks\": []}", "it holds an empty key (line 1, column 15)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto r = renderWithState (c.text);
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (r.output.contains ("cannot read the state file '" + path ("state.json") + "': " + c.error)) << r.output;
        EXPECT_FALSE (r.output.containsIgnoreCase ("assert")) << r.output;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }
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

// kestrum-host's command line as a user types it: every word means one thing, and a hint is the
// user's own command, mended, that a shell runs as it reads.
#include "AudioClip.h"
#include "HostOptions.h"

#include "support/HostRun.h"
#include "support/WavFileWriting.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/text/TextOfBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
/** A folder of its own as the working folder, holding a short recording, song.wav; also the home
    of the plug-in's settings files. */
class CommandLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("kestrum-command-line");
        ASSERT_TRUE (folder.createDirectory());
        previous = juce::File::getCurrentWorkingDirectory();
        ASSERT_TRUE (folder.setAsCurrentWorkingDirectory());
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("KESTRUM_HOST_COMMAND");

        AudioClip clip;
        clip.sampleRate = 48000.0;
        clip.buffer.setSize (2, 4800);
        juce::Random random (3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < clip.numFrames(); ++i)
                clip.buffer.setSample (ch, i, 0.1f * (random.nextFloat() * 2.0f - 1.0f));
        ASSERT_EQ (writeFloatWavFile (folder.getChildFile ("song.wav"), clip), "");
    }

    void TearDown() override
    {
        previous.setAsCurrentWorkingDirectory();
        ::unsetenv ("KESTRUM_HOST_COMMAND");
        removeTree (folder);
    }

    static HostRun host (juce::StringArray args)
    {
        args.insert (0, KESTRUM_HOST_EXE);
        return runProgram (args);
    }

    /** Every file of the folder with its bytes, but the plug-in's settings. */
    std::map<juce::String, std::string> snapshot() const
    {
        std::map<juce::String, std::string> files;
        for (auto& [name, what] : folderSnapshot (folder))
            files[commandLineWord (name.c_str())] = what;
        return files;
    }

    juce::File folder, previous;
};

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace

TEST_F (CommandLine, EveryMistakeIsRefusedWithItsMendAndNothingIsWritten)
{
    ASSERT_TRUE (folder.getChildFile ("dB").replaceWithText ("the user's own file called dB"));
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("notes"));
    ASSERT_TRUE (folder.getChildFile ("song.wav").copyFileTo (folder.getChildFile ("take.wav")));
    ASSERT_TRUE (folder.getChildFile ("take-kestrum.wav").replaceWithText ("an earlier render"));
    ASSERT_EQ (::symlink ("nowhere.wav", folder.getChildFile ("dangling.wav").getFullPathName().toRawUTF8()), 0);

    const struct
    {
        juce::StringArray args;
        int exitCode;
        juce::String said;             ///< in stdout or stderr
        juce::StringArray written {};  ///< the files the run adds; every other file stays as it was
        const char* absent = nullptr;  ///< never said
    } cases[] = {
        // A word left over from an unquoted value, or any other name of no WAV file, is no output.
        { { "render", "song.wav", "--set", "Range=-6", "dB" }, 2,
          "render writes a WAV file, but the output 'dB' does not end in .wav or .wave; nothing was written; a value with a space "
          "needs quotes: kestrum-host render song.wav song-kestrum.wav --set 'Range=-6 dB'\n" },
        { { "render", "song.wav", "--set", "Frequency=5", "kHz" }, 2,
          "the output 'kHz' does not end in .wav or .wave; nothing was written; a value with a space needs quotes: "
          "kestrum-host render song.wav song-kestrum.wav --set 'Frequency=5 kHz'\n" },
        { { "render", "song.wav", "--automate", "Range=-6", "dB@1" }, 2, "--automate 'Range=-6 dB@1'" },
        { { "render", "song.wav", "notes.txt" }, 2, "the output 'notes.txt' does not end in .wav or .wave; nothing was written\n" },
        { { "render", "song.wav", "out.mp3" }, 2, "the output 'out.mp3' does not end in .wav or .wave" },
        { { "render", "--test-signal", "notes.txt" }, 2, "the output 'notes.txt' does not end in .wav or .wave" },
        { { "render", "song.wav", "out.WAVE" }, 0, "Output: ", { "out.WAVE" } },
        // A dash look-alike is a mistyped option.
        { { "render", "song.wav", utf8 ("\xe2\x80\x94" "bypass") }, 2, utf8 ("unknown option '\xe2\x80\x94" "bypass'; did you mean '--bypass'?") },
        { { "render", "song.wav", "out.wav", utf8 ("\xe2\x80\x93" "offline") }, 2, "did you mean '--offline'?" },
        { { "render", "song.wav", "out.wav", utf8 ("\xe2\x88\x92\xe2\x88\x92" "report"), "r.json" }, 2, "did you mean '--report'?" },
        { { "render", "song.wav", "out.wav", utf8 ("\xe2\x80\x94") }, 2, utf8 ("unknown option '\xe2\x80\x94' (a file whose name") },
        // An option's value is never another option.
        { { "render", "song.wav", "out.wav", "--report", "--offline" }, 2,
          "option '--report' needs a value: --report FILE; '--offline' begins with a dash, so it is read as an option "
          "(a file whose name begins with '-' is given as './--offline')\n" },
        { { "render", "song.wav", "out.wav", "--state-out", "--bypass" }, 2, "option '--state-out' needs a value: --state-out FILE;" },
        { { "render", "song.wav", "out.wav", "--report", "-o" }, 2, "option '--report' needs a value" },
        { { "editor", "--screenshot", "-x" }, 2, "option '--screenshot' needs a value: --screenshot OUT.png; '-x' begins with a dash" },
        { { "render", "song.wav", "out.wav", "--preset", "--offline" }, 2,
          "option '--preset' needs a value: --preset NAME|NUMBER; '--offline' begins with a dash, so it is read as an option\n",
          {}, "unknown preset" },
        { { "render", "song.wav", "out.wav", "--sidechain", utf8 ("\xe2\x80\x94" "x.wav") }, 2, "option '--sidechain' needs a value" },
        { { "render", "song.wav", "out.wav", "--report" }, 2, "option '--report' needs a value: --report FILE\n" },
        { { "render", "song.wav", "out.wav", "--report=" }, 2, "option '--report' needs a value" },
        { { "presets", "--bundle" }, 2, "option '--bundle' needs a value: --bundle PATH" },
        // --name=value is --name value.
        { { "render", "song.wav", "out.wav", "--preset=Smooth DeEsser", "--block=64" }, 0, "preset \"Smooth DeEsser\" (1)", { "out.wav" } },
        { { "render", "song.wav", "out.wav", "--preset=Smooth", "DeEsser" }, 2,
          "got 'DeEsser' as well; a value with a space needs quotes: kestrum-host render song.wav out.wav '--preset=Smooth DeEsser'\n" },
        { { "render", "song.wav", "out.wav", "--bypass=yes" }, 2, "option '--bypass' takes no value, got '--bypass=yes'" },
        { { "render", "song.wav", "out.wav", "--prset=1" }, 2, "unknown option '--prset=1'; did you mean '--preset'?" },
        { { "params", "--set=Range=-6" }, 2, "option '--set' belongs to render and editor" },
        // Mistyped commands.
        { { "--verison" }, 2, "unknown command '--verison'; did you mean '--version'?\nTry 'kestrum-host --help'" },
        { { "rendr", "song.wav", "out.wav" }, 2, "unknown command 'rendr'; did you mean 'render'?" },
        { { utf8 ("\xe2\x80\x94" "help") }, 2, "did you mean '--help'?" },
        // --help with a word its command does not take is a mistake; help asked twice is help.
        { { "render", "--help", "--bogus" }, 2, "kestrum-host: unknown option '--bogus'" },
        { { "help", "render", "--help" }, 0, "kestrum-host render IN.wav OUT.wav" },
        // A hint repeats every word, with an output that names no file.
        { { "render", "song.wav", "--preset", "Smooth DeEsser", "--report", "rep.json" }, 2,
          "got only 'song.wav', which exists; nothing was written. Name an output file: "
          "kestrum-host render song.wav song-kestrum.wav --preset 'Smooth DeEsser' --report rep.json\n" },
        { { "render", "take.wav", "--offline" }, 2, "Name an output file: kestrum-host render take.wav take-kestrum-2.wav --offline\n" },
        // A missing input is named first, with the file it is close to.
        { { "render", "Song.wav", "--preset", "1" }, 2,
          "cannot find the input 'Song.wav', and no output file is named; nothing was written. Did you mean 'song.wav'? "
          "kestrum-host render song.wav song-kestrum.wav --preset 1\n", {}, "--test-signal" },
        { { "render", "sogn.wav", "out.wav" }, 1, "cannot find '" + folder.getChildFile ("sogn.wav").getFullPathName() + "'; did you mean 'song.wav'?" },
        { { "render", "vocal.wav" }, 2,
          "cannot find the input 'vocal.wav', and no output file is named; nothing was written. To render the built-in test "
          "signal into 'vocal.wav': kestrum-host render --test-signal vocal.wav\n" },
        // A hint is a command that runs: none where none would.
        { { "render", "dangling.wav" }, 2,
          "the input 'dangling.wav' is a symbolic link to 'nowhere.wav', which leads to no file, and no output file is named; nothing "
          "was written\n", {}, "--test-signal" },
        { { "render", "nosuch/vocal.wav" }, 2, "cannot find the input 'nosuch/vocal.wav', and no output file is named; nothing was written\n",
          {}, "--test-signal" },
        // A file where a command belongs is render's input.
        { { "song.wav", "out.wav" }, 2,
          "unknown command 'song.wav', which is a file; render is the command that reads it: kestrum-host render song.wav out.wav\n" },
        { { "take.wav", "--offline" }, 2, "render is the command that reads it: kestrum-host render take.wav take-kestrum-2.wav --offline\n" },
        { { "notes.txt" }, 2, "unknown command 'notes.txt'; the commands are" },
        // The fewest words of a value left unquoted, and a dash look-alike in a value.
        { { "render", "song.wav", "--automate", "Range=-6", "@", "1.5" }, 2,
          "got 'Range=-6'; a value with a space needs quotes: kestrum-host render song.wav song-kestrum.wav --automate 'Range=-6 @ 1.5'\n" },
        { { "render", "song.wav", "out.wav", "--set", utf8 ("Range=\xe2\x88\x92" "6") }, 2,
          utf8 ("'Range=\xe2\x88\x92" "6' has a minus sign (U+2212) where '-' is meant; with '-': kestrum-host render song.wav out.wav --set Range=-6\n") },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        for (auto& file : c.written)
            folder.getChildFile (file).deleteFile();
        const auto before = snapshot();
        const auto r = host (c.args);
        EXPECT_EQ (r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE (r.output.contains (c.said)) << r.output;
        if (c.absent != nullptr)
        {
            EXPECT_FALSE (r.output.contains (c.absent)) << r.output;
        }
        if (c.exitCode == 2)
        {
            EXPECT_EQ (juce::StringArray::fromLines (r.output.trimEnd()).size(), 2) << "one line and a pointer to --help";
        }
        auto after = snapshot();
        for (auto& file : c.written)
        {
            EXPECT_EQ (after.count (file), 1u) << file;
            after.erase (file);
        }
        EXPECT_TRUE (after == before) << "every other file byte for byte as it was, and nothing else written";
    }
}

TEST_F (CommandLine, AHintPastedIntoAShellRunsTheCommandItShows)
{
    // Names a shell would change unquoted: expanded, split, globbed, or cut short by a quote.
    const juce::StringArray names { "a$b.wav", "it\"s.wav", "it's me.wav", "back\\slash.wav", "*.wav", "~home.wav",
                                    "#x.wav", "!bang.wav", "`date`.wav", utf8 ("caf\xc3\xa9 (2).wav") };
    for (auto& name : names)
    {
        SCOPED_TRACE (name);
        const auto inFolder = [this] (const juce::String& file) { return juce::File (folder.getFullPathName() + "/" + file); };
        ASSERT_TRUE (folder.getChildFile ("song.wav").copyFileTo (inFolder (name)));
        const auto report = name.upToLastOccurrenceOf (".", false, false) + " report.json";
        const juce::StringArray given { "render", name, "--preset", "Smooth DeEsser", "--report", report };
        const auto r = host (given);
        ASSERT_EQ (r.exitCode, 2) << r.output;
        const juce::String lead = "Name an output file: ";
        ASSERT_TRUE (r.output.contains (lead)) << r.output;
        const auto hint = r.output.fromFirstOccurrenceOf (lead, false, false).upToFirstOccurrenceOf ("\n", false, false);

        // The words a shell reads in it: the user's, with a new output after the input. A name
        // shown escaped (the backslash doubled) is in bash's quotes, which read the escapes back.
        const auto output = name.upToLastOccurrenceOf (".", false, false) + "-kestrum.wav";
        juce::StringArray meant { "kestrum-host", "render", name, output, "--preset", "Smooth DeEsser", "--report", report };
        const auto words = runProgram (juce::StringArray { "bash", "-c", "printf '%s\\n' " + hint });
        EXPECT_EQ (words.exitCode, 0);
        EXPECT_EQ (juce::StringArray::fromLines (words.output.trimCharactersAtEnd ("\n")), meant) << hint;

        // And run as it stands, it renders with the preset into the new file and writes the report.
        ::setenv ("KESTRUM_HOST_COMMAND", KESTRUM_HOST_EXE, 1);
        const auto again = host (given);
        ::unsetenv ("KESTRUM_HOST_COMMAND");
        const auto pasted = again.output.fromFirstOccurrenceOf (lead, false, false).upToFirstOccurrenceOf ("\n", false, false);
        const auto before = snapshot();
        const auto rendered = runProgram (juce::StringArray { "bash", "-c", pasted });
        EXPECT_EQ (rendered.exitCode, 0) << pasted << "\n" << rendered.output;
        EXPECT_EQ (juce::JSON::parse (inFolder (report))["preset"].toString(), "Smooth DeEsser");
        auto after = snapshot();
        EXPECT_EQ (after.erase (output), 1u);
        EXPECT_EQ (after.erase (report), 1u);
        EXPECT_TRUE (after == before) << "nothing but the new output and the report written";
    }
}

TEST_F (CommandLine, EveryHintIsACommandThatRuns)
{
    ASSERT_TRUE (folder.getChildFile ("song.wav").copyFileTo (folder.getChildFile ("take.wav")));
    const juce::StringArray mistakes[] = {
        { "song.wav", "out.wav" },
        { "take.wav", "--preset", "1" },
        { "render", "song.wav", "--preset", "Smooth", "DeEsser" },
        { "render", "song.wav", "--set", "Range=-6", "dB" },
        { "render", "song.wav", "--automate", "Range=-6", "@", "0.05" },
        { "render", "song.wav", "--automate", "Output", "Gain=-6@0.05" },
        { "render", "song.wav", "out.wav", "--set", utf8 ("Range=\xe2\x88\x92" "6") },
        { "render", "--test-signal", "out.wav", "--automate", utf8 ("Range=\xe2\x80\x93" "3@1") },
        { "render", "Song.wav" },
        { "render", "take.wav" },
        { "render", "vocal.wav" },
    };
    const juce::String host (KESTRUM_HOST_EXE);
    ::setenv ("KESTRUM_HOST_COMMAND", KESTRUM_HOST_EXE, 1);
    for (auto& mistake : mistakes)
    {
        SCOPED_TRACE (mistake.joinIntoString (" "));
        const auto refused = this->host (mistake);
        ASSERT_EQ (refused.exitCode, 2) << refused.output;
        const auto line = refused.output.upToFirstOccurrenceOf ("\n", false, false);
        ASSERT_TRUE (line.contains (" " + host + " ")) << line;
        const auto hint = line.fromFirstOccurrenceOf (" " + host + " ", true, false).substring (1);
        const auto before = snapshot();
        const auto ran = runProgram ({ "sh", "-c", hint });
        EXPECT_EQ (ran.exitCode, 0) << hint << "\n" << ran.output;
        EXPECT_TRUE (ran.output.contains ("Output: ")) << ran.output;
        folder.getChildFile ("out.wav").deleteFile();
        for (auto& made : { "song-kestrum.wav", "take-kestrum.wav", "Song-kestrum.wav", "vocal.wav", "out.wav" })
            if (before.count (made) == 0)
                folder.getChildFile (made).deleteFile();
    }
}

/** A program's output, stdout and stderr together, byte for byte. */
std::string outputBytes (const juce::StringArray& args)
{
    juce::ChildProcess process;
    std::string output;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return output;
    char buffer[4096];
    while (const auto n = process.readProcessOutput (buffer, sizeof (buffer)))
        output.append (buffer, (size_t) n);
    process.waitForProcessToFinish (-1);
    return output;
}

TEST_F (CommandLine, ANameThatIsNotUtf8KeepsItsBytesInEveryHint)
{
    std::ifstream songFile ((folder.getFullPathName() + "/song.wav").toStdString(), std::ios::binary);
    const std::string song ((std::istreambuf_iterator<char> (songFile)), std::istreambuf_iterator<char>());
    ASSERT_FALSE (song.empty());
    // Latin-1 names, one with a quote and a command a shell would run, unquoted; a byte no UTF-8
    // sequence begins with; a lead byte that ends the name.
    const std::string names[] = { "caf\xe9.wav", "a\xe9'x$(touch PWNED).wav", "\x80\x80take.wav", "d\xc3\xa9mo \xf0.wav" };
    for (auto& name : names)
    {
        SCOPED_TRACE (juce::String::toHexString (name.data(), (int) name.size()));
        std::ofstream (folder.getFullPathName().toStdString() + "/" + name, std::ios::binary) << song;
        const auto output = outputBytes ({ KESTRUM_HOST_EXE, "render", commandLineWord (name.c_str()), "--report",
                                           commandLineWord ((name + " report.json").c_str()) });
        const std::string lead ("Name an output file: kestrum-host ");
        ASSERT_NE (output.find (lead), std::string::npos) << output;
        const auto from = output.find (lead) + lead.size();
        const auto hint = output.substr (from, output.find ('\n', from) - from);

        // The hint shows no byte that is not UTF-8, and the words bash reads in it are the user's,
        // byte for byte, with the new output beside.
        EXPECT_TRUE (isUtf8Text (hint.data(), hint.size())) << hint;
        const auto words = outputBytes ({ "bash", "-c", commandLineWord (("printf '%s\\n' " + hint).c_str()) });
        const auto stem = name.substr (0, name.rfind ('.'));
        EXPECT_EQ (words, "render\n" + name + "\n" + stem + "-kestrum.wav\n--report\n" + name + " report.json\n") << hint;
    }
    EXPECT_FALSE (folder.getChildFile ("PWNED").exists());
    // Removed here: JUCE's own folder listing, which empties the folder after the test, misreads
    // such names.
    for (auto& name : names)
        EXPECT_EQ (::unlink ((folder.getFullPathName().toStdString() + "/" + name).c_str()), 0);
}

TEST_F (CommandLine, AWriteAtOrAfterTheInputsEndIsWarnedAndReachesOnlyTheFramesARenderComesTo)
{
    // song.wav holds 0.1 s: 4,800 frames. A write takes effect in the plug-in from its frame on:
    // what comes out of it then may come out later still, never sooner.
    const auto renderWith = [this] (juce::StringArray extra, AudioClip& clip, juce::var& report)
    {
        juce::StringArray args { "render", "song.wav", "out.wav", "--report", "report.json" };
        args.addArray (extra);
        const auto r = host (args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_EQ (readWavFileAt (folder.getChildFile ("out.wav"), clip), "");
        report = juce::JSON::parse (folder.getChildFile ("report.json"));
        return r.output;
    };
    AudioClip plain, compensated;
    juce::var report;
    renderWith ({}, plain, report);
    renderWith ({ "--compensate" }, compensated, report);
    const int latency = report["latencySamples"];
    ASSERT_GT (latency, 100);
    ASSERT_EQ (plain.numFrames(), 4800);

    const juce::String atEnd ("comes at or after the end of the input (0.10 s): ");
    const juce::String neverApplied = atEnd + "the render ends before it, so it is never applied";
    const auto reaches = [&] (int frames)
    {
        return atEnd + "it reaches only the output's last " + juce::String (frames) + " frames, still in the plug-in as the input ends (--compensate)";
    };
    constexpr int none = -1, never = 4800;
    const struct
    {
        const char* at;
        bool compensate;
        juce::String warning; ///< after "--automate Output Gain at <seconds> s "; empty for none
        int reachesFrom;      ///< the first frame of the output it may change, never for none; none: not looked at
    } cases[] = {
        { "0.09", false, {}, none },
        { "0.1", false, neverApplied, never },
        { "4.00001", false, neverApplied, never },
        { "5", false, neverApplied, never },
        { "99999999999999999999999", false, neverApplied, never },
        { "0.09", true, {}, none },
        { "0.1", true, reaches (latency), 4800 - latency },
        { "0.105", true, reaches (latency - 240), 4800 - latency + 240 },
        { "5", true, neverApplied, never },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.at) + (c.compensate ? " --compensate" : ""));
        juce::StringArray extra { "--automate", juce::String ("Output Gain=-12@") + c.at };
        if (c.compensate)
            extra.add ("--compensate");
        AudioClip clip;
        const auto said = renderWith (extra, clip, report);
        if (c.warning.isEmpty())
        {
            EXPECT_EQ (report["warnings"].size(), 0) << said;
        }
        else
        {
            ASSERT_EQ (report["warnings"].size(), 1) << said;
            const auto warning = report["warnings"][0].toString();
            EXPECT_TRUE (warning.startsWith ("--automate Output Gain at ") && warning.endsWith (c.warning)) << warning;
            EXPECT_TRUE (said.contains ("kestrum-host: warning: " + warning)) << said;
        }

        // Byte for byte the render without it up to the frames it may reach, and changed in them.
        const auto& without = c.compensate ? compensated : plain;
        ASSERT_EQ (clip.numFrames(), 4800);
        int firstChanged = never;
        for (int i = 0; i < 4800 && firstChanged == never; ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (clip.buffer.getSample (ch, i) != without.buffer.getSample (ch, i))
                    firstChanged = i;
        if (c.reachesFrom == never)
        {
            EXPECT_EQ (firstChanged, never) << "the output is the render's without the write";
        }
        else if (c.reachesFrom != none)
        {
            EXPECT_GE (firstChanged, c.reachesFrom);
            EXPECT_LT (firstChanged, never) << "the write reaches the output's last frames";
        }
    }
}

// What kestrum-host and scripts/run say when a command line or its files are not what they should
// be: one clear line, what to do, every name shown escaped, and every file as it was.
#include "CommandSupport.h"
#include "support/HostileNames.h"
#include "support/KestrumHostFixture.h"
#include "support/WavFileWriting.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathBytes.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// Each case is a render that must fail: a nonzero exit, the given message, and neither out.wav nor
// out.wav.partial left in the folder.
TEST_F (KestrumHost, EveryErrorIsNamedAndLeavesNoOutput)
{
    const auto in = writeInput ("in.wav", 2);
    folder.getChildFile ("text.wav").replaceWithText ("not audio");
    AudioClip three;
    three.sampleRate = 48000.0;
    // Three channels, a count render refuses both as input and as sidechain.
    three.buffer.setSize (3, 480);
    three.buffer.clear();
    ASSERT_EQ (writeFloatWavFile (folder.getChildFile ("three.wav"), three), "");
    // 4 GiB of 16-bit mono, sparse: more frames than a 32-bit float WAV file holds.
    const auto header = wavBytes (1, 1, 16, 0xFFFFFFD0, 0);
    ASSERT_TRUE (folder.getChildFile ("long.wav").replaceWithData (header.getData(), header.getSize()));
    // truncate extends the file to the header plus 0xFFFFFFD0 data bytes without writing them. At
    // 2 bytes per frame, 0xFFFFFFD0 / 2 = 2147483624 frames, the count the message quotes.
    ASSERT_EQ (::truncate (path ("long.wav").toRawUTF8(), (off_t) header.getSize() + 0xFFFFFFD0ll), 0);

    const struct
    {
        juce::StringArray args;
        juce::String message;
    } cases[] = {
        { { path ("long.wav") }, "the input '" + path ("long.wav") + "' is longer than a 32-bit float WAV file can hold (2147483624 frames" },
        { { path ("missing.wav") }, "cannot find" },
        { { path ("text.wav") }, "cannot read" },
        { { path ("three.wav") }, "unsupported channel count" },
        { { in, "--sidechain", path ("three.wav") }, "unsupported channel count" },
        { { in, "--sidechain", path ("missing.wav") }, "cannot find" },
        { { in, "--set", "99=1" }, "unknown parameter '99'" },
        { { in, "--set", "0=loud" }, "Frequency cannot take the value 'loud'" },
        { { in, "--automate", "Z=1@1" }, "unknown parameter 'Z'" },
        { { in, "--preset", "No Such Preset" }, "unknown preset" },
        { { in, "--state-in", path ("missing.json") }, "cannot find the state file" },
        { { in, "--state-in", path ("text.wav") }, "cannot read the state file" },
        { { in, "--bundle", path ("nowhere.aaxplugin") }, "cannot find the plug-in bundle" },
        { { in, "--block", "0" }, "--block wants a size" },
    };
    // Each case's words go between 'render' and the output path, so the output is always the last
    // word.
    for (auto& c : cases)
    {
        auto args = c.args;
        args.insert (0, "render");
        args.add (path ("out.wav"));
        const auto r = run (args);
        SCOPED_TRACE (args.joinIntoString (" "));
        // Only a nonzero status is required here, not a particular one.
        EXPECT_NE (r.exitCode, 0);
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
        EXPECT_FALSE (folder.getChildFile ("out.wav.partial").exists());
    }
}

// Each case runs against a snapshot of the folder taken just before it. Afterwards the folder must
// be the same, byte for byte, except for the one file the case is meant to write. Usage mistakes
// exit with 2, and help and real renders with 0.
TEST_F (KestrumHost, OneFileNameIsRefusedAndEveryFileIsAsItWasBeforeOrAsTheCommandMeant)
{
    writeInput ("vocal.wav", 2, false, 48000.0, 0.5);
    writeInput ("vocal-copy.wav", 1, false, 48000.0, 0.5);
    // A read-only recording: given alone, it must still lead to nothing written and no output
    // named over it.
    ASSERT_EQ (::chmod (path ("vocal-copy.wav").toRawUTF8(), 0444), 0);
    const auto vocal = path ("vocal.wav"), copy = path ("vocal-copy.wav"), out = path ("out.wav");

    const struct
    {
        const char* name;
        juce::StringArray args;
        int exitCode;
        const char* message;     ///< in stdout or stderr
        const char* written;     ///< the one file the run adds, or none
    } cases[] = {
        { "the recording alone", { "render", vocal }, 2, "got only '" , nullptr },
        // Its hint never proposes to write over it.
        { "the recording and a preset", { "render", vocal, "--preset", "Smooth DeEsser" }, 2, "Name an output file: kestrum-host render ", nullptr },
        { "a read-only recording", { "render", copy, "--block", "64" }, 2, "nothing was written", nullptr },
        { "the test signal and two files", { "render", "--test-signal", vocal, out }, 2, "takes only an output file", nullptr },
        { "render --help", { "render", vocal, "--help" }, 0, "usage: kestrum-host render IN.wav OUT.wav", nullptr },
        { "an input and an output", { "render", vocal, out }, 0, "Output: " , "out.wav" },
        { "the test signal", { "render", "--test-signal", out }, 0, "Input:  the built-in test signal", "out.wav" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // out.wav from an earlier case is removed first, so the snapshot holds only the recordings
        // and a writing case adds exactly one file.
        folder.getChildFile ("out.wav").deleteFile();
        const auto before = snapshot (folder);
        const auto r = run (c.args);
        EXPECT_EQ (r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
        // No case, wrong or right, may suggest --test-signal in a way that would render over the
        // recording.
        EXPECT_FALSE (r.output.contains ("add --test-signal")) << "no hint to write over the recording";

        auto after = snapshot (folder);
        if (c.written != nullptr)
        {
            // The written file must be there once; it is then dropped so the rest compares as it
            // stands.
            EXPECT_EQ (after.count (c.written), 1u);
            after.erase (c.written);
        }
        EXPECT_TRUE (after == before) << "the recordings byte for byte, and nothing else written";
    }
}

// A table of runs, of kestrum-host directly or of scripts/run over a prepared build folder. Each
// run is checked for its exit status, each expected text, one text that must be absent, and a
// folder that changes only by the files the case names.
TEST_F (KestrumHost, MessagesSayWhatWentWrongAndWhatToDo)
{
    const auto in = writeInput ("in.wav", 1, false, 48000.0, 0.5);
    AudioClip silence;
    silence.sampleRate = 48000.0;
    // 24000 zero frames, 0.5 s, used below as a key that is silent throughout.
    silence.buffer.setSize (1, 24000);
    silence.buffer.clear();
    ASSERT_EQ (writeFloatWavFile (folder.getChildFile ("silence.wav"), silence), "");
    const struct
    {
        const char* name;
        const char* bytes;
        int size;
    } others[] = {
        { "song.flac", "fLaC\0\0\0\x22\x10\0\x10\0", 12 },
        { "song.mp3", "ID3\x04\0\0\0\0\0\0\xff\xfb", 12 },
        { "frames.mp3", "\xff\xfb\x90\x64\0\0\0\0\0\0\0\0", 12 },
        { "song.aiff", "FORM\0\0\0\x04" "AIFF", 12 },
    };
    // Files named after other formats; each refusal must name the format of its file.
    for (auto& o : others)
        ASSERT_TRUE (folder.getChildFile (o.name).replaceWithData (o.bytes, (size_t) o.size));

    // scripts/run as a user runs it, over a build folder whose programs are these.
    const juce::File script (juce::String (KESTRUM_SOURCE_DIR) + "/scripts/run");
    const auto built = folder.getChildFile ("built");
    built.getChildFile ("host").createDirectory();
    // host/kestrum-host and plugin in the build folder are links to the built program and to the
    // bundle's parent folder, so the script runs the same program as the tests.
    ASSERT_EQ (::symlink (KESTRUM_HOST_EXE, built.getChildFile ("host/kestrum-host").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (juce::File (KESTRUM_BUNDLE_DIR).getParentDirectory().getFullPathName().toRawUTF8(),
                          built.getChildFile ("plugin").getFullPathName().toRawUTF8()), 0);
    built.getChildFile ("build.ninja").create();
    // What the script finds in this build folder: a build.ninja, a cache giving build type and
    // generator, and a .scripts-setup-done file.
    built.getChildFile ("CMakeCache.txt").replaceWithText ("CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\nCMAKE_GENERATOR:INTERNAL=Ninja\n");
    built.getChildFile (".scripts-setup-done").create();
    // Nothing to set up or build: a cmake that only says it was run stands in for the real one, so
    // a mistake found before the build is seen never to reach it.
    const auto tools = folder.getChildFile ("tools");
    tools.createDirectory();
    // This cmake only writes one line to stderr and exits with 0. A case whose absent text is
    // 'cmake' fails if the script ever called it.
    tools.getChildFile ("cmake").replaceWithText ("#!/bin/sh\necho \"cmake was run\" >&2\n", false, false, "\n");
    ASSERT_EQ (::chmod (tools.getChildFile ("cmake").getFullPathName().toRawUTF8(), 0755), 0);

    // The script's full path also appears in the hints that expected messages quote.
    const juce::String runScript = script.getFullPathName();
    // The script run through a link to it, as from ~/bin.
    const auto linkedScript = tools.getChildFile ("kestrum-run").getFullPathName();
    // kestrum-run is a symbolic link to the script inside tools, which goes first on PATH below.
    ASSERT_EQ (::symlink (runScript.toRawUTF8(), linkedScript.toRawUTF8()), 0);
    // Runs the script with bash. The first word picks the script by its path, or through the link
    // when it is 'kestrum-run'.
    const auto throughScript = [&] (juce::StringArray args)
    {
        args.set (0, args[0] == "kestrum-run" ? linkedScript : runScript);
        args.insert (0, "bash");
        // A redirection the line ends with is the shell's, as a user types it.
        if (args[args.size() - 1].endsWith ("&-"))
        {
            const auto redirection = args[args.size() - 1];
            args.remove (args.size() - 1);
            args.insert (0, "sh");
            args.insert (0, "exec \"$@\" " + redirection);
            args.insert (0, "-c");
            args.insert (0, "sh");
        }
        ::setenv ("BUILD_DIR", built.getFullPathName().toRawUTF8(), 1);
        const juce::String searchPath = ::getenv ("PATH");
        ::setenv ("PATH", (tools.getFullPathName() + ":" + searchPath).toRawUTF8(), 1);
        const auto r = runCommand (args, std::chrono::seconds (120));
        ::setenv ("PATH", searchPath.toRawUTF8(), 1);
        ::unsetenv ("BUILD_DIR");
        return r;
    };

    const juce::String key = path ("silence.wav");
    // A header with no data bytes: an input of 0 frames.
    const auto empty = wavBytes (3, 1, 32, 0, 0);
    ASSERT_TRUE (folder.getChildFile ("empty.wav").replaceWithData (empty.getData(), empty.getSize()));
    // At 8000 Hz the input holds frequencies up to 4000 Hz, below the preset's 5000 Hz band.
    const auto low = writeInput ("low.wav", 1, false, 8000.0, 0.5);
    // States whose host controls are no normalised values of the plug-in's parameters.
    const auto stateWith = [this] (const char* name, const char* controls)
    {
        // With no chunks, only the given controls can reach the plug-in.
        EXPECT_TRUE (folder.getChildFile (name).replaceWithText (juce::String ("{\"chunks\": [], \"controls\": ") + controls + "}"));
        return path (name);
    };
    // 'abc' is no number and is left out. 7.5 is clamped to 1, which the message gives as 20000
    // Hz, the top of Frequency's range. 'Frequency' is a name where a host id is wanted, so it is
    // left out.
    const auto notANumber = stateWith ("text.json", "{\"0\": \"abc\"}"), beyond = stateWith ("beyond.json", "{\"0\": 7.5}"),
               byName = stateWith ("name.json", "{\"Frequency\": 0.1}");
    // The two files a successful render with --report adds.
    const juce::StringArray rendered { "out.wav", "report.json" };
    // A recording holding what the plug-in cannot process: a sample beyond 100000 and a NaN.
    {
        AudioClip wild;
        wild.sampleRate = 48000.0;
        wild.buffer.setSize (2, 12000);
        for (int i = 0; i < wild.numFrames(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                wild.buffer.setSample (ch, i, 0.1f * (float) std::sin (i * 0.05));
        // 1.0e6 in channel 0 and a NaN in channel 1 make the 2 samples the message counts.
        wild.buffer.setSample (0, 3000, 1.0e6f);
        wild.buffer.setSample (1, 9000, std::numeric_limits<float>::quiet_NaN());
        ASSERT_EQ (writeFloatWavFile (folder.getChildFile ("wild.wav"), wild), "");
    }
    const auto wild = path ("wild.wav");
    {
        AudioClip oneWild;
        oneWild.sampleRate = 48000.0;
        oneWild.buffer.setSize (1, 12000);
        oneWild.buffer.clear();
        // A single NaN, so the message uses the singular '1 sample'.
        oneWild.buffer.setSample (0, 3000, std::numeric_limits<float>::quiet_NaN());
        ASSERT_EQ (writeFloatWavFile (folder.getChildFile ("onewild.wav"), oneWild), "");
    }
    // A folder of more names than an argument or the environment takes, the one meant among them.
    folder.getChildFile ("many").createDirectory();
    folder.getChildFile ("many/a.wav").replaceWithText ("a recording");
    // A 'z', 200 more and the index give names of 202 to 204 characters, some 200 kB of names
    // beside a.wav.
    for (int i = 0; i < 1000; ++i)
        folder.getChildFile ("many/z" + juce::String::repeatedString ("z", 200) + juce::String (i)).create();
    // 'long' 20 times plus '.wav' is 84 characters, shown cut wherever shownName cuts it.
    const auto longName = juce::String::repeatedString ("long", 20) + ".wav";
    const juce::String silenced = "the input holds 2 samples that are not a finite number or whose magnitude is 100000 or more: the plug-in silences each "
                                  "block of its engine that holds one";

    const struct
    {
        const char* name;
        juce::StringArray args; ///< of kestrum-host, or of scripts/run after "scripts/run"
        int exitCode;
        juce::StringArray said; ///< each on stdout or stderr; with a report, warnings are in it too
        juce::StringArray written = {}; ///< the files the run adds; every other file stays as it was
        // The output must never hold this text. The default, 'usage:', means no mistake prints the
        // full usage.
        const char* absent = "usage:";
    } cases[] = {
        { "a mistyped command", { "prams" }, 2,
          { "kestrum-host: unknown command 'prams'; did you mean 'params'?\n"
            "Try 'kestrum-host --help' for the commands and their usage.\n" } },
        { "a mistyped option", { "render", in, path ("out.wav"), "--blok", "64" }, 2,
          { "kestrum-host: unknown option '--blok'; did you mean '--block'?\nTry 'kestrum-host render --help' for its usage.\n" } },
        { "a one-letter option after the input", { "render", in, "-o" }, 2,
          { "kestrum-host: unknown option '-o' (a file whose name begins with '-' is given as './-o')\n" } },
        { "a one-letter option between the files", { "render", in, "-o", path ("out.wav") }, 2, { "unknown option '-o' (" } },
        { "a one-letter option before the files", { "render", "-i", in, path ("out.wav") }, 2, { "unknown option '-i' (" } },
        { "a one-letter option after the files", { "render", in, path ("out.wav"), "-v" }, 2, { "unknown option '-v' (" } },
        { "a misspelt option", { "render", in, path ("out.wav"), "--prset", "Smooth DeEsser" }, 2,
          { "unknown option '--prset'; did you mean '--preset'?" } },
        { "a preset name unquoted", { "render", in, path ("out.wav"), "--preset", "Smooth", "DeEsser" }, 2,
          { "a value with a space needs quotes: kestrum-host render " + in + " " + path ("out.wav") + " --preset 'Smooth DeEsser'\n" } },
        { "a parameter name unquoted", { "render", in, path ("out.wav"), "--set", "Stereo", "Mode=Sum/Diff" }, 2,
          { "--set wants NAME=VALUE, got 'Stereo'; a name with a space needs quotes: kestrum-host render " + in + " " + path ("out.wav")
            + " --set 'Stereo Mode=Sum/Diff'\n" } },
        { "the recording alone", { "render", in }, 2,
          { "got only '" + in + "', which exists; nothing was written. Name an output file: kestrum-host render " + in + " "
            + path ("in-kestrum.wav") + "\n" },
          {}, "--test-signal" },
        { "a preset given twice", { "render", in, path ("out.wav"), "--preset", "Smile", "--preset", "Smooth DeEsser", "--report", path ("report.json") }, 0,
          { "--preset is given two values ('Smile', then 'Smooth DeEsser'): the last one, 'Smooth DeEsser', is used", "preset \"Smooth DeEsser\" (1)" },
          rendered },
        { "a block size given twice", { "render", in, path ("out.wav"), "--block", "64", "--block", "128", "--report", path ("report.json") }, 0,
          { "--block is given two values ('64', then '128'): the last one, '128', is used", "Blocks of 128 frames" }, rendered },
        { "a control that is no number", { "render", in, path ("out.wav"), "--state-in", notANumber, "--report", path ("report.json") }, 0,
          { "the state in '" + notANumber + "': control 0 (Frequency) holds 'abc', which is no value from 0 to 1; it was left out" }, rendered },
        { "a control beyond 0 to 1", { "render", in, path ("out.wav"), "--state-in", beyond, "--report", path ("report.json") }, 0,
          { "the state in '" + beyond + "': control 0 (Frequency) holds 7.5, beyond 0 to 1; it was set to 1 (20000 Hz)" }, rendered },
        { "a control by a name", { "render", in, path ("out.wav"), "--state-in", byName, "--report", path ("report.json") }, 0,
          { "the state in '" + byName + "' has a control that names no parameter of the plug-in, left out: 'Frequency' "
            "(kestrum-host params lists their ids)" }, rendered },
        { "an input of no frames", { "render", path ("empty.wav"), path ("out.wav"), "--report", path ("report.json") }, 0,
          { "the input '" + path ("empty.wav") + "' holds no audio (0 frames): the output holds none either" }, rendered },
        { "an output named as an MP3", { "render", in, path ("out.mp3"), "--report", path ("report.json") }, 2,
          { "the output '" + path ("out.mp3") + "' does not end in .wav or .wave; nothing was written" } },
        { "an output named as an AIFF", { "render", in, path ("out.AIFF"), "--report", path ("report.json") }, 2,
          { "the output '" + path ("out.AIFF") + "' does not end in .wav or .wave; nothing was written" } },
        { "a band above the input's frequencies", { "render", low, path ("out.wav"), "--preset", "Smooth DeEsser", "--report", path ("report.json") }, 0,
          { "Frequency is 5000 Hz, above 4000 Hz, the highest frequency the input holds (half its sample rate): "
            "it lies beyond all of the input's sound" }, rendered },
        { "a band automated above them", { "render", low, path ("out.wav"), "--automate", "Frequency=6k@0.2", "--report", path ("report.json") }, 0,
          { "Frequency is set to 6000 Hz at times, above 4000 Hz" }, rendered },
        { "a preset number that does not exist", { "render", in, path ("out.wav"), "--preset", "11" }, 1,
          { "there is no preset number 11; the presets are numbered 0 to 10 (kestrum-host presets lists them)" } },
        { "a preset number far beyond", { "render", in, path ("out.wav"), "--preset", "123456" }, 1,
          { "there is no preset number 123456; the presets are numbered 0 to 10" } },
        { "a value with a space, unquoted", { "render", in, path ("out.wav"), "--set", "Frequency=5", "kHz" }, 2,
          { "got 'kHz' as well; a value with a space needs quotes: kestrum-host render " + in + " " + path ("out.wav")
            + " --set 'Frequency=5 kHz'\n" } },
        { "an unquoted value before the files", { "render", "--set", "Frequency=5", "kHz", in, path ("out.wav") }, 2,
          { "got 'kHz' as well; a value with a space needs quotes: kestrum-host render --set 'Frequency=5 kHz' " + in + " "
            + path ("out.wav") + "\n" } },
        { "a FLAC file", { "render", path ("song.flac"), path ("out.wav") }, 1,
          { "cannot read '" + path ("song.flac") + "': it is a FLAC file; kestrum-host reads only WAV files" } },
        { "an MP3 file with a tag", { "render", path ("song.mp3"), path ("out.wav") }, 1, { "it is an MP3 file; kestrum-host reads only WAV files" } },
        { "an MP3 file without one", { "render", path ("frames.mp3"), path ("out.wav") }, 1, { "it is an MP3 file" } },
        { "an AIFF sidechain", { "render", in, path ("out.wav"), "--sidechain", path ("song.aiff") }, 1,
          { "cannot read '" + path ("song.aiff") + "': it is an AIFF file; kestrum-host reads only WAV files" } },
        { "a parameter set twice", { "render", in, path ("out.wav"), "--set", "Frequency=5k", "--set", "freq= 6000", "--report", path ("report.json") }, 0,
          { "Frequency is given two values ('5k', then '6000'): the last one, 6000 Hz, is used" }, rendered },
        { "samples the plug-in silences", { "render", wild, path ("out.wav"), "--report", path ("report.json") }, 0, { silenced }, rendered },
        { "one sample the plug-in silences", { "render", path ("onewild.wav"), path ("out.wav"), "--report", path ("report.json") }, 0,
          { "the input holds 1 sample that is not a finite number or whose magnitude is 100000 or more" }, rendered },
        // With no recording at hand, as a newcomer trying the README's command.
        { "an input that is not there, none near its name", { "render", path ("vocal.wav"), path ("out.wav"), "--preset", "1" }, 1,
          { "cannot find '" + path ("vocal.wav") + "'. To render the built-in test signal into '" + path ("out.wav")
            + "' instead: kestrum-host render --test-signal " + path ("out.wav") + " --preset 1\n" } },
        { "samples the plug-in silences, bypassed", { "render", wild, path ("out.wav"), "--bypass", "--report", path ("report.json") }, 0, { silenced },
          rendered },
        { "a silent sidechain", { "render", in, path ("out.wav"), "--sidechain", key, "--report", path ("report.json") }, 0,
          { "the sidechain '" + key + "' is silent throughout: the detector hears nothing, so the band is not lowered" }, rendered },
        { "scripts/run with a mistyped command", { "scripts/run", "prams" }, 2,
          { "scripts/run: unknown command 'prams'; did you mean 'params'? the commands are describe, params, presets, help, --version and --editor" },
          {}, "cmake" },
        { "scripts/run with a mistyped long option", { "scripts/run", "--verison" }, 2,
          { "scripts/run: unknown option '--verison'; did you mean '--version'? the commands are" }, {}, "cmake" },
        { "scripts/run with an option and its value in one word", { "scripts/run", "--preset=Smooth DeEsser", in, path ("out.wav") }, 0,
          { "preset \"Smooth DeEsser\"" }, { "out.wav" } },
        { "scripts/run with a dash look-alike", { "scripts/run", juce::String::fromUTF8 ("\xe2\x80\x94" "bypass"), in, path ("out.wav") }, 2,
          { juce::String::fromUTF8 ("unknown option '\xe2\x80\x94" "bypass'; did you mean '--bypass'?") } },
        { "scripts/run with a mistyped command that has an extension", { "scripts/run", "prams.wav" }, 1,
          { "scripts/run: cannot find 'prams.wav', so it is neither an input nor a command; the commands are describe, params," }, {}, "cmake" },
        // A file that is not there is named as kestrum-host names it: status 1, a long name cut,
        // the one nearest to it found among any number of names.
        { "scripts/run with a long name that is not there", { "scripts/run", longName }, 1,
          { "scripts/run: cannot find '" + shownName (longName).text() + "', so it is neither an input nor a command" }, {}, "cmake" },
        { "scripts/run with a name close to one in a big folder", { "scripts/run", path ("many/b.wav") }, 1,
          { "scripts/run: cannot find '" + path ("many/b.wav") + "', so it is neither an input nor a command; did you mean '" + path ("many/a.wav") + "'?" },
          {}, "cmake" },
        { "scripts/run with a long option", { "scripts/run", "--" + longName }, 2,
          { "scripts/run: unknown option '" + shownName ("--" + longName).text() + "'" }, {}, "cmake" },
        // Run as kestrum-host is: a closed standard stream is said on the other, and nothing is done.
        { "scripts/run with standard error closed", { "scripts/run", "describe", "2>&-" }, 1,
          { "scripts/run: standard error is closed" }, {}, "manufacturer" },
        { "scripts/run with standard output closed", { "scripts/run", "describe", ">&-" }, 1,
          { "scripts/run: standard output is closed" }, {}, "cmake" },
        // Through a link to it, the script finds its checkout: its table of characters too.
        { "scripts/run through a link to it", { "kestrum-run", juce::String::fromUTF8 ("pr\xc3\xa9sets") }, 2,
          { juce::String::fromUTF8 ("scripts/run: unknown command 'pr\xc3\xa9sets'; did you mean 'presets'?") }, {}, "cmake" },
        { "scripts/run with a mistyped option", { "scripts/run", "--loud" }, 2,
          { "scripts/run: unknown option '--loud'; the commands are describe, params," }, {}, "cmake" },
        { "scripts/run with the recording alone", { "scripts/run", in }, 2,
          { "Name an output file: " + runScript + " render " + in + " " + path ("in-kestrum.wav") + "\nTry '" + runScript
            + " render --help' for its usage.\n" },
          {}, "--test-signal" },
        { "scripts/run with a mistyped option after the files", { "scripts/run", in, path ("out.wav"), "--blok", "64" }, 2,
          { "Try '" + runScript + " render --help' for its usage.\n" } },
        { "scripts/run with an unknown preset", { "scripts/run", in, path ("out.wav"), "--preset", "Smoothe" }, 1,
          { "(" + runScript + " presets lists them with their numbers)" } },
        { "scripts/run", { "scripts/run" }, 0, { "Output: " + built.getChildFile ("kestrum-render.wav").getFullPathName() + ": peak" } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The report and the case's own files are removed, so before holds none of them and after
        // gains only them.
        folder.getChildFile ("report.json").deleteFile();
        for (auto& file : c.written)
            folder.getChildFile (file).deleteFile();
        // The prepared build folder and tools are left out of both snapshots.
        const juce::StringArray scaffolding { "built", "tools" };
        const auto before = snapshot (folder, scaffolding);
        // Runs of the script are told apart by their first word.
        const bool script = c.args[0] == "scripts/run" || c.args[0] == "kestrum-run";
        const auto r = script ? throughScript (c.args) : run (c.args);

        EXPECT_EQ (r.exitCode, c.exitCode) << r.output;
        for (auto& said : c.said)
            EXPECT_TRUE (r.output.contains (said)) << r.output;
        EXPECT_FALSE (r.output.contains (c.absent)) << r.output;
        // indexOf equals lastIndexOf when 'Output: ' appears once, or not at all, when both are
        // -1.
        EXPECT_EQ (r.output.indexOf ("Output: "), r.output.lastIndexOf ("Output: ")) << "the output is named once";
        auto after = snapshot (folder, scaffolding);
        for (auto& file : c.written)
        {
            EXPECT_EQ (after.count (file.toStdString()), 1u) << file;
            after.erase (file.toStdString());
        }
        EXPECT_TRUE (after == before) << "every other file byte for byte as it was, and nothing else written";
        // A usage mistake from kestrum-host itself prints exactly two lines: the message and the
        // pointer to --help.
        if (c.exitCode == 2 && ! script)
        {
            EXPECT_EQ (juce::StringArray::fromLines (r.output.trimEnd()).size(), 2) << "one line and a pointer to --help";
        }
        // A report, when written, holds exactly one warning. It is also printed with the warning
        // prefix and starts with the case's first expected text.
        if (folder.getChildFile ("report.json").existsAsFile())
        {
            const auto warnings = juce::JSON::parse (folder.getChildFile ("report.json"))["warnings"];
            EXPECT_EQ (warnings.size(), 1) << r.output;
            if (warnings.size() == 1)
            {
                EXPECT_TRUE (r.output.contains ("kestrum-host: warning: " + warnings[0].toString()));
                EXPECT_TRUE (warnings[0].toString().startsWith (c.said[0]));
            }
        }
    }

    // A second user runs the script over the first one's build: told by name whose it is, before
    // setup or ninja would fail on it, the build left as it was.
    if (::geteuid() == 0)
    {
        // A ninja log whose content must be the same afterwards.
        built.getChildFile (".ninja_log").replaceWithText ("# ninja log v5\n", false, false, "\n");
        // 0755 lets the other user enter and read both folders but not write them.
        for (auto& f : { folder, built })
            ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), 0755), 0);
        ::setenv ("BUILD_DIR", built.getFullPathName().toRawUTF8(), 1);
        // setpriv sets real and effective user and group ids to 65534 and drops the supplementary
        // groups before bash runs the script.
        const auto r = runCommand ({ "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "bash", runScript, "describe" }, std::chrono::seconds (120));
        ::unsetenv ("BUILD_DIR");
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (r.output.contains ("scripts/run: cannot build in '" + built.getFullPathName() + "': '" + built.getFullPathName() + "' belongs to user "))
            << r.output;
        // The refusal comes before setup or the build, so ninja is never named.
        EXPECT_FALSE (r.output.contains ("ninja")) << r.output;
        EXPECT_EQ (built.getChildFile (".ninja_log").loadFileAsString(), juce::String ("# ninja log v5\n"));
    }

    // scripts/run's look at the first word knows every option of render.
    for (auto& line : juce::StringArray::fromLines (run ({ "render", "--help" }).output))
        if (line.startsWith ("  --"))
        {
            // The option is the first word of the trimmed help line.
            const auto option = line.trim().upToFirstOccurrenceOf (" ", false, false);
            // Each option alone must not be called unknown; any other complaint, such as a missing
            // value, does not fail this check.
            EXPECT_FALSE (throughScript ({ "scripts/run", option }).output.contains ("scripts/run: unknown option")) << option;
        }
}

TEST_F (KestrumHost, EveryMessageShowsANameValueOrWordEscapedAndNothingRaw)
{
    // Each message that names something the user gave or a file holds, run with each hostile name
    // in it: the name is shown in the one escaped form, and nothing of it reaches the terminal raw.
    const auto dir = pathBytes (folder);
    writeInput ("in.wav", 1, false, 48000.0, 0.2);
    writeInput ("key44.wav", 1, false, 44100.0, 0.2);
    writeInput ("short.wav", 1, false, 48000.0, 0.1);
    AudioClip silence;
    silence.sampleRate = 48000.0;
    silence.buffer.setSize (1, 9600);
    silence.buffer.clear();
    ASSERT_EQ (writeFloatWavFile (folder.getChildFile ("silent.wav"), silence), "");
    // A file's bytes, to be copied under a hostile name.
    const auto bytesOf = [this] (const char* name) { return fileBytes (folder.getChildFile (name)); };
    // claiming claims 9600 * 4 data bytes and holds 4800 * 4, which the message reads as 9600 and
    // 4800 frames.
    const auto empty = wavBytes (3, 1, 32, 0, 0), claiming = wavBytes (3, 1, 32, 9600 * 4, 4800 * 4);
    // A file of the name in the test's folder, holding bytes: its path.
    const auto place = [&dir] (const std::string& name, const std::string& bytes)
    {
        EXPECT_TRUE (std::ofstream (dir + "/" + name, std::ios::binary) << bytes);
        return dir + "/" + name;
    };
    const auto state = [] (const std::string& controls) { return "{\"chunks\": [], \"controls\": {" + controls + "}}"; };
    // The word as a JSON string, so it can be a control's name or text in a state file.
    const auto inJson = [] (const std::string& text) { return jsonText (stringOfBytes (text)).trim().toStdString(); };
    // in and out are absolute. Rows that place a file under dir expect the dir prefix in the
    // message, and rows that pass a bare word expect the word alone. In the 'near' row, dropping
    // dir, the slash and the first letter and putting 'N' in front gives a name one letter off the
    // placed file.
    const auto in = dir + "/in.wav", out = dir + "/out.wav";

    using Words = std::vector<std::string>;
    const struct
    {
        const char* message;
        const char *before, *after; ///< around the hostile part, in the word the message shows
        // args builds the command's words from the whole hostile word. said builds the expected
        // text from the word's shown form.
        std::function<Words (const std::string& word)> args;
        std::function<std::string (const std::string& shown)> said;
        bool inText = false; ///< the word is held in a text file, which holds only UTF-8
    } rows[] = {
        { "the summary's input", "in", ".wav", [&] (auto& w) { return Words { "render", place (w, bytesOf ("in.wav")), out }; },
          [&] (auto& s) { return "Input:  " + dir + "/" + s + ": peak"; } },
        { "the summary's output", "out", ".wav", [&] (auto& w) { return Words { "render", in, w }; },
          [&] (auto& s) { return "Output: " + dir + "/" + s + ": peak"; } },
        { "an input of no audio", "empty", ".wav",
          [&] (auto& w) { return Words { "render", place (w, { (const char*) empty.getData(), empty.getSize() }), out }; },
          [&] (auto& s) { return "the input '" + dir + "/" + s + "' holds no audio (0 frames)"; } },
        { "an input that claims more than it holds", "lie", ".wav",
          [&] (auto& w) { return Words { "render", place (w, { (const char*) claiming.getData(), claiming.getSize() }), out }; },
          [&] (auto& s) { return "'" + dir + "/" + s + "' claims 9600 frames but holds 4800"; } },
        { "a state that cannot be restored", "bad", ".json",
          [&] (auto& w) { return Words { "render", in, out, "--state-in", place (w, "{\"chunks\": 1, \"controls\": {}}") }; },
          [&] (auto& s) { return "cannot restore the state file '" + dir + "/" + s + "': it is not a kestrum-host state"; } },
        { "a state with a control of no parameter", "st", ".json",
          [&] (auto& w) { return Words { "render", in, out, "--state-in", place (w, state ("\"Frequency\": 0.1")) }; },
          [&] (auto& s) { return "the state in '" + dir + "/" + s + "' has a control that names no parameter of the plug-in"; } },
        { "the name of a control in a state", "x", "y",
          [&] (auto& w) { return Words { "render", in, out, "--state-in", place ("names.json", state (inJson (w) + ": 0.1")) }; },
          [&] (auto& s) { return "left out: '" + s + "'"; }, true },
        { "the text of a control in a state", "v", "w",
          [&] (auto& w) { return Words { "render", in, out, "--state-in", place ("texts.json", state ("\"0\": " + inJson (w))) }; },
          [&] (auto& s) { return "control 0 (Frequency) holds '" + s + "', which is no value from 0 to 1"; }, true },
        { "a sidechain at another rate", "key", ".wav",
          [&] (auto& w) { return Words { "render", in, out, "--sidechain", place (w, bytesOf ("key44.wav")) }; },
          [&] (auto& s) { return "the sidechain '" + dir + "/" + s + "' runs at 44100 Hz"; } },
        { "a silent sidechain", "quiet", ".wav", [&] (auto& w) { return Words { "render", in, out, "--sidechain", place (w, bytesOf ("silent.wav")) }; },
          [&] (auto& s) { return "the sidechain '" + dir + "/" + s + "' is silent throughout"; } },
        { "a shorter sidechain", "short", ".wav", [&] (auto& w) { return Words { "render", in, out, "--sidechain", place (w, bytesOf ("short.wav")) }; },
          [&] (auto& s) { return "the sidechain '" + dir + "/" + s + "' (0.10 s) is shorter than the input"; } },
        { "a sidechain not heard", "int", ".wav",
          [&] (auto& w) { return Words { "render", in, out, "--sidechain", place (w, bytesOf ("in.wav")), "--set", "Sidechain Source=Int" }; },
          [&] (auto& s) { return "the sidechain '" + dir + "/" + s + "' is not heard"; } },
        { "an unknown preset", "p", "q", [&] (auto& w) { return Words { "render", in, out, "--preset", w }; },
          [&] (auto& s) { return "unknown preset '" + s + "'; the presets are"; } },
        { "an unknown parameter", "q", "r", [&] (auto& w) { return Words { "render", in, out, "--set", w + "=1" }; },
          [&] (auto& s) { return "unknown parameter '" + s + "'; the parameters are"; } },
        { "a value a parameter cannot take", "r", "s", [&] (auto& w) { return Words { "render", in, out, "--set", "Range=" + w }; },
          [&] (auto& s) { return "Range cannot take the value '" + s + "'"; } },
        { "an input that is not there", "no", ".wav", [&] (auto& w) { return Words { "render", dir + "/" + w, out }; },
          [&] (auto& s) { return "cannot find '" + dir + "/" + s + "'"; } },
        { "the name nearest to it", "near", ".wav",
          [&] (auto& w) { return Words { "render", "N" + place (w, bytesOf ("in.wav")).substr (dir.size() + 2), out }; },
          [&] (auto& s) { return "did you mean '" + s + "'?"; } },
        { "an input that is no WAV file", "text", ".wav", [&] (auto& w) { return Words { "render", place (w, "not audio"), out }; },
          [&] (auto& s) { return "cannot read '" + dir + "/" + s + "' as a WAV file"; } },
        { "a state file that is not there", "none", ".json", [&] (auto& w) { return Words { "render", in, out, "--state-in", w }; },
          [&] (auto& s) { return "cannot find the state file '" + dir + "/" + s + "'"; } },
        { "an output's folder that is not there", "nodir", "x", [&] (auto& w) { return Words { "render", in, w + "/o.wav" }; },
          [&] (auto& s) { return "its folder does not exist ('" + s + "')"; } },
        { "a report that is a folder", "rep", "x",
          [&] (auto& w)
          {
              ::mkdir ((dir + "/" + w).c_str(), 0755);
              // The word names a folder relative to dir, where the program runs, so the message
              // shows it without dir.
              return Words { "render", in, out, "--report", w };
          },
          [&] (auto& s) { return "cannot write --report ('" + s + "'): it is a folder"; } },
        { "a bundle that is not there", "b", ".aaxplugin", [&] (auto& w) { return Words { "describe", "--bundle", w }; },
          [&] (auto& s) { return "cannot find the plug-in bundle ('" + s + "')"; } },
        { "a renamed bundle, whose library bears another name", "renamed", ".aaxplugin",
          [&] (auto& w)
          {
              ::mkdir ((dir + "/" + w).c_str(), 0755);
              // An empty folder with the bundle's ending, so no library is inside it.
              return Words { "describe", "--bundle", w };
          },
          [&] (auto& s)
          {
              // The message names where the library should be, starting from the bundle's path and
              // its Contents folder.
              return "cannot find the library of the plug-in bundle ('" + s + "'): a bundle's library bears the bundle's name, less its ending ('" + s
                   + "/Contents/";
          } },
        { "a link written through in a folder anyone may write", "open", "x",
          [&] (auto& w)
          {
              ::mkdir ((dir + "/" + w).c_str(), 0777);
              ::chmod ((dir + "/" + w).c_str(), 0777);
              ::symlink ("../elsewhere.json", (dir + "/" + w + "/r.json").c_str());
              // mkdir's mode is masked by the umask, so chmod sets 0777 afterwards. The folder has
              // no sticky bit, and the link r.json points out of it.
              return Words { "render", in, out, "--report", w + "/r.json" };
          },
          [&] (auto& s)
          { return "will not write --report ('" + s + "/r.json'): it is a symbolic link in a folder every user may write that lacks the sticky bit"; } },
        { "a link on the way to a written file", "way", "x",
          [&] (auto& w)
          {
              ::mkdir ((dir + "/open").c_str(), 0777);
              ::chmod ((dir + "/open").c_str(), 0777);
              ::symlink ("..", (dir + "/open/" + w).c_str());
              // Here the hostile name is the link itself, partway along the state's path, inside
              // the open folder.
              return Words { "render", in, out, "--state-out", "open/" + w + "/s.json" };
          },
          [&] (auto& s) { return "'open/" + s + "' is a symbolic link in a folder every user may write that lacks the sticky bit"; } },
        { "an output that is no WAV file", "o", ".mp3", [&] (auto& w) { return Words { "render", in, w }; },
          [&] (auto& s) { return "the output '" + s + "' does not end in .wav or .wave"; } },
        { "an unknown option", "--x", "y", [&] (auto& w) { return Words { "render", in, out, w }; },
          [&] (auto& s) { return "unknown option '" + s + "'"; } },
        { "an unknown command", "c", "d", [&] (auto& w) { return Words { w }; }, [&] (auto& s) { return "unknown command '" + s + "'"; } },
        { "a value that is no write", "v", "w", [&] (auto& w) { return Words { "render", in, out, "--set", w }; },
          [&] (auto& s) { return "--set wants NAME=VALUE, got '" + s + "'"; } },
        { "an option given twice", "p", "q", [&] (auto& w) { return Words { "render", in, out, "--preset", w, "--preset", "Smooth DeEsser" }; },
          [&] (auto& s) { return "--preset is given two values ('" + s + "', then 'Smooth DeEsser')"; } },
        // A hint is a command to paste: such a name is in bash's quotes, which read its escapes back.
        { "one file only, and the command that names an output", "solo", ".wav",
          [&] (auto& w) { return Words { "render", place (w, bytesOf ("in.wav")).substr (dir.size() + 1) }; },
          [&] (auto& s)
          {
              // The hint quotes each name in bash's $'...' form. The output name is the input's
              // less its last 4 characters, '.wav', plus '-kestrum.wav', so 'soloXY.wav' gives
              // 'soloXY-kestrum.wav'.
              return "got only '" + s + "', which exists; nothing was written. Name an output file: kestrum-host render $'" + s + "' $'"
                   + s.substr (0, s.size() - 4) + "-kestrum.wav'";
          } },
        { "the command kestrum-host is run by", "k", "h", [&] (auto& w) { return Words { "env", "KESTRUM_HOST_COMMAND=" + w, KESTRUM_HOST_EXE, "prams" }; },
          [&] (auto& s) { return "Try '" + s + " --help' for the commands"; } },
    };
    // Every row runs once for each hostile name, each time as a separate run of the program in
    // dir.
    for (auto& row : rows)
        for (auto& hostile : hostileNames())
        {
            // Rows whose word goes into a JSON text file take only the hostile names marked as
            // text.
            if (row.inText && ! hostile.text)
                continue;
            SCOPED_TRACE (juce::String (row.message) + ", " + hostile.what);
            // The program gets the raw hostile part; the expected message holds its shown form in
            // the same place.
            const auto word = row.before + hostile.part + row.after;
            juce::StringArray args;
            for (auto& a : row.args (word))
                args.add (stringOfBytes (a));
            // Rows starting with env already name the program after the variable; the rest get the
            // program's path first.
            if (args[0] != "env")
                args.insert (0, KESTRUM_HOST_EXE);
            const auto r = runProgramIn (dir, args);
            // The expected text is searched for in the raw output bytes.
            EXPECT_NE (r.bytes.find (row.said (row.before + hostile.shown + row.after)), std::string::npos) << r.bytes;
            // The output must hold no unescaped copy of the word.
            EXPECT_FALSE (showsRaw (r.bytes, word)) << r.bytes;
        }
}

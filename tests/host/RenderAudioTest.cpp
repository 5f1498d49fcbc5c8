// kestrum-host render through the real bundle, as a user runs it: what comes out of a mono or
// stereo input, a sidechain key, automation and bypass.
#include "support/KestrumHostFixture.h"
#include "support/WavFileWriting.h"

#include <cmath>

// For one and two channels, the output keeps the input's channel count, frame count and 48 kHz
// rate. The JSON report must hold each listed key, with values that agree with one another and
// with the preset.
TEST_F (KestrumHost, RendersMonoAndStereoThroughTheMatchingComponent)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels == 1 ? "mono" : "stereo");
        // The input is read back so its frame count and samples can be compared with the render's.
        const auto in = writeInput ("in.wav", channels);
        AudioClip input;
        ASSERT_EQ (readWavFileAt (juce::File (in), input), "");

        const auto out = render ({ in, "--preset", "Smooth DeEsser", "--report", path ("report.json") }, "out.wav");
        ASSERT_EQ (out.numChannels(), channels);
        ASSERT_EQ (out.numFrames(), input.numFrames());
        EXPECT_EQ (out.sampleRate, 48000.0);

        const auto reportText = folder.getChildFile ("report.json").loadFileAsString();
        // The report must use LF line endings only.
        EXPECT_FALSE (reportText.containsChar ('\r')) << "LF line ends";
        const auto report = juce::JSON::parse (reportText);
        for (auto* key : { "sampleRate", "quality", "latencySamples", "tailSeconds", "meter", "gainReductionDb", "input", "output",
                           "wallSeconds", "processSeconds", "realTimeFactor", "plugin", "preset", "parameters", "warnings", "notes" })
            EXPECT_TRUE (report.hasProperty (key)) << key;
        EXPECT_EQ (report["quality"].toString(), "Precise");
        EXPECT_EQ (report["plugin"]["name"].toString(), "VLM Kestrum");
        EXPECT_EQ (report["plugin"]["version"].toString(), "1.0.8");
        EXPECT_EQ (report["preset"].toString(), "Smooth DeEsser");
        EXPECT_EQ ((int) report["presetNumber"], 1);
        // The preset sets Range, which the report gives as display text with its unit.
        EXPECT_EQ (report["parameters"]["Range"].toString(), "-8.0 dB") << "the preset's value, in plain words";
        EXPECT_EQ (report["input"]["file"].toString(), in);
        EXPECT_EQ (report["output"]["file"].toString(), path ("out.wav"));
        EXPECT_GT ((double) report["processSeconds"], 0.0);
        // Processing time is part of the wall time, so it cannot exceed it.
        EXPECT_LE ((double) report["processSeconds"], (double) report["wallSeconds"]);
        // peakDbfs is 20 * log10 of the linear peak; a peak of 0.5, for instance, gives about
        // -6.02.
        EXPECT_NEAR ((double) report["output"]["peakDbfs"], 20.0 * std::log10 ((double) report["output"]["peak"]), 1e-9);
        EXPECT_GT ((double) report["gainReductionDb"]["max"], 3.0) << "on the whistle";
        EXPECT_EQ (report["warnings"].size(), 0) << reportText;
        EXPECT_GT ((double) report["meter"]["max"], 0.1) << "gain reduction on the whistle";
        const int latency = (int) report["latencySamples"];
        EXPECT_EQ (latency, 938) << "\"Precise\" at 48 kHz";
        // The reported tail equals the latency in seconds: 938 / 48000 is about 0.0195 s.
        EXPECT_NEAR ((double) report["tailSeconds"], latency / 48000.0, 1e-9);

        // Lined up by the latency: the whistle comes out turned down by most of the preset's
        // range (-8 dB), the noise between whistles hardly.
        const auto levelChange = [&] (double from, double to)
        {
            // Sums the squares of channel 0 over the window [section + from, section + to) s for
            // sections at 1.0, 1.5 and 2.0 s, reading the output latency frames later. It returns
            // the energy ratio in dB. For the whistle window 0.3 to 0.5 that covers 1.3-1.5,
            // 1.8-2.0 and 2.3-2.5 s, and frames 62400 to 72000 in the first.
            double in = 0.0, outSum = 0.0;
            for (double section = 1.0; section < 2.4; section += 0.5)
                for (int i = (int) ((section + from) * 48000.0); i < (int) ((section + to) * 48000.0); ++i)
                {
                    in += juce::square ((double) input.buffer.getSample (0, i));
                    outSum += juce::square ((double) out.buffer.getSample (0, i + latency));
                }
            return 10.0 * std::log10 (outSum / in);
        };
        const double whistle = levelChange (0.3, 0.5), between = levelChange (0.05, 0.25);
        EXPECT_LT (whistle, -5.0) << "the whistle is turned down";
        EXPECT_GT (whistle, -8.5) << "by no more than the range";
        EXPECT_GT (between, -2.0) << "the noise between whistles passes nearly unchanged";
    }
}

// The two renders differ only by one automation point on host id 8.
TEST_F (KestrumHost, AutomationChangesTheOutputFromItsTimeOn)
{
    const auto in = writeInput ("in.wav", 2);
    const auto steady = render ({ in, "--preset", "Smooth DeEsser" }, "steady.wav");
    // At 1.5 s the range goes from −8 dB to 0 dB: no more reduction.
    const auto automated = render ({ in, "--preset", "Smooth DeEsser", "--automate", "8=0.0@1.5" }, "automated.wav");

    // 1.5 s at 48 kHz is frame 72000.
    const int at = (int) (1.5 * 48000.0);
    // Before the write the outputs must match exactly, so the automation must not act before its
    // time.
    EXPECT_EQ (rmsDifference (steady, automated, 0, at), 0.0) << "identical before the write";
    // The comparison starts 4800 frames (0.1 s) after the write, well past the 938-frame latency,
    // and asks only that the outputs differ.
    EXPECT_GT (rmsDifference (steady, automated, at + 4800, steady.numFrames()), 0.001);
}

TEST_F (KestrumHost, SidechainAndHostBypassChangeTheOutput)
{
    const auto in = writeInput ("in.wav", 2);
    // The key whistles while the input does not: the band is turned down at other times.
    const auto key = writeInput ("key.wav", 1, true);
    const auto plain = render ({ in, "--preset", "Smooth DeEsser" }, "plain.wav");
    // Host id 14 set to Ext makes the key file feed the detector, so the output must differ from
    // the plain render.
    const auto keyed = render ({ in, "--preset", "Smooth DeEsser", "--set", "14=Ext", "--sidechain", key }, "keyed.wav");
    EXPECT_GT (rmsDifference (plain, keyed, 0, plain.numFrames()), 0.001);

    const auto bypassed = render ({ in, "--preset", "Smooth DeEsser", "--bypass", "--compensate" }, "bypassed.wav");
    AudioClip input;
    // The comparison leaves out 4800 frames at each end and allows an RMS difference of at most
    // 1e-4.
    ASSERT_EQ (readWavFileAt (juce::File (in), input), "");
    // Bypassed and with the latency dropped, the output is the input again.
    EXPECT_LT (rmsDifference (input, bypassed, 4800, input.numFrames() - 4800), 1e-4);
}

// Each case adds its options to one render of the preset. It checks that an expected warning is
// printed and is the report's only warning, and that an expected note is printed and is the
// report's only note. Where sameAs is given, it checks that the output equals the render that used
// the key or the one that ignored it.
TEST_F (KestrumHost, TheSidechainSourceAndTheKeyAgreeOrTheUserIsTold)
{
    const auto in = writeInput ("in.wav", 2);
    const auto key = writeInput ("key.wav", 1, true);
    // A one-channel key of 1.0 s at 48 kHz, against the input's 3.00 s.
    const auto shortKey = writeInput ("short.wav", 1, true, 48000.0, 1.0);
    const auto plain = render ({ in, "--preset", "Smooth DeEsser" }, "plain.wav");
    const auto keyed = render ({ in, "--preset", "Smooth DeEsser", "--set", "Sidechain Source=Ext", "--sidechain", key }, "keyed.wav");
    // The two references must differ, or the sameAs checks could not tell whether the key was
    // heard.
    ASSERT_FALSE (identical (plain, keyed));

    const struct
    {
        const char* name;
        juce::StringArray args;
        juce::String warning; ///< on stderr and in the report; empty for none
        juce::String note;
        // The render this case's output must equal, or null when the audio is not compared.
        const AudioClip* sameAs;
    } cases[] = {
        { "a key while nobody chose the source", { "--sidechain", key }, "",
          "Sidechain Source was Int; it was set to Ext, since a --sidechain file is given", &keyed },
        { "a key while the source is set to Int", { "--sidechain", key, "--set", "sidechain source=Int" },
          "the sidechain '" + key + "' is not heard: Sidechain Source is Int for the whole render", "", &plain },
        { "Ext without a key", { "--set", "Sidechain Source=Ext" },
          "Sidechain Source is Ext but no --sidechain file is given: the detector hears silence", "", nullptr },
        { "Ext from a time on without a key", { "--automate", "14=Ext@1" }, "Sidechain Source is Ext but no --sidechain file", "", nullptr },
        { "a key shorter than the input", { "--sidechain", shortKey },
          "the sidechain '" + shortKey + "' (1.00 s) is shorter than the input (3.00 s): after its end the detector hears silence",
          "Sidechain Source was Int; it was set to Ext", nullptr },
        { "an output beyond full scale", { "--set", "Output Gain=12 dB", "--set", "Range=0" }, "the output passes 0 dBFS: ", "", nullptr },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case writes out.wav and report.json over the previous case's files.
        juce::StringArray args { "render", in, path ("out.wav"), "--preset", "Smooth DeEsser", "--report", path ("report.json") };
        args.addArray (c.args);
        const auto r = run (args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto report = juce::JSON::parse (folder.getChildFile ("report.json"));
        const auto& warning = c.warning;
        const auto& note = c.note;

        // A warning line appears exactly when a warning is expected, and the report then holds
        // just that one.
        EXPECT_EQ (r.output.contains ("kestrum-host: warning: "), warning.isNotEmpty()) << r.output;
        EXPECT_EQ (report["warnings"].size(), warning.isNotEmpty() ? 1 : 0) << r.output;
        if (warning.isNotEmpty())
        {
            EXPECT_TRUE (r.output.contains ("kestrum-host: warning: " + warning)) << r.output;
            EXPECT_TRUE (report["warnings"][0].toString().startsWith (warning)) << report["warnings"][0].toString();
        }
        EXPECT_EQ (report["notes"].size(), note.isNotEmpty() ? 1 : 0) << r.output;
        if (note.isNotEmpty())
        {
            EXPECT_TRUE (r.output.contains ("kestrum-host: note: " + note)) << r.output;
            EXPECT_TRUE (report["notes"][0].toString().startsWith (note));
        }
        if (c.sameAs != nullptr)
        {
            AudioClip out;
            ASSERT_EQ (readWavFileAt (folder.getChildFile ("out.wav"), out), "");
            EXPECT_TRUE (identical (out, *c.sameAs)) << "the key is used exactly when the warning or note says so";
        }
    }
}

TEST_F (KestrumHost, TheBuiltInSignalRendersWithoutAnInput)
{
    // No input file is named: the built-in signal alone sets the output's shape, whatever the
    // block option and --offline.
    const auto out = render ({ "--test-signal", "--preset", "Smooth DeEsser", "--block", "random:300", "--offline" }, "out.wav");
    EXPECT_EQ (out.numChannels(), 2);
    // 480000 frames at 48 kHz is 10 s.
    EXPECT_EQ (out.numFrames(), 480000);
    EXPECT_EQ (out.sampleRate, 48000.0);
}

// Each header claims a data size the file does not hold. The render must finish within 30 s, say
// what was claimed and the 1024 frames held, render those frames, and report one warning.
TEST_F (KestrumHost, AHeaderThatClaimsMoreThanTheFileHoldsRendersWhatItHoldsAndSaysSo)
{
    const struct
    {
        const char* name;
        juce::uint32 claimed;
    } cases[] = {
        { "0xFFFFFFF0 bytes", 0xFFFFFFF0u },
        { "10 M frames", 40000000u },
        { "ten times its length", 40960u },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A 16-bit two-channel file holding 4096 data bytes: 4 bytes per frame give the 1024
        // frames expected. The claims are ten times that (40960 bytes), 40000000 bytes (10 M
        // frames) and 0xFFFFFFF0.
        const auto bytes = wavBytes (1, 2, 16, c.claimed, 4096);
        folder.getChildFile ("lying.wav").replaceWithData (bytes.getData(), bytes.getSize());
        // The run is bounded at 30 s and checked for timing out, so a read that waits for the
        // claimed size fails the test and does not hang it.
        const auto r = run ({ "render", path ("lying.wav"), path ("out.wav"), "--report", path ("report.json") }, std::chrono::seconds (30));
        EXPECT_FALSE (r.timedOut);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains ("warning: '" + path ("lying.wav") + "' claims")) << r.output;
        EXPECT_TRUE (r.output.contains ("holds 1024")) << r.output;

        AudioClip out;
        ASSERT_EQ (readWavFileAt (folder.getChildFile ("out.wav"), out), "");
        EXPECT_EQ (out.numFrames(), 1024);
        EXPECT_EQ (juce::JSON::parse (folder.getChildFile ("report.json"))["warnings"].size(), 1);
    }
}

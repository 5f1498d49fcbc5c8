// kestrum-host driving the real plug-in bundle, as a user runs it.
#include "AudioClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
struct HostRun
{
    int exitCode = -1;
    juce::String output; ///< stdout and stderr together
};

/** A folder of its own, also the home of the plug-in's settings files. */
class KestrumHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("kestrum-host");
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    HostRun run (juce::StringArray args) const
    {
        args.insert (0, KESTRUM_HOST_EXE);
        juce::ChildProcess process;
        HostRun result;
        if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return result;
        result.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (120000);
        result.exitCode = (int) process.getExitCode();
        return result;
    }

    /** Renders and reads the output back; fails the test on an error. */
    AudioClip render (juce::StringArray args, const char* outName) const
    {
        args.insert (0, "render");
        args.add (path (outName));
        const auto r = run (args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        AudioClip clip;
        EXPECT_EQ (readWavFile (folder.getChildFile (outName), clip), "");
        return clip;
    }

    /** 3 s of quiet noise with a 6 kHz whistle in the second half of every half second (the
        first half with whistleFirst). */
    juce::String writeInput (const char* name, int channels, bool whistleFirst = false, double rate = 48000.0) const
    {
        AudioClip clip;
        clip.sampleRate = rate;
        clip.buffer.setSize (channels, (int) (3.0 * rate));
        juce::Random random (7);
        for (int i = 0; i < clip.numFrames(); ++i)
        {
            const double t = i / rate;
            const bool whistle = (std::fmod (t, 0.5) >= 0.25) != whistleFirst;
            const double s = 0.05 * (random.nextDouble() * 2.0 - 1.0) + (whistle ? 0.3 * std::sin (2.0 * M_PI * 6000.0 * t) : 0.0);
            for (int ch = 0; ch < channels; ++ch)
                clip.buffer.setSample (ch, i, (float) s * (ch == 0 ? 1.0f : 0.8f));
        }
        EXPECT_EQ (writeFloatWavFile (folder.getChildFile (name), clip), "");
        return path (name);
    }

    juce::File folder;
};

double rmsDifference (const AudioClip& a, const AudioClip& b, int from, int to)
{
    double sum = 0.0;
    for (int ch = 0; ch < a.numChannels(); ++ch)
        for (int i = from; i < to; ++i)
        {
            const double d = a.buffer.getSample (ch, i) - b.buffer.getSample (ch, i);
            sum += d * d;
        }
    return std::sqrt (sum / (a.numChannels() * (double) (to - from)));
}

bool identical (const AudioClip& a, const AudioClip& b)
{
    if (a.numChannels() != b.numChannels() || a.numFrames() != b.numFrames())
        return false;
    for (int ch = 0; ch < a.numChannels(); ++ch)
        if (std::memcmp (a.buffer.getReadPointer (ch), b.buffer.getReadPointer (ch), sizeof (float) * (size_t) a.numFrames()) != 0)
            return false;
    return true;
}
} // namespace

TEST_F (KestrumHost, TheBundleIsLaidOutWithItsPageTable)
{
    const juce::File bundle (KESTRUM_BUNDLE_DIR);
    EXPECT_TRUE (bundle.getChildFile ("Contents").getChildFile (KESTRUM_BUNDLE_PLATFORM).getChildFile ("VLM Kestrum.so").existsAsFile());
    EXPECT_TRUE (bundle.getChildFile ("Contents/Resources/VLM Kestrum.xml").existsAsFile());
    EXPECT_NE (juce::parseXML (bundle.getChildFile ("Contents/Resources/VLM Kestrum.xml")), nullptr);
}

TEST_F (KestrumHost, DescribeShowsTheEffectItsComponentsMeterAndHostParameters)
{
    const auto r = run ({ "describe" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto description = juce::JSON::parse (r.output);
    ASSERT_TRUE (description.isObject()) << r.output;

    EXPECT_EQ (description["manufacturer"].toString(), "Velmora Labs");
    EXPECT_EQ ((int) description["packageVersion"], 65544);
    const auto effect = description["effects"][0];
    EXPECT_EQ (effect["names"].size(), 1);
    EXPECT_EQ (effect["names"][0].toString(), "VLM Kestrum");
    EXPECT_EQ ((int) effect["category"], 0x2001);
    EXPECT_EQ (effect["resources"][0]["file"].toString(), "VLM Kestrum.xml");

    const auto components = effect["components"];
    ASSERT_EQ (components.size(), 2);
    const char* expected[][3] = { { "Mono", "jcbb", "jybb" }, { "Stereo", "jccc", "jycc" } };
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (components[i]["input"].toString(), expected[i][0]);
        EXPECT_EQ (components[i]["output"].toString(), expected[i][0]);
        EXPECT_EQ (components[i]["nativeId"].toString(), expected[i][1]);
        EXPECT_EQ (components[i]["audioSuiteId"].toString(), expected[i][2]);
        EXPECT_TRUE ((bool) components[i]["sidechain"]);
    }

    ASSERT_EQ (effect["meters"].size(), 1);
    EXPECT_EQ (effect["meters"][0]["id"].toString(), "Metr");
    EXPECT_EQ ((int) effect["meters"][0]["properties"][0]["value"], 2) << "gain reduction";

    const auto parameters = effect["parameters"];
    ASSERT_EQ (parameters.size(), 23);
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ (parameters[i]["id"].toString(), juce::String (i));
    EXPECT_EQ (parameters[22]["id"].toString(), "MasterBypassID");

    EXPECT_EQ (parameters[0]["name"].toString(), "Frequency");
    EXPECT_EQ ((int) parameters[0]["steps"], 2048);
    EXPECT_EQ (parameters[0]["type"].toString(), "continuous");
    EXPECT_EQ (parameters[9]["name"].toString(), "Shape");
    EXPECT_EQ ((int) parameters[9]["steps"], 4);
    EXPECT_EQ (parameters[9]["type"].toString(), "discrete");
    EXPECT_FALSE ((bool) parameters[2]["automatable"]) << "the analyser switches are not automatable";

    EXPECT_TRUE (effect["programs"].getArray()->contains ("Smooth DeEsser"));
}

TEST_F (KestrumHost, RendersMonoAndStereoThroughTheMatchingComponent)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels == 1 ? "mono" : "stereo");
        const auto in = writeInput ("in.wav", channels);
        AudioClip input;
        ASSERT_EQ (readWavFile (juce::File (in), input), "");

        const auto out = render ({ in, "--preset", "Smooth DeEsser", "--report", path ("report.json") }, "out.wav");
        ASSERT_EQ (out.numChannels(), channels);
        ASSERT_EQ (out.numFrames(), input.numFrames());
        EXPECT_EQ (out.sampleRate, 48000.0);
        EXPECT_GT (out.buffer.getRMSLevel (0, 0, out.numFrames()), 0.01f);
        EXPECT_GT (rmsDifference (input, out, 0, out.numFrames()), 0.001) << "the whistle is turned down";

        const auto report = juce::JSON::parse (folder.getChildFile ("report.json"));
        for (auto* key : { "sampleRate", "quality", "latencySamples", "tailSeconds", "meter", "input", "output",
                           "wallSeconds", "realTimeFactor" })
            EXPECT_TRUE (report.hasProperty (key)) << key;
        EXPECT_EQ (report["quality"].toString(), "Precise");
        EXPECT_GT ((double) report["meter"]["max"], 0.1) << "gain reduction on the whistle";
        EXPECT_GE ((int) report["latencySamples"], 0);
        EXPECT_NEAR ((double) report["tailSeconds"], (int) report["latencySamples"] / 48000.0, 1e-9);
        EXPECT_GT ((double) report["realTimeFactor"], 0.0);
    }
}

TEST_F (KestrumHost, AutomationChangesTheOutputFromItsTimeOn)
{
    const auto in = writeInput ("in.wav", 2);
    const auto steady = render ({ in, "--preset", "Smooth DeEsser" }, "steady.wav");
    // At 1.5 s the range goes from −8 dB to 0 dB: no more reduction.
    const auto automated = render ({ in, "--preset", "Smooth DeEsser", "--automate", "8=0.0@1.5" }, "automated.wav");

    const int at = (int) (1.5 * 48000.0);
    EXPECT_EQ (rmsDifference (steady, automated, 0, at), 0.0) << "identical before the write";
    EXPECT_GT (rmsDifference (steady, automated, at + 4800, steady.numFrames()), 0.001);
}

TEST_F (KestrumHost, SidechainAndHostBypassChangeTheOutput)
{
    const auto in = writeInput ("in.wav", 2);
    // The key whistles while the input does not: the band is turned down at other times.
    const auto key = writeInput ("key.wav", 1, true);
    const auto plain = render ({ in, "--preset", "Smooth DeEsser" }, "plain.wav");
    const auto keyed = render ({ in, "--preset", "Smooth DeEsser", "--set", "14=Ext", "--sidechain", key }, "keyed.wav");
    EXPECT_GT (rmsDifference (plain, keyed, 0, plain.numFrames()), 0.001);

    const auto bypassed = render ({ in, "--preset", "Smooth DeEsser", "--bypass", "--compensate" }, "bypassed.wav");
    AudioClip input;
    ASSERT_EQ (readWavFile (juce::File (in), input), "");
    // Bypassed and with the latency dropped, the output is the input again.
    EXPECT_LT (rmsDifference (input, bypassed, 4800, input.numFrames() - 4800), 1e-4);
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

TEST_F (KestrumHost, EveryErrorIsNamedAndLeavesNoOutput)
{
    const auto in = writeInput ("in.wav", 2);
    folder.getChildFile ("text.wav").replaceWithText ("not audio");
    AudioClip three;
    three.sampleRate = 48000.0;
    three.buffer.setSize (3, 480);
    three.buffer.clear();
    ASSERT_EQ (writeFloatWavFile (folder.getChildFile ("three.wav"), three), "");

    const struct
    {
        juce::StringArray args;
        const char* message;
    } cases[] = {
        { { path ("missing.wav") }, "cannot find" },
        { { path ("text.wav") }, "cannot read" },
        { { path ("three.wav") }, "unsupported channel count" },
        { { in, "--sidechain", path ("three.wav") }, "unsupported channel count" },
        { { in, "--sidechain", path ("missing.wav") }, "cannot find" },
        { { in, "--set", "99=1" }, "unknown parameter id '99'" },
        { { in, "--set", "0=loud" }, "cannot read the value 'loud'" },
        { { in, "--automate", "Z=1@1" }, "unknown parameter id 'Z'" },
        { { in, "--preset", "No Such Preset" }, "unknown preset" },
        { { in, "--state-in", path ("missing.json") }, "cannot find the state file" },
        { { in, "--state-in", path ("text.wav") }, "cannot read the state file" },
        { { in, "--bundle", path ("nowhere.aaxplugin") }, "cannot find the plug-in bundle" },
        { { in, "--block", "0" }, "--block wants a size" },
    };
    for (auto& c : cases)
    {
        auto args = c.args;
        args.insert (0, "render");
        args.add (path ("out.wav"));
        const auto r = run (args);
        SCOPED_TRACE (args.joinIntoString (" "));
        EXPECT_NE (r.exitCode, 0);
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
        EXPECT_FALSE (folder.getChildFile ("out.wav.partial").exists());
    }
}

TEST_F (KestrumHost, TheBuiltInSignalRendersWithoutAnInput)
{
    const auto out = render ({ "--preset", "Smooth DeEsser", "--block", "random:300", "--offline" }, "out.wav");
    EXPECT_EQ (out.numChannels(), 2);
    EXPECT_EQ (out.numFrames(), 480000);
    EXPECT_EQ (out.sampleRate, 48000.0);
}

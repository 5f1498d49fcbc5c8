// How kestrum-host render renders: block sizes, the offline bounce and the quality each part of
// a render had, as the output and the report show them.
#include "support/KestrumHostFixture.h"

#include <cmath>
#include <cstdio>
#include <vector>

TEST_F (KestrumHost, BlockChoicesRenderAlikeAndTheReportSaysHowItWasMade)
{
    // A plug-in that prepares itself again in the middle of a render drops what its delays hold:
    // the output fell silent for the latency (938 frames) wherever a block larger than every one
    // before it came. A hole differs by the signal itself. The plug-in cuts every block into
    // chunks of 32 frames, and its core sets the gain's speed anew for each piece of a chunk from
    // the loudest moment in it, which counts while the level lies between -60 and -30 dB: blocks
    // of a multiple of 32 frames render bit for bit alike, others let a de-esser lower its band at
    // slightly other moments. How far that goes depends on how long the level stays there; the
    // noise here sits near -30 dB. With Range at 0 dB ("Default") nothing is lowered and every
    // block choice renders alike. Printed: each render's difference from blocks of 512 frames.
    const auto in = writeInput ("in.wav", 2);
    const double bitForBit = INFINITY;
    struct Choice
    {
        const char* block;
        double belowPeakDb;   // the largest difference allowed, in dB below the peak
    };
    const struct
    {
        const char* signal;
        juce::StringArray input;
        const char* preset;
        std::vector<Choice> choices;
    } renders[] = {
        { "noise with a whistle", { in }, "Default",
          { { "1", bitForBit }, { "31", bitForBit }, { "441", bitForBit }, { "65536", bitForBit }, { "random:2048", bitForBit },
            { "random:4096", bitForBit } } },
        { "noise with a whistle", { in }, "Smooth DeEsser",
          { { "32", bitForBit }, { "96", bitForBit }, { "4096", bitForBit }, { "65536", bitForBit }, { "1", 25.0 }, { "16", 25.0 },
            { "31", 40.0 }, { "100", 40.0 }, { "441", 40.0 }, { "random:64", 40.0 }, { "random:2048", 40.0 }, { "random:4096", 40.0 } } },
        { "the built-in test signal", { "--test-signal" }, "Smooth DeEsser",
          { { "32", bitForBit }, { "4096", bitForBit }, { "1", 70.0 }, { "31", 70.0 }, { "441", 70.0 }, { "random:4096", 70.0 } } },
    };
    for (const auto& r : renders)
    {
        SCOPED_TRACE (juce::String (r.signal) + ", " + r.preset);
        auto renderIn = [&] (const char* block, const char* outName) {
            auto args = r.input;
            args.addArray (juce::StringArray { "--preset", r.preset, "--compensate", "--block", block });
            return render (args, outName);
        };
        const auto reference = renderIn ("512", "512.wav");
        float peak = 0.0f;
        for (int ch = 0; ch < reference.numChannels(); ++ch)
            peak = std::max (peak, reference.buffer.getMagnitude (ch, 0, reference.numFrames()));
        ASSERT_GT (peak, 0.1f);

        for (const auto& choice : r.choices)
        {
            SCOPED_TRACE (choice.block);
            const auto out = renderIn (choice.block, "out.wav");
            ASSERT_EQ (out.numFrames(), reference.numFrames());
            float largest = 0.0f;
            int hole = 0, longestHole = 0;
            for (int i = 0; i < out.numFrames(); ++i)
            {
                bool silent = true;
                for (int ch = 0; ch < out.numChannels(); ++ch)
                {
                    largest = std::max (largest, std::abs (out.buffer.getSample (ch, i) - reference.buffer.getSample (ch, i)));
                    silent = silent && out.buffer.getSample (ch, i) == 0.0f && reference.buffer.getSample (ch, i) != 0.0f;
                }
                hole = silent ? hole + 1 : 0;
                longestHole = std::max (longestHole, hole);
            }
            const double belowPeakDb = -20.0 * std::log10 (largest / peak);
            std::printf ("%s, \"%s\", --block %s: %s\n", r.signal, r.preset, choice.block,
                         largest == 0.0f ? "bit for bit" : (juce::String (belowPeakDb, 1) + " dB below the peak").toRawUTF8());
            EXPECT_LT (longestHole, 32) << "frames of sound missing in a row";
            EXPECT_GE (belowPeakDb, choice.belowPeakDb);
        }
    }

    const struct
    {
        juce::StringArray args;
        int blockSize;
        bool random, offline, compensate;
        const char* words;
    } reports[] = {
        { {}, 512, false, false, false, "Blocks of 512 frames, in real time, latency kept in the output." },
        { { "--block", "random:4096", "--offline", "--compensate" }, 4096, true, true, true,
          "Blocks of 1 to 4096 frames, an offline bounce, latency dropped and the tail rendered." },
    };
    for (auto& r : reports)
    {
        SCOPED_TRACE (r.args.joinIntoString (" "));
        const auto [result, report] = runReported (in, r.args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains (r.words)) << result.output;
        EXPECT_EQ ((int) report["blockSize"], r.blockSize);
        EXPECT_EQ ((bool) report["randomBlocks"], r.random);
        EXPECT_EQ ((bool) report["offline"], r.offline);
        EXPECT_EQ ((bool) report["compensate"], r.compensate);
        EXPECT_EQ (report["renderedHow"].toString(), r.words) << "the plain words in the report too";
        // What an offline bounce changes is the plug-in's to decide; the report says what that is.
        EXPECT_EQ (report["notes"].size(), r.offline ? 1 : 0);
        EXPECT_EQ (result.output.contains ("kestrum-host: note: rendered as an offline bounce at the quality Precision shows, Precise, as the "
                                           "plug-in's preference \"Highest quality rendering\" is off; with it on, the bounce would begin at Insane"),
                   r.offline) << result.output;
    }
}

TEST_F (KestrumHost, TheReportNamesTheQualityThatRendered)
{
    // The plug-in's preference "Highest quality rendering" makes an offline bounce render at
    // Insane, whatever Precision shows; Insane's latency tells which one rendered.
    const auto in = writeInput ("in.wav", 2, false, 48000.0, 0.5);
    const auto settings = folder.getChildFile (".config/Velmora Labs/VLM Kestrum.conf");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    const struct
    {
        const char* preference;
        juce::StringArray args;
        const char* quality;
        int latency;
        juce::String note; ///< empty for none
    } cases[] = {
        { "yes", { "--offline" }, "Insane", 941,
          "rendered as an offline bounce at Insane, not at the quality Precision shows, Precise: the plug-in's preference "
          "\"Highest quality rendering\" is on" },
        { "yes", { "--offline", "--set", "Precision=Eco" }, "Insane", 941, "rendered as an offline bounce at Insane, not at the quality Precision shows, Eco" },
        { "yes", {}, "Precise", 938, "" },
        { "no", { "--offline" }, "Precise", 938,
          "rendered as an offline bounce at the quality Precision shows, Precise, as the plug-in's preference \"Highest quality rendering\" is off; "
          "with it on, the bounce would begin at Insane" },
    };
    for (auto& c : cases)
    {
        juce::StringArray args { "render", in, path ("out.wav"), "--report", path ("report.json") };
        args.addArray (c.args);
        SCOPED_TRACE (juce::String (c.preference) + ": " + args.joinIntoString (" "));
        ASSERT_TRUE (settings.replaceWithText (juce::String ("<VelmoraLabs><rendering always_highest_quality=\"") + c.preference
                                               + "\"/></VelmoraLabs>"));
        const auto r = run (args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains (juce::String ("at 48000 Hz in quality ") + c.quality + " with")) << r.output;
        const auto report = juce::JSON::parse (folder.getChildFile ("report.json"));
        EXPECT_EQ (report["quality"].toString(), c.quality);
        EXPECT_EQ ((int) report["latencySamples"], c.latency);
        EXPECT_EQ (report["notes"].size(), c.note.isNotEmpty() ? 1 : 0);
        EXPECT_TRUE (c.note.isEmpty() || report["notes"][0].toString().startsWith (c.note)) << report["notes"][0].toString();
    }
}

TEST_F (KestrumHost, AnOfflineBounceBeginsAtItsPreferredQualityAndTheReportNamesEachQuality)
{
    // With "Highest quality rendering" on, an offline bounce is prepared at Insane whatever
    // Precision shows; Precision automated during it takes effect from then on. Either way the
    // report names each quality with the time it took over, and its latency.
    const auto in = writeInput ("in.wav", 2, false, 48000.0, 0.5);
    const auto settings = folder.getChildFile (".config/Velmora Labs/VLM Kestrum.conf");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    const auto prefer = [&] (const char* preference) {
        return settings.replaceWithText (juce::String ("<VelmoraLabs><rendering always_highest_quality=\"") + preference + "\"/></VelmoraLabs>");
    };
    const juce::StringArray automated { "render", in, path ("automated.wav"), "--offline", "--automate", "Precision=Eco@0.25",
                                        "--report", path ("report.json") };
    // The write at 0.25 s takes over in the block it falls in: blocks of 512 frames at 48 kHz.
    const auto expectTakenOver = [] (const juce::var& span) {
        const double from = span["fromSeconds"];
        EXPECT_GE (from, 0.25);
        EXPECT_LE (from, 0.25 + 512.0 * 4 / 48000.0);
        return juce::String (from, 2) + " s";
    };

    ASSERT_TRUE (prefer ("yes"));
    auto r = run ({ "render", in, path ("still.wav"), "--offline", "--report", path ("report.json") });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    auto report = juce::JSON::parse (folder.getChildFile ("report.json"));
    EXPECT_EQ (report["quality"].toString(), "Insane");
    EXPECT_EQ ((int) report["latencySamples"], 941);
    ASSERT_EQ (report["qualities"].size(), 1) << juce::JSON::toString (report["qualities"]);
    ASSERT_EQ (report["notes"].size(), 1);
    EXPECT_EQ (report["notes"][0].toString(), "rendered as an offline bounce at Insane, not at the quality Precision shows, Precise: "
                                              "the plug-in's preference \"Highest quality rendering\" is on");

    r = run (automated);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    report = juce::JSON::parse (folder.getChildFile ("report.json"));
    EXPECT_EQ (report["quality"].toString(), "Insane") << "as the render began";
    EXPECT_EQ ((int) report["latencySamples"], 941);
    auto qualities = report["qualities"];
    ASSERT_EQ (qualities.size(), 2) << juce::JSON::toString (qualities);
    EXPECT_EQ (qualities[0]["quality"].toString(), "Insane");
    EXPECT_EQ ((int) qualities[0]["latencySamples"], 941);
    EXPECT_EQ (qualities[1]["quality"].toString(), "Eco");
    EXPECT_EQ ((int) qualities[1]["latencySamples"], 925);
    auto at = expectTakenOver (qualities[1]);
    EXPECT_TRUE (r.output.contains ("at 48000 Hz in quality Insane, then Eco from " + at + ", with")) << r.output;
    ASSERT_EQ (report["notes"].size(), 1);
    EXPECT_EQ (report["notes"][0].toString(), "rendered as an offline bounce that began at Insane, not at the quality Precision showed, "
                                              "Precise, as the plug-in's preference \"Highest quality rendering\" is on; Precision's "
                                              "changes during it took effect: Insane, then Eco from " + at);

    ASSERT_TRUE (prefer ("no"));
    r = run (automated);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    report = juce::JSON::parse (folder.getChildFile ("report.json"));
    EXPECT_EQ (report["quality"].toString(), "Precise") << "as the render began";
    EXPECT_EQ ((int) report["latencySamples"], 938);
    qualities = report["qualities"];
    ASSERT_EQ (qualities.size(), 2) << juce::JSON::toString (qualities);
    EXPECT_EQ (qualities[0]["quality"].toString(), "Precise");
    EXPECT_EQ ((double) qualities[0]["fromSeconds"], 0.0);
    EXPECT_EQ ((int) qualities[0]["latencySamples"], 938);
    EXPECT_EQ (qualities[1]["quality"].toString(), "Eco");
    EXPECT_EQ ((int) qualities[1]["latencySamples"], 925);
    at = expectTakenOver (qualities[1]);
    EXPECT_TRUE (r.output.contains ("at 48000 Hz in quality Precise, then Eco from " + at + ", with")) << r.output;
    EXPECT_TRUE (r.output.contains ("Latency: 938 samples, 925 from " + at + "; tail")) << r.output;
    EXPECT_TRUE (r.output.contains ("note: rendered as an offline bounce at the quality Precision shows, Precise, then Eco from 0.25 s, as the "
                                    "plug-in's preference \"Highest quality rendering\" is off; with it on, the bounce would begin at Insane\n"))
        << r.output;

    // Where Precision shows the highest quality as the bounce begins, the preference changes
    // nothing, whatever Precision does later: nothing is said of it.
    ASSERT_TRUE (prefer ("yes"));
    auto fromInsane = automated;
    fromInsane.addArray ({ "--set", "Precision=Insane" });
    r = run (fromInsane);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    report = juce::JSON::parse (folder.getChildFile ("report.json"));
    EXPECT_EQ (report["notes"].size(), 0) << juce::JSON::toString (report["notes"]);
}

// kestrum-host render's parameters and presets: named as params and presets list them, read as
// the editor reads them, and the values the render began with in its report and host controls.
#include "support/KestrumHostFixture.h"

#include <cmath>

// Three renders name the same settings by display name, by state id and by host id, and must
// produce identical audio.
TEST_F (KestrumHost, ParametersAreSetByNameStateIdOrHostId)
{
    const auto in = writeInput ("in.wav", 2);
    // --automate takes "name=value@seconds": here Output Gain moves to -6 at 1.5 s.
    const auto byName = render ({ in, "--set", "Precision=Insane", "--set", "stereo mode=Sum/Diff", "--automate",
                                  "Output Gain=-6@1.5", "--report", path ("report.json") },
                                "name.wav");
    EXPECT_EQ (juce::JSON::parse (folder.getChildFile ("report.json"))["quality"].toString(), "Insane");
    // The state ids, case, spaces around the value and a unit after it are all accepted.
    const auto byStateId = render ({ in, "--set", "precision= insane", "--set", "stereoMode=sum/diff", "--automate",
                                     "outputgain=-6 dB@1.5" },
                                   "state.wav");
    // Host ids 12, 13 and 17 must name the same three parameters, which the identical comparisons
    // below check.
    const auto byHostId = render ({ in, "--set", "12=Insane", "--set", "13=Sum/Diff", "--automate", "17=-6.0@1.5" }, "host.wav");
    EXPECT_TRUE (identical (byName, byStateId));
    EXPECT_TRUE (identical (byName, byHostId));
    // plain leaves out the stereo mode and the gain automation, so its difference shows that those
    // settings took effect.
    const auto plain = render ({ in, "--set", "Precision=Insane" }, "plain.wav");
    EXPECT_FALSE (identical (byName, plain));

    // A value beyond the range is clamped to the nearest end with a warning, and the render still
    // succeeds.
    const auto clamped = run ({ "render", in, path ("clamped.wav"), "--set", "Frequency=50000" });
    EXPECT_EQ (clamped.exitCode, 0) << clamped.output;
    EXPECT_TRUE (clamped.output.contains ("warning: Frequency 50000 is beyond its range 20 .. 20000; it was set to 20000"))
        << clamped.output;

    const struct
    {
        const char* set;
        const char* message;
    } errors[] = {
        { "Loudness=1", "unknown parameter 'Loudness'; the parameters are Frequency, Bypass," },
        { "Output Gain=0x10", "Output Gain cannot take the value '0x10'; it takes a number from -12.0 dB to 12.0 dB" },
        { "Range=-6 Hz", "Range cannot take the value '-6 Hz'" },
        { "Precision=2", "Precision cannot take the value '2'; it takes one of Eco, Precise, Insane" },
        { "Precision=Ultra", "it takes one of Eco, Precise, Insane" },
    };
    // Each bad value must fail with exit code 1 and its message, and leave no bad.wav behind.
    for (auto& e : errors)
    {
        const auto r = run ({ "render", in, path ("bad.wav"), "--set", e.set });
        EXPECT_EQ (r.exitCode, 1) << e.set;
        EXPECT_TRUE (r.output.contains (e.message)) << r.output;
        EXPECT_FALSE (folder.getChildFile ("bad.wav").exists());
    }

    // A value of 100,000 digits must be refused with an error under 400 characters, so the value
    // is shortened in the message.
    const auto huge = run ({ "render", in, path ("bad.wav"), "--set", "Range=" + juce::String::repeatedString ("7", 100000) });
    EXPECT_EQ (huge.exitCode, 1);
    EXPECT_LT (huge.output.length(), 400) << "the value is shortened in the error";
}

TEST_F (KestrumHost, ValuesAreReadAsTheEditorsTextBoxesReadThem)
{
    const auto in = writeInput ("in.wav", 1, false, 48000.0, 0.1);
    const struct
    {
        const char* set;
        const char* parameter;
        const char* shown; ///< in the report's parameters
    } cases[] = {
        { "Frequency=5k", "Frequency", "5000 Hz" },
        { "Frequency=5 kHz", "Frequency", "5000 Hz" },
        { "freq=6,5K", "Frequency", "6500 Hz" },
        { "Frequency=250 Hz", "Frequency", "250 Hz" },
        { "Range=-6 dB", "Range", "-6.0 dB" },
        { "Output Gain=+1.5dB", "Output Gain", "1.5 dB" },
        { "Target Slope=5.5 dB/Oct", "Target Slope", "5.5 dB/Oct" },
        { "Filtered Energy Factor=150 %", "Filtered Energy Factor", "150 %" },
    };
    // "5k" and "6,5K" show a k suffix times 1000 and a comma read as a decimal point: 6,5K gives
    // 6.5 × 1000, shown as "6500 Hz". "freq" is accepted for Frequency.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.set);
        const auto r = run ({ "render", in, path ("out.wav"), "--set", c.set, "--report", path ("report.json") });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        // Each value lies within its range, so a warning would mean it was misread.
        EXPECT_FALSE (r.output.contains ("warning")) << r.output;
        EXPECT_EQ (juce::JSON::parse (folder.getChildFile ("report.json"))["parameters"][c.parameter].toString(), c.shown);
    }
}

TEST_F (KestrumHost, TheReportShowsThePresetAndValuesTheFirstSampleRenderedWith)
{
    const auto in = writeInput ("in.wav", 2, false, 48000.0, 0.5);
    // Makes state.json at preset 3 with Range -3, for the --state-in case to restore.
    ASSERT_EQ (run ({ "render", in, path ("out.wav"), "--preset", "3", "--set", "Range=-3", "--state-out", path ("state.json") }).exitCode, 0);
    const auto never = juce::String ("--automate Range at 0.50 s comes at or after the end of the input (0.50 s): ");
    const struct
    {
        juce::StringArray args;
        const char* range;
        const char* preset;
        int presetNumber;
        juce::String warning; ///< empty for none
    } cases[] = {
        { {}, "0.0 dB", "Default", 0, "" },
        { { "--automate", "Range=-6@0" }, "-6.0 dB", "Default", 0, "" },
        { { "--state-in", path ("state.json") }, "-3.0 dB", "Sunset", 3, "" },
        { { "--automate", "Range=-6@0.5" }, "0.0 dB", "Default", 0, never + "the render ends before it, so it is never applied" },
        { { "--compensate", "--automate", "Range=-6@0.5" }, "0.0 dB", "Default", 0,
          never + "it reaches only the output's last 938 frames, still in the plug-in as the input ends (--compensate)" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        // runReported gives both the run's result and the parsed report.
        const auto [r, report] = runReported (in, c.args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_EQ (report["parameters"]["Range"].toString(), juce::String (c.range));
        EXPECT_EQ (report["preset"].toString(), juce::String (c.preset));
        EXPECT_EQ ((int) report["presetNumber"], c.presetNumber);
        // The console names the preset and its number too, for example `, preset "Sunset" (3).`
        EXPECT_TRUE (r.output.contains (juce::String (", preset \"") + c.preset + "\" (" + juce::String (c.presetNumber) + ").")) << r.output;
        // Exactly one warning where a case expects one and none otherwise, so no extra warning
        // goes unnoticed.
        ASSERT_EQ (report["warnings"].size(), c.warning.isEmpty() ? 0 : 1) << r.output;
        if (c.warning.isNotEmpty())
        {
            EXPECT_EQ (report["warnings"][0].toString(), c.warning);
            EXPECT_TRUE (r.output.contains ("kestrum-host: warning: " + c.warning)) << r.output;
        }
    }
}

TEST_F (KestrumHost, TheHostsControlsFollowAProgramChangeAndAChunkRestore)
{
    const auto in = writeInput ("in.wav", 2);
    // Reads report.json afresh on each call, after each render.
    const auto report = [this] { return juce::JSON::parse (folder.getChildFile ("report.json")); };
    // Maps Hz onto 0 to 1 on a log scale: log(hz / 20) / log(1000). So 20 Hz gives 0, 20,000 Hz
    // gives 1, and 680 Hz gives log 34 / log 1000 ≈ 0.5105.
    const auto normalisedFrequency = [] (double hz) { return std::log (hz / 20.0) / std::log (1000.0); };

    // "Smile" sets 680 Hz: the host's frequency control (id 0) reads it.
    render ({ in, "--preset", "4", "--report", path ("report.json"), "--state-out", path ("state.json") }, "out.wav");
    const auto afterPreset = report()["hostControls"];
    ASSERT_TRUE (afterPreset.isObject());
    EXPECT_NEAR ((double) afterPreset["0"], normalisedFrequency (680.0), 1e-6);

    // Every control as the plug-in has it, the way the saved state's controls read them.
    auto state = juce::JSON::parse (folder.getChildFile ("state.json"));
    // saved points into this copy, which keeps the controls object alive after setProperty
    // replaces it in state.
    const juce::var savedControls = state["controls"]; // kept alive past the state's change below
    auto* saved = savedControls.getDynamicObject();
    ASSERT_NE (saved, nullptr);
    // Equal counts, with the loop's per-name check, show the report has exactly the controls the
    // state saved.
    EXPECT_EQ (afterPreset.getDynamicObject()->getProperties().size(), saved->getProperties().size());
    for (const auto& control : saved->getProperties())
        EXPECT_EQ ((double) afterPreset[control.name], (double) control.value) << control.name.toString();

    // The chunk alone, without the host's own controls: the plug-in tells the host what it restored.
    state.getDynamicObject()->setProperty ("controls", new juce::DynamicObject());
    ASSERT_TRUE (folder.getChildFile ("chunk-only.json").replaceWithText (juce::JSON::toString (state)));
    render ({ in, "--state-in", path ("chunk-only.json"), "--report", path ("report.json") }, "restored.wav");
    const auto afterRestore = report()["hostControls"];
    // The host's controls after restoring the chunk alone must equal the saved ones, so they were
    // learnt from the plug-in.
    for (const auto& control : saved->getProperties())
        EXPECT_EQ ((double) afterRestore[control.name], (double) control.value) << control.name.toString();
}

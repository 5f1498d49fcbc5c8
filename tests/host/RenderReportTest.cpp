/*
 * Checks how SignalLevels, MeterStatistics, LevelGauge and RenderReport gather the levels of a
 * render and put them into words. Buffers of known samples go to SignalLevels::of or to
 * LevelGauge::add block by block. Meter values go to MeterStatistics::add. A RenderReport filled
 * in by hand is turned into JSON with toJson and into a summary with toPlainWords, and the
 * summary's text is searched for expected phrases. Each test builds its own objects and shares
 * nothing with the others.
 */
#include "RenderReport.h"

#include <gtest/gtest.h>

TEST (RenderReport, LevelsAndMeterStatistics)
{
    // The sine has a period of 48 samples, so 4800 frames hold exactly 100 whole cycles and its
    // mean square is exact to the tolerance. Channel 1 stays silent.
    juce::AudioBuffer<float> buffer (2, 4800);
    for (int i = 0; i < 4800; ++i)
    {
        buffer.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 48.0f));
        buffer.setSample (1, i, 0.0f);
    }
    // Both channels are pooled into one result. The mean square is (0.125 + 0) / 2 = 0.0625, which
    // gives an RMS of 0.25, and the peak is the largest magnitude of any sample.
    const auto levels = SignalLevels::of (buffer);
    EXPECT_NEAR (levels.peak, 0.5, 1e-6);
    // A sine of amplitude 0.5 has RMS 0.5/√2 in one channel; the silent one halves the power.
    EXPECT_NEAR (levels.rms, 0.5 / std::sqrt (2.0) / std::sqrt (2.0), 1e-6);

    // Each value is weighed by the number of samples it covered. For the mean: (0.2·100 + 0.5·300)
    // / 400 = 170 / 400 = 0.425.
    MeterStatistics meter;
    meter.add (0.2f, 100);
    meter.add (0.5f, 300);
    meter.add (0.1f, 0); // an empty block counts nothing
    // The minimum stays at 0.2, not 0.1, so the empty block is left out of the extremes as well as
    // the mean.
    EXPECT_NEAR (meter.min, 0.2, 1e-7);
    EXPECT_NEAR (meter.max, 0.5, 1e-7);
    EXPECT_NEAR (meter.mean(), (0.2 * 100 + 0.5 * 300) / 400.0, 1e-7);

    // The mean reduction in dB is the mean of the dB, not the dB of the mean meter value.
    MeterStatistics halves;
    halves.add (0.5f, 10); // 6.02 dB
    halves.add (0.0f, 10); // none
    // Ten samples read about 6.02 dB and ten read 0 dB, so the expected mean is half of
    // 20·log10(2), about 3.01 dB.
    EXPECT_NEAR (halves.meanDb(), 20.0 * std::log10 (2.0) / 2.0, 1e-6);
    EXPECT_NEAR (reductionDb (0.5), 6.0206, 1e-4);
}

TEST (RenderReport, JsonCarriesEveryKeyAndWordsGiveDecibels)
{
    RenderReport r;
    r.sampleRate = 48000.0;
    r.quality = "Precise";
    r.latencySamples = 172;
    // The tail is set equal to the latency, 172 / 48000 s, which is about 3.6 ms.
    r.tailSeconds = 172.0 / 48000.0;
    r.hasMeter = true;
    // With hasMeter set, the JSON gains a "meter" object holding min, mean and max.
    r.meter.add (0.5f, 10); // band gain 0.5: about 6 dB of reduction
    // The levels are given as peak then RMS. An input peak of 1.0 is 0 dBFS and an output peak of
    // 0.5 is about -6.0 dBFS, which the summary phrases below look for.
    r.input = { 1.0, 0.1 };
    r.output = { 0.5, 0.05 };
    r.wallSeconds = 0.5;
    r.processSeconds = 0.25;
    // The expected realTimeFactor of 20 is audioSeconds / wallSeconds = 10 / 0.5. Using
    // processSeconds instead would give 40.
    r.audioSeconds = 10.0;

    const auto json = r.toJson();
    for (auto* key : { "sampleRate", "quality", "latencySamples", "tailSeconds", "meter", "input", "output",
                       "wallSeconds", "processSeconds", "realTimeFactor" })
        EXPECT_TRUE (json.hasProperty (key)) << key;
    for (auto* key : { "min", "mean", "max" })
        EXPECT_TRUE (json["meter"].hasProperty (key)) << key;
    EXPECT_EQ ((int) json["latencySamples"], 172);
    EXPECT_DOUBLE_EQ ((double) json["output"]["peak"], 0.5);
    EXPECT_DOUBLE_EQ ((double) json["realTimeFactor"], 20.0);
    EXPECT_DOUBLE_EQ ((double) json["processSeconds"], 0.25);

    const auto words = r.toPlainWords().text();
    EXPECT_TRUE (words.contains ("172 samples")) << words;
    // The meter value 0.5 reads as 6.02 dB of reduction, printed to one decimal.
    EXPECT_TRUE (words.contains ("6.0 dB")) << words;
    EXPECT_TRUE (words.contains ("peak 0.0 dBFS")) << words;
    EXPECT_TRUE (words.contains ("-6.0 dBFS")) << words;
}

TEST (RenderReport, TheSpeedIsSaidFasterOrSlowerThanRealTime)
{
    const struct
    {
        double wallSeconds, audioSeconds;
        const char* said; ///< in the plain words; empty for no speed at all
    } cases[] = {
        { 0.5, 10.0, ", 20.0 times faster than real time." },
        { 10.0, 7.0, ", 1.4 times slower than real time." },
        { 10.0, 10.2, ", about as fast as real time." },
        { 0.001, 0.0, "" }, // an input of no frames
    };
    // The expected phrases trace the ratios. 10 / 0.5 = 20 reads as faster. 10 / 7 ≈ 1.43 reads as
    // slower. 10.2 / 10 = 1.02 is close enough to read as about real time. With no audio, no speed
    // is given.
    for (auto& c : cases)
    {
        // A fresh report is made for each case, so only the two timings differ from the defaults.
        RenderReport r;
        r.wallSeconds = c.wallSeconds;
        r.audioSeconds = c.audioSeconds;
        const auto words = r.toPlainWords().text();
        EXPECT_TRUE (words.contains (c.said)) << words;
        // "real time." must appear exactly when a speed is expected, so the case with no audio has
        // to leave out the whole speed sentence.
        EXPECT_EQ (words.contains ("real time."), juce::String (c.said).isNotEmpty()) << words;
    }
}

TEST (RenderReport, TheReportNamesThePlugInFilesPresetValuesAndDecibels)
{
    RenderReport r;
    r.pluginName = "VLM Kestrum";
    r.pluginMaker = "Velmora Labs";
    r.pluginVersion = "1.0.8";
    r.inputFile = "/music/vocal.wav";
    r.outputFile = "/music/out.wav";
    r.preset = "Smooth DeEsser";
    r.presetNumber = 1;
    r.parameters = { { "Frequency", "6000 Hz" }, { "Range", "-8.0 dB" } };
    r.hasMeter = true;
    r.meter.add (0.5f, 10);
    r.input = { 0.5, 0.1 };
    // The output is given a count of 3 samples beyond full scale, which the JSON reports under
    // beyondFullScale.
    r.output = { 2.0, 0.0, 0, 3 }; // a peak 6 dB over full scale in 3 samples; RMS of silence
    r.wallSeconds = 0.5;
    r.processSeconds = 0.25;
    r.audioSeconds = 10.0;

    const auto json = r.toJson();
    EXPECT_EQ (json["plugin"]["name"].toString(), "VLM Kestrum");
    EXPECT_EQ (json["plugin"]["version"].toString(), "1.0.8");
    EXPECT_EQ (json["preset"].toString(), "Smooth DeEsser");
    EXPECT_EQ ((int) json["presetNumber"], 1);
    EXPECT_EQ (json["parameters"]["Range"].toString(), "-8.0 dB");
    EXPECT_EQ (json["input"]["file"].toString(), "/music/vocal.wav");
    EXPECT_EQ (json["output"]["file"].toString(), "/music/out.wav");
    EXPECT_FALSE ((bool) json["testSignal"]);
    // 20·log10(0.5) ≈ -6.0206 for the input peak. An RMS of 0.1 is exactly -20 dBFS.
    EXPECT_NEAR ((double) json["input"]["peakDbfs"], -6.0206, 1e-4);
    EXPECT_NEAR ((double) json["input"]["rmsDbfs"], -20.0, 1e-9);
    EXPECT_NEAR ((double) json["output"]["peakDbfs"], 6.0206, 1e-4);
    EXPECT_TRUE (json["output"]["rmsDbfs"].isVoid()) << "silence has no level in dB; JSON has no -inf";
    EXPECT_EQ ((int) json["output"]["beyondFullScale"], 3);
    // The maximum reduction comes from the meter value 0.5, the same 6.02 dB that reductionDb(0.5)
    // gives.
    EXPECT_NEAR ((double) json["gainReductionDb"]["max"], 6.0206, 1e-4);
    EXPECT_TRUE (json["gainReductionDb"]["meaning"].toString().contains ("0 is not at all"));
    EXPECT_DOUBLE_EQ ((double) json["processSeconds"], 0.25);
    EXPECT_DOUBLE_EQ ((double) json["wallSeconds"], 0.5);

    // A report with an output file but no input file is taken as rendered from the test signal.
    // Its JSON has testSignal set and no input file key. Without hasMeter it has no
    // gainReductionDb at all.
    RenderReport testSignal;
    testSignal.outputFile = "/music/out.wav";
    EXPECT_TRUE ((bool) testSignal.toJson()["testSignal"]);
    EXPECT_TRUE (testSignal.toJson()["input"]["file"].isVoid());
    EXPECT_TRUE (testSignal.toJson()["gainReductionDb"].isVoid()) << "no meter, no reduction";

    // JSON holds text: a path as it stands where it is UTF-8 (JSON escapes a newline), else as
    // messages show it, which names no file; the summary shows every path as messages do.
    RenderReport odd;
    odd.inputFile = "/music/take\n1.wav";
    odd.outputFile = "/music/caf\xe9.wav";
    // Inside JSON the newline is kept as it is. The output path holds a byte that is not UTF-8, so
    // it comes back with the octal escape that messages use.
    EXPECT_EQ (odd.toJson()["input"]["file"].toString(), "/music/take\n1.wav");
    EXPECT_EQ (odd.toJson()["output"]["file"].toString(), "/music/caf\\351.wav");
    // In the summary the newline becomes a backslash and an n, so a path cannot break the "Input:"
    // line. The two spaces after "Input:" line the path up with "Output: ".
    EXPECT_TRUE (odd.toPlainWords().text().contains ("Input:  /music/take\\n1.wav: peak")) << odd.toPlainWords();
    EXPECT_TRUE (odd.toPlainWords().text().contains ("Output: /music/caf\\351.wav: peak")) << odd.toPlainWords();

    const auto words = r.toPlainWords().text();
    // The summary gives the plug-in's name and version and the preset with its number. Positive
    // dBFS values are signed with "+", silence reads "-inf dBFS", and the time in the plug-in has
    // three decimals.
    for (auto* part : { "with VLM Kestrum 1.0.8, preset \"Smooth DeEsser\" (1)", "Input:  /music/vocal.wav: peak -6.0 dBFS",
                        "Output: /music/out.wav: peak +6.0 dBFS, RMS -inf dBFS; 3 samples are beyond full scale",
                        "how far the band was lowered", "(0.250 s in the plug-in)" })
        EXPECT_TRUE (words.contains (part)) << part << "\n" << words;
    EXPECT_TRUE (testSignal.toPlainWords().text().contains ("Input:  the built-in test signal: ")) << testSignal.toPlainWords().text();
}

TEST (RenderReport, NonFiniteSamplesAreCountedNotTakenForSilence)
{
    juce::AudioBuffer<float> buffer (2, 100);
    for (int i = 0; i < 100; ++i)
    {
        buffer.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (1, i, 0.25f);
    }
    // Non-finite samples: channel 0 has 100 NaNs and channel 1 has one -inf, 101 in all. The 99
    // finite samples (98 at 0.25 and one at -1.5) alone set the peak of 1.5 and the RMS,
    // sqrt((98·0.0625 + 2.25) / 99).
    buffer.setSample (1, 7, -std::numeric_limits<float>::infinity());
    buffer.setSample (1, 8, -1.5f); // beyond full scale, counted in a block with non-finite samples too
    const auto levels = SignalLevels::of (buffer);
    EXPECT_EQ (levels.nonFinite, 101);
    EXPECT_EQ (levels.beyondFullScale, 1);
    EXPECT_FLOAT_EQ ((float) levels.peak, 1.5f);
    EXPECT_NEAR (levels.rms, std::sqrt ((98 * 0.0625 + 2.25) / 99.0), 1e-6);

    RenderReport r;
    // Only the output gets these levels. The input keeps its defaults, so it reports 0 non-finite
    // samples and its summary line says nothing of finiteness.
    r.output = levels;
    EXPECT_EQ ((int) r.toJson()["output"]["nonFinite"], 101);
    EXPECT_EQ ((int) r.toJson()["input"]["nonFinite"], 0);
    const auto words = r.toPlainWords().text();
    EXPECT_TRUE (words.contains ("101 samples are not a finite number")) << words;
    EXPECT_FALSE (words.fromFirstOccurrenceOf ("Input:", false, false).upToFirstOccurrenceOf ("\n", false, false)
                      .contains ("finite")) << words;
}

TEST (RenderReport, NoReductionReadsAsZeroNotMinusZero)
{
    RenderReport r;
    r.hasMeter = true;
    // This meter value is just below zero, so the reduction it gives would print as -0.0 dB unless
    // the report treats it as zero.
    r.meter.add (-1.0e-7f, 10); // a band gain a rounding error above 1
    const auto words = r.toPlainWords().text();
    EXPECT_TRUE (words.contains ("Gain reduction: up to 0.0 dB, 0.0 dB on average")) << words;
}

TEST (RenderReport, LevelsGatheredBlockByBlockMatchTheWholeSignal)
{
    juce::AudioBuffer<float> buffer (2, 1001);
    // The fixed seed makes the samples repeatable. nextFloat's range [0, 1) is mapped to [-1, 1).
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    // Frame 777 = 13·59 + 10, so the peak sits at offset 10 of the 60th block.
    buffer.setSample (1, 777, -1.25f); // the peak, in a block's tail
    // Exactly 1.0 is not beyond full scale. Only 1.0001 and -1.25 are, hence the expected count of
    // 2.
    buffer.setSample (0, 26, 1.0f);    // full scale, not beyond it
    buffer.setSample (0, 500, 1.0001f);

    LevelGauge gauge;
    // 1001 = 77·13, so every block is full. std::min only matters for other lengths.
    for (int from = 0; from < buffer.getNumSamples(); from += 13)
    {
        const int n = std::min (13, buffer.getNumSamples() - from);
        // add takes one read pointer per channel, both offset to the start of the block, then the
        // channel count and the frame count.
        const float* block[] = { buffer.getReadPointer (0, from), buffer.getReadPointer (1, from) };
        gauge.add (block, 2, n);
    }
    // The reference is the sum of squares over all 2002 samples in double, which the gauge's RMS
    // must match after 77 separate adds.
    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
    // An exact comparison is possible because 1.25 is exact in float and in double.
    EXPECT_EQ (gauge.levels().peak, 1.25);
    EXPECT_EQ (gauge.levels().beyondFullScale, 2);
    EXPECT_NEAR (gauge.levels().rms, std::sqrt (sum / 2002.0), 1e-6);
}

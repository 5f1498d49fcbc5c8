#include "RenderReport.h"

#include <gtest/gtest.h>

TEST (RenderReport, LevelsAndMeterStatistics)
{
    juce::AudioBuffer<float> buffer (2, 4800);
    for (int i = 0; i < 4800; ++i)
    {
        buffer.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 48.0f));
        buffer.setSample (1, i, 0.0f);
    }
    const auto levels = SignalLevels::of (buffer);
    EXPECT_NEAR (levels.peak, 0.5, 1e-6);
    // A sine of amplitude 0.5 has RMS 0.5/√2 in one channel; the silent one halves the power.
    EXPECT_NEAR (levels.rms, 0.5 / std::sqrt (2.0) / std::sqrt (2.0), 1e-6);

    MeterStatistics meter;
    meter.add (0.2f, 100);
    meter.add (0.5f, 300);
    meter.add (0.1f, 0); // an empty block counts nothing
    EXPECT_NEAR (meter.min, 0.2, 1e-7);
    EXPECT_NEAR (meter.max, 0.5, 1e-7);
    EXPECT_NEAR (meter.mean(), (0.2 * 100 + 0.5 * 300) / 400.0, 1e-7);
}

TEST (RenderReport, JsonCarriesEveryKeyAndWordsGiveDecibels)
{
    RenderReport r;
    r.sampleRate = 48000.0;
    r.quality = "Precise";
    r.latencySamples = 172;
    r.tailSeconds = 172.0 / 48000.0;
    r.hasMeter = true;
    r.meter.add (0.5f, 10); // band gain 0.5: about 6 dB of reduction
    r.input = { 1.0, 0.1 };
    r.output = { 0.5, 0.05 };
    r.wallSeconds = 0.5;
    r.processSeconds = 0.25;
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

    const auto words = r.toPlainWords();
    EXPECT_TRUE (words.contains ("172 samples")) << words;
    EXPECT_TRUE (words.contains ("6.0 dB")) << words;
    EXPECT_TRUE (words.contains ("peak 0.0 dBFS")) << words;
    EXPECT_TRUE (words.contains ("-6.0 dBFS")) << words;
}

TEST (RenderReport, NonFiniteSamplesAreCountedNotTakenForSilence)
{
    juce::AudioBuffer<float> buffer (2, 100);
    for (int i = 0; i < 100; ++i)
    {
        buffer.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (1, i, 0.25f);
    }
    buffer.setSample (1, 7, -std::numeric_limits<float>::infinity());
    const auto levels = SignalLevels::of (buffer);
    EXPECT_EQ (levels.nonFinite, 101);
    EXPECT_FLOAT_EQ ((float) levels.peak, 0.25f);
    EXPECT_FLOAT_EQ ((float) levels.rms, 0.25f);

    RenderReport r;
    r.output = levels;
    EXPECT_EQ ((int) r.toJson()["output"]["nonFinite"], 101);
    EXPECT_EQ ((int) r.toJson()["input"]["nonFinite"], 0);
    const auto words = r.toPlainWords();
    EXPECT_TRUE (words.contains ("101 samples are not a finite number")) << words;
    EXPECT_FALSE (words.fromFirstOccurrenceOf ("Input:", false, false).upToFirstOccurrenceOf ("\n", false, false)
                      .contains ("finite")) << words;
}

TEST (RenderReport, NoReductionReadsAsZeroNotMinusZero)
{
    RenderReport r;
    r.hasMeter = true;
    r.meter.add (-1.0e-7f, 10); // a band gain a rounding error above 1
    const auto words = r.toPlainWords();
    EXPECT_TRUE (words.contains ("Gain reduction: up to 0.0 dB, 0.0 dB on average.")) << words;
}

TEST (RenderReport, LevelsGatheredBlockByBlockMatchTheWholeSignal)
{
    juce::AudioBuffer<float> buffer (2, 1001);
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    buffer.setSample (1, 777, -1.25f); // the peak, in a block's tail

    LevelGauge gauge;
    for (int from = 0; from < buffer.getNumSamples(); from += 13)
    {
        const int n = std::min (13, buffer.getNumSamples() - from);
        const float* block[] = { buffer.getReadPointer (0, from), buffer.getReadPointer (1, from) };
        gauge.add (block, 2, n);
    }
    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
    EXPECT_EQ (gauge.levels().peak, 1.25);
    EXPECT_NEAR (gauge.levels().rms, std::sqrt (sum / 2002.0), 1e-6);
}

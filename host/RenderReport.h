#pragma once
#include "framework/text/ShownText.h"

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <string>
#include <vector>

/** Peak and RMS over every channel of a signal, as linear full-scale values. */
struct SignalLevels
{
    double peak = 0.0;
    double rms = 0.0;
    juce::int64 nonFinite = 0;       ///< samples that are infinite or not a number, left out of peak and RMS
    juce::int64 beyondFullScale = 0; ///< finite samples whose magnitude is above 1 (0 dBFS)
    /** Samples that are not a number, infinite or of a magnitude of runawayLimit or more: the
        plug-in silences each of its engine's blocks that holds one, bypassed or not. */
    juce::int64 runaway = 0;
    static constexpr double runawayLimit = 100000.0;

    static SignalLevels of (const juce::AudioBuffer<float>& buffer);
};

/** Peak and RMS gathered block by block, so a render never holds a whole signal. */
class LevelGauge
{
public:
    void add (const float* const* channels, int numChannels, int frames);
    SignalLevels levels() const;

private:
    double peak = 0.0, sum = 0.0;
    juce::int64 samples = 0, nonFinite = 0, beyondFullScale = 0, runaway = 0;
};

/** Gain reduction in dB for a gain-reduction meter value 1 − g: how far a band gain g lowers
    the band, 0 for none; infinite for g = 0. */
double reductionDb (double meter);

/** Running minimum, frame-weighted mean and maximum of the host's gain-reduction meter taps
    (0 means no reduction, 1 − g for a band gain g), and the frame-weighted mean of the reduction
    in dB. */
struct MeterStatistics
{
    void add (float value, int frames);

    double min = 0.0, max = 0.0;
    double mean() const { return frames > 0 ? sum / (double) frames : 0.0; }
    double meanDb() const { return frames > 0 ? sumDb / (double) frames : 0.0; }

private:
    double sum = 0.0, sumDb = 0.0;
    juce::int64 frames = 0;
};

/** What a render reports, as JSON and in plain words. */
struct RenderReport
{
    juce::String pluginName, pluginMaker, pluginVersion;
    /** The files' full paths, their bytes; the input's empty for the built-in test signal. The
        JSON holds a path as its text, or where it is not UTF-8 as shownPath shows it. */
    std::string inputFile, outputFile, sidechainFile;
    juce::String preset;        ///< the preset the render began with: --preset's, the state's or the first
    int presetNumber = -1;
    /** Each parameter's value text, with its unit, as the first block was processed; by name. */
    std::vector<std::pair<juce::String, juce::String>> parameters;
    double sampleRate = 0.0;
    /** How the render was made: blocks of blockSize frames, or of 1 to blockSize with randomBlocks;
        as an offline bounce; with the latency dropped and the tail rendered. */
    int blockSize = 0;
    bool randomBlocks = false, offline = false, compensate = false;
    juce::String quality;       ///< the quality the render began with
    int latencySamples = 0;     ///< the latency the render began with
    /** Each quality the plug-in rendered at, from the time it took over (the first from 0 s), with
        its latency; one entry unless the quality changed during the render. */
    struct QualitySpan
    {
        juce::String quality;
        double fromSeconds = 0.0;
        int latencySamples = 0;
    };
    std::vector<QualitySpan> qualities;
    double tailSeconds = 0.0;
    MeterStatistics meter;
    bool hasMeter = false;
    SignalLevels input, output;
    double wallSeconds = 0.0;    ///< the render loop: processing and the host's own work
    double processSeconds = 0.0; ///< inside the plug-in's process calls
    double audioSeconds = 0.0;
    std::vector<ShownText> warnings; ///< what the user should know although the render went ahead
    std::vector<ShownText> notes;    ///< what the host did on the user's behalf
    /** Each host parameter's normalised value as the host holds it at the end, by id. */
    std::map<juce::String, double> hostControls;

    double realTimeFactor() const { return wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0; }

    /** What the gain reduction in dB means, as the report says it. */
    static const char* const gainReductionMeaning;

    /** How the render was made, in plain words ("Blocks of 512 frames, in real time, …."). */
    ShownText renderedHow() const;
    /** The render's speed against real time: "3.2 times faster than real time", or slower; empty
        when nothing was rendered. */
    ShownText speedText() const;

    juce::var toJson() const;
    ShownText toPlainWords() const;
};

#pragma once
#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <map>

/** Peak and RMS over every channel of a signal, as linear full-scale values. */
struct SignalLevels
{
    double peak = 0.0;
    double rms = 0.0;
    juce::int64 nonFinite = 0; ///< samples that are infinite or not a number, left out of peak and RMS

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
    juce::int64 samples = 0, nonFinite = 0;
};

/** Running minimum, frame-weighted mean and maximum of the host's gain-reduction meter taps
    (0 means no reduction, 1 − g for a band gain g). */
struct MeterStatistics
{
    void add (float value, int frames);

    double min = 0.0, max = 0.0;
    double mean() const { return frames > 0 ? sum / (double) frames : 0.0; }

private:
    double sum = 0.0;
    juce::int64 frames = 0;
};

/** What a render reports, as JSON and in plain words. */
struct RenderReport
{
    double sampleRate = 0.0;
    juce::String quality;
    int latencySamples = 0;
    double tailSeconds = 0.0;
    MeterStatistics meter;
    bool hasMeter = false;
    SignalLevels input, output;
    double wallSeconds = 0.0;    ///< the render loop: processing and the host's own work
    double processSeconds = 0.0; ///< inside the plug-in's process calls
    double audioSeconds = 0.0;
    juce::StringArray warnings;  ///< what the user should know although the render went ahead
    /** Each host parameter's normalised value as the host holds it at the end, by id. */
    std::map<juce::String, double> hostControls;

    double realTimeFactor() const { return wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0; }

    juce::var toJson() const;
    juce::String toPlainWords() const;
};

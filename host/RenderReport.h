#pragma once
#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

/** Peak and RMS over every channel of a signal, as linear full-scale values. */
struct SignalLevels
{
    double peak = 0.0;
    double rms = 0.0;
    juce::int64 nonFinite = 0; ///< samples that are infinite or not a number, left out of peak and RMS

    static SignalLevels of (const juce::AudioBuffer<float>& buffer);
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
    double wallSeconds = 0.0;
    double audioSeconds = 0.0;

    double realTimeFactor() const { return wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0; }

    juce::var toJson() const;
    juce::String toPlainWords() const;
};

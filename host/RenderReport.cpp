#include "RenderReport.h"

#include <cmath>

SignalLevels SignalLevels::of (const juce::AudioBuffer<float>& buffer)
{
    LevelGauge gauge;
    gauge.add (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples());
    return gauge.levels();
}

void LevelGauge::add (const float* const* channels, int numChannels, int frames)
{
    // Eight independent lanes the compiler turns into vector code; a block's sums stay short
    // enough for float, the running sum is double.
    constexpr int lanes = 8;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* x = channels[ch];
        float peaks[lanes] = {}, squares[lanes] = {};
        int i = 0;
        for (; i + lanes <= frames; i += lanes)
            for (int l = 0; l < lanes; ++l)
            {
                const float v = x[i + l];
                const float magnitude = std::abs (v);
                peaks[l] = peaks[l] < magnitude ? magnitude : peaks[l];
                squares[l] += v * v;
            }
        for (int l = 0; i < frames; ++i, ++l)
        {
            peaks[l] = peaks[l] < std::abs (x[i]) ? std::abs (x[i]) : peaks[l];
            squares[l] += x[i] * x[i];
        }

        float blockSquares = 0.0f;
        for (int l = 0; l < lanes; ++l)
            blockSquares += squares[l];

        if (! std::isfinite (blockSquares))
        {
            // A NaN or an infinity somewhere in the block: count such samples instead of letting
            // them pass for silence or swallow the sums, and measure the finite ones alone.
            float blockPeak = 0.0f;
            double blockSum = 0.0;
            for (int k = 0; k < frames; ++k)
            {
                if (! std::isfinite (x[k]))
                {
                    ++nonFinite;
                    continue;
                }
                blockPeak = std::max (blockPeak, std::abs (x[k]));
                blockSum += (double) x[k] * (double) x[k];
            }
            peak = std::max (peak, (double) blockPeak);
            sum += blockSum;
            continue;
        }

        for (int l = 0; l < lanes; ++l)
        {
            peak = std::max (peak, (double) peaks[l]);
            sum += (double) squares[l];
        }
    }
    samples += (juce::int64) numChannels * frames;
}

SignalLevels LevelGauge::levels() const
{
    const auto finite = samples - nonFinite;
    SignalLevels l;
    l.peak = peak;
    l.rms = finite > 0 ? std::sqrt (sum / (double) finite) : 0.0;
    l.nonFinite = nonFinite;
    return l;
}

void MeterStatistics::add (float value, int blockFrames)
{
    if (blockFrames <= 0)
        return;
    min = frames == 0 ? value : std::min (min, (double) value);
    max = frames == 0 ? value : std::max (max, (double) value);
    sum += (double) value * blockFrames;
    frames += blockFrames;
}

namespace
{
juce::var levelsJson (const SignalLevels& l)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("peak", l.peak);
    o->setProperty ("rms", l.rms);
    o->setProperty ("nonFinite", l.nonFinite);
    return o;
}

juce::String decibels (double linear)
{
    if (linear <= 0.0)
        return "-inf dBFS";
    return juce::String (20.0 * std::log10 (linear), 1) + " dBFS";
}

/** Gain reduction in dB for a meter value 1 − g. */
double reductionDb (double meter)
{
    const double g = 1.0 - meter;
    // The band is only ever lowered; a gain a rounding error above 1 reads as no reduction, not −0.0 dB.
    return g > 0.0 ? std::max (0.0, -20.0 * std::log10 (g)) : std::numeric_limits<double>::infinity();
}
} // namespace

juce::var RenderReport::toJson() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("sampleRate", sampleRate);
    o->setProperty ("quality", quality);
    o->setProperty ("latencySamples", latencySamples);
    o->setProperty ("tailSeconds", tailSeconds);

    auto* m = new juce::DynamicObject();
    m->setProperty ("min", meter.min);
    m->setProperty ("mean", meter.mean());
    m->setProperty ("max", meter.max);
    o->setProperty ("meter", m);

    o->setProperty ("input", levelsJson (input));
    o->setProperty ("output", levelsJson (output));
    o->setProperty ("wallSeconds", wallSeconds);
    o->setProperty ("processSeconds", processSeconds);
    o->setProperty ("realTimeFactor", realTimeFactor());
    o->setProperty ("warnings", warnings);

    auto* controls = new juce::DynamicObject();
    for (const auto& [id, value] : hostControls)
        controls->setProperty (id, value);
    o->setProperty ("hostControls", controls);
    return o;
}

juce::String RenderReport::toPlainWords() const
{
    juce::String s;
    s << "Rendered " << juce::String (audioSeconds, 2) << " s at " << juce::String (sampleRate, 0) << " Hz";
    if (quality.isNotEmpty())
        s << " in quality " << quality;
    s << ".\n";
    s << "Latency: " << latencySamples << " samples; tail " << juce::String (1000.0 * tailSeconds, 2) << " ms.\n";
    if (hasMeter)
        s << "Gain reduction: up to " << juce::String (reductionDb (meter.max), 1) << " dB, "
          << juce::String (reductionDb (meter.mean()), 1) << " dB on average.\n";
    auto levels = [] (const SignalLevels& l)
    {
        juce::String text;
        text << "peak " << decibels (l.peak) << ", RMS " << decibels (l.rms);
        if (l.nonFinite > 0)
            text << "; " << l.nonFinite << (l.nonFinite == 1 ? " sample is" : " samples are") << " not a finite number";
        return text + ".\n";
    };
    s << "Input:  " << levels (input);
    s << "Output: " << levels (output);
    s << "Processing took " << juce::String (wallSeconds, 3) << " s, " << juce::String (realTimeFactor(), 1)
      << " times faster than real time.\n";
    return s;
}

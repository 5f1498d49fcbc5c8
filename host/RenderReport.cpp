/*
 * Measures a render's signals and meter readings, and states the results as JSON and as plain
 * text. LevelGauge folds blocks of channel data into a running peak, a sum of squares and sample
 * counts, which levels() turns into a SignalLevels; SignalLevels::of runs one whole buffer through
 * a fresh gauge. MeterStatistics accumulates frame-weighted meter values and their reductionDb.
 * RenderReport's toJson and toPlainWords read its public fields, both through renderedHow and
 * realTimeFactor, and the plain text also through speedText.
 */
#include "RenderReport.h"

#include "CommandSupport.h"

#include "framework/files/PathBytes.h"
#include "framework/text/TextOfBytes.h"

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
        // Lane l takes sample i + l for each i that is a multiple of eight, and keeps its own
        // peak, float sum of squares and count of magnitudes above 1.
        float peaks[lanes] = {}, squares[lanes] = {};
        int overs[lanes] = {};
        int i = 0;
        for (; i + lanes <= frames; i += lanes)
            for (int l = 0; l < lanes; ++l)
            {
                const float v = x[i + l];
                const float magnitude = std::abs (v);
                peaks[l] = peaks[l] < magnitude ? magnitude : peaks[l];
                squares[l] += v * v;
                overs[l] += magnitude > 1.0f ? 1 : 0;
            }
        // The fewer than eight leftover frames fill the lanes from 0 upward: with 13 frames,
        // frames 8 to 12 go to lanes 0 to 4.
        for (int l = 0; i < frames; ++i, ++l)
        {
            peaks[l] = peaks[l] < std::abs (x[i]) ? std::abs (x[i]) : peaks[l];
            squares[l] += x[i] * x[i];
            overs[l] += std::abs (x[i]) > 1.0f ? 1 : 0;
        }

        // The lanes are combined here only to choose a path: a non-finite sum sends the block
        // through the sample-by-sample count below.
        float blockSquares = 0.0f, blockPeak = 0.0f;
        for (int l = 0; l < lanes; ++l)
        {
            blockSquares += squares[l];
            blockPeak = std::max (blockPeak, peaks[l]);
        }
        // Rare: counted one by one only where the block holds one.
        if (! std::isfinite (blockSquares) || ! (blockPeak < SignalLevels::runawayLimit))
            for (int k = 0; k < frames; ++k)
                runaway += std::abs (x[k]) < SignalLevels::runawayLimit ? 0 : 1;

        if (! std::isfinite (blockSquares))
        {
            // A NaN or an infinity somewhere in the block: count such samples instead of letting
            // them pass for silence or swallow the sums, and measure the finite ones alone.
            float finitePeak = 0.0f;
            // The lane sums are dropped for this block, and its finite samples are summed again,
            // directly in double.
            double blockSum = 0.0;
            for (int k = 0; k < frames; ++k)
            {
                if (! std::isfinite (x[k]))
                {
                    ++nonFinite;
                    continue;
                }
                finitePeak = std::max (finitePeak, std::abs (x[k]));
                blockSum += (double) x[k] * (double) x[k];
                beyondFullScale += std::abs (x[k]) > 1.0f ? 1 : 0;
            }
            peak = std::max (peak, (double) finitePeak);
            sum += blockSum;
            // Skips the lane merge, whose sums hold the non-finite values.
            continue;
        }

        // The float lane sums widen to double only here, once per channel block, before they join
        // the running totals.
        for (int l = 0; l < lanes; ++l)
        {
            peak = std::max (peak, (double) peaks[l]);
            sum += (double) squares[l];
            beyondFullScale += overs[l];
        }
    }
    // Every sample counts here, non-finite ones included; levels() takes nonFinite away again for
    // the RMS.
    samples += (juce::int64) numChannels * frames;
}

SignalLevels LevelGauge::levels() const
{
    // With 1000 samples of which 10 are non-finite, the RMS is sqrt(sum / 990); with no finite
    // sample it is 0 rather than a division by zero.
    const auto finite = samples - nonFinite;
    SignalLevels l;
    l.peak = peak;
    l.rms = finite > 0 ? std::sqrt (sum / (double) finite) : 0.0;
    l.nonFinite = nonFinite;
    l.beyondFullScale = beyondFullScale;
    l.runaway = runaway;
    return l;
}

void MeterStatistics::add (float value, int blockFrames)
{
    // An empty block is ignored, so it cannot set min or max to its value.
    if (blockFrames <= 0)
        return;
    // The first counted block sets min and max outright, so their starting value of 0 never takes
    // part.
    min = frames == 0 ? value : std::min (min, (double) value);
    max = frames == 0 ? value : std::max (max, (double) value);
    // Weighted by frames: 256 frames at 0.5 and 768 frames at 0.1 give a mean of (128 + 76.8) /
    // 1024 = 0.2.
    sum += (double) value * blockFrames;
    // The dB figure is averaged in dB rather than taken from the mean meter value; a single block
    // at a meter of 1 or more makes sumDb, and so meanDb, infinite.
    sumDb += reductionDb (value) * blockFrames;
    frames += blockFrames;
}

double reductionDb (double meter)
{
    // A meter of 0.5 gives g = 0.5 and 20·log10(2) ≈ 6.02 dB; a meter of 0 gives 0 dB; a meter of
    // 1 or more leaves g at or below 0 and reads as infinite.
    const double g = 1.0 - meter;
    // The band is only ever lowered; a gain a rounding error above 1 reads as no reduction, not −0.0 dB.
    return g > 0.0 ? std::max (0.0, -20.0 * std::log10 (g)) : std::numeric_limits<double>::infinity();
}

namespace
{
/** A level in dBFS for JSON: null for silence, which has none. */
juce::var dbfsJson (double linear)
{
    // Zero and negative levels have no logarithm, so they become null.
    return linear > 0.0 ? juce::var (20.0 * std::log10 (linear)) : juce::var();
}

/** A number for JSON, null where it is not finite (JSON has no infinity). */
juce::var finiteJson (double v) { return std::isfinite (v) ? juce::var (v) : juce::var(); }

/** A path for JSON, which holds text: where its bytes are no UTF-8, as messages show it. */
juce::var pathJson (const std::string& path)
{
    // An empty path, which the input has for the test signal, becomes null.
    if (path.empty())
        return {};
    return isUtf8Text (path.data(), path.size()) ? stringOfBytes (path) : shownPath (path).text();
}

juce::var levelsJson (const SignalLevels& l, const std::string& file)
{
    // The var returned holds the new object through JUCE's reference counting, as does every
    // DynamicObject set as a property here.
    auto* o = new juce::DynamicObject();
    o->setProperty ("file", pathJson (file));
    o->setProperty ("peak", l.peak);
    o->setProperty ("peakDbfs", dbfsJson (l.peak));
    o->setProperty ("rms", l.rms);
    o->setProperty ("rmsDbfs", dbfsJson (l.rms));
    o->setProperty ("beyondFullScale", l.beyondFullScale);
    o->setProperty ("nonFinite", l.nonFinite);
    return o;
}

ShownText decibels (double linear)
{
    if (linear <= 0.0)
        return "-inf dBFS";
    const auto db = 20.0 * std::log10 (linear);
    // The plus sign needs at least 0.05 dB, where the one-decimal figure stops reading 0.0: linear
    // 1.01 gives 0.086 dB and prints as +0.1 dBFS.
    return (db >= 0.05 ? ShownText ("+") : "") + ShownText::number (db, 1) + " dBFS";
}

// An infinite reduction, which comes from a band gain of 0, reads as all the way.
ShownText dbText (double db) { return std::isfinite (db) ? ShownText::number (db, 1) + " dB" : "all the way"; }

juce::StringArray textsOf (const std::vector<ShownText>& shown)
{
    juce::StringArray texts;
    for (auto& s : shown)
        texts.add (s.text());
    return texts;
}
} // namespace

const char* const RenderReport::gainReductionMeaning =
    "how far the plug-in lowered its band, in dB, as its gain-reduction meter showed it block by block: "
    "0 is not at all, 6 is to half its amplitude; the whole signal is not turned down by it";

juce::var RenderReport::toJson() const
{
    auto* o = new juce::DynamicObject();
    auto* plugin = new juce::DynamicObject();
    plugin->setProperty ("name", pluginName);
    plugin->setProperty ("maker", pluginMaker);
    plugin->setProperty ("version", pluginVersion);
    o->setProperty ("plugin", plugin);
    // An empty preset and the number -1 both mean none, so each becomes null.
    o->setProperty ("preset", preset.isNotEmpty() ? juce::var (preset) : juce::var());
    o->setProperty ("presetNumber", presetNumber >= 0 ? juce::var (presetNumber) : juce::var());
    auto* values = new juce::DynamicObject();
    for (const auto& [name, text] : parameters)
        values->setProperty (name, text);
    o->setProperty ("parameters", values);

    o->setProperty ("sampleRate", sampleRate);
    o->setProperty ("blockSize", blockSize);
    o->setProperty ("randomBlocks", randomBlocks);
    o->setProperty ("offline", offline);
    o->setProperty ("compensate", compensate);
    o->setProperty ("renderedHow", renderedHow().text());
    o->setProperty ("quality", quality);
    // One object is made per stored span, in the order the spans are held.
    juce::Array<juce::var> spans;
    for (const auto& q : qualities)
    {
        auto* span = new juce::DynamicObject();
        span->setProperty ("quality", q.quality);
        span->setProperty ("fromSeconds", q.fromSeconds);
        span->setProperty ("latencySamples", q.latencySamples);
        spans.add (span);
    }
    o->setProperty ("qualities", spans);
    o->setProperty ("latencySamples", latencySamples);
    o->setProperty ("tailSeconds", tailSeconds);

    auto* m = new juce::DynamicObject();
    m->setProperty ("min", meter.min);
    m->setProperty ("mean", meter.mean());
    m->setProperty ("max", meter.max);
    o->setProperty ("meter", m);
    // Without a meter the field is null. reductionDb rises with the meter value, so the meter's
    // min and max give the reduction's min and max, and infinite ones become null.
    juce::var reduction;
    if (hasMeter)
    {
        auto* r = new juce::DynamicObject();
        r->setProperty ("min", finiteJson (reductionDb (meter.min)));
        r->setProperty ("mean", finiteJson (meter.meanDb()));
        r->setProperty ("max", finiteJson (reductionDb (meter.max)));
        r->setProperty ("meaning", gainReductionMeaning);
        reduction = r;
    }
    o->setProperty ("gainReductionDb", reduction);

    o->setProperty ("input", levelsJson (input, inputFile));
    // True exactly when no input path was given.
    o->setProperty ("testSignal", inputFile.empty());
    o->setProperty ("sidechain", pathJson (sidechainFile));
    o->setProperty ("output", levelsJson (output, outputFile));
    o->setProperty ("wallSeconds", wallSeconds);
    o->setProperty ("processSeconds", processSeconds);
    o->setProperty ("audioSeconds", audioSeconds);
    o->setProperty ("realTimeFactor", realTimeFactor());
    o->setProperty ("warnings", textsOf (warnings));
    o->setProperty ("notes", textsOf (notes));

    auto* controls = new juce::DynamicObject();
    for (const auto& [id, value] : hostControls)
        controls->setProperty (id, value);
    o->setProperty ("hostControls", controls);
    return o;
}

ShownText RenderReport::toPlainWords() const
{
    using N = ShownText;
    ShownText s;
    s << "Rendered " << N::number (audioSeconds, 2) << " s at " << N::number (sampleRate) << " Hz";
    if (quality.isNotEmpty())
        s << " in quality " << shownText (quality);
    // Spans from the second on are listed with the time each took over; the first span is not
    // listed.
    for (size_t i = 1; i < qualities.size(); ++i)
        s << ", then " << shownText (qualities[i].quality) << " from " << N::number (qualities[i].fromSeconds, 2) << " s";
    // A comma closes that list before the plug-in's name.
    if (quality.isNotEmpty() && qualities.size() > 1)
        s << ",";
    if (pluginName.isNotEmpty())
        s << " with " << shownText (pluginName) << " " << shownText (pluginVersion);
    if (preset.isNotEmpty())
        s << ", preset \"" << shownPresetName (preset) << "\" (" << N::number (presetNumber) << ")";
    s << ".\n";
    s << renderedHow() << "\n";
    s << "Latency: " << N::number (latencySamples) << " samples";
    // A span's latency is listed only where it differs from the span before it.
    for (size_t i = 1; i < qualities.size(); ++i)
        if (qualities[i].latencySamples != qualities[i - 1].latencySamples)
            s << ", " << N::number (qualities[i].latencySamples) << " from " << N::number (qualities[i].fromSeconds, 2) << " s";
    // The tail is given in milliseconds: 0.0125 s reads as 12.50 ms.
    s << "; tail " << N::number (1000.0 * tailSeconds, 2) << " ms.\n";
    if (hasMeter)
        s << "Gain reduction: up to " << dbText (reductionDb (meter.max)) << ", " << dbText (meter.meanDb())
          << " on average (how far the band was lowered; 0 dB is not at all).\n";
    auto levels = [] (const SignalLevels& l, const ShownText& file)
    {
        ShownText text;
        if (file.isNotEmpty())
            text << file << ": ";
        text << "peak " << decibels (l.peak) << ", RMS " << decibels (l.rms);
        if (l.beyondFullScale > 0)
            text << "; " << N::number (l.beyondFullScale) << (l.beyondFullScale == 1 ? N (" sample is") : " samples are") << " beyond full scale";
        if (l.nonFinite > 0)
            text << "; " << N::number (l.nonFinite) << (l.nonFinite == 1 ? N (" sample is") : " samples are") << " not a finite number";
        return text + ".\n";
    };
    // The input is called the test signal only when there is no input file but there is an output
    // file; otherwise it is named by its path.
    s << "Input:  " << levels (input, inputFile.empty() && ! outputFile.empty() ? N ("the built-in test signal") : shownPath (inputFile));
    s << "Output: " << levels (output, shownPath (outputFile));
    s << "Processing took " << N::number (wallSeconds, 3) << " s (" << N::number (processSeconds, 3) << " s in the plug-in)"
      << (speedText().isNotEmpty() ? ", " + speedText() : N()) << ".\n";
    return s;
}

ShownText RenderReport::renderedHow() const
{
    ShownText s;
    // With randomBlocks, the block size is the upper bound of each block's length.
    s << (randomBlocks ? ShownText ("Blocks of 1 to ") : "Blocks of ") << ShownText::number (blockSize) << " frames, "
      << (offline ? ShownText ("an offline bounce") : "in real time") << ", "
      << (compensate ? ShownText ("latency dropped and the tail rendered") : "latency kept in the output") << ".";
    return s;
}

ShownText RenderReport::speedText() const
{
    const auto factor = realTimeFactor();
    // A factor of 0, which comes when no wall time was measured, leaves no speed to state.
    if (factor <= 0.0)
        return {};
    // Below 1 the factor is inverted: 0.25 reads as 4.0 times slower, and 3.2 reads as 3.2 times
    // faster.
    const auto times = ShownText::number (factor >= 1.0 ? factor : 1.0 / factor, 1);
    // A factor that rounds to 1.0 either way, such as 0.97 (1.03 once inverted), reads as real
    // time.
    if (times == "1.0")
        return "about as fast as real time";
    return times + (factor >= 1.0 ? ShownText (" times faster") : " times slower") + " than real time";
}

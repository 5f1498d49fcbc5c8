/*
 * Routes each chunk of the main bus to either the stereo half or the mono half, chosen by channel
 * mode and bus layout. For the sum/difference mode it codes the chunk into mid and side before
 * processing and decodes it afterwards. For the single-channel modes it picks one channel for the
 * mono half, delays the other and rebuilds the stereo pair. Band, slope, range, timing and exciter
 * settings reach only the active half through onActiveHalf; the rest go to both halves through
 * onBothHalves. prepare must run before processing, because it sizes the untouched channel's delay
 * and lets keepBandWithinRate redesign a band that the new internal rate cannot carry.
 */
#include "dsp/DspEngine.h"

#include <algorithm>
#include <utility>

namespace
{
    // The side signal is coded with √2 against the mid's 1 and decoded by dividing by √2 again,
    // so coding and decoding add nothing.
    constexpr double sqrt2 = 1.4142135623730951;
    // sideScale is √2/2, about 0.7071. For example, L=1 and R=0 code to mid 0.5 and side 0.7071;
    // dividing by √2 gives back 0.5, and mid±side returns (1, 0).
    constexpr double sideScale = 0.5 * sqrt2;
}

namespace
{
    // The channel modes the stereo half serves on a stereo bus.
    bool usesStereoHalf (uint32_t mode) noexcept
    {
        // The mono, sum, diff, left and right modes fall through to false and go to the mono half.
        return mode == DspEngine::stereo || mode == DspEngine::sumDiff || mode == DspEngine::dualMono;
    }
}

DspEngine::DspEngine()
{
    analyserThread.startThread();
}

DspEngine::~DspEngine()
{
    analyserThread.stopThread (FasterFFTAnalyzerThread::stopTimeoutMs);
}

void DspEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    stereoHalf.prepare (sampleRate);
    monoHalf.prepare (sampleRate);
    // This must follow the halves' prepare, since it compares designs against the internal rate
    // that prepare has just set.
    keepBandWithinRate (stereoHalf);
    keepBandWithinRate (monoHalf);
    // Reserving the largest latency first lets setLength change the delay for another quality
    // without allocating. The length follows the mono half only, because only that half uses the
    // untouched channel.
    untouchedDelay.reserve (monoHalf.getLargestLatencySamples());
    untouchedDelay.setLength (monoHalf.getLatencySamples());
}

void DspEngine::prepare (double newSampleRate, uint32_t quality)
{
    // The quality is stored before prepare so the halves prepare at the internal rate of the new
    // quality.
    stereoHalf.quality = quality;
    monoHalf.quality = quality;
    prepare (newSampleRate);
}

void DspEngine::reset()
{
    stereoHalf.reset();
    monoHalf.reset();
    untouchedDelay.clear();
}

bool DspEngine::isStereoHalfActive() const noexcept
{
    // A mono layout always selects the mono half, whatever the mode.
    return stereoLayout && usesStereoHalf (stereoMode);
}

int DspEngine::getLatencySamples() const
{
    return (int) (isStereoHalfActive() ? stereoHalf.getLatencySamples() : monoHalf.getLatencySamples());
}

//==============================================================================
void DspEngine::setBand (int32_t shape, double frequency, double width, double shelfQ)
{
    // The band is recorded as given so keepBandWithinRate can redesign it later. fBase is the
    // frequency as a fraction of the host rate, for example 1000 Hz at 48000 Hz gives 0.0208, and
    // each half divides it again by its factor. Only the active half is designed here.
    band = { true, shape, frequency, width, shelfQ };
    const double fBase = frequency / sampleRate;
    onActiveHalf ([&] (auto& half) { half.core.designBand (shape, fBase / (double) half.factor, width, shelfQ); });
}

template <typename Half>
void DspEngine::keepBandWithinRate (Half& half)
{
    // The running filters follow the design in Hz: one made for a higher internal rate (another
    // quality or host rate) can lie at or above the new rate's Nyquist frequency, where they run
    // unstable. Such a design is made again at once from the band's settings, which the design
    // holds within the rate; one within it stays untouched, so nothing else changes.
    const auto& filters = half.core.filters;
    // The function returns early when no band was ever given, or when the current design lies
    // within maxBandFraction of the internal rate.
    if (! band.given || designedBandFrequency (filters) <= maxBandFraction * filters.internalRate)
        return;
    const double fBase = band.frequency / sampleRate;
    half.core.designBand (band.shape, fBase / (double) half.factor, band.width, band.shelfQ);
}

void DspEngine::setTargetSlope (int slopeIndex)
{
    onActiveHalf ([&] (auto& half) { designSlopeWeighting (half.core.filters, slopeIndex); });
}

void DspEngine::setRange (double ceilingGain)
{
    onActiveHalf ([&] (auto& half) { half.core.setRange (ceilingGain); });
}

void DspEngine::setTiming (double timing)
{
    onActiveHalf ([&] (auto& half) { half.core.setTiming (timing); });
}

void DspEngine::setExciter (bool evenHarmonics, bool oddHarmonics, double drive)
{
    onActiveHalf ([&] (auto& half)
    {
        half.core.evenHarmonics = evenHarmonics;
        half.core.oddHarmonics = oddHarmonics;
        half.core.exciterDrive = drive;
    });
}

void DspEngine::setBypass (bool bypass)
{
    onBothHalves ([bypass] (auto& half)
    {
        half.bypass = bypass;
        // Only switching bypass on takes a new snapshot; switching it off keeps the last one.
        if (bypass)
            half.bypassGainSnapshot = half.outputGain;
    });
}

void DspEngine::setSoloAndDelta (bool soloOn, bool deltaOn)
{
    solo = soloOn;
    // The engine keeps its own copy of both flags because processPicked silences the untouched
    // channel with them.
    delta = deltaOn;
    onBothHalves ([=] (auto& half)
    {
        half.solo = soloOn;
        half.delta = deltaOn;
        // soloOnly holds only for solo without delta, which is how delta wins.
        half.core.soloOnly = soloOn && ! deltaOn;
    });
}

void DspEngine::setOutputGain (double gain)
{
    onBothHalves ([gain] (auto& half)
    {
        half.outputGain = gain;
        half.core.curvesChanged = 1;
    });
}

void DspEngine::setWideband (bool wideband)
{
    onBothHalves ([wideband] (auto& half) { half.core.wideband = wideband; });
}

void DspEngine::setEqualLoudnessBypass (bool equalLoudnessBypass)
{
    onBothHalves ([equalLoudnessBypass] (auto& half) { half.equalLoudnessBypass = equalLoudnessBypass; });
}

void DspEngine::setWeightHarmonics (bool weightHarmonics)
{
    onBothHalves ([weightHarmonics] (auto& half) { half.core.weightHarmonics = weightHarmonics; });
}

bool DspEngine::setQuality (uint32_t quality)
{
    // An unchanged quality returns false without preparing or resetting anything. The comparison
    // uses the active half, but prepare always sets both halves alike.
    if (quality == getQuality())
        return false;

    prepare (sampleRate, quality);
    // prepare keeps filter states and delay contents, so reset is what clears them for the new
    // quality.
    reset();
    return true;
}

uint32_t DspEngine::getQuality() const noexcept
{
    return withActiveHalf ([] (const auto& half) { return half.quality; });
}

bool DspEngine::setChannelMode (uint32_t mode)
{
    if (mode == stereoMode)
        return false;

    const bool stereoHalfBefore = usesStereoHalf (stereoMode);
    stereoMode = mode;
    // Linking is on in stereo mode only, not in dual mono.
    stereoHalf.core.linkEnabled = mode == stereo;
    // The result is true only when the serving half changes: stereo to dual mono gives false,
    // while stereo to sum gives true.
    return usesStereoHalf (mode) != stereoHalfBefore;
}

bool DspEngine::setStereoLayout (bool isStereo)
{
    // stereoLayout is a byte, so it is compared as a bool.
    if ((stereoLayout != 0) == isStereo)
        return false;

    stereoLayout = isStereo;
    return true;
}

//==============================================================================
double DspEngine::getAppliedBandGain() const noexcept
{
    return withActiveHalf ([] (const auto& half) { return half.core.getAppliedBandGain(); });
}

double DspEngine::getBandRatio() const noexcept
{
    return withActiveHalf ([] (const auto& half) { return half.core.getSmoothedRatio(); });
}

double DspEngine::getLoudnessRatio() const noexcept
{
    return withActiveHalf ([] (const auto& half) { return half.loudnessRatio; });
}

bool DspEngine::readInputSpectrum (std::vector<double>& record, uint32_t& lastFrame)
{
    return onActiveHalf ([&] (auto& half) { return half.inputAnalyser.readSpectrum (record, lastFrame); });
}

bool DspEngine::readDetectorSpectrum (std::vector<double>& record, uint32_t& lastFrame)
{
    return onActiveHalf ([&] (auto& half) { return half.detectorAnalyser.readSpectrum (record, lastFrame); });
}

juce::var DspEngine::readInputRecord (uint32_t& lastFrame)
{
    return onActiveHalf ([&] (auto& half) { return half.inputAnalyser.readRecord (lastFrame); });
}

juce::var DspEngine::readDetectorRecord (uint32_t& lastFrame)
{
    return onActiveHalf ([&] (auto& half) { return half.detectorAnalyser.readRecord (lastFrame); });
}

void DspEngine::markCurvesChanged() noexcept
{
    // Both halves are flagged, so whichever half becomes active reports its curves next.
    stereoHalf.core.curvesChanged = 1;
    monoHalf.core.curvesChanged = 1;
}

//==============================================================================
void DspEngine::processStereo (SampleChunk<S_Sample>& main, const SampleChunk<S_Sample>& detector, bool bypassed,
                               bool skipAnalysers, bool externalSidechain)
{
    stereoHalf.process (main, detector, bypassed, skipAnalysers, externalSidechain);
}

void DspEngine::processMono (SampleChunk<double>& main, const SampleChunk<double>& detector, bool bypassed,
                             bool skipAnalysers, bool externalSidechain)
{
    monoHalf.process (main, detector, bypassed, skipAnalysers, externalSidechain);
}

void DspEngine::process (SampleChunk<S_Sample>& main, const SampleChunk<S_Sample>& detector, bool bypassed,
                         bool skipAnalysers, bool externalSidechain)
{
    // Any mode not named below, mono included, goes through processPicked.
    switch (stereoMode)
    {
        case stereo:
        case dualMono:
            // Without an external sidechain, the chunk being replaced in place also serves as the
            // detector.
            processStereo (main, externalSidechain ? detector : main, bypassed, skipAnalysers, externalSidechain);
            break;

        case sumDiff:
            processCoded (main, detector, bypassed, skipAnalysers, externalSidechain);
            break;

        default:
            processPicked (main, detector, bypassed, skipAnalysers, externalSidechain);
            break;
    }
}

void DspEngine::processCoded (SampleChunk<S_Sample>& main, const SampleChunk<S_Sample>& detector, bool bypassed,
                              bool skipAnalysers, bool externalSidechain)
{
    const int n = main.count;
    const auto code = [] (const S_Sample& x) { return S_Sample (0.5 * (x.left + x.right), sideScale * (x.left - x.right)); };

    // codedDetector is filled only for an external sidechain; otherwise the coded chunk detects
    // itself.
    auto coded = SampleChunk<S_Sample>::unfilledLike (main);
    auto codedDetector = SampleChunk<S_Sample>::unfilledLike (main);
    for (int i = 0; i < n; ++i)
        coded.samples[i] = code (main.samples[i]);
    if (externalSidechain)
        for (int i = 0; i < n; ++i)
            codedDetector.samples[i] = code (detector.samples[i]);

    processStereo (coded, externalSidechain ? codedDetector : coded, bypassed, skipAnalysers, externalSidechain);

    for (int i = 0; i < n; ++i)
    {
        const double mid = coded.samples[i].left;
        // The stored side is (L−R)/√2, and dividing by √2 again gives (L−R)/2, so mid+side is L
        // and mid−side is R.
        const double side = coded.samples[i].right / sqrt2;
        main.samples[i] = S_Sample (mid + side, mid - side);
    }
}

void DspEngine::processPicked (SampleChunk<S_Sample>& main, const SampleChunk<S_Sample>& detector, bool bypassed,
                               bool skipAnalysers, bool externalSidechain)
{
    const int n = main.count;
    const uint32_t mode = stereoMode;

    // The channel the mono half processes and the one it leaves untouched, per mode.
    const auto pick = [mode] (const S_Sample& x) -> double
    {
        switch (mode)
        {
            // Mono, left and any unknown mode take the left channel through the default case.
            case sum:   return 0.5 * (x.left + x.right);
            case diff:  return 0.5 * (x.left - x.right);
            case right: return x.right;
            default:    return x.left;
        }
    };
    const auto keep = [mode] (const S_Sample& x) -> double
    {
        switch (mode)
        {
            // Sum keeps the half difference and diff keeps the half sum, so the pair can be
            // rebuilt afterwards.
            case sum:   return 0.5 * (x.left - x.right);
            case diff:  return 0.5 * (x.left + x.right);
            case left:  return x.right;
            case right: return x.left;
            default:    return 0.0;
        }
    };

    SampleChunk<double> picked { SampleChunk<double>::Unfilled {} }, pickedDetector { SampleChunk<double>::Unfilled {} };
    // Unfilled chunks carry no count, so it is set here to match main.
    picked.count = pickedDetector.count = n;
    // The buffer holds numSlots samples on the stack, so n must not exceed numSlots.
    alignas (16) double untouched[SampleChunk<double>::numSlots];

    for (int i = 0; i < n; ++i)
    {
        picked.samples[i] = pick (main.samples[i]);
        untouched[i] = keep (main.samples[i]);
    }
    if (externalSidechain)
        for (int i = 0; i < n; ++i)
            pickedDetector.samples[i] = pick (detector.samples[i]);

    processMono (picked, externalSidechain ? pickedDetector : picked, bypassed, skipAnalysers, externalSidechain);

    // Only modes 3 to 6 have a kept channel. In mono the zeros from keep are never read, because
    // the default case writes p to both sides.
    const bool hasUntouched = mode >= sum && mode <= right;
    if (hasUntouched)
    {
        // Solo and delta hear only what the processing does, so the other channel goes silent;
        // its delay then holds still and replays its content once they are off again.
        if (solo || delta)
            std::fill (untouched, untouched + n, 0.0);
        else
            untouchedDelay.process (untouched, n);
    }

    for (int i = 0; i < n; ++i)
    {
        const double p = picked.samples[i];
        const double u = untouched[i];
        switch (mode)
        {
            // Sum rebuilds L as p+u and R as p−u. For example, L=1 and R=0 give p=0.5 and u=0.5,
            // which rebuild to (1, 0). Diff swaps the roles, so R comes out as u−p.
            case sum:   main.samples[i] = S_Sample (p + u, p - u); break;
            case diff:  main.samples[i] = S_Sample (u + p, u - p); break;
            case left:  main.samples[i] = S_Sample (p, u); break;
            case right: main.samples[i] = S_Sample (u, p); break;
            default:    main.samples[i] = S_Sample (p, p); break;
        }
    }
}

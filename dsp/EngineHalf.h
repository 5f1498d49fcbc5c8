#pragma once

// One complete processing chain of the engine over one sample type: the stereo half runs both
// channels of a pair as S_Sample, the mono half one channel as double. Around the dynamic band
// core, which filters at the internal (oversampled) rate, the half feeds the analysers, keeps the
// unprocessed signal at the host rate, applies solo, delta and output gain, follows the loudness
// for the trim and cross-fades into and out of bypass.

#include "dsp/DelayLine.h"
#include "dsp/DynamicBandCore.h"
#include "dsp/FasterFFTAnalyzerProcessor.h"
#include "dsp/HalfbandStage.h"
#include "dsp/HalfbandStagePair.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/LoudnessTrim.h"
#include "dsp/S_Sample.h"
#include "dsp/SampleChunk.h"
#include "dsp/ScratchSamples.h"
#include "platform/vdsp/vDSP.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The three x2 stages of one tap count: separate up-samplers for the main and the detector
// signal, so their histories never mix, and the down-sampler for the processed difference.
template <typename T>
struct OversamplingSet2
{
    explicit OversamplingSet2 (uint32_t taps) : upMain (taps, 2.0), upDetector (taps, 2.0), down (taps, 1.0) {}

    HalfbandStage<T> upMain, upDetector, down;
};

// The same for a factor of 4, with stage pairs.
template <typename T>
struct OversamplingSet4
{
    OversamplingSet4 (uint32_t firstTaps, uint32_t secondTaps)
        : upMain (firstTaps, secondTaps, 2.0), upDetector (firstTaps, secondTaps, 2.0), down (firstTaps, secondTaps, 1.0)
    {
    }

    HalfbandStagePair<T> upMain, upDetector, down;
};

template <typename T>
class EngineHalf
{
public:
    enum Quality : uint32_t { eco = 0, precise = 1, insane = 2 };

    // Every internal-rate buffer holds one chunk at the highest factor.
    static constexpr int maxFactor = 8;
    static constexpr int maxInternalSamples = SampleChunk<T>::maxFrames * maxFactor;

    // The half's analysers are served by the engine's analyser thread.
    explicit EngineHalf (FasterFFTAnalyzerThread& analyserThread)
        : inputAnalyser (analyserThread), detectorAnalyser (analyserThread)
    {
    }

    EngineHalf (const EngineHalf&) = delete;
    EngineHalf& operator= (const EngineHalf&) = delete;

    // Chooses the factor and the oversampling objects for the quality and the host rate, designs
    // everything that depends on the rate and resizes the delays. Delay contents and filter
    // states are kept; callers follow with reset() where a clean start is needed.
    void prepare (double sampleRate);

    // Clears every state the processing carries from chunk to chunk; the configuration, the
    // analysers and the bypass state stay.
    void reset();

    // The delay of the processed output behind the input, in host-rate samples.
    uint32_t getLatencySamples() const;

    // The longest delay any quality gives at the prepared rate: the room the engine keeps for
    // delays that follow the latency.
    uint32_t getLargestLatencySamples() const noexcept { return largestLatency; }

    // Processes one chunk in place. detector may be main itself; it is read only when
    // externalSidechain is set.
    void process (SampleChunk<T>& main, const SampleChunk<T>& detector, bool hostBypassed,
                  bool skipAnalysers, bool externalSidechain);

    //==============================================================================
    FasterFFTAnalyzerProcessor<T> inputAnalyser;
    FasterFFTAnalyzerProcessor<T> detectorAnalyser;

    uint32_t quality = precise;
    uint32_t factor = 1;
    double baseRate = 44100.0;
    uint8_t bypass = false;
    uint8_t delta = false;
    uint8_t solo = false;
    uint32_t fadeLength = 0;
    uint32_t fadePosition = 0;
    uint8_t bypassed = true;
    DelayLine<T> dryDelay;
    double outputGain = 1.0;

    DynamicBandCore<T> core;

    // Delays the core's change to the input up to a whole number of host samples.
    DelayLine<T> padDelay;

    OversamplingSet2<T> set2Wide { 345 };
    OversamplingSet2<T> set2Medium { 51 };
    OversamplingSet2<T> set2Short { 23 };
    OversamplingSet4<T> set4Wide { 345, 51 };
    OversamplingSet4<T> set4Short { 51, 23 };

    // The oversampling objects in use. They always point at valid objects, so that a reset of
    // the objects in use never finds a null pointer, whatever has been prepared.
    HalfbandStage<T>* upsampler2Main = &set2Wide.upMain;
    HalfbandStage<T>* upsampler2Detector = &set2Wide.upDetector;
    HalfbandStage<T>* downsampler2 = &set2Wide.down;
    HalfbandStagePair<T>* upsampler4Main = &set4Wide.upMain;
    HalfbandStagePair<T>* upsampler4Detector = &set4Wide.upDetector;
    HalfbandStagePair<T>* downsampler4 = &set4Wide.down;

    T downCarry {};

    LoudnessMeter<T> inputMeter, outputMeter;
    BiquadSection<double> trimSmoother;
    double loudnessRatio = 1.0;
    uint8_t equalLoudnessBypass = false;
    double bypassGainSnapshot = 1.0;

private:
    // The oversampling a quality takes at a host rate; a null set keeps the pointers' targets.
    struct Oversampling
    {
        uint32_t factor = 1;
        OversamplingSet2<T>* set2 = nullptr;
        OversamplingSet4<T>* set4 = nullptr;
    };

    Oversampling oversamplingFor (uint32_t forQuality, double sampleRate) noexcept;
    void selectOversampling();
    void reserveForEveryQuality (double sampleRate);
    static uint32_t padLength (uint32_t detectorDelay, uint32_t forFactor) noexcept;
    static uint32_t latencyOf (uint32_t forFactor, uint32_t detectorDelay, uint32_t pad,
                               const HalfbandStage<T>& down2, const HalfbandStagePair<T>& down4) noexcept;
    void processOversampled (SampleChunk<T>& main, const SampleChunk<T>& dry, const SampleChunk<T>& detector,
                             bool externalSidechain);
    void upsample (HalfbandStage<T>& stage2, HalfbandStagePair<T>& stage4, const T* x, T* y, int n);
    void measureLoudness (const SampleChunk<T>& dry, const SampleChunk<T>& processed);
    void applyCrossfade (SampleChunk<T>& main, const SampleChunk<T>& dry);

    uint32_t largestLatency = 0;
};

template <typename T>
typename EngineHalf<T>::Oversampling EngineHalf<T>::oversamplingFor (uint32_t forQuality, double sampleRate) noexcept
{
    // Three tiers of host rate; above 48 kHz the band needs less headroom, above 96 kHz the
    // host rate alone carries it except at the highest quality.
    const int tier = sampleRate <= 48000.0 ? 0 : (sampleRate <= 96000.0 ? 1 : 2);
    Oversampling o;

    switch (forQuality)
    {
        case eco:
            o.factor = tier == 0 ? 2 : 1;
            o.set2 = tier == 0 ? &set2Wide : nullptr;
            break;

        case precise:
            o.factor = tier == 0 ? 4 : (tier == 1 ? 2 : 1);
            o.set4 = tier == 0 ? &set4Wide : nullptr;
            o.set2 = tier == 1 ? &set2Medium : nullptr;
            break;

        default:
            o.factor = tier == 0 ? 8 : (tier == 1 ? 4 : 2);
            o.set2 = tier == 0 ? &set2Wide : (tier == 2 ? &set2Short : nullptr);
            o.set4 = tier < 2 ? &set4Short : nullptr;
            break;
    }
    return o;
}

template <typename T>
void EngineHalf<T>::selectOversampling()
{
    const auto o = oversamplingFor (quality, baseRate);
    factor = o.factor;

    if (o.set2 != nullptr)
    {
        upsampler2Main = &o.set2->upMain;
        upsampler2Detector = &o.set2->upDetector;
        downsampler2 = &o.set2->down;
    }
    if (o.set4 != nullptr)
    {
        upsampler4Main = &o.set4->upMain;
        upsampler4Detector = &o.set4->upDetector;
        downsampler4 = &o.set4->down;
    }
}

template <typename T>
uint32_t EngineHalf<T>::padLength (uint32_t detectorDelay, uint32_t forFactor) noexcept
{
    // The processed signal must come back through the down-samplers a whole number of host
    // samples late, so the internal-rate delay is padded up to a multiple of the factor.
    const uint32_t remainder = detectorDelay % forFactor;
    return forFactor >= 2 && remainder != 0 ? forFactor - remainder : 0;
}

template <typename T>
uint32_t EngineHalf<T>::latencyOf (uint32_t forFactor, uint32_t detectorDelay, uint32_t pad,
                                   const HalfbandStage<T>& down2, const HalfbandStagePair<T>& down4) noexcept
{
    const uint32_t q = (detectorDelay + pad) / forFactor;
    switch (forFactor)
    {
        case 1:  return q;
        case 2:  return q + down2.branchLength - 1;
        case 4:  return q + down4.first.branchLength + (down4.second.branchLength - 1) / 2;
        default: return q + down2.branchLength + (down4.first.branchLength + (down4.second.branchLength - 1) / 2) / 2;
    }
}

template <typename T>
void EngineHalf<T>::reserveForEveryQuality (double sampleRate)
{
    largestLatency = 0;
    for (const uint32_t q : { eco, precise, insane })
    {
        const auto o = oversamplingFor (q, sampleRate);
        const double internalRate = (double) o.factor * sampleRate;
        core.reserve (internalRate);

        const uint32_t detectorDelay = DetectorBank<T>::alignmentLengths (internalRate)[0];
        const uint32_t pad = padLength (detectorDelay, o.factor);
        padDelay.reserve (pad);

        const auto& down2 = o.set2 != nullptr ? o.set2->down : *downsampler2;
        const auto& down4 = o.set4 != nullptr ? o.set4->down : *downsampler4;
        largestLatency = std::max (largestLatency, latencyOf (o.factor, detectorDelay, pad, down2, down4));
    }
    dryDelay.reserve (largestLatency);
}

template <typename T>
void EngineHalf<T>::prepare (double sampleRate)
{
    // Room for every quality at this rate first, so a later quality change only moves lengths.
    reserveForEveryQuality (sampleRate);

    baseRate = sampleRate;
    selectOversampling();

    const double internalRate = (double) factor * sampleRate;
    core.prepare (internalRate);

    const uint32_t detectorDelay = core.bandDetector.alignDelay;
    padDelay.setLength (padLength (detectorDelay, factor));
    dryDelay.setLength (getLatencySamples());

    fadeLength = (uint32_t) std::floor (0.05 * sampleRate + 0.5);
    fadePosition = bypassed ? 0 : fadeLength;

    inputAnalyser.prepare (4, 3, false, false, sampleRate, 5.0);
    detectorAnalyser.prepare (4, 3, false, false, sampleRate, 5.0);

    inputMeter.prepare (sampleRate);
    outputMeter.prepare (sampleRate);
    designTrimSmoother (trimSmoother, sampleRate);
}

template <typename T>
void EngineHalf<T>::reset()
{
    core.reset();

    dryDelay.clear();
    padDelay.clear();

    if (factor == 2 || factor == 8)
    {
        upsampler2Main->reset();
        upsampler2Detector->reset();
        downsampler2->reset();
    }
    if (factor == 4 || factor == 8)
    {
        upsampler4Main->reset();
        upsampler4Detector->reset();
        downsampler4->reset();
    }
    downCarry = T {};

    fadePosition = bypassed ? 0 : fadeLength;

    inputMeter.reset();
    outputMeter.reset();
    settleTrimSmoother (trimSmoother);
    loudnessRatio = 1.0;
}

template <typename T>
uint32_t EngineHalf<T>::getLatencySamples() const
{
    return latencyOf (factor, core.bandDetector.alignDelay, padDelay.getLength(), *downsampler2, *downsampler4);
}

template <typename T>
void EngineHalf<T>::process (SampleChunk<T>& main, const SampleChunk<T>& detector, bool hostBypassed,
                             bool skipAnalysers, bool externalSidechain)
{
    const int n = main.count;

    if (! skipAnalysers)
    {
        inputAnalyser.pushBlock (main);
        if (externalSidechain)
            detectorAnalyser.pushBlock (detector);
    }

    bypassed = bypass || hostBypassed;

    // The input aligned with the processed output: what bypass, delta and the crossfade use.
    SampleChunk<T> dry = main;
    dryDelay.process (dry.samples, n);

    // The host's bypass means "as if not inserted", so only our own bypass matches loudness.
    const bool matchLoudness = ! hostBypassed && equalLoudnessBypass;
    const auto doubles = (vDSP_Length) dry.doubleCount();

    if (bypassed && fadePosition == 0)
    {
        if (matchLoudness)
        {
            const double bypassGain = loudnessRatio * bypassGainSnapshot;
            vDSP_vsmulD (dry.doubles(), 1, &bypassGain, dry.doubles(), 1, doubles);
        }
        main = dry;
        return;
    }

    if (factor == 1)
        processCore (core, main, externalSidechain ? detector : main);
    else
        processOversampled (main, dry, detector, externalSidechain);

    if (! solo)
        measureLoudness (dry, main);

    if (delta)
        vDSP_vsubD (dry.doubles(), 1, main.doubles(), 1, main.doubles(), 1, doubles);
    else if (outputGain != 1.0)
        vDSP_vsmulD (main.doubles(), 1, &outputGain, main.doubles(), 1, doubles);

    // Done on every chunk, though the dry signal reaches the output only while fading or bypassed;
    // the ratio is the one just measured on this chunk.
    if (matchLoudness)
    {
        const double bypassGain = loudnessRatio * bypassGainSnapshot;
        vDSP_vsmulD (dry.doubles(), 1, &bypassGain, dry.doubles(), 1, doubles);
    }

    applyCrossfade (main, dry);
}

template <typename T>
void EngineHalf<T>::upsample (HalfbandStage<T>& stage2, HalfbandStagePair<T>& stage4, const T* x, T* y, int n)
{
    if (factor == 2)
    {
        stage2.upsample (x, y, (uint32_t) n);
    }
    else if (factor == 4)
    {
        stage4.upsample (x, y, (uint32_t) n);
    }
    else
    {
        ScratchSamples<T, 2 * SampleChunk<T>::maxFrames> twice;
        stage2.upsample (x, twice, (uint32_t) n);
        stage4.upsample (twice, y, (uint32_t) (2 * n));
    }
}

template <typename T>
void EngineHalf<T>::processOversampled (SampleChunk<T>& main, const SampleChunk<T>& dry,
                                        const SampleChunk<T>& detector, bool externalSidechain)
{
    const int n = main.count;
    const int total = (int) factor * n;

    ScratchSamples<T, maxInternalSamples> upMain, upDetector, processed;

    upsample (*upsampler2Main, *upsampler4Main, main.samples, upMain, n);
    if (externalSidechain)
        upsample (*upsampler2Detector, *upsampler4Detector, detector.samples, upDetector, n);

    // The core works in slices of one chunk's length at the internal rate. Only the change it
    // makes is down-sampled, what it leaves alone never passes the resampling filters: its
    // output less its input delayed alike (which the core hands back), so the difference is
    // exact.
    SampleChunk<T> slice = SampleChunk<T>::unfilledLike (main);
    SampleChunk<T> detectorSlice = SampleChunk<T>::unfilledLike (main);
    ScratchSamples<T, SampleChunk<T>::numSlots> delayedInput;
    const size_t sliceBytes = sizeof (T) * (size_t) n;
    for (int k = 0; k < (int) factor; ++k)
    {
        std::memcpy (static_cast<void*> (slice.samples), upMain + k * n, sliceBytes);
        if (externalSidechain)
        {
            std::memcpy (static_cast<void*> (detectorSlice.samples), upDetector + k * n, sliceBytes);
            processCore (core, slice, detectorSlice, delayedInput.samples);
        }
        else
        {
            processCore (core, slice, slice, delayedInput.samples);
        }
        vDSP_vsubD (asDoubles (delayedInput.samples), 1, asDoubles (slice.samples), 1, asDoubles (processed + k * n), 1,
                    (vDSP_Length) (n * sampleLanes<T>));
    }
    padDelay.process (processed, total);

    ScratchSamples<T, SampleChunk<T>::numSlots> change;
    if (factor == 2)
    {
        downsampler2->downsample (processed, change, (uint32_t) n);
    }
    else if (factor == 4)
    {
        downsampler4->downsample (processed, change, (uint32_t) n);
    }
    else
    {
        // One sample of delay at twice the host rate makes the whole chain's delay a whole
        // number of host samples.
        ScratchSamples<T, 2 * SampleChunk<T>::maxFrames + 1> twice;
        downsampler4->downsample (processed, twice + 1, (uint32_t) (2 * n));
        twice[0] = downCarry;
        downCarry = twice[2 * n];
        downsampler2->downsample (twice, change, (uint32_t) n);
    }

    vDSP_vaddD (dry.doubles(), 1, asDoubles (change.samples), 1, main.doubles(), 1, (vDSP_Length) dry.doubleCount());
}

template <typename T>
void EngineHalf<T>::measureLoudness (const SampleChunk<T>& dry, const SampleChunk<T>& processed)
{
    SampleChunk<T> dryLevels = SampleChunk<T>::unfilledLike (dry);
    SampleChunk<T> processedLevels = SampleChunk<T>::unfilledLike (processed);
    LoudnessMeter<T>::processPair (inputMeter, dry.samples, dryLevels.samples, outputMeter, processed.samples, processedLevels.samples, dry.count);
    updateLoudnessRatio (dryLevels, processedLevels, trimSmoother, loudnessRatio);
}

template <typename T>
void EngineHalf<T>::applyCrossfade (SampleChunk<T>& main, const SampleChunk<T>& dry)
{
    uint32_t p = fadePosition;
    const uint32_t length = fadeLength;

    if (p == 0 && bypassed)
    {
        main = dry;
        return;
    }
    if (p == length && ! bypassed)
        return;

    // Linear, one step per frame; a bypass change mid-fade turns back from where it is.
    for (int i = 0; i < main.count; ++i)
    {
        const double x = (double) p / (double) length;
        main.samples[i] = dry.samples[i] * (1.0 - x) + main.samples[i] * x;
        if (bypassed)
        {
            if (p > 0)
                --p;
        }
        else if (p < length)
        {
            ++p;
        }
    }
    fadePosition = p;
}

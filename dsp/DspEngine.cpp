#include "dsp/DspEngine.h"

#include <algorithm>

namespace
{
    // The side signal is coded with √2 against the mid's 1 and decoded by dividing by √2 again,
    // so coding and decoding add nothing.
    constexpr double sqrt2 = 1.4142135623730951;
    constexpr double sideScale = 0.5 * sqrt2;
}

void DspEngine::prepare (double sampleRate)
{
    stereoHalf.prepare (sampleRate);
    monoHalf.prepare (sampleRate);
    untouchedDelay.reserve (monoHalf.getLargestLatencySamples());
    untouchedDelay.setLength (monoHalf.getLatencySamples());
}

void DspEngine::reset()
{
    stereoHalf.reset();
    monoHalf.reset();
    untouchedDelay.clear();
}

bool DspEngine::isStereoHalfActive() const noexcept
{
    return stereoLayout && (stereoMode == stereo || stereoMode == sumDiff || stereoMode == dualMono);
}

int DspEngine::getLatencySamples() const
{
    return (int) (isStereoHalfActive() ? stereoHalf.getLatencySamples() : monoHalf.getLatencySamples());
}

void DspEngine::designBandFilters (int32_t shape, double fBase, double bw, double shelfQ)
{
    withActiveHalf ([&] (auto& half)
    {
        auto& core = half.core;
        ::designBandFilters (core.filters, core.exciterFilters, core.stereoLinkAmount, core.curvesChanged,
                             shape, fBase / (double) half.factor, bw, shelfQ);
    });
}

void DspEngine::designSlopeWeighting (int slopeIndex)
{
    withActiveHalf ([&] (auto& half) { ::designSlopeWeighting (half.core.filters, slopeIndex); });
}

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
    switch (stereoMode)
    {
        case stereo:
        case dualMono:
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

    auto coded = SampleChunk<S_Sample>::zeroedLike (main);
    auto codedDetector = SampleChunk<S_Sample>::zeroedLike (main);
    for (int i = 0; i < n; ++i)
        coded.samples[i] = code (main.samples[i]);
    if (externalSidechain)
        for (int i = 0; i < n; ++i)
            codedDetector.samples[i] = code (detector.samples[i]);

    processStereo (coded, externalSidechain ? codedDetector : coded, bypassed, skipAnalysers, externalSidechain);

    for (int i = 0; i < n; ++i)
    {
        const double mid = coded.samples[i].left;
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
            case sum:   return 0.5 * (x.left - x.right);
            case diff:  return 0.5 * (x.left + x.right);
            case left:  return x.right;
            case right: return x.left;
            default:    return 0.0;
        }
    };

    SampleChunk<double> picked, pickedDetector;
    picked.count = pickedDetector.count = n;
    alignas (16) double untouched[SampleChunk<double>::numSlots] {};

    for (int i = 0; i < n; ++i)
    {
        picked.samples[i] = pick (main.samples[i]);
        untouched[i] = keep (main.samples[i]);
    }
    if (externalSidechain)
        for (int i = 0; i < n; ++i)
            pickedDetector.samples[i] = pick (detector.samples[i]);

    processMono (picked, externalSidechain ? pickedDetector : picked, bypassed, skipAnalysers, externalSidechain);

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
            case sum:   main.samples[i] = S_Sample (p + u, p - u); break;
            case diff:  main.samples[i] = S_Sample (u + p, u - p); break;
            case left:  main.samples[i] = S_Sample (p, u); break;
            case right: main.samples[i] = S_Sample (u, p); break;
            default:    main.samples[i] = S_Sample (p, p); break;
        }
    }
}

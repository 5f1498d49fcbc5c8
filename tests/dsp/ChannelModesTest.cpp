#include "EngineFixture.h"

#include <gtest/gtest.h>

using namespace engineTest;

namespace
{
    constexpr double rate = 44100.0;

    const char* modeName (uint32_t mode)
    {
        static const char* names[] = { "Mono", "Stereo", "Sum/Diff", "Sum", "Diff", "Left", "Right", "Dual Mono" };
        return names[mode];
    }

    // Different material on the two sides, so that a swapped or mixed channel shows.
    StereoSignal programme (size_t length)
    {
        StereoSignal s { sine (3000.0, 0.5, rate, length), sine (5000.0, 0.3, rate, length) };
        const Signal low = sine (700.0, 0.2, rate, length);
        for (size_t i = 0; i < length; ++i)
            s.right[i] -= low[i];
        return s;
    }

    std::unique_ptr<DspEngine> idleEngine (uint32_t mode)
    {
        auto engine = makeEngine (rate, EngineHalf<double>::eco);
        engine->setChannelMode (mode);
        makeIdle (*engine);
        return engine;
    }
}

// With a core that only delays, every mode that keeps both channels must give back the input
// delayed by the latency: the codings, the untouched channel's delay and the rebuilding add
// nothing but rounding.
TEST (ChannelModes, IdleCoreGivesTheInputDelayedByTheLatency)
{
    const StereoSignal x = programme (6000);
    for (uint32_t mode = 1; mode < 8; ++mode)
    {
        auto engine = idleEngine (mode);
        const size_t latency = (size_t) engine->getLatencySamples();
        const auto y = runStereo (*engine, x);
        EXPECT_LT (maxAbsDifference (y.left, delayed (x.left, latency)), 1e-15) << modeName (mode);
        EXPECT_LT (maxAbsDifference (y.right, delayed (x.right, latency)), 1e-15) << modeName (mode);
    }
}

// "Mono" processes the left channel and plays it on both sides; the right input has no
// influence, not even on the detection, with or without an external sidechain.
TEST (ChannelModes, MonoIgnoresTheRightInputEntirely)
{
    const size_t length = 8000;
    const Signal left = sine (1000.0, 0.4, rate, length);
    const StereoSignal quietRight { left, Signal (length, 0.0) };
    const StereoSignal loudRight { left, sine (1000.0, 0.9, rate, length) };
    const StereoSignal sidechainA { sine (1000.0, 0.5, rate, length), Signal (length, 0.0) };
    const StereoSignal sidechainB { sidechainA.left, sine (200.0, 0.9, rate, length) };

    const auto render = [&] (const StereoSignal& input, const StereoSignal* sidechain)
    {
        auto engine = makeEngine (rate, EngineHalf<double>::eco);
        engine->setChannelMode (DspEngine::mono);
        designBand (*engine, BandShape::bell, 1000.0, 10.0);
        setRange (*engine, -18.0);
        return runStereo (*engine, input, sidechain);
    };

    for (const StereoSignal* sidechain : { (const StereoSignal*) nullptr, &sidechainA })
    {
        const auto a = render (quietRight, sidechain);
        const auto b = render (loudRight, sidechain == nullptr ? nullptr : &sidechainB);
        EXPECT_EQ (maxAbsDifference (a.left, b.left), 0.0);
        EXPECT_EQ (maxAbsDifference (a.left, a.right), 0.0) << "both sides play the processed left";
        EXPECT_LT (rms (a.left, 4000, length), 0.2 * rms (left, 4000, length)) << "the band was lowered";
    }
}

// An external sidechain is coded like the main signal: which of its channels reach the
// detection follows the mode. A loud band tone added to one sidechain channel lowers the
// output exactly when that channel is part of the mode's detector signal; without
// externalSidechain the detector chunk is ignored altogether.
TEST (ChannelModes, SidechainIsDerivedLikeTheProcessedSignal)
{
    struct Case
    {
        uint32_t mode;
        bool leftCounts, rightCounts;
    };
    const Case cases[] = {
        { DspEngine::mono, true, false },    { DspEngine::stereo, true, true }, { DspEngine::sumDiff, true, true },
        { DspEngine::sum, true, true },      { DspEngine::diff, true, true },   { DspEngine::left, true, false },
        { DspEngine::right, false, true },   { DspEngine::dualMono, true, true },
    };

    const size_t length = 8000;
    // Unequal sides, so that the mid and the side both carry the band.
    const StereoSignal input { sine (1000.0, 0.3, rate, length), sine (1000.0, 0.1, rate, length) };
    const Signal calm = sine (200.0, 0.3, rate, length);
    const Signal band = sine (1000.0, 0.6, rate, length);
    Signal calmWithBand (length);
    for (size_t i = 0; i < length; ++i)
        calmWithBand[i] = calm[i] + band[i];

    const auto render = [&] (uint32_t mode, const StereoSignal& sidechain, bool external)
    {
        auto engine = makeEngine (rate, EngineHalf<double>::eco);
        engine->setChannelMode (mode);
        designBand (*engine, BandShape::bell, 1000.0, 10.0);
        setRange (*engine, -18.0);

        StereoSignal output { Signal (length), Signal (length) };
        for (size_t start = 0; start < length; start += chunkFrames)
        {
            SampleChunk<S_Sample> main, detector;
            main.count = detector.count = chunkFrames;
            for (int i = 0; i < chunkFrames; ++i)
            {
                main.samples[i] = S_Sample (input.left[start + i], input.right[start + i]);
                detector.samples[i] = S_Sample (sidechain.left[start + i], sidechain.right[start + i]);
            }
            engine->process (main, detector, false, true, external);
            for (int i = 0; i < chunkFrames; ++i)
            {
                output.left[start + i] = main.samples[i].left;
                output.right[start + i] = main.samples[i].right;
            }
        }
        return output;
    };
    const auto change = [] (const StereoSignal& a, const StereoSignal& b)
    {
        return std::max (maxAbsDifference (a.left, b.left), maxAbsDifference (a.right, b.right));
    };

    for (const auto& c : cases)
    {
        const auto calmRun = render (c.mode, { calm, calm }, true);
        const auto leftBand = render (c.mode, { calmWithBand, calm }, true);
        const auto rightBand = render (c.mode, { calm, calmWithBand }, true);

        if (c.leftCounts)
            EXPECT_GT (change (calmRun, leftBand), 0.01) << modeName (c.mode) << ": left sidechain channel";
        else
            EXPECT_EQ (change (calmRun, leftBand), 0.0) << modeName (c.mode) << ": left sidechain channel";
        if (c.rightCounts)
            EXPECT_GT (change (calmRun, rightBand), 0.01) << modeName (c.mode) << ": right sidechain channel";
        else
            EXPECT_EQ (change (calmRun, rightBand), 0.0) << modeName (c.mode) << ": right sidechain channel";

        const auto internal = render (c.mode, input, false);
        const auto ignored = render (c.mode, { calmWithBand, calmWithBand }, false);
        EXPECT_EQ (change (internal, ignored), 0.0) << modeName (c.mode) << ": detector chunk without externalSidechain";
    }
}

// "Left" leaves the right channel alone, delayed to stay in step; solo and delta silence it,
// and once they are off it first replays what its delay held when they came on.
TEST (ChannelModes, LeftSilencesTheUntouchedChannelUnderSoloOrDelta)
{
    const size_t length = 6400;
    const StereoSignal x = programme (length);

    for (int which = 0; which < 2; ++which)
    {
        auto engine = idleEngine (DspEngine::left);
        const size_t latency = (size_t) engine->getLatencySamples();
        const auto part = [&] (size_t from, size_t to)
        {
            return StereoSignal { Signal (x.left.begin() + (long) from, x.left.begin() + (long) to),
                                  Signal (x.right.begin() + (long) from, x.right.begin() + (long) to) };
        };

        const size_t on = 2048, off = 4096;
        const auto before = runStereo (*engine, part (0, on));
        engine->setSoloAndDelta (which == 0, which == 1);
        const auto during = runStereo (*engine, part (on, off));
        engine->setSoloAndDelta (false, false);
        const auto after = runStereo (*engine, part (off, length));

        const char* what = which == 0 ? "solo" : "delta";
        for (size_t i = 0; i < on; ++i)
            ASSERT_EQ (before.right[i], i < latency ? 0.0 : x.right[i - latency]) << what << ", frame " << i;
        for (size_t i = 0; i < during.right.size(); ++i)
            ASSERT_EQ (during.right[i], 0.0) << what << ", frame " << on + i;
        // The delay stood still while silenced: it resumes with the samples that preceded "on".
        for (size_t i = 0; i < after.right.size(); ++i)
        {
            const size_t source = i < latency ? on - latency + i : off + i - latency;
            ASSERT_EQ (after.right[i], x.right[source]) << what << ", frame " << off + i;
        }
    }
}

#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace engineTest;

namespace
{
    struct LatencyCase
    {
        double rate;
        uint32_t quality;
        int latency;
    };

    // The detector's alignment delay at the internal rate plus the resampling chain's delay. At
    // 176.4 kHz "Eco" and "Precise" run at the host rate (detector delay 2771) and "Insane"
    // doubles it with the 23-tap chain (11 samples more).
    const LatencyCase latencyCases[] = {
        { 44100.0, 0, 864 },   { 44100.0, 1, 877 },   { 44100.0, 2, 880 },
        { 48000.0, 0, 925 },   { 48000.0, 1, 938 },   { 48000.0, 2, 941 },
        { 88200.0, 0, 1385 },  { 88200.0, 1, 1411 },  { 88200.0, 2, 1417 },
        { 96000.0, 0, 1508 },  { 96000.0, 1, 1533 },  { 96000.0, 2, 1539 },
        { 176400.0, 0, 2771 }, { 176400.0, 1, 2771 }, { 176400.0, 2, 2782 },
        { 192000.0, 0, 3016 }, { 192000.0, 1, 3016 }, { 192000.0, 2, 3027 },
    };

    void expectImpulseAt (const Signal& y, size_t at, double amplitude, const std::string& what)
    {
        ASSERT_GT (y.size(), at) << what;
        EXPECT_NEAR (y[at], amplitude, 1e-12) << what;
        double worst = 0.0;
        size_t worstAt = 0;
        for (size_t i = 0; i < y.size(); ++i)
            if (i != at && std::abs (y[i]) > worst)
                worst = std::abs (y[i]), worstAt = i;
        EXPECT_LT (worst, 1e-12) << what << ": stray output at " << worstAt;
    }
}

// One engine, re-prepared for every case as the host changes rate or the user the quality; both
// halves report the same latency, and an impulse comes back exactly that late and nowhere else.
TEST (DspEngine, LatencyTableAndImpulseAlignmentForEveryQualityAndRate)
{
    DspEngine engine;
    for (const auto& c : latencyCases)
    {
        const std::string what = std::to_string ((int) c.rate) + " Hz, quality " + std::to_string (c.quality);
        engine.prepare (c.rate, c.quality);
        engine.reset();
        makeIdle (engine);

        engine.setStereoLayout (true);
        engine.setChannelMode (DspEngine::stereo);
        ASSERT_EQ (engine.getLatencySamples(), c.latency) << what << " (stereo half)";
        engine.setStereoLayout (false);
        ASSERT_EQ (engine.getLatencySamples(), c.latency) << what << " (mono half)";
        engine.setStereoLayout (true);

        const size_t length = (size_t) c.latency + 4000;
        const Signal x = impulse (length);
        Signal negated (length);
        std::transform (x.begin(), x.end(), negated.begin(), [] (double v) { return -0.5 * v; });

        const auto stereoOut = runStereo (engine, { x, negated });
        expectImpulseAt (stereoOut.left, (size_t) c.latency, 1.0, what + " stereo left");
        expectImpulseAt (stereoOut.right, (size_t) c.latency, -0.5, what + " stereo right");

        engine.setStereoLayout (false);
        expectImpulseAt (runMono (engine, x), (size_t) c.latency, 1.0, what + " mono");
        engine.setStereoLayout (true);
    }
}

// The engine may be reset right after the default preparation, and at every quality and rate
// a reset restarts it cleanly.
TEST (DspEngine, ResetIsSafeFromConstructionOnAndRestartsTheEngineCleanly)
{
    DspEngine engine;
    engine.prepare (44100.0);
    engine.reset();

    // After a reset the engine answers a signal exactly as a freshly built one does: every
    // delay, resampler, core and meter state is cleared.
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> dist (-0.5, 0.5);
    Signal noise (static_cast<size_t> (192000 / 20 + 1000));
    for (auto& v : noise)
        v = dist (rng);
    const Signal probe = sine (1000.0, 0.4, 44100.0, 4000);

    for (uint32_t quality = 0; quality < 3; ++quality)
    {
        for (double rate : { 44100.0, 96000.0, 192000.0 })
        {
            auto used = makeEngine (rate, quality);
            designBand (*used, BandShape::bell, 1000.0, 10.0);
            setRange (*used, -12.0);
            runStereo (*used, { noise, noise });
            // Into full bypass first, so that both engines start with the same fade-in.
            used->setBypass (true);
            runStereo (*used, { noise, noise });
            used->reset();
            used->setBypass (false);
            const auto afterReset = runStereo (*used, { probe, probe });

            auto fresh = makeEngine (rate, quality);
            designBand (*fresh, BandShape::bell, 1000.0, 10.0);
            setRange (*fresh, -12.0);
            const auto fromFresh = runStereo (*fresh, { probe, probe });

            EXPECT_EQ (maxAbsDifference (afterReset.left, fromFresh.left), 0.0) << rate << " Hz, quality " << quality;
        }
    }
}

// A sine at the centre of a bell carries all of the (slope-weighted) energy, so the band/whole
// ratio is 1 and the gain law gives the ceiling: the range itself, or the knee's −0.309 dB at a
// range of 0 dB. The bell passes the gain exactly at its centre, so band and wideband agree.
// Sample by sample the output is that gain times the input delayed by the reported latency:
// the change the core made, down-sampled on its own, lines up with the dry signal at every
// factor (a sample off would leave an error of about 0.06 here).
TEST (DspEngine, SineAtTheBandCentreSettlesAtTheRangeInStepWithTheDrySignal)
{
    struct Case
    {
        double rangeDb;
        bool wideband;
        double expectedGain;
    };
    const Case cases[] = {
        { -18.0, false, 0.1258925 },
        { -18.0, true, 0.1258925 },
        { 0.0, false, std::pow (10.0, -0.3090 / 20.0) },
        { 0.0, true, std::pow (10.0, -0.3090 / 20.0) },
    };

    const double amplitude = 0.5;
    const double tolerance = std::pow (10.0, 0.05 / 20.0) - 1.0; // 0.05 dB

    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        for (uint32_t quality = 0; quality < 3; ++quality)
        {
            const size_t length = (size_t) (0.4 * rate);
            const Signal x = sine (1000.0, amplitude, rate, length);
            for (const auto& c : cases)
            {
                auto engine = makeEngine (rate, quality);
                designBand (*engine, BandShape::bell, 1000.0, 10.0);
                setRange (*engine, c.rangeDb);
                engine->setWideband (c.wideband);

                const size_t latency = (size_t) engine->getLatencySamples();
                const auto stereoOut = runStereo (*engine, { x, x });
                engine->setStereoLayout (false);
                const auto monoOut = runMono (*engine, x);

                Signal expected = delayed (x, latency);
                for (auto& v : expected)
                    v *= c.expectedGain;

                const size_t from = length - length / 4;
                for (const auto* y : { &stereoOut.left, &stereoOut.right, &monoOut })
                    EXPECT_LT (maxAbsDifference (*y, expected, from), tolerance * c.expectedGain * amplitude)
                        << rate << " Hz, quality " << quality << ", range " << c.rangeDb << " dB, "
                        << (c.wideband ? "wideband" : "band");
            }
        }
    }
}

// With an idle core the processed signal is the dry one times the output gain, so the output
// shows the crossfade's weight directly: y = 1 − 0.5·(p/N) for a constant input of 1 and an
// output gain of 0.5, with N = 2205 frames (50 ms at 44.1 kHz).
TEST (DspEngine, BypassCrossfadeIsLinearAndTurnsBackMidway)
{
    const double rate = 44100.0;
    auto engine = makeEngine (rate, EngineHalf<double>::precise);
    makeIdle (*engine);
    engine->setOutputGain (0.5);
    ASSERT_EQ (engine->getStereoHalf().fadeLength, 2205u);

    const size_t latency = (size_t) engine->getLatencySamples();
    const double fade = 2205.0;
    const auto weightOfProcessed = [&] (double p) { return 1.0 - 0.5 * p / fade; };

    const auto run = [&] (size_t frames, bool bypass)
    {
        engine->setBypass (bypass);
        const Signal ones (frames, 1.0);
        return runStereo (*engine, { ones, ones }).left;
    };

    // Starting bypassed, the first chunk fades in from the dry signal (silent until the latency).
    const Signal fadeIn = run (3200, false);
    for (size_t i = 0; i < fadeIn.size(); ++i)
    {
        const double expected = i < latency ? 0.0 : weightOfProcessed (std::min<double> ((double) i, fade));
        ASSERT_NEAR (fadeIn[i], expected, 1e-12) << "fade in, frame " << i;
    }

    // Bypass on for 896 frames (about 20 ms), then off again: the fade turns back from where it
    // was, without a jump.
    const Signal fadeOut = run (896, true);
    for (size_t j = 0; j < fadeOut.size(); ++j)
        ASSERT_NEAR (fadeOut[j], weightOfProcessed (fade - (double) j), 1e-12) << "fade out, frame " << j;

    const Signal back = run (1200, false);
    const double turnedAt = fade - 896.0;
    for (size_t k = 0; k < back.size(); ++k)
        ASSERT_NEAR (back[k], weightOfProcessed (std::min (fade, turnedAt + (double) k)), 1e-12) << "back, frame " << k;

    // A full bypass passes the dry signal at unity gain, whatever the output gain.
    const Signal bypassed = run (4000, true);
    for (size_t i = 2300; i < bypassed.size(); ++i)
        ASSERT_EQ (bypassed[i], 1.0) << "bypassed, frame " << i;

    // A reset leaves the crossfade at the end it had reached, so no fade follows.
    engine->reset();
    EXPECT_EQ (engine->getStereoHalf().fadePosition, 0u);
    run (3000, false);
    engine->reset();
    EXPECT_EQ (engine->getStereoHalf().fadePosition, 2205u);
}

// The equal-loudness bypass scales the dry signal by the loudness ratio times the output gain
// captured when bypass was switched on; the host's bypass never does. Once fully bypassed the
// meters rest, so the ratio holds.
TEST (DspEngine, EqualLoudnessBypassScalesOnlyTheOwnBypass)
{
    struct Case
    {
        const char* name;
        bool ownBypass, hostBypass, equalLoudness, scaled;
    };
    const Case cases[] = {
        { "own bypass, equal loudness", true, false, true, true },
        { "own bypass, plain", true, false, false, false },
        { "host bypass, equal loudness", false, true, true, false },
        { "both, equal loudness", true, true, true, false },
    };

    const double rate = 44100.0;
    const size_t settle = 32 * 400, fade = 32 * 75, held = 32 * 100;
    const Signal x = sine (1000.0, 0.4, rate, settle + fade + held);
    const auto part = [&x] (size_t from, size_t length)
    {
        const Signal s (x.begin() + (long) from, x.begin() + (long) (from + length));
        return StereoSignal { s, s };
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (rate, EngineHalf<double>::precise);
        designBand (*engine, BandShape::bell, 1000.0, 10.0);
        setRange (*engine, -18.0);
        engine->setEqualLoudnessBypass (c.equalLoudness);
        runStereo (*engine, part (0, settle));
        ASSERT_LT (engine->getLoudnessRatio(), 0.95) << c.name << ": the band is being lowered";

        engine->setOutputGain (0.5);
        engine->setBypass (c.ownBypass);
        runStereo (*engine, part (settle, fade), nullptr, c.hostBypass);
        const double ratio = engine->getLoudnessRatio();

        const auto y = runStereo (*engine, part (settle + fade, held), nullptr, c.hostBypass).left;
        EXPECT_EQ (engine->getLoudnessRatio(), ratio) << c.name << ": the meters rest in full bypass";
        const double gain = c.scaled ? ratio * 0.5 : 1.0;
        const size_t latency = (size_t) engine->getLatencySamples();
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR (y[i], x[settle + fade + i - latency] * gain, 1e-15) << c.name << ", frame " << i;
    }
}

// While the engine fades into its own bypass the meters still run, so the loudness ratio moves
// from chunk to chunk; the dry signal of a chunk is matched to the ratio measured in that same
// chunk. An output gain of 0 leaves only the dry part: y = (1 − p/N)·L·ratio·snapshot.
TEST (DspEngine, FadingDrySignalTakesTheLoudnessRatioOfItsOwnChunk)
{
    const double rate = 44100.0;
    auto engine = makeEngine (rate, EngineHalf<double>::precise);
    designBand (*engine, BandShape::bell, 1000.0, 10.0);
    setRange (*engine, -18.0);
    const auto& half = engine->getStereoHalf();
    engine->setOutputGain (0.0);

    const size_t settle = 32 * 400, fade = 32 * 70;
    const StereoSignal x { sine (1000.0, 0.4, rate, settle + fade), sine (1000.0, 0.2, rate, settle + fade) };
    const StereoSignal head { Signal (x.left.begin(), x.left.begin() + (long) settle),
                              Signal (x.right.begin(), x.right.begin() + (long) settle) };
    runStereo (*engine, head);
    ASSERT_LT (half.loudnessRatio, 0.95) << "the band is being lowered, so the ratio is on its way down";

    // Switching bypass on captures an output gain of 0.5 for the dry signal; the processed part
    // stays silent.
    engine->setOutputGain (0.5);
    engine->setBypass (true);
    engine->setOutputGain (0.0);
    engine->setEqualLoudnessBypass (true);
    ASSERT_EQ (half.bypassGainSnapshot, 0.5);
    const size_t latency = (size_t) engine->getLatencySamples();
    const double length = (double) half.fadeLength;

    double previousRatio = half.loudnessRatio;
    for (size_t start = settle; start < settle + fade; start += chunkFrames)
    {
        SampleChunk<S_Sample> main;
        main.count = chunkFrames;
        for (int i = 0; i < chunkFrames; ++i)
            main.samples[i] = S_Sample (x.left[start + (size_t) i], x.right[start + (size_t) i]);
        uint32_t p = half.fadePosition;
        engine->process (main, main, false, true, false);

        ASSERT_NE (half.loudnessRatio, previousRatio) << "the meters ran in chunk " << start;
        previousRatio = half.loudnessRatio;
        const double gain = half.loudnessRatio * half.bypassGainSnapshot;
        for (int i = 0; i < chunkFrames; ++i)
        {
            const size_t at = start + (size_t) i - latency;
            const double weight = 1.0 - (double) p / length;
            ASSERT_NEAR (main.samples[i].left, x.left[at] * gain * weight, 1e-15) << "frame " << start + (size_t) i;
            ASSERT_NEAR (main.samples[i].right, x.right[at] * gain * weight, 1e-15) << "frame " << start + (size_t) i;
            if (p > 0)
                --p;
        }
        if (p == 0)
            break;
    }
    EXPECT_EQ (half.fadePosition, 0u);
}

// In full bypass only the dry delay runs: the core and the resamplers keep the state the
// fade-out left them in. Two engines that differ only in what they hear while fully bypassed
// (loud noise or silence) therefore play the same once the dry signal after the bypass arrives.
TEST (DspEngine, FullBypassHoldsTheCoreWhereTheFadeLeftIt)
{
    const double rate = 44100.0;
    const Signal tone = sine (1000.0, 0.4, rate, 32 * 300);
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> dist (-0.9, 0.9);
    Signal noise (32 * 100);
    for (auto& v : noise)
        v = dist (rng);
    Signal after = sine (3000.0, 0.3, rate, 32 * 200);
    const Signal band = sine (1000.0, 0.3, rate, after.size());
    std::transform (after.begin(), after.end(), band.begin(), after.begin(), std::plus<double>());

    const auto render = [&] (const Signal& heardWhileBypassed)
    {
        auto engine = makeEngine (rate, EngineHalf<double>::precise);
        designBand (*engine, BandShape::bell, 1000.0, 10.0);
        setRange (*engine, -18.0);
        const auto& half = engine->getStereoHalf();

        runStereo (*engine, { tone, tone });
        engine->setBypass (true);
        const Signal fadeOut (tone.begin(), tone.begin() + 32 * 69);   // 2205 frames reach the dry end
        runStereo (*engine, { fadeOut, fadeOut });
        EXPECT_EQ (half.fadePosition, 0u);
        runStereo (*engine, { heardWhileBypassed, heardWhileBypassed });
        engine->setBypass (false);
        return runStereo (*engine, { after, after });
    };

    const auto afterNoise = render (noise);
    const auto afterSilence = render (Signal (noise.size(), 0.0));

    const size_t latency = 877; // 44.1 kHz, "Precise"
    EXPECT_GT (maxAbsDifference (afterNoise.left, afterSilence.left), 0.1) << "the dry signal carries the bypassed input";
    EXPECT_EQ (maxAbsDifference (afterNoise.left, afterSilence.left, latency), 0.0);
    EXPECT_EQ (maxAbsDifference (afterNoise.right, afterSilence.right, latency), 0.0);
}

// Delta plays what the processing changed: the processed signal minus the aligned dry signal,
// and without the output gain. Solo on top changes nothing audible but freezes the loudness.
TEST (DspEngine, DeltaIsProcessedMinusDryWithoutOutputGain)
{
    const double rate = 44100.0;
    Signal x = sine (1000.0, 0.4, rate, 8000);
    const Signal low = sine (150.0, 0.3, rate, x.size());
    std::transform (x.begin(), x.end(), low.begin(), x.begin(), std::plus<double>());

    const auto render = [&] (bool solo, bool delta, double outputGain, double* ratio)
    {
        auto engine = makeEngine (rate, EngineHalf<double>::precise);
        designBand (*engine, BandShape::bell, 1000.0, 10.0);
        setRange (*engine, -18.0);
        engine->setSoloAndDelta (solo, delta);
        engine->setOutputGain (outputGain);
        const auto y = runStereo (*engine, { x, x }).left;
        *ratio = engine->getLoudnessRatio();
        return y;
    };

    double plainRatio = 0.0, deltaRatio = 0.0, soloDeltaRatio = 0.0;
    const Signal processed = render (false, false, 1.0, &plainRatio);
    const Signal difference = render (false, true, 2.0, &deltaRatio);
    const Signal soloDifference = render (true, true, 2.0, &soloDeltaRatio);

    const Signal dry = delayed (x, 877); // the latency at 44.1 kHz, "Precise"
    const size_t settled = 2300; // after the 2205-frame fade-in
    for (size_t i = settled; i < x.size(); ++i)
    {
        ASSERT_NEAR (difference[i], processed[i] - dry[i], 1e-12) << "frame " << i;
        ASSERT_NEAR (soloDifference[i], difference[i], 1e-12) << "frame " << i;
    }
    EXPECT_GT (rms (difference, settled, x.size()), 0.1) << "the band was lowered";
    EXPECT_LT (plainRatio, 0.999) << "the loudness ratio follows the processing";
    EXPECT_EQ (soloDeltaRatio, 1.0) << "solo freezes the loudness ratio";
}

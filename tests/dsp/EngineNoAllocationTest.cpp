#include "EngineFixture.h"

#include <gtest/gtest.h>

#include "support/AllocationWatch.h"

// While the test thread is inside the engine's processing, any allocation counts as a failure;
// the analysers' own threads may allocate as they please.
using kestrum::test::allocationsWhileWatching;
using Watch = kestrum::test::AllocationWatch;
using namespace engineTest;

// Every road through the processing: each quality and tier, every channel mode, with and
// without the sidechain, analysers fed, solo, delta, output gain and the bypass crossfade in
// both directions, on stereo and mono buses.
TEST (DspEngine, ProcessingNeverAllocates)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        for (uint32_t quality = 0; quality < 3; ++quality)
        {
            auto engine = makeEngine (rate, quality);
            designBand (*engine, BandShape::flatTop, 2000.0, 4.0);
            setRange (*engine, -12.0);
            onEachHalf (*engine, [&] { engine->setExciter (true, true, 1.0); });
            engine->setOutputGain (0.7);

            const Signal x = sine (2000.0, 0.5, rate, 32);
            const Signal s = sine (300.0, 0.5, rate, 32);
            SampleChunk<S_Sample> main, detector;
            SampleChunk<double> monoMain, monoDetector;
            main.count = detector.count = monoMain.count = monoDetector.count = chunkFrames;

            int step = 0;
            for (uint32_t mode = 0; mode < 8; ++mode)
            {
                engine->setChannelMode (mode);
                for (int variant = 0; variant < 8; ++variant, ++step)
                {
                    const bool solo = variant & 1, delta = variant & 2, external = variant & 4;
                    engine->setSoloAndDelta (solo, delta);
                    engine->setBypass ((step / 3) % 2 == 1);

                    for (int chunk = 0; chunk < 40; ++chunk)
                    {
                        for (int i = 0; i < chunkFrames; ++i)
                        {
                            main.samples[i] = S_Sample (x[(size_t) i], -x[(size_t) i]);
                            detector.samples[i] = S_Sample (s[(size_t) i], x[(size_t) i]);
                            monoMain.samples[i] = x[(size_t) i];
                            monoDetector.samples[i] = s[(size_t) i];
                        }
                        const bool hostBypassed = chunk % 13 == 12;
                        Watch watch;
                        engine->process (main, detector, hostBypassed, false, external);
                        engine->processMono (monoMain, monoDetector, hostBypassed, false, external);
                    }
                }
            }
            EXPECT_EQ (allocationsWhileWatching.load(), 0) << rate << " Hz, quality " << quality;
        }
    }
}

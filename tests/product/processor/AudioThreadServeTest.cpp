// The editor's requests served by the audio thread, as the dispatch serves them between two
// chunks while the editor waits: the spectrum records (some ten thousand values each) and the
// filter curves must come without the audio thread allocating or freeing anything, and read as
// they always have.
#include "product/processor/support/ProductFixture.h"
#include "support/AllocationWatch.h"
#include "support/DrivenWaitClock.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using namespace kestrum::test;
using Ids = VlmSkyloftAudioProcessor;

/** A host's audio thread in the middle of a block: it holds the callback lock and, after every
    chunk, dispatches as the block driver does, which serves the editor when it waits. Every
    dispatch runs under the allocation watch. */
class AudioThreadInABlock
{
public:
    explicit AudioThreadInABlock (VlmSkyloftAudioProcessor& p) : processor (p)
    {
        thread = std::thread ([this]
        {
            const juce::ScopedLock sl (processor.getCallbackLock());
            holding = true;
            // The deadline only turns an editor that would wait for the lock for good into a failure.
            const auto deadline = juce::Time::getMillisecondCounter() + 60000;
            // The curves are stored by the editor's thread after the serve, while this one may
            // still run: only the other ids tell a serve.
            const auto servedHere = ~(juce::uint64 (1) << Ids::dataFilterCurves);
            while (! stop && juce::Time::getMillisecondCounter() < deadline)
            {
                const auto updatedBefore = processor.getUpdatedBits() & servedHere;
                {
                    AllocationWatch watch;
                    processor.dispatchParameterChanges (VlmSkyloftAudioProcessor::chunkFrames);
                    allocations += watch.allocations();
                    releases += watch.releases();
                }
                serves += (processor.getUpdatedBits() & servedHere) != updatedBefore ? 1 : 0;
                std::this_thread::yield();
            }
            released = true;
        });
        while (! holding)
            std::this_thread::yield();
    }

    ~AudioThreadInABlock() { endBlock(); }

    void endBlock()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    VlmSkyloftAudioProcessor& processor;
    std::atomic<bool> holding { false }, stop { false }, released { false };
    std::atomic<int> allocations { 0 }, releases { 0 }, serves { 0 };
    std::thread thread;
};

class AudioThreadServe : public ProductFixture
{
protected:
    void SetUp() override { prepare (48000.0, 512); }

    /** Feeds the input and the external sidechain until both analysers have published a frame
        newer than the references hold, and copies the newest frames (with their analysers drained,
        so no newer one can come) into the references. */
    void publishFreshFrames()
    {
        auto& engine = processor->engine;
        bool input = false, detector = false;
        SampleChunk<S_Sample> main, key;
        main.count = key.count = 32;

        for (int pushed = 0; pushed < 4000 && ! (input && detector); ++pushed)
        {
            for (int i = 0; i < 32; ++i)
            {
                const double t = (double) (position++);
                main[i] = S_Sample (0.5 * std::sin (0.07 * t), 0.25 * std::sin (0.19 * t));
                key[i] = S_Sample (0.3 * std::cos (0.011 * t), 0.6 * std::sin (0.4 * t));
            }
            engine.process (main, key, false, false, true);

            if (pushed % 25 == 24)
            {
                waitUntilDrained();
                input = engine.readInputSpectrum (inputReference, inputFrame) || input;
                detector = engine.readDetectorSpectrum (detectorReference, detectorFrame) || detector;
            }
        }
        ASSERT_TRUE (input && detector) << "no frame published";
        waitUntilDrained();
        engine.readInputSpectrum (inputReference, inputFrame);
        engine.readDetectorSpectrum (detectorReference, detectorFrame);
    }

    /** The editor asks for ids while the audio thread is in a block: the audio thread serves
        them, once, allocating and freeing nothing. The editor's clock stands still, so it hands
        the turn to the audio thread and waits for it however late that is scheduled. */
    void serveOnTheAudioThread (const std::vector<int>& ids)
    {
        DrivenWaitClock clock;
        processor->setWaitClock (&clock);
        AudioThreadInABlock audio (*processor);
        for (const int id : ids)
            processor->requestValue (id);
        processor->updateRequestedValues();
        EXPECT_FALSE (audio.released) << "the editor served itself once the audio thread let go";
        audio.endBlock();
        processor->setWaitClock (nullptr);
        EXPECT_FALSE (clock.overran());
        EXPECT_EQ (audio.serves.load(), 1);
        EXPECT_EQ (audio.allocations.load(), 0);
        EXPECT_EQ (audio.releases.load(), 0);
    }

    void waitUntilDrained()
    {
        // The analyser threads work on their own time: the bound only catches one that stopped.
        const auto& half = processor->engine.getStereoHalf();
        ASSERT_TRUE (half.inputAnalyser.waitUntilDrained (60000) && half.detectorAnalyser.waitUntilDrained (60000))
            << "the analysers did not drain";
    }

    std::int64_t position = 0;
    std::vector<double> inputReference, detectorReference;
    uint32_t inputFrame = 0, detectorFrame = 0;
};

// Rounds after the first replace a record the editor's cache holds: its release must not fall to
// the audio thread either.
TEST_F (AudioThreadServe, SpectrumRecordsWithoutAllocatingOrReleasing)
{
    // What an editor asks for on every tick, but the curves (built only when they changed).
    const std::vector<int> ids { Ids::dataMainBusIsMono, Ids::dataHostBypassed, Ids::dataSidechainActive,
                                 Ids::dataInputSpectrum, Ids::dataSidechainSpectrum, Ids::dataBandRatio,
                                 Ids::dataLoudnessDifference };

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        publishFreshFrames();

        serveOnTheAudioThread (ids);

        for (const int id : ids)
            EXPECT_TRUE (processor->isValueUpdated (id)) << "id " << id;

        // The record as ever: the bin frequencies, then four values per bin, all doubles.
        const auto record = processor->getCachedValue (Ids::dataInputSpectrum);
        ASSERT_TRUE (record.isArray());
        ASSERT_EQ (record.size(), 5 * 4801);
        for (const auto& v : *record.getArray())
            ASSERT_TRUE (v.isDouble());

        std::vector<double> served;
        processor->getCachedArrayAsDoubles (Ids::dataInputSpectrum, served);
        EXPECT_EQ (served, inputReference);
        processor->getCachedArrayAsDoubles (Ids::dataSidechainSpectrum, served);
        EXPECT_EQ (served, detectorReference);
        EXPECT_NE (inputReference, detectorReference);
        processor->clearUpdatedBits();
    }
}

/** The curves as an editor reads them: two lists of sections, six doubles each, equal element by
    element to the reference. */
void expectSameCurves (const juce::var& served, const juce::var& reference)
{
    ASSERT_TRUE (reference.isArray());
    ASSERT_EQ (reference.size(), 2);
    ASSERT_TRUE (served.isArray());
    ASSERT_EQ (served.size(), 2);
    for (int curve = 0; curve < 2; ++curve)
    {
        ASSERT_TRUE (served[curve].isArray());
        ASSERT_EQ (served[curve].size(), reference[curve].size()) << "curve " << curve;
        for (int s = 0; s < reference[curve].size(); ++s)
        {
            const auto& section = served[curve][s];
            const auto& expected = reference[curve][s];
            ASSERT_TRUE (section.isArray());
            ASSERT_EQ (section.size(), 6);
            ASSERT_EQ (expected.size(), 6);
            for (int k = 0; k < 6; ++k)
            {
                EXPECT_TRUE (section[k].isDouble());
                EXPECT_EQ ((double) section[k], (double) expected[k]) << "curve " << curve << " section " << s << " field " << k;
            }
        }
    }
}

// With a band that moves the curves change on nearly every tick. Every round changes the design
// (each shape, so one, two and three sections travel) or pulls the band down, so the audio
// thread's serve finds them changed each time.
TEST_F (AudioThreadServe, FilterCurvesWithoutAllocatingOrReleasing)
{
    using namespace ProductParams;
    struct Round
    {
        const char* what;
        int index;
        double value;
        bool pullDown;
    };
    const Round rounds[] = { { "bell at 2 kHz", freq, 2000.0, false },
                             { "low shelf", shape, 1.0, false },
                             { "flat top", shape, 3.0, false },
                             { "high shelf", shape, 2.0, false },
                             { "high shelf, narrower", shelfQ, 2.0, false },
                             { "bell pulled down at 1 kHz", shape, 0.0, true } };
    const std::vector<int> ids { Ids::dataFilterCurves, Ids::dataBandRatio, Ids::dataLoudnessDifference };
    set (range, -18.0);

    for (const auto& round : rounds)
    {
        SCOPED_TRACE (round.what);
        set (round.index, round.value);
        if (round.pullDown)
        {
            set (freq, 1000.0);
            juce::AudioBuffer<double> buffer (4, 512);
            for (int block = 0; block < 40; ++block)
            {
                for (int ch = 0; ch < 4; ++ch)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (ch, i, 0.7 * std::sin (2 * M_PI * 1000.0 * (block * 512 + i) / 48000.0));
                process (buffer);
            }
            ASSERT_LT (activeHalf ([] (auto& half) { return half.core.getDisplayBandGain(); }), 0.9);
        }

        serveOnTheAudioThread (ids);

        ASSERT_TRUE (processor->isValueUpdated (Ids::dataFilterCurves));
        // What a serve under the lock builds for the same state; the editor's open forces it.
        juce::var reference;
        {
            const juce::ScopedLock lock (processor->getCallbackLock());
            processor->setData (Ids::dataEditorOpened, {});
            reference = processor->getData (Ids::dataFilterCurves);
        }
        expectSameCurves (processor->getCachedValue (Ids::dataFilterCurves), reference);
        processor->clearUpdatedBits();
    }
}
} // namespace

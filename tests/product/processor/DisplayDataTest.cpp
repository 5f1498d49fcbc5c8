// The product's answers on the editor data channel.
#include "product/processor/support/ProductFixture.h"

#include "dsp/AnalogSection.h"

#include <cmath>

namespace
{
using namespace kestrum::test;
using namespace ProductParams;

class DisplayData : public ProductFixture
{
protected:
    void SetUp() override { prepare(); }

    /** Plays a loud sine at the band frequency until the band is pulled down. */
    void pullTheBandDown (double hz)
    {
        juce::AudioBuffer<double> buffer (4, 4096);
        for (int block = 0; block < 12; ++block)
        {
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 4096; ++i)
                    buffer.setSample (ch, i, 0.5 * std::sin (2 * M_PI * hz * (block * 4096 + i) / 44100.0));
            process (buffer);
        }
    }

    std::pair<SectionList, SectionList> curves()
    {
        const auto value = processor->getData (VlmSkyloftAudioProcessor::dataFilterCurves);
        SectionList staticCurve, dynamicCurve;
        EXPECT_TRUE (value.isArray());
        if (value.isArray() && value.size() == 2)
        {
            sectionsFromVar (staticCurve, value[0]);
            sectionsFromVar (dynamicCurve, value[1]);
        }
        return { staticCurve, dynamicCurve };
    }

    static double magnitude (const SectionList& list, double hz) { return std::abs (evaluateSectionCascade (list, 2 * M_PI * hz)); }

    double displayGain() { return activeHalf ([] (auto& half) { return half.core.getDisplayBandGain(); }); }
};

TEST_F (DisplayData, StatusIds)
{
    EXPECT_EQ ((bool) processor->getData (0), false);
    EXPECT_EQ ((bool) processor->getData (2), false);
    EXPECT_EQ ((bool) processor->getData (3), true) << "the sidechain bus is enabled by default";
    EXPECT_TRUE (processor->getData (9).isVoid());
    EXPECT_TRUE (processor->getData (-1).isVoid());
    // Nothing analysed yet (no editor asks): the spectra are void.
    EXPECT_TRUE (processor->getData (4).isVoid());
    EXPECT_TRUE (processor->getData (5).isVoid());
    // A loudness ratio of 1 is 0 dB.
    EXPECT_EQ ((double) processor->getData (8), 0.0);

    // A band lowered by the range makes the processed signal quieter than the dry one.
    set (range, -18.0);
    juce::AudioBuffer<double> buffer (4, 512);
    for (int block = 0; block < 100; ++block)
    {
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.5 * std::sin (2 * M_PI * 4000.0 * (block * 512 + i) / 44100.0));
        process (buffer);
    }
    const double ratio = processor->engine.getLoudnessRatio();
    ASSERT_LT (ratio, 0.9);
    EXPECT_NEAR ((double) processor->getData (8), 20.0 * std::log10 (ratio), 1e-12);

    buffer.clear();
    process (buffer, true);
    EXPECT_EQ ((bool) processor->getData (1), true);

    ASSERT_TRUE (useMonoBuses());
    prepare();
    EXPECT_EQ ((bool) processor->getData (0), true);
    EXPECT_EQ ((bool) processor->getData (3), false);
}

TEST_F (DisplayData, CurvesOnlyWhenTheyChanged)
{
    const auto first = processor->getData (6);
    ASSERT_TRUE (first.isArray());
    EXPECT_EQ (first.size(), 2);
    EXPECT_TRUE (processor->getData (6).isVoid());

    // An editor that opens asks for them again, by its own id: no other id does.
    for (int id = 0; id < DataInterface::numIds; ++id)
        if (id != VlmSkyloftAudioProcessor::dataEditorOpened)
            processor->setData (id, {});
    EXPECT_TRUE (processor->getData (6).isVoid());
    processor->setData (VlmSkyloftAudioProcessor::dataEditorOpened, {});
    EXPECT_TRUE (processor->getData (6).isArray());
    EXPECT_TRUE (processor->getData (6).isVoid());

    set (freq, 1000.0);
    EXPECT_TRUE (processor->getData (6).isArray());

    // A remote editor's request is answered with the curves built at once, only when changed.
    const auto remoteRequest = [this]
    {
        int code = DataInterface::requestCode;
        juce::var payload (juce::Array<juce::var> { VlmSkyloftAudioProcessor::dataFilterCurves });
        EXPECT_TRUE (processor->handleMessage (code, payload));
        EXPECT_EQ (code, DataInterface::replyCode);
        EXPECT_EQ (payload.size(), 2);
        return payload[1];
    };
    EXPECT_TRUE (remoteRequest().isVoid());
    set (freq, 2000.0);
    const auto remote = remoteRequest();
    ASSERT_TRUE (remote.isArray());
    EXPECT_EQ (remote.size(), 2);
    processor->setData (VlmSkyloftAudioProcessor::dataEditorOpened, {});
    EXPECT_TRUE (remote.equalsWithSameType (processor->getData (6)));
}

TEST_F (DisplayData, AtUnityTheDynamicCurveIsTheOutputGain)
{
    set (outputGain, 3.0);
    const double out = std::pow (10.0, 3.0 / 20.0);
    for (const int s : { 0, 1, 2, 3 })
    {
        set (shape, s);
        const auto [staticCurve, dynamicCurve] = curves();
        ASSERT_FALSE (staticCurve.empty());
        for (const double hz : { 20.0, 400.0, 4000.0, 15000.0 })
            EXPECT_NEAR (magnitude (dynamicCurve, hz), out, 1e-9) << "shape " << s << " at " << hz;
        // The measured band of a bell or flat top peaks at 0 dB on the band frequency.
        if (s == 0 || s == 3)
        {
            EXPECT_NEAR (magnitude (staticCurve, 4000.0), 1.0, 1e-9) << "shape " << s;
        }
    }
}

TEST_F (DisplayData, ALoweredBandDipsToTheDisplayGain)
{
    set (range, -18.0);
    set (outputGain, -2.0);
    const double out = std::pow (10.0, -2.0 / 20.0);
    pullTheBandDown (4000.0);
    const double g = displayGain();
    ASSERT_LT (g, 0.5);

    const auto bell = curves().second;
    EXPECT_NEAR (magnitude (bell, 4000.0), g * out, 1e-9);
    EXPECT_NEAR (magnitude (bell, 20.0), out, 1e-3 * out);

    // A low shelf reaches g·outputGain far below its frequency and the output gain far above.
    set (shape, 1);
    set (freq, 300.0);
    pullTheBandDown (100.0);
    const double shelfGain = displayGain();
    ASSERT_LT (shelfGain, 0.9);
    const auto shelf = curves().second;
    EXPECT_NEAR (magnitude (shelf, 1.0), shelfGain * out, 1e-3);
    EXPECT_NEAR (magnitude (shelf, 20000.0), out, 1e-3);

    // Wideband: one flat section, g times the output gain, whatever the shape.
    set (modulationParam, 1.0);
    processor->setData (VlmSkyloftAudioProcessor::dataEditorOpened, {});
    const auto wide = curves().second;
    ASSERT_EQ (wide.size(), 1u);
    EXPECT_EQ (wide[0], (AnalogSection { 0.0, 0.0, displayGain() * out, 0.0, 0.0, 1.0 }));
}

TEST_F (DisplayData, SpectrumRecordOnceAFrameIsReady)
{
    EXPECT_TRUE (processor->getData (4).isVoid()); // also asks for a frame

    // The analyser thread works on its own time: a record is read once it has taken in every
    // chunk pushed so far (the bound only catches a thread that stalled).
    const auto& analyser = processor->engine.getStereoHalf().inputAnalyser;
    const auto drain = [&analyser] { return analyser.waitUntilDrained (60000); };

    SampleChunk<S_Sample> chunk;
    chunk.count = 32;
    juce::var record;
    for (int pushed = 0; pushed < 2000 && ! record.isArray(); ++pushed)
    {
        for (int i = 0; i < 32; ++i)
            chunk[i] = S_Sample (std::sin (0.1 * (pushed * 32 + i)));
        processor->engine.process (chunk, chunk, false, false, false);
        if (pushed % 50 == 49)
        {
            ASSERT_TRUE (drain()) << "the analyser stalled";
            record = processor->getData (4);
        }
    }
    ASSERT_TRUE (record.isArray());
    // 44.1 kHz: 4,609 bin frequencies in steps of 4.78515625 Hz, then four values per bin.
    ASSERT_EQ (record.size(), 4609 * 5);
    EXPECT_EQ ((double) record[0], 0.0);
    EXPECT_DOUBLE_EQ ((double) record[1], 4.78515625);
    EXPECT_DOUBLE_EQ ((double) record[4608], 22050.0);
    // Chunks still queued when the record was read may complete one more hop; once the
    // analyser has drained them (its queue counts a chunk until its analysis is done) and that
    // frame is taken, nothing new can appear.
    ASSERT_TRUE (drain()) << "the analyser stalled";
    processor->getData (4);
    EXPECT_TRUE (processor->getData (4).isVoid()) << "no newer frame without new audio";
}

TEST_F (DisplayData, BandRatioOfABandThatCarriesEverything)
{
    EXPECT_EQ ((double) processor->getData (7), 0.0);
    pullTheBandDown (4000.0);
    const double ratio = processor->getData (7);
    EXPECT_GT (ratio, 0.9);
    EXPECT_LE (ratio, 1.0);
}
} // namespace

// What each parameter does to the engine when it is dispatched.
#include "product/processor/support/ProductFixture.h"

#include <cmath>

namespace
{
using namespace kestrum::test;
using namespace ProductParams;

class ParameterMapping : public ProductFixture
{
protected:
    void SetUp() override { prepare(); }

    /** Sets values without dispatching, then runs parameterChanged for one index alone. */
    void dispatchOnly (int index)
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->parameterChanged (index);
    }

    void clearAllPending()
    {
        for (int i = 0; i < count; ++i)
            param (i).clearDirty (Parameter::dirtyProcessor);
    }

    std::vector<int> pending() const
    {
        std::vector<int> result;
        for (int i = 0; i < count; ++i)
            if (param (i).isDirty (Parameter::dirtyProcessor))
                result.push_back (i);
        return result;
    }
};

TEST_F (ParameterMapping, RangeSetsTheGainLawOfTheActiveHalf)
{
    const auto& core = processor->engine.getStereoHalf().core;
    EXPECT_DOUBLE_EQ (core.ceiling, 1.0);
    EXPECT_DOUBLE_EQ (core.kneeRatio, 0.7079457843841379);
    EXPECT_DOUBLE_EQ (core.kneeStart, 0.7079457843841379);
    EXPECT_DOUBLE_EQ (core.kneeWidth, 0.2920542156158621);
    EXPECT_DOUBLE_EQ (core.kneeEnd, 1.2350123766283891);

    // The value is rounded to one decimal before it becomes a gain.
    set (range, -12.04);
    const double g = std::pow (10.0, -12.0 / 20.0);
    EXPECT_DOUBLE_EQ (core.ceiling, g);
    EXPECT_DOUBLE_EQ (core.kneeStart, 0.7079457843841379 * g);
    EXPECT_DOUBLE_EQ (core.kneeWidth, (1.0 - 0.7079457843841379) * g);
    EXPECT_DOUBLE_EQ (core.kneeEnd, core.kneeStart + 1.8046875 * core.kneeWidth);
    // Only the active half: the mono half keeps its initial law.
    EXPECT_DOUBLE_EQ (processor->engine.getMonoHalf().core.kneeRatio, 0.5);
}

TEST_F (ParameterMapping, TimingSetsBothSmoothersAtTheInternalRate)
{
    const auto& core = processor->engine.getStereoHalf().core;
    const double rate = 4 * 44100.0; // "Precise" at 44.1 kHz
    auto cutoff = [rate] (double seconds)
    {
        const double n = seconds * rate; // a moving average of n samples
        return 0.442947 / std::sqrt (n * n - 1.0);
    };
    auto expectLowPass = [] (const auto& s, double fc)
    {
        const double w = 1.0 / (M_PI * fc);
        EXPECT_NEAR (s.b0, 1.0 / (w + 1.0), 1e-15);
        EXPECT_NEAR (s.b1, 1.0 / (w + 1.0), 1e-15);
        EXPECT_NEAR (s.p, (w - 1.0) / (w + 1.0), 1e-14);
    };

    struct Row
    {
        double timing, gainSeconds, recoverySeconds;
    };
    for (const auto& row : { Row { 1.0, 0.001, 0.001 }, Row { 0.0, 0.25, 0.14 }, Row { 0.5, 0.001 * std::sqrt (250.0), 0.001 * std::sqrt (140.0) } })
    {
        SCOPED_TRACE (row.timing);
        set (timing, row.timing);
        EXPECT_NEAR (core.gainCutoffBase, cutoff (row.gainSeconds), 1e-12 * cutoff (row.gainSeconds));
        EXPECT_NEAR (core.recoveryCutoffBase, cutoff (row.recoverySeconds), 1e-12 * cutoff (row.recoverySeconds));
        expectLowPass (core.gainSmoother, core.gainCutoffBase);
        expectLowPass (core.recoverySmoother, core.recoveryCutoffBase);
    }
}

TEST_F (ParameterMapping, ExciterSwitchesAndDriveTable)
{
    const double drives[] = { 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 };
    const auto& core = processor->engine.getStereoHalf().core;
    EXPECT_EQ (core.exciterDrive, 1.0);
    for (int choice = 0; choice < 7; ++choice)
    {
        set (filterEnergyFactor, choice);
        EXPECT_EQ (core.exciterDrive, drives[choice]) << param (filterEnergyFactor).getValueTextWithUnit();
    }
    set (even, 1.0);
    EXPECT_TRUE (core.evenHarmonics);
    EXPECT_FALSE (core.oddHarmonics);
    set (odd, 1.0);
    EXPECT_TRUE (core.oddHarmonics);
}

TEST_F (ParameterMapping, BypassSnapshotsTheOutputGainOfBothHalves)
{
    set (outputGain, 6.0);
    const double g = std::pow (10.0, 6.0 / 20.0);
    EXPECT_DOUBLE_EQ (processor->engine.getStereoHalf().outputGain, g);
    EXPECT_DOUBLE_EQ (processor->engine.getMonoHalf().outputGain, g);

    set (bypass, 1.0);
    EXPECT_TRUE (processor->engine.getStereoHalf().bypass);
    EXPECT_TRUE (processor->engine.getMonoHalf().bypass);
    EXPECT_DOUBLE_EQ (processor->engine.getStereoHalf().bypassGainSnapshot, g);
    EXPECT_DOUBLE_EQ (processor->engine.getMonoHalf().bypassGainSnapshot, g);

    set (outputGain, 0.0);
    set (bypass, 0.0);
    EXPECT_FALSE (processor->engine.getMonoHalf().bypass);
    EXPECT_DOUBLE_EQ (processor->engine.getStereoHalf().bypassGainSnapshot, g) << "switching off keeps the snapshot";
    EXPECT_DOUBLE_EQ (processor->engine.getStereoHalf().outputGain, 1.0);
}

TEST_F (ParameterMapping, SwitchesThatGoToBothHalves)
{
    const auto& stereoHalf = processor->engine.getStereoHalf();
    const auto& monoHalf = processor->engine.getMonoHalf();
    set (solo, 1.0);
    EXPECT_TRUE (stereoHalf.solo && monoHalf.solo);
    EXPECT_TRUE (stereoHalf.core.soloOnly && monoHalf.core.soloOnly);
    set (delta, 1.0);
    EXPECT_TRUE (stereoHalf.delta && monoHalf.delta);
    EXPECT_FALSE (stereoHalf.core.soloOnly || monoHalf.core.soloOnly) << "delta wins over solo";

    set (modulationParam, 1.0);
    EXPECT_TRUE (stereoHalf.core.wideband && monoHalf.core.wideband);
    set (useEqualLoudnessBypass, 1.0);
    EXPECT_TRUE (stereoHalf.equalLoudnessBypass && monoHalf.equalLoudnessBypass);
    set (sidechain, 1.0);
    EXPECT_TRUE (processor->useExternalSidechain);

    // The output gain is part of the dynamic curve the editor draws.
    processor->getData (6);
    ASSERT_TRUE (processor->getData (6).isVoid());
    set (outputGain, -3.0);
    EXPECT_TRUE (processor->getData (6).isArray());
    EXPECT_TRUE (monoHalf.core.curvesChanged);
}

TEST_F (ParameterMapping, OneDispatchDesignsTheBandForAllFourBandParameters)
{
    param (shape).setValue (3.0, false);
    param (bw).setValue (1.0, false);
    param (shelfQ).setValue (2.0, false);
    param (freq).setValue (60.0, false);
    dispatchOnly (freq);

    for (const int i : { shape, bw, shelfQ })
        EXPECT_FALSE (param (i).isDirty (Parameter::dirtyProcessor)) << param (i).getId();
    const auto& filters = processor->engine.getStereoHalf().core.filters;
    EXPECT_EQ (filters.shape, 3);
    EXPECT_NEAR (filters.flatTopFrequency, 60.0, 1e-9);
    // Width 1 at 60 Hz is judged at 100 Hz: ERB 35.5, Q = 100 / 35.5 · π/3.
    EXPECT_NEAR (filters.flatTopQ, 100.0 / 35.5 * M_PI / 3.0, 1e-12);
}

TEST_F (ParameterMapping, ChannelModesOutsideTheStereoGroupRedispatchEverything)
{
    struct Row
    {
        int from, to;
        bool everything;
    };
    // Stereo, Sum/Diff and Dual Mono run on the stereo half, the others on the mono half.
    const Row rows[] = { { 1, 2, false }, { 1, 7, false }, { 1, 3, true }, { 2, 0, true },
                         { 3, 4, false }, { 5, 6, false }, { 6, 7, true } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.from) + " -> " + juce::String (row.to));
        set (stereoMode, row.from);
        clearAllPending();
        param (stereoMode).setValue (row.to, false);
        clearAllPending();
        dispatchOnly (stereoMode);

        EXPECT_EQ (processor->engine.getChannelMode(), (uint32_t) row.to);
        EXPECT_EQ ((bool) processor->engine.getStereoHalf().core.linkEnabled, row.to == 1);
        EXPECT_EQ (pending().size(), row.everything ? (size_t) count : 0u);
    }

    // After the switch to a mono-half mode the mono half receives every setting.
    set (stereoMode, 1);
    set (range, -6.0);
    set (stereoMode, 3);
    EXPECT_DOUBLE_EQ (processor->engine.getMonoHalf().core.ceiling, std::pow (10.0, -6.0 / 20.0));
}

TEST_F (ParameterMapping, PrecisionRedispatchesTheRateDependentDesignsAndReportsTheLatency)
{
    LatencyListener listener (*processor);

    // The same quality again changes nothing.
    clearAllPending();
    dispatchOnly (precision);
    EXPECT_TRUE (pending().empty());
    EXPECT_EQ (listener.latencyChanges, 0);

    param (precision).setValue (2.0, false);
    clearAllPending();
    dispatchOnly (precision);
    EXPECT_EQ (pending(), (std::vector<int> { freq, bw, shelfQ, timing, targetSlope }));
    EXPECT_EQ (processor->engine.getStereoHalf().quality, 2u);
    EXPECT_EQ (processor->engine.getMonoHalf().quality, 2u);
    EXPECT_EQ (processor->getLatencySamples(), 880);
    EXPECT_EQ (processor->pendingLatency.load(), 880);
    EXPECT_EQ (listener.latencyChanges, 1);
    EXPECT_FALSE (processor->latencyChangedFromEditor) << "not an editor's change";

    // Made in an editor: the editor is told to show the new latency.
    processor->setParameterFromEditor (precision, param (precision).convertTo0to1 (0.0));
    EXPECT_EQ (processor->engine.getStereoHalf().quality, 0u);
    EXPECT_EQ (processor->getLatencySamples(), 864);
    EXPECT_TRUE (processor->latencyChangedFromEditor);
}
} // namespace

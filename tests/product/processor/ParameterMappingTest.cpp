// What each parameter does to the engine when it is dispatched.
#include "product/processor/support/ProductFixture.h"

#include <cmath>
#include <complex>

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

// The range is the band's deepest gain: a band carrying the whole signal comes out at the range
// (rounded to one decimal), a band below the knee (-3 dB under the range) passes untouched, and in
// between the band's share of the output never exceeds the range and bends without a step.
TEST_F (ParameterMapping, RangeSetsTheGainLawOfTheActiveHalf)
{
    const auto& core = processor->engine.getStereoHalf().core;
    const auto& monoCore = processor->engine.getMonoHalf().core;
    EXPECT_NEAR (20.0 * std::log10 (core.gainForRatio (1.0)), -0.309, 0.001) << "0 dB: only the knee bends";
    const double monoBefore = monoCore.gainForRatio (1.0);

    set (range, -12.04);
    const double g = std::pow (10.0, -12.0 / 20.0);
    EXPECT_NEAR (core.gainForRatio (1.0), g, 1e-15);
    EXPECT_EQ (core.gainForRatio (0.999 * g * std::pow (10.0, -3.0 / 20.0)), 1.0);
    double previousOutput = 0.0;
    for (double r = 0.001; r <= 1.0; r += 0.001)
    {
        const double output = core.gainForRatio (r) * r;
        ASSERT_LE (output, g * (1.0 + 1e-12)) << r;
        ASSERT_GE (output, previousOutput - 1e-12) << r;
        ASSERT_LT (output - previousOutput, 0.0011) << r;
        previousOutput = output;
    }
    // Only the active half: the mono half keeps its law.
    EXPECT_EQ (monoCore.gainForRatio (1.0), monoBefore);
}

// Timing sets how long the gain follows: the smoothers cut off where a moving average of the
// time constant does (1 ms both at full speed, 250 ms and 140 ms at the slowest), measured on
// their responses at the internal rate.
TEST_F (ParameterMapping, TimingSetsBothSmoothersAtTheInternalRate)
{
    const auto& core = processor->engine.getStereoHalf().core;
    const double rate = core.filters.internalRate;
    ASSERT_EQ (rate, 4 * 44100.0) << "\"Precise\" at 44.1 kHz";

    // Where a moving average of n samples passes half the power, in cycles per sample.
    const auto movingAverageHalfPower = [] (double n)
    {
        double low = 0.0, high = 1.0 / n;
        for (int step = 0; step < 100; ++step)
        {
            const double f = 0.5 * (low + high);
            const double g = std::sin (M_PI * f * n) / (n * std::sin (M_PI * f));
            (g * g > 0.5 ? low : high) = f;
        }
        return low;
    };
    const auto magnitude = [] (const auto& s, double f)
    {
        const auto z = std::polar (1.0, -2.0 * M_PI * f);
        return std::abs ((s.b0 + s.b1 * z) / (1.0 - s.p * z));
    };

    struct Row
    {
        double timing, gainSeconds, recoverySeconds;
    };
    for (const auto& row : { Row { 1.0, 0.001, 0.001 }, Row { 0.0, 0.25, 0.14 }, Row { 0.5, 0.001 * std::sqrt (250.0), 0.001 * std::sqrt (140.0) } })
    {
        SCOPED_TRACE (row.timing);
        set (timing, row.timing);
        EXPECT_NEAR (magnitude (core.gainSmoother, movingAverageHalfPower (row.gainSeconds * rate)), M_SQRT1_2, 1e-4);
        EXPECT_NEAR (magnitude (core.recoverySmoother, movingAverageHalfPower (row.recoverySeconds * rate)), M_SQRT1_2, 1e-4);
        EXPECT_NEAR (magnitude (core.gainSmoother, 0.0), 1.0, 1e-12);
    }
}

// The exciter adds what its shapers make of the signal below the band; for a quiet source the
// even shaper is a square, so what it adds grows with the square of the chosen factor.
TEST_F (ParameterMapping, ExciterFactorScalesTheAddedHarmonics)
{
    const auto render = [this] (int choice, bool evenOn)
    {
        processor = std::make_unique<VlmSkyloftAudioProcessor>();
        set (range, -12.0);
        set (filterEnergyFactor, choice);
        set (even, evenOn ? 1.0 : 0.0);
        prepare();

        // A loud tone in the band keeps the gain down; a quiet one an octave below feeds the shaper.
        juce::AudioBuffer<double> buffer (4, 22050);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int ch = 0; ch < 4; ++ch)
                buffer.setSample (ch, i, 0.05 * std::sin (2 * M_PI * 4000.0 * i / 44100.0)
                                             + 0.01 * std::sin (2 * M_PI * 2000.0 * i / 44100.0));
        process (buffer);
        return buffer;
    };
    const auto added = [&render] (int choice)
    {
        const auto plain = render (choice, false), excited = render (choice, true);
        double sum = 0.0;
        for (int i = 11025; i < plain.getNumSamples(); ++i)
            sum += juce::square (excited.getSample (0, i) - plain.getSample (0, i));
        return std::sqrt (sum);
    };

    const double unity = added (3);
    ASSERT_GT (unity, 0.0);
    for (int choice = 0; choice < 7; ++choice)
    {
        const double factor = param (filterEnergyFactor).getTextForNormalised (param (filterEnergyFactor).convertTo0to1 (choice)).getDoubleValue() / 100.0;
        EXPECT_NEAR (added (choice) / unity, factor * factor, 0.02 * factor * factor) << "choice " << choice << ", factor " << factor;
    }

    set (even, 1.0);
    set (odd, 0.0);
    EXPECT_TRUE (processor->engine.getStereoHalf().core.evenHarmonics);
    EXPECT_FALSE (processor->engine.getStereoHalf().core.oddHarmonics);
    set (odd, 1.0);
    EXPECT_TRUE (processor->engine.getStereoHalf().core.oddHarmonics);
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

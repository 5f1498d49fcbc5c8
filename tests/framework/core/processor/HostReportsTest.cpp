// A program change and a state restore end by telling the host every value they changed, so a
// host never holds (and writes back) values the processor has left.
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/core/support/TestProcessor.h"

#include <gtest/gtest.h>

#include <map>

using kestrum::test::TestProcessor;
using namespace testset;

namespace
{
/** What the host's listeners hear: the last value reported per parameter. */
struct HostEar final : juce::AudioProcessorListener
{
    explicit HostEar (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostEar() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { heard[index] = value; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::map<int, float> heard;
};

/** Every parameter's value as the host sees it, and none left for the host to be told of;
    parameters with the given flags were not touched and need not be reported. */
void expectHostInStep (TestProcessor& p, const HostEar& ear, uint32_t untouchedFlags = 0)
{
    for (int i = 0; i < numParameters; ++i)
    {
        SCOPED_TRACE (p.parameter (i).getId());
        EXPECT_FALSE (p.parameter (i).isDirty (Parameter::dirtyHost));
        if ((p.parameter (i).getFlags() & untouchedFlags) != 0)
            continue;
        ASSERT_EQ (ear.heard.count (i), 1u);
        EXPECT_EQ (ear.heard.at (i), p.getParameters()[i]->getValue());
    }
}

TEST (HostReports, AProgramChangeTellsTheHostEveryValueItSet)
{
    TempHome home;
    TestProcessor p (make());
    auto& m = *p.paramController.params;
    m.slots[4].setValue (freq, 1234.0);
    m.slots[4].setValue (range, -9.0);
    HostEar ear (p);

    p.setCurrentProgram (4);
    ASSERT_EQ (p.getCurrentProgram(), 4);
    EXPECT_FLOAT_EQ (ear.heard.at (freq), p.parameter (freq).convertTo0to1 (1234.0));
    expectHostInStep (p, ear, Parameter::flagNotInPresets);

    // An empty user slot changes nothing, and the host hears nothing.
    ear.heard.clear();
    p.setCurrentProgram (20);
    EXPECT_EQ (p.getCurrentProgram(), 4);
    EXPECT_TRUE (ear.heard.empty());
}

TEST (HostReports, AStateRestoreTellsTheHostEveryValueItSet)
{
    TempHome home;
    juce::MemoryBlock blob;
    {
        TestProcessor saved (make());
        saved.parameter (freq).setValue (777.0, false);
        saved.parameter (shape).setValue (2.0, false);
        saved.getStateInformation (blob);
    }

    TestProcessor p (make());
    HostEar ear (p);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (ear.heard.at (freq), p.parameter (freq).convertTo0to1 (777.0));
    expectHostInStep (p, ear);

    // A blob that holds no state returns to the first preset: the host hears that too.
    ear.heard.clear();
    p.setStateInformation ("junk", 4);
    EXPECT_FLOAT_EQ (ear.heard.at (freq), p.parameter (freq).convertTo0to1 (4000.0));
    expectHostInStep (p, ear);
}

TEST (HostReports, TheBypassIsReportedAsTheHostSeesIt)
{
    TempHome home;
    TestProcessor p (make());
    HostEar ear (p);

    // The host's own bypass switch is on; a program whose bypass parameter is off must not turn
    // the host's switch off.
    p.getBypassParameter()->setValue (1.0f);
    p.setCurrentProgram (2);
    EXPECT_EQ (ear.heard.at (masterBypass), 1.0f);
}
} // namespace

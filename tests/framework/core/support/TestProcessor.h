#pragma once
// A product in miniature on top of the base processor: it records which parameters reached it,
// lets a test react inside parameterChanged, and runs the undo merge on a clock the test sets.
#include "framework/core/presets/ParamManager.h"
#include "framework/core/processor/VelmoraLabsAudioProcessor.h"
#include "framework/core/support/TestParamSet.h"

#include <functional>
#include <memory>
#include <vector>

namespace kestrum::test
{
/** A parameter set of plain parameters "p0", "p1", ... (range 0 to 100, default the index,
    integer texts) with the given flags, its slots filled as the small test set's are. */
inline std::unique_ptr<ParamManager> makeFlaggedParamSet (const std::vector<uint32_t>& flags)
{
    const int count = (int) flags.size();
    auto m = std::make_unique<ParamManager> (count);
    for (int i = 0; i < count; ++i)
        m->setParameter (i, new Parameter ("p" + juce::String (i), {}, {}, 0, {}, flags[(size_t) i], 0.0, 100.0, i));
    m->completeSetup();
    testset::fillSlots (*m);
    return m;
}

class TestProcessor : public VelmoraLabsAudioProcessor
{
public:
    /** The product's layout: stereo input and sidechain, stereo output. */
    static BusesProperties productBuses()
    {
        return BusesProperties()
            .withInput ("Input", juce::AudioChannelSet::stereo(), true)
            .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)
            .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    }

    explicit TestProcessor (std::unique_ptr<ParamManager> params,
                            const BusesProperties& buses = productBuses())
        : VelmoraLabsAudioProcessor (std::move (params), buses)
    {
        // Construction and any start-up dispatch are not what tests look at.
        for (int i = 0; i < paramController.params->getNumParameters(); ++i)
            parameter (i).clearDirty (0xFFFFFFFF);
    }

    void parameterChanged (int index) override
    {
        dispatched.push_back (index);
        if (onParameterChanged)
            onParameterChanged (index);
    }

    juce::uint32 undoClockMilliseconds() const override { return clock; }

    void processDoubleBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed) override
    {
        if (onDoubleBlock)
            onDoubleBlock (buffer, midi, bypassed);
    }

    Parameter& parameter (int index) { return paramController.params->getParameter (index); }
    int countDirty (juce::uint32 mask)
    {
        int n = 0;
        for (int i = 0; i < paramController.params->getNumParameters(); ++i)
            n += parameter (i).isDirty (mask) ? 1 : 0;
        return n;
    }

    using VelmoraLabsAudioProcessor::dispatchFrameCounter;
    using VelmoraLabsAudioProcessor::metaParameterIndices;
    using VelmoraLabsAudioProcessor::sampleRate;
    using VelmoraLabsAudioProcessor::versionString;

    std::vector<int> dispatched;
    std::function<void (int)> onParameterChanged;
    std::function<void (juce::AudioBuffer<double>&, juce::MidiBuffer&, bool)> onDoubleBlock;
    juce::uint32 clock = 100000;
};
} // namespace kestrum::test

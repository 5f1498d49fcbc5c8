#pragma once
// A processor of the product in a home of its own, with helpers that drive its parameters the way
// the framework's dispatch does.
#include "framework/core/support/TempHome.h"
#include "product/processor/ProductParameters.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace kestrum::test
{
inline juce::AudioProcessor::BusesLayout makeLayout (juce::AudioChannelSet main, juce::AudioChannelSet sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (main);
    return layout;
}

/** Counts the processor's reports of a changed latency while it listens. */
struct LatencyListener : juce::AudioProcessorListener
{
    explicit LatencyListener (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~LatencyListener() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        latencyChanges += details.latencyChanged ? 1 : 0;
    }

    juce::AudioProcessor& processor;
    int latencyChanges = 0;
};

class ProductFixture : public ::testing::Test
{
protected:
    TempHome home; // no test reads or writes the user's settings
    std::unique_ptr<VlmSkyloftAudioProcessor> processor = std::make_unique<VlmSkyloftAudioProcessor>();

    Parameter& param (int index) const { return processor->paramController.params->getParameter (index); }

    /** Sets a plain value and dispatches every pending change, as an idle editor tick would. */
    void set (int index, double value)
    {
        param (index).setValue (value, false);
        dispatch();
    }

    void dispatch()
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->dispatchPendingParameterChangesIdle();
    }

    /** A mono main bus (with a mono sidechain when asked); false when the processor refuses it. */
    bool useMonoBuses (bool withSidechain = false)
    {
        const auto mono = juce::AudioChannelSet::mono();
        return processor->setBusesLayout (makeLayout (mono, withSidechain ? mono : juce::AudioChannelSet::disabled()));
    }

    void prepare (double rate = 44100.0, int blockSize = 512) { processor->prepareToPlay (rate, blockSize); }

    /** Processes buffer as one host block (double precision, the host's bypass flag as given). */
    void process (juce::AudioBuffer<double>& buffer, bool bypassed = false)
    {
        juce::MidiBuffer midi;
        const juce::ScopedLock lock (processor->getCallbackLock());
        if (bypassed)
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);
    }

    template <typename Function>
    decltype (auto) activeHalf (Function&& f)
    {
        return processor->engine.withActiveHalf (std::forward<Function> (f));
    }
};
} // namespace kestrum::test

#pragma once
// A juce::AudioProcessor for driving the AAX binding without the product: the product's buses and
// layout rule, a parameter list shaped like the product's (bypass last, a gain-reduction meter
// after it), and a record of what the binding called.
#include "product/processor/ProductParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Tests fill one of these in `FakeAaxProcessor::next` before the binding builds a processor. Each
// processor keeps its own copy, so later edits reach only processors built afterwards.
struct FakeAaxConfig
{
    bool anyEqualLayout = false; ///< accept every main set with the same set out, no sidechain
    bool meter = true;
    bool ownPluginIds = false;   ///< differ from JUCE's default plug-in ids
    int latency = 0;
    int bypassAt = ProductParams::masterBypass; ///< the index of the bypass parameter
};

class FakeAaxProcessor final : public juce::AudioProcessor
{
public:
    using Config = FakeAaxConfig;
    /** What the next processor is built with. */
    static inline Config next;
    // Raised in the constructor and destructor. A test can compare the two to see that each
    // instance the binding created was deleted.
    static inline std::atomic<int> constructed { 0 }, destroyed { 0 };

    // The meter, when present, is appended after these, so `getParameters()` then has one more
    // entry than this count.
    static constexpr int numParameters = ProductParams::count;
    static constexpr int gainIndex = 0;       // continuous
    static constexpr int choiceIndex = 3;     // 5 choices
    static constexpr int notAutomatableIndex = 2;
    static constexpr int invertedIndex = 5;
    // This is only the default. `getBypassParameter` and the constructor use `config.bypassAt`, so
    // tests that move bypass must read the config, not this constant.
    static constexpr int bypassIndex = ProductParams::masterBypass; // unless the config moves it

    FakeAaxProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo())
                                    .withInput ("Sidechain", juce::AudioChannelSet::stereo())
                                    .withOutput ("Output", juce::AudioChannelSet::stereo())),
          config (next)
    {
        ++constructed;
        // The checks run in order, so the choice test wins over bypass. With `bypassAt == 3`,
        // parameter 3 stays a five-way choice and `getBypassParameter` returns that choice. Bypass
        // in turn wins over the inverted slot at index 5. Ids run "p0", "p1" and so on, all with
        // version 1.
        for (int i = 0; i < numParameters; ++i)
        {
            const juce::ParameterID id { "p" + juce::String (i), 1 };
            const auto name = "Parameter number " + juce::String (i) + " of the fake processor";
            if (i == choiceIndex)
                addParameter (new juce::AudioParameterChoice (id, name, { "a", "b", "c", "d", "e" }, 0));
            else if (i == config.bypassAt)
                addParameter (new juce::AudioParameterBool (id, "Bypass", false));
            else if (i == invertedIndex)
                addParameter (new Inverted (id, name));
            else
                addParameter (new juce::AudioParameterFloat (
                    id, name, juce::NormalisableRange<float> (0.0f, 2.0f), 1.0f,
                    juce::AudioParameterFloatAttributes().withAutomatable (i != notAutomatableIndex)));
        }
        // Added after every product-shaped parameter, so the meter always comes last and follows
        // bypass.
        if (config.meter)
            addParameter (meter = new Meter());
    }

    ~FakeAaxProcessor() override { ++destroyed; }

    const juce::String getName() const override { return "Fake"; }

    // Latency stays 0 until the first prepare and then takes the configured value, so the binding
    // only learns of it through a prepare call.
    void prepareToPlay (double rate, int block) override
    {
        preparedRate = rate;
        preparedBlock = block;
        ++prepareCount;
        if (getLatencySamples() != config.latency)
            setLatencySamples (config.latency);
    }
    void releaseResources() override {}

    // Recording happens before the gain, so the stored sidechain peak is the incoming level. The
    // gain touches only the main output channels, and any sidechain channels in the buffer pass
    // through unchanged.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        record (buffer, false);
        const float gain = dynamic_cast<juce::AudioParameterFloat*> (getParameters()[gainIndex])->get();
        for (int ch = 0; ch < getMainBusNumOutputChannels(); ++ch)
            buffer.applyGain (ch, 0, buffer.getNumSamples(), gain);
        if (meter != nullptr)
            meter->setValue (0.25f);
    }
    // Only records and leaves the audio as it came. The `using` lines below bring back the
    // double-precision overloads that these float overrides would otherwise hide.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { record (buffer, true); }
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    // The sidechain is the second input bus, or counts as disabled when there is none. In the
    // default mode, mono→mono takes an off or mono sidechain, and stereo→stereo takes an off, mono
    // or stereo one. Anything else, such as mono in with stereo out, is rejected. `anyEqualLayout`
    // instead takes any enabled main set mirrored on the output, with no sidechain.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto in = layouts.getMainInputChannelSet();
        const auto out = layouts.getMainOutputChannelSet();
        const auto key = layouts.inputBuses.size() > 1 ? layouts.inputBuses[1] : juce::AudioChannelSet::disabled();
        if (config.anyEqualLayout)
            return ! in.isDisabled() && in == out && key.isDisabled();
        const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
        if (in == mono && out == mono)
            return key.isDisabled() || key == mono;
        if (in == stereo && out == stereo)
            return key.isDisabled() || key == mono || key == stereo;
        return false;
    }

    // The ids are JUCE's own, shifted by a fixed constant when `ownPluginIds` is set. Each
    // main-bus pairing therefore still maps to a distinct id.
    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out,
                                                bool audioSuite) const override
    {
        const auto id = juce::AudioProcessor::getAAXPluginIDForMainBusConfig (in, out, audioSuite);
        return config.ownPluginIds ? id + 0x1000000 : id;
    }

    juce::AudioProcessorParameter* getBypassParameter() const override { return getParameters()[config.bypassAt]; }

    double getTailLengthSeconds() const override { return 0.5; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    // There are three programs, named "A", "B" and "C" by offsetting from 'A'. `setCurrentProgram`
    // stores whatever index it receives.
    int getNumPrograms() override { return 3; }
    int getCurrentProgram() override { return program; }
    void setCurrentProgram (int index) override { program = index; }
    const juce::String getProgramName (int index) override { return juce::String::charToString ((juce::juce_wchar) ('A' + index)); }
    void changeProgramName (int, const juce::String&) override {}

    // Saving always yields the five bytes "state". Restoring keeps a copy of whatever bytes arrive
    // in `restored`, for the test to compare.
    void getStateInformation (juce::MemoryBlock& data) override { data.append ("state", 5); }
    void setStateInformation (const void* data, int size) override { restored = juce::MemoryBlock (data, (size_t) size); }

    // What the binding did.
    bool lastBlockBypassed = false;
    // These are written by `record` on the audio thread and by `prepareToPlay`, and tests read
    // them once the binding has returned.
    int blocks = 0, lastFrames = 0, lastChannels = 0, prepareCount = 0, preparedBlock = 0;
    double preparedRate = 0.0;
    float lastSidechainPeak = 0.0f;
    bool callbackLockHeld = false;
    int program = 0;
    juce::MemoryBlock restored;

private:
    // A plain 0..1 float with default 0.5, which differs from the others only by reporting an
    // inverted orientation.
    struct Inverted final : juce::AudioParameterFloat
    {
        Inverted (const juce::ParameterID& id, const juce::String& name) : juce::AudioParameterFloat (id, name, 0.0f, 1.0f, 0.5f) {}
        bool isOrientationInverted() const override { return true; }
    };

    // A bare parameter whose value only `processBlock` changes, to 0.25. Its category is given as
    // a raw number rather than a named enumerator.
    struct Meter final : juce::AudioProcessorParameter
    {
        float value = 0.0f;
        float getValue() const override { return value; }
        void setValue (float v) override { value = v; }
        float getDefaultValue() const override { return 0.0f; }
        juce::String getName (int) const override { return {}; }
        juce::String getLabel() const override { return {}; }
        float getValueForText (const juce::String&) const override { return 0.0f; }
        Category getCategory() const override { return (Category) 0x20002; }
    };

    // The main input's channel count is the buffer index of the first sidechain channel. With a
    // stereo main bus and a sidechain, channels 0–1 are main and the peak is taken from channel 2
    // alone. Without sidechain channels the peak is 0.
    void record (const juce::AudioBuffer<float>& buffer, bool bypassed)
    {
        ++blocks;
        lastBlockBypassed = bypassed;
        lastFrames = buffer.getNumSamples();
        lastChannels = buffer.getNumChannels();
        const int key = getMainBusNumInputChannels();
        lastSidechainPeak = getTotalNumInputChannels() > key ? buffer.getMagnitude (key, 0, buffer.getNumSamples()) : 0.0f;
        // Another thread cannot take the callback lock while the binding holds it.
        std::atomic<bool> taken { false };
        // The probe must be another thread, because juce::CriticalSection is re-entrant and a try
        // from the audio thread itself would always succeed. Joining before reading `taken` makes
        // the result final.
        std::thread probe ([this, &taken] {
            if (getCallbackLock().tryEnter())
            {
                taken = true;
                getCallbackLock().exit();
            }
        });
        probe.join();
        callbackLockHeld = ! taken;
    }

    // This is a copy of `next` taken in the constructor's initialiser list, so the parameter loop
    // below already sees it.
    const Config config;
    // Owned by the processor's parameter list once passed to `addParameter`, and null when the
    // config asks for no meter.
    Meter* meter = nullptr;
};

// Chunks of at most 32 frames with a dispatch after each, the runaway guard on both bus widths,
// and the block's status fields.
#include "product/processor/support/ProductFixture.h"

#include <cmath>
#include <limits>

namespace
{
using namespace kestrum::test;
using namespace ProductParams;

class BlockDriver : public ProductFixture
{
};

/** Records every parameterChanged with the frame counter at the time, and keeps every parameter
    pending, so each dispatch after a chunk finds its polled parameter to do. */
class RecordingProcessor : public VlmSkyloftAudioProcessor
{
public:
    void parameterChanged (int index) override
    {
        VlmSkyloftAudioProcessor::parameterChanged (index);
        if (! recording)
            return;
        calls.emplace_back (index, dispatchFrameCounter);
        for (int i = 0; i < count; ++i)
            paramController.params->getParameter (i).setDirty (Parameter::dirtyProcessor);
    }

    bool recording = false;
    std::vector<std::pair<int, int>> calls;
};

TEST_F (BlockDriver, SeventyFramesAreThirtyTwoThirtyTwoAndSixWithThreeDispatches)
{
    RecordingProcessor recorder;
    recorder.prepareToPlay (44100.0, 512);
    recorder.recording = true;
    for (int i = 0; i < count; ++i)
        recorder.paramController.params->getParameter (i).setDirty (Parameter::dirtyProcessor);

    juce::AudioBuffer<double> buffer (4, 70);
    buffer.clear();
    juce::MidiBuffer midi;
    {
        const juce::ScopedLock lock (recorder.getCallbackLock());
        recorder.processBlock (buffer, midi);
    }
    // The poll index is the frame count over 32: one dispatch after each chunk.
    const std::vector<std::pair<int, int>> expected { { 1, 32 }, { 2, 64 }, { 2, 70 } };
    EXPECT_EQ (recorder.calls, expected);
}

/** One stereo or mono block: a constant input with one sample replaced, processed in the host's
    bypass, where the output is the input delayed by the latency. A channel past the main bus is
    the sidechain's: its runaway silences the detection only, never the main chunk. */
struct GuardCase
{
    bool mono;
    int channel;
    double value;
    bool zeroed;
};

TEST_F (BlockDriver, RunawayChunksAreZeroedOnBothBusWidths)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const GuardCase cases[] = {
        { false, 0, 100000.0, true }, { false, 1, -100000.0, true }, { false, 0, nan, true },
        { false, 1, inf, true },      { false, 0, 99999.99, false }, { false, 1, -99999.99, false },
        { true, 0, 100000.0, true },  { true, 0, -inf, true },       { true, 0, nan, true },
        { true, 0, 99999.99, false }, { false, 2, 100000.0, false }, { false, 3, nan, false },
        { true, 1, inf, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.mono ? "mono, value " : "stereo, value ") + juce::String (c.value) + ", channel "
                      + juce::String (c.channel));
        processor = std::make_unique<VlmSkyloftAudioProcessor>();
        const bool monoSidechain = c.mono && c.channel > 0;
        if (c.mono)
        {
            ASSERT_TRUE (useMonoBuses (monoSidechain));
        }
        prepare();
        const int latency = processor->getLatencySamples();
        const int channels = c.mono ? 1 : 2;
        const int spike = 40; // inside the second chunk, frames 32 to 63

        juce::AudioBuffer<double> buffer (c.mono ? (monoSidechain ? 2 : 1) : 4, latency + 128);
        buffer.clear();
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 128; ++i)
                buffer.setSample (ch, i, 0.25 + 0.001 * i);
        buffer.setSample (c.channel, spike, c.value);
        process (buffer, true);

        for (int ch = 0; ch < channels; ++ch)
        {
            for (int i = 0; i < 128; ++i)
            {
                const double out = buffer.getSample (ch, latency + i);
                const bool inSpikeChunk = i >= 32 && i < 64;
                double expected = 0.25 + 0.001 * i;
                if (inSpikeChunk && c.zeroed)
                    expected = 0.0;
                else if (i == spike && ch == c.channel)
                    expected = c.value;
                ASSERT_EQ (out, expected) << "channel " << ch << ", frame " << i;
            }
        }
    }
}

TEST_F (BlockDriver, OutputStaysFiniteAfterARunawaySampleOnEveryPath)
{
    struct PathCase
    {
        bool mono;
        bool sidechain;
        bool inSidechain;
    };
    const PathCase cases[] = { { false, false, false }, { true, false, false }, { false, true, true },
                               { true, true, true }, { true, true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mono ? "mono" : "stereo") + (c.sidechain ? " with sidechain" : "")
                      + (c.inSidechain ? ", runaway in the sidechain" : ""));
        processor = std::make_unique<VlmSkyloftAudioProcessor>();
        const auto mainSet = c.mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        ASSERT_TRUE (processor->setBusesLayout (makeLayout (mainSet, c.sidechain ? mainSet : juce::AudioChannelSet::disabled())));
        prepare();
        set (range, -18.0);
        set (sidechain, c.sidechain ? 1.0 : 0.0);
        set (even, 1.0);

        const int mainChannels = c.mono ? 1 : 2;
        const int totalChannels = c.sidechain ? 2 * mainChannels : mainChannels;
        juce::AudioBuffer<double> buffer (juce::jmax (totalChannels, mainChannels), 512);
        double peakAfter = 0.0;
        for (int block = 0; block < 40; ++block)
        {
            for (int ch = 0; ch < totalChannels; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.5 * std::sin (2 * M_PI * 4000.0 * (block * 512 + i) / 44100.0));
            if (block == 10)
                buffer.setSample (c.inSidechain ? mainChannels : 0, 100, std::numeric_limits<double>::quiet_NaN());
            process (buffer);
            for (int ch = 0; ch < mainChannels; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block << ", frame " << i;
                    if (block > 20)
                        peakAfter = std::max (peakAfter, std::abs (buffer.getSample (ch, i)));
                }
        }
        EXPECT_GT (peakAfter, 0.01) << "the signal comes back after the zeroed chunk";
    }
}

/** Takes any layout, so blocks can arrive in layouts the product refuses (a host that ignores the
    refusal). */
class AnyLayoutProcessor : public VlmSkyloftAudioProcessor
{
public:
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

TEST_F (BlockDriver, AStereoMainBusIsFollowedEvenWhenItsSidechainLayoutStopsTheBlock)
{
    processor = std::make_unique<AnyLayoutProcessor>();
    ASSERT_TRUE (useMonoBuses());
    prepare();
    ASSERT_TRUE (processor->mainBusIsMono);
    dispatch();

    // No new preparation: a stereo main bus with a three-channel sidechain passes unprocessed, yet
    // the main bus is taken note of and the stereo half is sent every setting.
    ASSERT_TRUE (processor->setBusesLayout (makeLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::createLCR())));
    juce::AudioBuffer<double> buffer (5, 64);
    for (int ch = 0; ch < 5; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, 0.01 * (ch + 1) + 0.0001 * i);
    const juce::AudioBuffer<double> before (buffer);
    process (buffer);

    EXPECT_FALSE (processor->mainBusIsMono);
    EXPECT_TRUE (processor->engine.isStereoLayout());
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE (param (i).isDirty (Parameter::dirtyProcessor)) << param (i).getId() << ": nothing was dispatched";
    for (int ch = 0; ch < 5; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), before.getSample (ch, i)) << "channel " << ch << ", frame " << i;
}

TEST_F (BlockDriver, AOneChannelOutputOfAStereoMainBusReceivesTheLeftChannel)
{
    processor = std::make_unique<AnyLayoutProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (layout));
    prepare();
    const int latency = processor->getLatencySamples();

    // In the host's bypass the output is the input delayed by the latency.
    juce::AudioBuffer<double> buffer (2, latency + 64);
    buffer.clear();
    for (int i = 0; i < 64; ++i)
    {
        buffer.setSample (0, i, 0.25 + 0.001 * i);
        buffer.setSample (1, i, -0.5);
    }
    process (buffer, true);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (0, latency + i), 0.25 + 0.001 * i) << "frame " << i;
}

/** Opens a bare editor, as the product editor will be. */
class ProcessorWithEditor : public VlmSkyloftAudioProcessor
{
public:
    // Tells the processor that it is open, as the product's editor does.
    struct BareEditor final : juce::AudioProcessorEditor
    {
        explicit BareEditor (VlmSkyloftAudioProcessor& owner) : juce::AudioProcessorEditor (owner), product (owner)
        {
            setSize (100, 100);
            product.editorOpen = true;
        }
        ~BareEditor() override { product.editorOpen = false; }
        void paint (juce::Graphics&) override {}
        VlmSkyloftAudioProcessor& product;
    };

    juce::AudioProcessorEditor* createEditor() override { return new BareEditor (*this); }
    bool hasEditor() const override { return true; }
};

TEST_F (BlockDriver, AnalysersAreFedOnlyWhileAnEditorWatchesInRealTime)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        const char* name;
        bool editor, offline, analyserInOn, analyserOutOn, fed;
    };
    const Case cases[] = {
        { "editor open, real time", true, false, true, true, true },
        { "only the output analyser on", true, false, false, true, true },
        { "no editor", false, false, true, true, false },
        { "offline", true, true, true, true, false },
        { "both analysers off", true, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor = std::make_unique<ProcessorWithEditor>();
        std::unique_ptr<juce::AudioProcessorEditor> editor (c.editor ? processor->createEditorIfNeeded() : nullptr);
        processor->setNonRealtime (c.offline);
        prepare (44100.0, 4096);
        set (analyserIn, c.analyserInOn ? 1.0 : 0.0);
        set (analyserOut, c.analyserOutOn ? 1.0 : 0.0);

        auto spectrum = [this]
        {
            const juce::ScopedLock lock (processor->getCallbackLock());
            return processor->getData (VlmSkyloftAudioProcessor::dataInputSpectrum);
        };
        ASSERT_TRUE (spectrum().isVoid()); // nothing yet; asks for a frame

        // Two seconds of a tone: many analyser frames' worth.
        juce::AudioBuffer<double> buffer (4, 4096);
        for (int block = 0; block < 22; ++block)
        {
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 4096; ++i)
                    buffer.setSample (ch, i, 0.5 * std::sin (2 * M_PI * 1000.0 * (block * 4096 + i) / 44100.0));
            process (buffer);
        }

        // The analyser threads work on their own time: once they have taken in every chunk the
        // blocks queued, a frame of a fed analyser is out (the bound only catches a stalled one).
        const auto drained = [this]
        {
            const auto& engine = processor->engine;
            return engine.getStereoHalf().inputAnalyser.waitUntilDrained (60000)
                && engine.getStereoHalf().detectorAnalyser.waitUntilDrained (60000)
                && engine.getMonoHalf().inputAnalyser.waitUntilDrained (60000)
                && engine.getMonoHalf().detectorAnalyser.waitUntilDrained (60000);
        };
        ASSERT_TRUE (drained()) << "an analyser thread stalled";
        const auto record = spectrum();
        EXPECT_EQ (record.isArray(), c.fed);
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
    }
}

TEST_F (BlockDriver, BlockStatusFollowsTheBusesAndTheHostBypass)
{
    prepare();
    juce::AudioBuffer<double> buffer (4, 64);
    buffer.clear();
    process (buffer, true);
    EXPECT_TRUE (processor->hostBypassed);
    EXPECT_FALSE (processor->mainBusIsMono);
    EXPECT_TRUE (processor->sidechainActive);
    process (buffer, false);
    EXPECT_FALSE (processor->hostBypassed);

    // A layout change without a new preparation is followed from the next block on, and the half
    // that becomes active is sent every setting.
    ASSERT_TRUE (useMonoBuses());
    dispatch();
    juce::AudioBuffer<double> mono (1, 64);
    mono.clear();
    process (mono);
    EXPECT_TRUE (processor->mainBusIsMono);
    EXPECT_FALSE (processor->sidechainActive);
    EXPECT_FALSE (processor->engine.isStereoLayout());
    // Two chunks poll two parameters (with their partners); the rest wait for the next dispatch.
    for (const int i : { range, timing, targetSlope, stereoMode, outputGain, modulationParam })
        EXPECT_TRUE (param (i).isDirty (Parameter::dirtyProcessor)) << param (i).getId();

    dispatch();
    EXPECT_DOUBLE_EQ (processor->engine.getMonoHalf().core.kneeRatio, 0.7079457843841379);
    EXPECT_DOUBLE_EQ (processor->engine.getMonoHalf().core.filters.bellSection.a0, 1.0);
    EXPECT_GT (processor->engine.getMonoHalf().core.filters.bellSection.b1, 0.0);
}
} // namespace

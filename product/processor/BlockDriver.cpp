// The block driver: cuts the host's block into chunks of the engine's size, guards them against
// runaway samples, runs the engine on the main bus layout and dispatches parameter changes after
// each chunk.
#include "product/processor/VlmSkyloftAudioProcessor.h"

#include "product/processor/ProductParameters.h"

#include <cmath>

using namespace ProductParams;

namespace
{
bool isRunaway (double x) noexcept
{
    // Written so that NaN fails the test too.
    return ! (std::abs (x) < VlmSkyloftAudioProcessor::runawayLimit);
}

bool isRunaway (const S_Sample& x) noexcept { return isRunaway (x.left) || isRunaway (x.right); }

/** Zeroes every used slot of a chunk holding a runaway sample, so that no recursive state of the
    engine is driven to infinity or NaN. */
template <typename T>
void guardChunk (SampleChunk<T>& chunk) noexcept
{
    for (int i = 0; i < chunk.count; ++i)
    {
        if (isRunaway (chunk[i]))
        {
            std::fill (chunk.samples, chunk.samples + chunk.count, T {});
            return;
        }
    }
}

void fillChunk (SampleChunk<S_Sample>& chunk, const juce::AudioBuffer<double>& view, int start, int n) noexcept
{
    chunk.count = n;
    const auto* left = view.getReadPointer (0, start);
    const auto* right = view.getReadPointer (view.getNumChannels() > 1 ? 1 : 0, start);
    for (int i = 0; i < n; ++i)
        chunk[i] = S_Sample (left[i], right[i]);
}

void fillChunk (SampleChunk<double>& chunk, const juce::AudioBuffer<double>& view, int start, int n) noexcept
{
    chunk.count = n;
    std::copy (view.getReadPointer (0, start), view.getReadPointer (0, start) + n, chunk.samples);
}

void writeChunk (const SampleChunk<S_Sample>& chunk, juce::AudioBuffer<double>& view, int start) noexcept
{
    const int channels = view.getNumChannels();
    if (channels < 1)
        return;
    auto* left = view.getWritePointer (0, start);
    auto* right = channels > 1 ? view.getWritePointer (1, start) : nullptr;
    for (int i = 0; i < chunk.count; ++i)
    {
        left[i] = chunk[i].left;
        if (right != nullptr)
            right[i] = chunk[i].right;
    }
}

void writeChunk (const SampleChunk<double>& chunk, juce::AudioBuffer<double>& view, int start) noexcept
{
    if (view.getNumChannels() > 0)
        std::copy (chunk.samples, chunk.samples + chunk.count, view.getWritePointer (0, start));
}
} // namespace

void VlmSkyloftAudioProcessor::processDoubleBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&, bool bypassed)
{
    const juce::ScopedNoDenormals noDenormals;

    hostBypassed = bypassed;
    // The analyser switches are the only parameters read here outside the dispatch, once a block.
    const bool skipAnalysers = ! editorOpen.load() || isNonRealtime()
                               || ! (param (analyserIn).getBoolValue() || param (analyserOut).getBoolValue());

    sidechainActive = getBusCount (true) == 2 && getChannelCountOfBus (true, 1) > 0;
    const auto mainLayout = getBusCount (true) > 0 ? getChannelLayoutOfBus (true, 0) : juce::AudioChannelSet();
    const auto sidechainLayout = sidechainActive ? getChannelLayoutOfBus (true, 1) : juce::AudioChannelSet();
    const bool stereoMain = mainLayout == juce::AudioChannelSet::stereo();
    const bool monoMain = mainLayout == juce::AudioChannelSet::mono();
    const bool sidechainUsable = ! sidechainActive || monoMain || sidechainLayout == juce::AudioChannelSet::stereo()
                                 || sidechainLayout == juce::AudioChannelSet::mono();

    // The main bus is taken note of even when the sidechain's layout then stops the block.
    if (stereoMain || monoMain)
        followMainLayout (monoMain);

    if ((stereoMain || monoMain) && sidechainUsable)
    {
        const auto input = getBusBuffer (buffer, true, 0);
        const auto sidechainView = sidechainActive ? getBusBuffer (buffer, true, 1) : juce::AudioBuffer<double>();
        auto output = getBusBuffer (buffer, false, 0);
        const bool external = sidechainActive && useExternalSidechain;

        auto runChunks = [&] (auto& main, auto& detector, auto&& process)
        {
            for (int start = 0; start < buffer.getNumSamples(); start += chunkFrames)
            {
                const int n = juce::jmin (chunkFrames, buffer.getNumSamples() - start);
                // Each bus on its own: a runaway sidechain silences only the detection.
                fillChunk (main, input, start, n);
                guardChunk (main);
                if (sidechainActive)
                {
                    fillChunk (detector, sidechainView, start, n);
                    guardChunk (detector);
                }
                process (main, sidechainActive ? detector : main);
                writeChunk (main, output, start);
                dispatchParameterChanges (n);
            }
        };

        if (stereoMain)
        {
            SampleChunk<S_Sample> main, detector;
            runChunks (main, detector, [&] (auto& m, const auto& d)
                       { engine.process (m, d, bypassed, skipAnalysers, external); });
        }
        else
        {
            SampleChunk<double> main, detector;
            runChunks (main, detector, [&] (auto& m, const auto& d)
                       { engine.processMono (m, d, bypassed, skipAnalysers, external); });
        }
    }

    if (gainReductionMeter != nullptr)
    {
        gainReductionMeter->setValue ((float) (1.0 - engine.getAppliedBandGain()));
    }
}

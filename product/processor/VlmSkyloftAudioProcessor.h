#pragma once
// The product's audio processor: the framework's base processor with the dynamic band engine, the
// host's gain-reduction meter and the few status fields the editor reads through the data channel.
#include "dsp/DspEngine.h"
#include "framework/core/processor/VelmoraLabsAudioProcessor.h"
#include "product/processor/DisplayCurves.h"
#include "product/processor/NormalizedMeter.h"

#include <atomic>
#include <vector>

class VlmSkyloftAudioProcessor : public VelmoraLabsAudioProcessor
{
public:
    // The product's data ids on the editor data channel. dataEditorOpened is a control id: an
    // editor that opens sends it (setData) to have both filter curves resent; read, it is false.
    enum DataId : int
    {
        dataMainBusIsMono = 0,
        dataHostBypassed,
        dataEditorOpened,
        dataSidechainActive,
        dataInputSpectrum,
        dataSidechainSpectrum,
        dataFilterCurves,
        dataBandRatio,
        dataLoudnessDifference
    };

    /** A chunk holding a sample of this magnitude or more (or not a number) is zeroed before the
        engine sees it. */
    static constexpr double runawayLimit = 100000.0;
    static constexpr int chunkFrames = 32;

    static const juce::String defaultFrequencySnaps;
    static const juce::String defaultWidthSnaps;

    VlmSkyloftAudioProcessor();
    ~VlmSkyloftAudioProcessor() override;

    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    double getTailLengthSeconds() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processDoubleBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed) override;
    void parameterChanged (int index) override;
    juce::String processingQualityName() const override;
    juce::var getData (int id) override;
    void setData (int id, const juce::var& value) override;
    bool isCapturedId (int id) const override;
    bool captureData (int id) override;
    juce::var buildCapturedData (int id) override;

    DspEngine engine;
    /** Whether an editor is open, for the audio thread (set by createEditor, cleared by the
        editor as it goes). JUCE holds its active-editor lock while an editor is built, and the
        editor takes the callback lock then: the audio thread asking JUCE for the active editor
        under the callback lock would deadlock the two. */
    std::atomic<bool> editorOpen { false };
    bool mainBusIsMono = false;
    bool hostBypassed = false;
    uint32_t lastInputFrame = 0;
    uint32_t lastDetectorFrame = 0;
    bool sidechainActive = false;
    bool useExternalSidechain = false;
    /** Only under the AAX wrapper; the processor base owns it with the other parameters. */
    NormalizedMeter* gainReductionMeter = nullptr;

private:
    static BusesProperties productBuses();
    Parameter& param (int index) const { return paramController.params->getParameter (index); }
    void markParameters (uint32_t flagMask, uint32_t dirtyMask);
    void applySnapLists();
    void writeMissingSnapLists();
    void followMainLayout (bool isMono);
    /** The quality the engine is prepared at for a value of Precision: Insane for an offline
        render with "Highest quality rendering" on, else Precision's. */
    uint32_t qualityFor (int precisionValue) const;
    void changeQuality (int precisionValue);
    void reportLatency (int latency, bool fromParameterChange);
    juce::var readSpectrum (bool detector);
    juce::var readCurves();
    bool captureCurves (DisplayCurves::CurveCapture& capture);

    /** The curves the data channel's last serve captured: written by the serve under the
        callback lock, read by the channel's build on the message thread after it. */
    DisplayCurves::CurveCapture servedCurves;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VlmSkyloftAudioProcessor)
};

/** The plug-in's factory: the host binding builds every instance through it. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

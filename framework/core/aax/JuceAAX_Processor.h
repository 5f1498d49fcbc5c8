#pragma once
#include "framework/core/aax/AaxHostBinding.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace AAXClasses
{
/**
    One plug-in instance as the AAX host sees it: it owns the processor, registers one host
    parameter per processor parameter when the host initialises it, passes the host's writes to
    the parameters, saves and restores the processor's state as a chunk, and processes the blocks
    of the component's process procedure under the processor's callback lock.

    Host calls arrive on the host's main thread (the message thread); the process procedure runs
    on the host's audio thread.
*/
class JuceAAX_Processor final : public aax::EffectInstance,
                                private juce::AudioProcessorListener,
                                private juce::AudioProcessorParameter::Listener,
                                private juce::AudioPlayHead
{
public:
    /** The id of the chunk that carries the processor's state. */
    static constexpr int32_t stateChunkId = aax::fourCC ("juce");

    JuceAAX_Processor();
    ~JuceAAX_Processor();

    /** Null when the bundle has no processor factory. */
    juce::AudioProcessor* getPluginInstance() const noexcept { return pluginInstance.get(); }

    /** Takes the host's sample rate, prepares the processor and, when that works, registers the
        host parameters; a preparation error is returned unchanged. */
    AAX_Result EffectInit();

    /** Instances that exist in this process. */
    static std::atomic<int> liveInstances;

    /** The native process procedure of every component. */
    static void algorithmProcessCallback (aax::AlgorithmContext* const* begin, aax::AlgorithmContext* const* end);

    // aax::EffectInstance
    AAX_Result initialize (aax::Controller* controller) override;
    AAX_Result uninitialize() override;
    void release() override;
    AAX_Result resetFieldData (int32_t field, void* data, uint32_t bytes) override;
    int32_t numberOfParameters() const override;
    AAX_Result parameterRecord (int32_t index, aax::HostParameterRecord& record) const override;
    AAX_Result parameterNormalizedValue (const char* id, double& value) const override;
    AAX_Result setParameterNormalizedValue (const char* id, double value) override;
    AAX_Result parameterValueString (const char* id, double value, char* text, int32_t capacity) const override;
    AAX_Result parameterValueFromString (const char* id, const char* text, double& value) const override;
    int32_t numberOfChunks() const override;
    AAX_Result chunkIdFromIndex (int32_t index, int32_t& chunkId) const override;
    AAX_Result chunkSize (int32_t chunkId, uint32_t& bytes) override;
    AAX_Result getChunk (int32_t chunkId, void* data, uint32_t bytes) override;
    AAX_Result setChunk (int32_t chunkId, const void* data, uint32_t bytes) override;
    int32_t numberOfPrograms() const override;
    AAX_Result programName (int32_t index, char* text, int32_t capacity) const override;
    int32_t currentProgram() const override;
    AAX_Result setCurrentProgram (int32_t index) override;
    double tailLengthSeconds() const override;
    void idle() override;
    AAX_Result processingQuality (char* text, int32_t capacity) const override;
    bool takeMovedAsideFile (char* original, char* keptAs, char* lockRefusal, char* why, bool& judged, int32_t capacity) override;

private:
    struct HostParameter
    {
        std::string id, name, shortName, unit;
        aax::HostParameterRecord record;
        juce::AudioProcessorParameter* parameter = nullptr;
    };

    AAX_Result preparePlugin();
    void prepareProcessorWithSampleRateAndBufferSize (double rate, int blockSize);
    void addAudioProcessorParameters();
    const HostParameter* findHostParameter (const char* id) const;
    void postBypassState (bool bypassed);
    void reportLatency();
    /** Tells the host a parameter value the processor changed; from another thread than the
        host's main thread the value waits for the next idle call. */
    void reportParameterValue (int juceIndex, float value);
    void postPendingParameterValues();
    void process (const float* const* inputs, float* const* outputs, const float* sidechain,
                  float* const* const* auxOutputs, int frames, bool bypass, bool prepared, float* meterTaps);

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override
    {
        reportParameterValue (parameterIndex, newValue);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    // juce::AudioProcessorParameter::Listener
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    // juce::AudioPlayHead: the host plays from the start of its render, block after block.
    juce::Optional<PositionInfo> getPosition() const override;

    std::unique_ptr<juce::AudioProcessor> pluginInstance;
    aax::Controller* controller = nullptr;
    double sampleRate = 44100.0;
    int maxBufferSize = 1024;
    int reportedLatency = -1;
    bool isPrepared = false;
    std::atomic<juce::int64> samplePosition { 0 };

    // Host parameters, and the values waiting for the host's main thread (NaN for none), by
    // position in hostParameters.
    std::vector<HostParameter> hostParameters;
    juce::Array<juce::AudioProcessorParameter*> wrapperParameters;
    std::unique_ptr<std::atomic<float>[]> pendingHostValues;
    std::vector<int> hostParameterOfProcessorIndex; // -1 for meters
    std::atomic<bool> anyPendingHostValue { false };
    std::unique_ptr<juce::AudioParameterBool> ownBypassParameter;
    juce::AudioProcessorParameter* bypassParameter = nullptr;
    juce::Array<juce::AudioProcessorParameter*> aaxMeters;

    // Processing: channel pointers and scratch channels, sized when prepared.
    std::vector<float*> channels;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;
    int numMainInputs = 0, numMainOutputs = 0, numSidechain = 0;
    struct OutputRoute
    {
        int stem = -1; // auxiliary stem k sits in context field firstAuxOutputField + k
        int channel = 0;
    };
    std::vector<OutputRoute> auxOutputChannels;

    juce::MemoryBlock chunk;

    JUCE_DECLARE_NON_COPYABLE (JuceAAX_Processor)
};
} // namespace AAXClasses

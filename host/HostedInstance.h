#pragma once
#include "platform/aax/AaxInstance.h"
#include "platform/aax/RecordingCollection.h"

#include "framework/text/ShownText.h"

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <vector>

/**
    One plug-in instance on one described component, played the way a host plays it: it is made by
    the effect's creation procedure and initialised, its parameters, programs and chunks are
    reached through the instance, its algorithm context is built from the component's fields, and
    blocks go through the component's process procedure. Runs on one thread, except that while an
    editor is open process may run on an audio thread of its own.
*/
class HostedInstance final : private aax::Controller
{
public:
    /** The id under which the host's bypass switch is registered. */
    static constexpr const char* bypassId = "MasterBypassID";

    HostedInstance (const aax::RecordedEffect& effect, const aax::RecordedComponent& component,
                    double sampleRate, bool offline);
    ~HostedInstance();

    /** Makes and initialises the instance. Returns an error text, empty on success. */
    ShownText create();

    struct Parameter
    {
        juce::String id, name, shortName, unit;
        double defaultValue = 0.0;
        int numberOfSteps = 0;
        aax::ParameterType type = aax::ParameterType::continuous;
        int orientation = 0;
        bool automatable = false;
    };

    const std::vector<Parameter>& parameters() const { return params; }
    const Parameter* findParameter (const juce::String& id) const;
    /** The normalised value for a value text, or an error text. */
    ShownText valueFromText (const juce::String& id, const juce::String& text, double& value) const;
    juce::String valueText (const juce::String& id, double value) const;
    juce::String currentValueText (const juce::String& id) const;
    double value (const juce::String& id) const;
    AAX_Result setValue (const juce::String& id, double value);

    /** Every host parameter's normalised value as this host holds it: read once when the instance
        is made, then following the host's own writes and what the plug-in reports to it. */
    const std::map<juce::String, double>& hostControls() const { return controls; }

    juce::StringArray programNames() const;
    int currentProgram() const;
    AAX_Result setProgram (int index);

    /** The instance's chunks by id, as it gives them now. */
    std::vector<std::pair<int32_t, juce::MemoryBlock>> chunks();

    /** The instance's state as the host keeps it in a session: the host's controls (every host
        parameter's value) and the instance's chunks. */
    juce::var saveState();
    /** What of a saved state restoreState could not take as it stands. */
    struct Unrestored
    {
        std::vector<ShownText> refusedChunks; ///< each with the plug-in's answer
        juce::StringArray unknownControls;    ///< ids that name no host parameter, as the state holds them: left out
        std::vector<ShownText> notNumbers;    ///< "ID (Name) holds TEXT": left out
        std::vector<ShownText> clamped;       ///< "ID (Name) holds N, beyond 0 to 1; it was set to …"
    };

    /** Restores the chunks, then the controls. Returns an error text, empty on success. A chunk
        the plug-in refuses and a control that names no parameter or holds no normalised value are
        no error: unrestored names them, and the rest of the state is restored. */
    ShownText restoreState (const juce::var& state, Unrestored& unrestored);

    /** Sets up the instance's private fields, as a host does before it starts processing, for
        blocks of at most largestBlock frames. Returns an error text, empty on success. */
    ShownText prepare (int largestBlock);

    /** One block; inputs and outputs have the component's channel counts, sidechain may be null. */
    void process (const float* const* inputs, float* const* outputs, const float* sidechain, int frames);

    const std::vector<float>& meterTaps() const { return taps; }
    int inputChannels() const { return numInputs; }
    int outputChannels() const { return numOutputs; }
    int latencySamples() const { return latency; }
    double tailSeconds() const;
    void idle();

    /** The name of the quality the plug-in processes at as last prepared; empty when it has no
        choice of qualities. */
    juce::String processingQuality() const;

    /** Takes every notice of a settings file the plug-in moved aside or does not use into warnings,
        naming the file, why, and where its bytes are kept. Only for hosts without the editor open,
        which shows them. */
    void takeMovedAsideNotices (std::vector<ShownText>& warnings);

    aax::EffectInstance* instance() const { return plugin; }

private:
    ShownText setUpFields();

    // aax::Controller
    double sampleRate() const override { return rate; }
    int32_t inputStemFormat() const override;
    int32_t outputStemFormat() const override;
    bool isOffline() const override { return offline; }
    void setSignalLatency (int32_t samples) override { latency = samples; }
    void postPacket (int32_t field, const void* data, uint32_t bytes) override;
    void postParameterValue (const char* id, double normalisedValue) override;

    struct Field
    {
        const aax::RecordedField* description = nullptr;
        std::vector<juce::uint64> block; // private data and ports, 8-byte aligned
        std::vector<const float*> inputs;
        std::vector<float*> outputs;
    };

    const aax::RecordedEffect& effect;
    const aax::RecordedComponent& component;
    const double rate;
    const bool offline;
    aax::EffectInstance* plugin = nullptr;
    bool initialised = false;
    int numInputs = 0, numOutputs = 0;
    int latency = 0;

    std::vector<Parameter> params;
    std::map<juce::String, double> controls;
    std::vector<Field> fields;
    std::map<int32_t, std::vector<char>> pendingPackets;
    std::mutex packetLock; // the editor's main thread posts while an audio thread processes
    std::vector<float> taps;
    std::vector<std::vector<float>> auxOutputs;
    int32_t bufferLength = 0;
    const float* sidechainChannel = nullptr;
    aax::AlgorithmContext context;

    JUCE_DECLARE_NON_COPYABLE (HostedInstance)
};

#pragma once
// The framework's base audio processor. It owns the product's parameter set through a
// ParamController, shows every Parameter to the host through one adapter each, carries the
// editor data channel, the global preferences, the instance name and the start-up settings,
// and turns the host's single-precision blocks into calls of a double-precision process.
// The product derives from it and supplies parameterChanged and processDoubleBlock.
#include "framework/core/ProductIdentity.h"
#include "framework/core/processor/DataInterface.h"
#include "framework/core/settings/GlobalParamList.h"
#include "framework/core/processor/LatencyAsyncUpdater.h"
#include "framework/core/presets/ParamController.h"
#include "platform/reaper/ReaperExtensions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

/** Process-wide AAX options, set by every processor's constructor from the settings file
    ("on_load"): the instance built last decides them for all. */
extern std::atomic<bool> aaxSteppedForceOldBehavior;
extern std::atomic<bool> aaxUseLegacyPluginID;

class VelmoraLabsAudioProcessor : public juce::AudioProcessor,
                                  public DataInterface,
                                  private DataInterface::Source,
                                  public juce::VSTCallbackHandler
{
public:
    class VelmoraLabsAudioProcessorParameter;
    class VelmoraLabsAudioPlayHead;

    VelmoraLabsAudioProcessor (std::unique_ptr<ParamManager> params, const BusesProperties& buses);
    ~VelmoraLabsAudioProcessor() override;

    //==============================================================================
    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return true; }

    // Programs are the preset slots.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** False after setStateInformation was given something that is not this product's state
        (damaged, cut short, of another plug-in); it then went back to the first preset slot. */
    bool lastStateWasReadable() const noexcept { return lastStateReadable; }

    void setPlayHead (juce::AudioPlayHead* hostPlayHead) override;
    void updateTrackProperties (const TrackProperties& properties) override;
    /** A VST3 wrapper hands over its host context; inside REAPER this attaches the extension. */
    virtual void setHostContext (reaper::HostContext* hostContext);

    //==============================================================================
    // juce::VSTCallbackHandler
    juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value,
                                                           void* ptr, float opt) override;
    void handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback) override;
    /** A VST2 wrapper hands over the host callback; inside REAPER this attaches the extension. */
    virtual void handleVstHostCallback (reaper::VstHostCallback hostCallback);

    //==============================================================================
    /** The product's block driver; the base does nothing. */
    virtual void processDoubleBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed);
    /** Copies the block into the prepared double buffer, processes it and copies it back. */
    virtual void processFloatViaDouble (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);
    /** The product recomputes its engine for one parameter; always called under the callback lock. */
    virtual void parameterChanged (int index) = 0;
    /** The name of the quality the product processes at now, called under the callback lock:
        offline it may be another than its quality parameter shows. The base has no qualities. */
    virtual juce::String processingQualityName() const { return {}; }

    /** The product's answers on the data channel; the base has none. */
    juce::var getData (int id) override;
    void setData (int id, const juce::var& value) override;

    //==============================================================================
    // Parameter-change dispatch
    /** Audio thread, after each chunk, callback lock held. */
    void dispatchParameterChanges (int numFrames);
    /** Any thread with the callback lock held: dispatches pending changes up to a limit that
        grows with the host block size. */
    void dispatchPendingParameterChangesIdle();
    /** Message thread: an editor sets a parameter, with undo recording and merging. */
    void setParameterFromEditor (int index, float normalisedValue);
    /** Message thread: dispatches the meta parameters under the callback lock, then reports
        every parameter the host has not yet been told about. */
    void notifyHostOfParameterChanges();
    /** Reports to the host's listeners every parameter whose change the host has not been told
        of (dirty bit 0x4), without the callback lock. A program change and a state restore end
        with it, so a host never holds, and writes back, values the processor left. */
    void reportParameterChangesToHost();
    void beginParameterChangeGesture (int index);
    void endParameterChangeGesture (int index);
    /** Message thread: dispatches when the callback lock is free, then tells the host's
        listeners that the processor changed. */
    void updateHostDisplayIfIdle();

    /** "2.3.4" gives 2.003004: each dotted component counts a thousandth of the one before. */
    static double versionStringToNumber (const juce::String& version);

    //==============================================================================
    // Instance names
    /** The most characters an instance name holds: what the name field of the editor's dialogs
        takes (NameEntryOverlay::maxNameLength). */
    static constexpr int maxInstanceNameLength = 32;
    /** numbered: the name (or the product's name when empty) with the first free " (n)", the
        name cut so that the whole holds at most maxInstanceNameLength characters; otherwise the
        name's first maxInstanceNameLength characters when they are free. */
    void registerInstanceName (const juce::String& name, bool numbered);
    /** Inside REAPER, an automatically named instance takes its take or track name. */
    void updateInstanceNameFromTrack();

    /** Nothing triggers it today: the product reports its latency itself. */
    LatencyAsyncUpdater& getLatencyUpdater() noexcept { return latencyUpdater; }

    reaper::ReaperExtensions* getReaperExtensions() const noexcept { return reaperExtensions.get(); }
    /** Attaches a REAPER extension: loads the process-wide function table on first use, and
        drops the extension again when REAPER lacks GetCursorPosition. */
    void attachReaperExtension (std::unique_ptr<reaper::ReaperExtensions> extension);

    //==============================================================================
    // State the editors reach directly.
    ParamController paramController;
    GlobalParamList globalParams;
    std::atomic<bool> preparedWithEditorOpen { false };
    std::atomic<bool> latencyChangedFromEditor { false };
    std::atomic<int> pendingLatency { 0 };
    /** Set by the editor on the message thread, read where the quality is decided, also on the
        audio thread as Precision changes. */
    std::atomic<bool> alwaysHighestQuality { false };
    juce::String instanceName;
    bool instanceNameIsAutomatic = true;
    juce::XmlElement editorStateXml { "param" };

protected:
    double sampleRate = 44100.0;
    /** The product's version, as the state records it. */
    const juce::String versionString { productIdentity().version };
    std::vector<int> metaParameterIndices;
    /** Frames processed since preparation; drives the rotating poll. */
    int dispatchFrameCounter = 0;

    /** The clock of the undo merge windows, in milliseconds. */
    virtual juce::uint32 undoClockMilliseconds() const;

    /** Dispatches parameter i when it is marked for the processor. Returns true when it was. */
    bool dispatchParameter (int index);

private:
    Parameter& parameterAt (int index) const;
    int getParameterCount() const;
    void tryDispatchIdle();
    void readStartupSettings();
    void readAlwaysHighestQuality (bool repairWhenMissing);
    void restoreSlotZero();
    bool restoreSavedState (const juce::XmlElement& state);
    std::unique_ptr<juce::XmlElement> createStateXml();

    VelmoraLabsAudioProcessorParameter* bypassParameter = nullptr;
    std::vector<VelmoraLabsAudioProcessorParameter*> parameterAdapters;
    std::atomic<bool> prepared { false };
    std::unique_ptr<reaper::ReaperExtensions> reaperExtensions;
    std::unique_ptr<VelmoraLabsAudioPlayHead> playHeadWrapper;
    LatencyAsyncUpdater latencyUpdater { *this };
    std::atomic<bool> hostBypassState { false };
    bool lastStateReadable = true;
    juce::AudioBuffer<double> doubleBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraLabsAudioProcessor)
};

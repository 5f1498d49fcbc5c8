#pragma once
// The binding between a juce::AudioProcessor and an AAX host: the description pass, one instance
// per processor (JuceAAX_Processor), its editor view, and what the bundle's entry points do.
#include "platform/aax/AaxDescription.h"
#include "platform/aax/AaxInstance.h"
#include "platform/aax/AcfEntryPoints.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** Process-wide AAX options that every processor constructor sets from the settings file: register
    every host parameter as continuous, and describe a component with the processor's own plug-in
    ids before JUCE's default ones. */
extern std::atomic<bool> aaxSteppedForceOldBehavior;
extern std::atomic<bool> aaxUseLegacyPluginID;

namespace AAXClasses
{
/** Builds a complete processor; the bundle installs the product's factory before anything else. */
using ProcessorFactory = juce::AudioProcessor* (*) ();
void setProcessorFactory (ProcessorFactory factory);

/** A processor from the installed factory, marked as made for the given wrapper; null without one. */
juce::AudioProcessor* createPluginFilterOfType (juce::AudioProcessor::WrapperType type);

/** Fields of every component's algorithm context. */
enum ContextField : int32_t
{
    inputField = 0,
    outputField = 1,
    bufferSizeField = 2,
    bypassField = 3,
    pluginInstanceField = 4,
    preparedFlagField = 5,
    meterTapsField = 6,
    sideChainField = 7,
    firstAuxOutputField = 8
};

constexpr int maxAuxOutputStems = 15;
constexpr int32_t meterIdBase = aax::fourCC ("Metr");
constexpr const char* bypassParameterId = "MasterBypassID";

/** The stem formats examined by the description pass, in order. */
extern const int32_t stemFormatsInOrder[18];

/** The stem format of a channel set, or the code for no format. */
int32_t stemFormatForChannelSet (const juce::AudioChannelSet& set);
/** The channel set of a stem format; the code for no format gives the disabled set. */
juce::AudioChannelSet channelSetForStemFormat (int32_t format);

/** Whether the host takes a stem format, by its feature information when it offers it. */
bool isStemFormatSupported (int32_t format, const aax::FeatureInfo* stemFeature);

/** Completes main input and output sets into a full layout of the processor, preferring one with
    a mono sidechain. False when the processor takes neither. */
bool fullBusesLayoutFromMainLayout (const juce::AudioProcessor& processor, const juce::AudioChannelSet& mainInput,
                                    const juce::AudioChannelSet& mainOutput, juce::AudioProcessor::BusesLayout& fullLayout);

/** True for a parameter of one of JUCE's meter categories. */
bool isMeterParameter (const juce::AudioProcessorParameter& parameter);

/** The description pass: the effect, its meters and one component per supported format pair.
    AAX_ERROR_NULL_OBJECT when the host gives no effect descriptor. */
AAX_Result GetEffectDescriptions (aax::Collection* collection);

/** Describes one component for a full layout; appends its native plug-in id to pluginIds. */
void createDescriptor (aax::ComponentDescriptor& component, const juce::AudioProcessor::BusesLayout& fullLayout,
                       const juce::AudioProcessor& processor, juce::Array<int32_t>& pluginIds, int meterCount,
                       bool useProcessorIds);

/** Instances, views and background jobs that exist; the bundle may be unloaded only when there are none. */
int numLiveObjects();

/** The creation procedures: an instance (JuceAAX_Processor) and its editor view. */
void* createEffectParameters();
void* createEffectView();

/** What the entry points do. */
namespace acf
{
AAX_Result startup (ProcessorFactory factory);
AAX_Result shutdown();
AAX_Result getSDKVersion (uint64_t* version);
AAX_Result registerPlugin (aax::Collection* collection);
AAX_Result registerComponent (uint32_t index, aax::ClassInfo* info);
AAX_Result getClassFactory (int32_t classId, aax::CreationProc* proc);
AAX_Result canUnloadNow();
} // namespace acf
} // namespace AAXClasses

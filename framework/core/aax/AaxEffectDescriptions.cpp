// The description pass: what the host learns of the effect before any instance exists.
#include "framework/core/aax/AaxConfiguration.h"
#include "framework/core/aax/AaxHostBinding.h"
#include "framework/core/aax/JuceAAX_Processor.h"

namespace AAXClasses
{
namespace
{
// One row of the table that maps an AAX stem-format code to a function building the matching JUCE
// channel set; the set is built afresh on each lookup.
struct StemFormatSet
{
    int32_t format;
    juce::AudioChannelSet (*set)();
};

// Ambisonic sets take an order, so these wrappers give them the no-argument signature that the
// table's function pointer needs.
juce::AudioChannelSet ambisonic1() { return juce::AudioChannelSet::ambisonic (1); }
juce::AudioChannelSet ambisonic2() { return juce::AudioChannelSet::ambisonic (2); }
juce::AudioChannelSet ambisonic3() { return juce::AudioChannelSet::ambisonic (3); }

using namespace aax::StemFormat;
using CS = juce::AudioChannelSet;

// Searched front to back in both directions, so the first row matching a code or a set decides.
const StemFormatSet stemFormatSets[] = {
    { mono, CS::mono },
    { stereo, CS::stereo },
    { lcr, CS::createLCR },
    { lcrs, CS::createLCRS },
    { quad, CS::quadraphonic },
    { s5_0, CS::create5point0 },
    { s5_1, CS::create5point1 },
    { s6_0, CS::create6point0 },
    { s6_1, CS::create6point1 },
    { s7_0_SDDS, CS::create7point0SDDS },
    { s7_1_SDDS, CS::create7point1SDDS },
    { s7_0_DTS, CS::create7point0 },
    { s7_1_DTS, CS::create7point1 },
    { s7_0_2, CS::create7point0point2 },
    { s7_1_2, CS::create7point1point2 },
    { ambi1, ambisonic1 },
    { ambi2, ambisonic2 },
    { ambi3, ambisonic3 },
};

/** Releases the host's feature information however the pass ends. */
struct FeatureInfoHolder
{
    aax::FeatureInfo* info = nullptr;
    ~FeatureInfoHolder() { release(); }
    // Releasing clears the pointer, so an early explicit release followed by the destructor
    // releases the info only once.
    void release()
    {
        if (info != nullptr)
            info->release();
        info = nullptr;
    }
};
} // namespace

// The same formats in the same order as the table. This is the order in which
// GetEffectDescriptions tries input and output formats, 18 × 18 pairs at most.
const int32_t stemFormatsInOrder[18] = { mono, stereo, lcr, lcrs, quad, s5_0, s5_1, s6_0, s6_1,
                                         s7_0_SDDS, s7_1_SDDS, s7_0_DTS, s7_1_DTS, s7_0_2, s7_1_2,
                                         ambi1, ambi2, ambi3 };

// A disabled set and a set the table lacks both give none, so callers cannot tell the two apart.
int32_t stemFormatForChannelSet (const juce::AudioChannelSet& set)
{
    if (set.isDisabled())
        return none;
    for (auto& entry : stemFormatSets)
        if (entry.set() == set)
            return entry.format;
    return none;
}

// A code the table lacks, such as none, gives a disabled set; this is how a side without buses
// becomes a disabled main bus.
juce::AudioChannelSet channelSetForStemFormat (int32_t format)
{
    for (auto& entry : stemFormatSets)
        if (entry.format == format)
            return entry.set();
    return juce::AudioChannelSet::disabled();
}

bool isStemFormatSupported (int32_t format, const aax::FeatureInfo* stemFeature)
{
    // The host's own answer is used only when it rates the feature property by property and holds
    // an entry for this code. Otherwise the format's index decides, and index 12 or lower counts
    // as supported.
    if (stemFeature != nullptr && stemFeature->supportLevel() == aax::supportLevelByProperty)
        if (const auto* formats = stemFeature->properties())
        {
            // The host answers first-order Ambisonics under the second-order code.
            int32_t support = 0;
            if (formats->getProperty (format == ambi1 ? ambi2 : format, support))
                return support == aax::supportSupported;
        }
    return aax::stemFormatIndex (format) <= 12;
}

// Keeps the processor's bus counts but sets only the mains and disables every other bus. It then
// tries mains only, and mains plus a mono sidechain on input bus 1. An accepted sidechain layout
// overwrites the first, so it wins. Returns false, with fullLayout untouched, only when neither is
// accepted.
bool fullBusesLayoutFromMainLayout (const juce::AudioProcessor& processor, const juce::AudioChannelSet& mainInput,
                                    const juce::AudioChannelSet& mainOutput, juce::AudioProcessor::BusesLayout& fullLayout)
{
    auto onlyMains = processor.getBusesLayout();
    for (int i = 0; i < onlyMains.inputBuses.size(); ++i)
        onlyMains.inputBuses.getReference (i) = i == 0 ? mainInput : juce::AudioChannelSet::disabled();
    for (int i = 0; i < onlyMains.outputBuses.size(); ++i)
        onlyMains.outputBuses.getReference (i) = i == 0 ? mainOutput : juce::AudioChannelSet::disabled();

    bool found = false;
    if (processor.checkBusesLayoutSupported (onlyMains))
    {
        fullLayout = onlyMains;
        found = true;
    }

    if (onlyMains.inputBuses.size() > 1)
    {
        auto withSidechain = onlyMains;
        withSidechain.inputBuses.getReference (1) = juce::AudioChannelSet::mono();
        if (processor.checkBusesLayoutSupported (withSidechain))
        {
            fullLayout = withSidechain;
            found = true;
        }
    }
    return found;
}

bool isMeterParameter (const juce::AudioProcessorParameter& parameter)
{
    // The category's upper 16 bits select meters: 0x20001 shifts to 2 and counts, while 0x10001
    // gives 1 and does not.
    return (((int) parameter.getCategory()) >> 16) == 2;
}

void createDescriptor (aax::ComponentDescriptor& component, const juce::AudioProcessor::BusesLayout& fullLayout,
                       const juce::AudioProcessor& processor, juce::Array<int32_t>& pluginIds, int meterCount,
                       bool useProcessorIds)
{
    const auto mainIn = fullLayout.getMainInputChannelSet();
    const auto mainOut = fullLayout.getMainOutputChannelSet();

    component.addAudioIn (inputField);
    component.addAudioOut (outputField);
    component.addAudioBufferLength (bufferSizeField);
    component.addDataInPort (bypassField, sizeof (int32_t));
    component.addPrivateData (pluginInstanceField, sizeof (void*));
    component.addPrivateData (preparedFlagField, sizeof (int32_t));

    // Meter ids run meterIdBase, meterIdBase + 1, …, the same ids in the same order as
    // GetEffectDescriptions gave the meter descriptions. With no meters the field is still
    // declared, as pointer-sized private data, so each component carries the same field ids.
    if (meterCount > 0)
    {
        std::vector<int32_t> meterIds;
        for (int k = 0; k < meterCount; ++k)
            meterIds.push_back (meterIdBase + k);
        component.addMeters (meterTapsField, meterIds.data(), (uint32_t) meterIds.size());
    }
    else
    {
        component.addPrivateData (meterTapsField, sizeof (float*));
    }

    auto* properties = component.newPropertyMap();
    // With useProcessorIds the processor's override gives the ids; otherwise the qualified call
    // skips virtual dispatch and takes the base class's. A true last argument picks the AudioSuite
    // id.
    const auto nativeId = useProcessorIds ? processor.getAAXPluginIDForMainBusConfig (mainIn, mainOut, false)
                                          : processor.juce::AudioProcessor::getAAXPluginIDForMainBusConfig (mainIn, mainOut, false);
    const auto audioSuiteId = useProcessorIds ? processor.getAAXPluginIDForMainBusConfig (mainIn, mainOut, true)
                                              : processor.juce::AudioProcessor::getAAXPluginIDForMainBusConfig (mainIn, mainOut, true);

    properties->addProperty (AAX_eProperty_ManufacturerID, productIdentity().aaxManufacturerCode);
    properties->addProperty (AAX_eProperty_ProductID, productIdentity().aaxProductCode);
    properties->addProperty (AAX_eProperty_CanBypass, 1);
    properties->addProperty (AAX_eProperty_InputStemFormat, stemFormatForChannelSet (mainIn));
    properties->addProperty (AAX_eProperty_OutputStemFormat, stemFormatForChannelSet (mainOut));
    properties->addProperty (AAX_eProperty_PlugInID_Native, nativeId);
    properties->addProperty (AAX_eProperty_PlugInID_AudioSuite, audioSuiteId);
    properties->addProperty (AAX_eProperty_Constraint_MultiMonoSupport, 1);
    pluginIds.add (nativeId);

    // The sidechain is declared only for a mono input bus 1, the one candidate
    // fullBusesLayoutFromMainLayout tries; otherwise its field is declared as private data.
    if (fullLayout.inputBuses.size() > 1 && fullLayout.inputBuses[1] == juce::AudioChannelSet::mono())
    {
        component.addSideChainIn (sideChainField);
        properties->addProperty (AAX_eProperty_SupportsSideChainInput, 1);
    }
    else
    {
        component.addPrivateData (sideChainField, sizeof (float*));
    }

    // Aux stems run from output bus 1 up to maxAuxOutputStems: with four output buses and a limit
    // of 2, buses 1 and 2. The first disabled bus ends the run, a bus of unknown format is
    // skipped, and bus n takes field firstAuxOutputField + n − 1.
    const int lastAux = std::min (maxAuxOutputStems, fullLayout.outputBuses.size() - 1);
    for (int bus = 1; bus <= lastAux; ++bus)
    {
        const auto& set = fullLayout.outputBuses[bus];
        if (set.isDisabled())
            break;
        const auto format = stemFormatForChannelSet (set);
        if (format == none)
            continue;
        const auto* b = processor.getBus (false, bus);
        component.addAuxOutputStem (firstAuxOutputField + bus - 1, format, b != nullptr ? b->getName().toRawUTF8() : "");
    }

    component.addProcessProc (JuceAAX_Processor::algorithmProcessCallback, properties);
}

AAX_Result GetEffectDescriptions (aax::Collection* collection)
{
    // Keeps JUCE initialised for the whole pass, while the processor instance below exists.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // The holder releases the feature info on every return, including the early error returns.
    FeatureInfoHolder stemFeature;
    if (auto* host = collection->descriptionHost())
        stemFeature.info = host->acquireFeatureInfo (aax::featureStemFormat);

    auto* effect = collection->newDescriptor();
    if (effect == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    // The processor is made only to read names, parameters, buses and ids, and it is destroyed
    // before the effect is handed to the collection.
    std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX));
    if (plugin == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    const auto& identity = productIdentity();
    // removeDuplicates (false) compares case-sensitively and keeps the first occurrence, so the
    // product name appears once, ahead of the alternate display names.
    juce::StringArray names { identity.name, identity.name };
    names.addArray (plugin->getAlternateDisplayNames());
    names.removeDuplicates (false);
    for (auto& n : names)
        effect->addName (n.toRawUTF8());
    effect->addCategory (identity.aaxCategory);

    int meterCount = 0;
    // Meters are numbered among meter parameters only: the third meter parameter gets meterIdBase
    // + 2, whatever its parameter index. createDescriptor relies on meterCount to declare the same
    // ids.
    for (auto* parameter : plugin->getParameters())
    {
        if (! isMeterParameter (*parameter))
            continue;
        auto* meterProperties = effect->newPropertyMap();
        // The meter type is the category less 0x20000, capped at other: category 0x20001 gives
        // type 1.
        meterProperties->addProperty (AAX_eProperty_Meter_Type,
                                      std::min ((int) parameter->getCategory() - 0x20000, (int) aax::MeterType::other));
        meterProperties->addProperty (AAX_eProperty_Meter_Orientation, aax::meterOrientationDefault);
        effect->addMeterDescription (meterIdBase + meterCount, parameter->getName (1024).toRawUTF8(), meterProperties);
        ++meterCount;
    }

    effect->addResourceInfo (aax::resourcePageTable, identity.pageTableFile.toRawUTF8());
    effect->addProcedure (aax::procCreateEffectView, createEffectView);
    effect->addProcedure (aax::procCreateEffectParameters, createEffectParameters);

    const auto* feature = stemFeature.info;
    // A processor with no input bus tries one input format, none, and likewise for outputs;
    // otherwise every pair of the 18 formats is tried.
    const int numInputFormats = plugin->getBusCount (true) > 0 ? (int) std::size (stemFormatsInOrder) : 1;
    const int numOutputFormats = plugin->getBusCount (false) > 0 ? (int) std::size (stemFormatsInOrder) : 1;
    juce::Array<int32_t> pluginIds;

    for (int i = 0; i < numInputFormats; ++i)
    {
        const auto in = plugin->getBusCount (true) > 0 ? stemFormatsInOrder[i] : none;
        for (int o = 0; o < numOutputFormats; ++o)
        {
            const auto out = plugin->getBusCount (false) > 0 ? stemFormatsInOrder[o] : none;
            if (! isStemFormatSupported (in, feature) || ! isStemFormatSupported (out, feature))
                continue;

            juce::AudioProcessor::BusesLayout layout;
            // A pair the processor rejects in both candidate layouts gets no component.
            if (! fullBusesLayoutFromMainLayout (*plugin, channelSetForStemFormat (in), channelSetForStemFormat (out), layout))
                continue;

            auto* component = effect->newComponentDescriptor();
            if (component == nullptr)
                continue;

            const auto mainIn = layout.getMainInputChannelSet();
            const auto mainOut = layout.getMainOutputChannelSet();
            const auto defaultId = plugin->juce::AudioProcessor::getAAXPluginIDForMainBusConfig (mainIn, mainOut, false);
            const auto ownId = plugin->getAAXPluginIDForMainBusConfig (mainIn, mainOut, false);

            // When the processor overrides the id and legacy ids are on, the same component is
            // described twice: first with the processor's id, then with the default id.
            if (defaultId != ownId && aaxUseLegacyPluginID)
                createDescriptor (*component, layout, *plugin, pluginIds, meterCount, true);
            createDescriptor (*component, layout, *plugin, pluginIds, meterCount, false);
            effect->addComponent (component);
        }
    }

    plugin.reset();
    // Releasing here, before the collection takes the effect, leaves nothing for the holder's
    // destructor to do.
    stemFeature.release();

    collection->addEffect (AaxConfiguration::effectId (identity).toRawUTF8(), effect);
    collection->setManufacturerName (identity.maker.toRawUTF8());
    collection->addPackageName (identity.name.toRawUTF8());
    collection->addPackageName (identity.name.toRawUTF8());
    collection->setPackageVersion (AaxConfiguration::packageVersion (identity.version));
    return AAX_SUCCESS;
}
} // namespace AAXClasses

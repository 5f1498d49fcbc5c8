/*
 * Tests the AAX binding against recording fakes: the description pass with its components, fields
 * and meters; instance creation and its host parameters; processing through an algorithm context;
 * chunks, programs and texts; how values move between host and processor; idle calls; and the
 * bundle's entry points. AaxBinding installs a fake processor factory and resets the global
 * legacy-ID and stepped-parameter switches around each test. TestHost acts as the host of one
 * instance: it answers the controller's calls and records the latency, posted packets and reported
 * values. It also lays out the context fields that the process callback reads.
 */
#include "framework/core/aax/AaxHostBinding.h"
#include "framework/core/processor/InstanceRegistry.h"
#include "framework/core/aax/IdleRounds.h"
#include "framework/core/aax/JuceAAX_Processor.h"
#include "platform/aax/RecordingCollection.h"
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/core/support/TestProcessor.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"
#include "support/FakeAaxProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

namespace
{
using namespace aax::StemFormat;
using aax::fourCC;

class AaxBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // next holds the options that the next constructed fake takes; it is reset first so that
        // one test's settings never reach the next test.
        FakeAaxProcessor::next = {};
        aaxUseLegacyPluginID = false;
        aaxSteppedForceOldBehavior = false;
        AAXClasses::setProcessorFactory ([]() -> juce::AudioProcessor* { return new FakeAaxProcessor(); });
    }

    void TearDown() override
    {
        // Both switches are globals that tests set inside loops, so they are reset after each test
        // as well.
        aaxUseLegacyPluginID = false;
        aaxSteppedForceOldBehavior = false;
    }

    // The GUI initialiser keeps a message manager alive for the test, which the idle calls and the
    // main-thread checks rely on.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

/** A host for one instance: its controller, and an algorithm context laid out as every component
    of the binding describes it. */
struct TestHost final : aax::Controller
{
    TestHost (int32_t format, double rate = 48000.0) : stem (format), rate (rate)
    {
        // Each context field points at a member of this host, so the callback reads and writes
        // these members directly; process fills the channel pointers for each block.
        context.fields[AAXClasses::inputField] = inputs;
        context.fields[AAXClasses::outputField] = outputs;
        context.fields[AAXClasses::bufferSizeField] = &frames;
        context.fields[AAXClasses::bypassField] = &bypassPort;
        context.fields[AAXClasses::pluginInstanceField] = &instancePointer;
        context.fields[AAXClasses::preparedFlagField] = &preparedFlag;
        context.fields[AAXClasses::meterTapsField] = taps;
        context.fields[AAXClasses::sideChainField] = &sidechain;
    }

    ~TestHost()
    {
        // An instance from create is uninitialised before it is released.
        if (instance != nullptr)
        {
            instance->uninitialize();
            instance->release();
        }
    }

    /** Creates and initialises an instance; sets up its private fields when that works and
        prepare is set, as a host does once it has restored the session. */
    AAX_Result create (bool prepare = true)
    {
        // The creation call returns an untyped pointer; it is cast through EffectInstance to reach
        // the processor class.
        instance = static_cast<AAXClasses::JuceAAX_Processor*> (
            static_cast<aax::EffectInstance*> (AAXClasses::createEffectParameters()));
        const auto result = instance->initialize (this);
        // Fields are handed over only on success; create(false) leaves the prepared flag at 0, so
        // the instance stays silent until setUpFields is called.
        if (result == AAX_SUCCESS && prepare)
            setUpFields();
        return result;
    }

    void setUpFields()
    {
        // Hands the instance this host's storage for the instance pointer and the prepared flag,
        // each with its size.
        instance->resetFieldData (AAXClasses::pluginInstanceField, &instancePointer, sizeof (instancePointer));
        instance->resetFieldData (AAXClasses::preparedFlagField, &preparedFlag, sizeof (preparedFlag));
    }

    template <typename Processor = FakeAaxProcessor>
    Processor& processor() const
    {
        // A static_cast, so the caller must name the type that the factory made: FakeAaxProcessor
        // unless it is stated otherwise.
        return *static_cast<Processor*> (instance->getPluginInstance());
    }

    /** One block of n frames; the host delivers posted packets first. */
    void process (int n)
    {
        // Only bypass packets are applied, to the bypass port, before the block; a later packet
        // for the same field wins, and clear drops all of them.
        for (auto& [field, value] : packets)
            if (field == AAXClasses::bypassField)
                bypassPort = value;
        packets.clear();

        // Every input channel holds 0.1 × (channel + 1), so 0.1 on the first and 0.2 on the
        // second, and the key holds 0.3; outputs and the sidechain peak can then be checked by
        // value.
        const int channels = aax::stemFormatChannels (stem);
        in.setSize (channels, n);
        out.setSize (channels, n);
        key.assign ((size_t) n, 0.0f);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                in.setSample (ch, i, 0.1f * (float) (ch + 1));
        for (int i = 0; i < n; ++i)
            key[(size_t) i] = 0.3f;
        for (int ch = 0; ch < channels; ++ch)
        {
            inputs[ch] = in.getReadPointer (ch);
            outputs[ch] = out.getWritePointer (ch);
        }
        // With withSidechain false the sidechain pointer is null, and the processor sees silence
        // there (a peak of 0 in the test below).
        sidechain = withSidechain ? key.data() : nullptr;
        frames = n;
        // The callback takes a range of context pointers; here the range holds one.
        aax::AlgorithmContext* const instances[] = { &context };
        AAXClasses::JuceAAX_Processor::algorithmProcessCallback (instances, instances + 1);
    }

    double sampleRate() const override { return rate; }
    int32_t inputStemFormat() const override { return stem; }
    int32_t outputStemFormat() const override { return stem; }
    bool isOffline() const override { return false; }
    void setSignalLatency (int32_t samples) override { latency = samples; }
    void postPacket (int32_t field, const void* data, uint32_t bytes) override
    {
        int32_t value = 0;
        // At most four bytes are kept as an int32; a shorter packet fills the first bytes of a
        // zero.
        std::memcpy (&value, data, std::min<size_t> (bytes, sizeof (value)));
        packets.emplace_back (field, value);
    }
    void postParameterValue (const char* id, double value) override
    {
        reported.emplace_back (id, value);
        // Counts reports made off the message thread; the tests expect this to stay 0.
        reportedOffMainThread += juce::MessageManager::existsAndIsCurrentThread() ? 0 : 1;
    }

    const int32_t stem;
    const double rate;
    AAXClasses::JuceAAX_Processor* instance = nullptr;
    // Stays -1 until the instance sets a latency.
    int latency = -1;
    std::vector<std::pair<int32_t, int32_t>> packets;
    std::vector<std::pair<std::string, double>> reported; // the plug-in's reports of values, in order
    int reportedOffMainThread = 0;
    bool withSidechain = true;

    aax::AlgorithmContext context;
    const float* inputs[2] = {};
    float* outputs[2] = {};
    int32_t frames = 0;
    int32_t bypassPort = 0;
    void* instancePointer = nullptr;
    int32_t preparedFlag = 0;
    float taps[1] = {};
    const float* sidechain = nullptr;
    juce::AudioBuffer<float> in, out;
    std::vector<float> key;
};

// The properties each component's procedure is expected to carry, in the order that the binding
// adds them; the sidechain property comes last, and only when asked for.
std::vector<std::pair<int32_t, int32_t>> expectedProperties (int32_t format, int32_t native, int32_t audioSuite, bool sidechain)
{
    std::vector<std::pair<int32_t, int32_t>> p {
        { AAX_eProperty_ManufacturerID, fourCC ("Vlml") }, { AAX_eProperty_ProductID, fourCC ("Vl75") },
        { AAX_eProperty_CanBypass, 1 },                   { AAX_eProperty_InputStemFormat, format },
        { AAX_eProperty_OutputStemFormat, format },       { AAX_eProperty_PlugInID_Native, native },
        { AAX_eProperty_PlugInID_AudioSuite, audioSuite }, { AAX_eProperty_Constraint_MultiMonoSupport, 1 }
    };
    if (sidechain)
        p.emplace_back (AAX_eProperty_SupportsSideChainInput, 1);
    return p;
}

// Lists each component's input format; on the way it checks that input and output agree, so a
// component with unequal formats fails the test.
std::vector<int32_t> offeredFormats (const aax::RecordedEffect& effect)
{
    std::vector<int32_t> formats;
    for (auto* c : effect.components)
    {
        EXPECT_EQ (c->property (AAX_eProperty_InputStemFormat), c->property (AAX_eProperty_OutputStemFormat));
        formats.push_back (c->property (AAX_eProperty_InputStemFormat));
    }
    return formats;
}
} // namespace

TEST_F (AaxBinding, DescriptionPassGivesTheEffectAMonoAndAStereoComponentWithSidechainAndTheMeter)
{
    // The counters run across all tests, so only their change over the pass is checked.
    const int built = FakeAaxProcessor::constructed, gone = FakeAaxProcessor::destroyed;
    aax::RecordingCollection collection;
    ASSERT_EQ (AAXClasses::GetEffectDescriptions (&collection), AAX_SUCCESS);
    EXPECT_EQ (FakeAaxProcessor::constructed - built, 1) << "one temporary processor";
    EXPECT_EQ (FakeAaxProcessor::destroyed - gone, 1) << "and it is gone again";

    EXPECT_EQ (collection.manufacturerName, "Velmora Labs");
    EXPECT_EQ (collection.packageNames, (std::vector<std::string> { "VLM Kestrum", "VLM Kestrum" }));
    EXPECT_EQ (collection.packageVersion, 65544u);
    ASSERT_EQ (collection.effects.size(), 1u);
    EXPECT_EQ (collection.effects[0].first, "com.VelmoraLabs.VLMVLMKestrum");

    const auto& effect = *collection.effects[0].second;
    // The configured name and description are the same text; the processor adds its own name.
    EXPECT_EQ (effect.names, (std::vector<std::string> { "VLM Kestrum", "Fake" }));
    EXPECT_EQ (effect.category, 0x2001u);
    EXPECT_EQ (effect.resources, (std::vector<std::pair<int32_t, std::string>> { { 1, "VLM Kestrum.xml" } }));
    EXPECT_EQ (effect.procedures.size(), 2u);
    EXPECT_NE (effect.procedures.at (0), nullptr);
    EXPECT_NE (effect.procedures.at (1), nullptr);

    ASSERT_EQ (effect.meters.size(), 1u);
    EXPECT_EQ (effect.meters[0].id, fourCC ("Metr"));
    EXPECT_EQ (effect.meters[0].name, "");
    EXPECT_EQ (effect.meters[0].properties->entries,
               (std::vector<std::pair<int32_t, int32_t>> { { AAX_eProperty_Meter_Type, 2 }, { AAX_eProperty_Meter_Orientation, 1 } }));

    // The mono component comes before the stereo one, and each has its own native and AudioSuite
    // ids.
    const struct
    {
        int32_t format, native, audioSuite;
    } expected[] = { { mono, fourCC ("jcbb"), fourCC ("jybb") }, { stereo, fourCC ("jccc"), fourCC ("jycc") } };

    ASSERT_EQ (effect.components.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& c = *effect.components[i];
        SCOPED_TRACE (i == 0 ? "mono" : "stereo");
        ASSERT_EQ (c.procedures.size(), 1u);
        EXPECT_EQ (c.procedures[0].proc, &AAXClasses::JuceAAX_Processor::algorithmProcessCallback);
        EXPECT_EQ (c.procedures[0].properties->entries,
                   expectedProperties (expected[i].format, expected[i].native, expected[i].audioSuite, true));

        // The eight fields in index order, with their sizes in bytes and 0 where no size is given:
        // audio, buffer length, a 4-byte port, private data of 8 and 4 bytes, the meter taps and
        // the sidechain.
        const std::vector<std::pair<aax::FieldKind, uint32_t>> fields {
            { aax::FieldKind::audioIn, 0 },     { aax::FieldKind::audioOut, 0 },     { aax::FieldKind::bufferLength, 0 },
            { aax::FieldKind::dataInPort, 4 },  { aax::FieldKind::privateData, 8 }, { aax::FieldKind::privateData, 4 },
            { aax::FieldKind::meterTaps, 0 },   { aax::FieldKind::sideChainIn, 0 }
        };
        ASSERT_EQ (c.fields.size(), fields.size());
        for (size_t f = 0; f < fields.size(); ++f)
        {
            EXPECT_EQ (c.fields[f].index, (int32_t) f);
            EXPECT_EQ (c.fields[f].kind, fields[f].first) << "field " << f;
            EXPECT_EQ (c.fields[f].bytes, fields[f].second) << "field " << f;
        }
        // Field 6, the meter taps, is tied to the one meter.
        EXPECT_EQ (c.fields[6].meterIds, std::vector<int32_t> { fourCC ("Metr") });
    }
}

TEST_F (AaxBinding, WithoutAnEffectDescriptorNothingIsRegistered)
{
    const int built = FakeAaxProcessor::constructed;
    // The collection built with 0 gives the binding no effect descriptor. The pass fails without
    // building a processor or writing package data, and it still releases what it acquired from
    // the host.
    aax::RecordingDescriptionHost host (aax::supportLevelByProperty, {});
    aax::RecordingCollection collection (&host, 0);
    EXPECT_EQ (AAXClasses::GetEffectDescriptions (&collection), -20004);
    EXPECT_EQ (FakeAaxProcessor::constructed, built);
    EXPECT_TRUE (collection.effects.empty());
    EXPECT_TRUE (collection.packageNames.empty());
    EXPECT_EQ (collection.packageVersion, 0u);
    EXPECT_EQ (host.acquired, host.released) << "the host's feature information is released";
}

TEST_F (AaxBinding, FormatsAboveIndex12AreOfferedOnlyWhenTheHostSaysSo)
{
    // anyEqualLayout lets the fake accept every layout with equal input and output, so only the
    // host's answers decide; with the meter off, the fields without it can be checked.
    FakeAaxProcessor::next.anyEqualLayout = true;
    FakeAaxProcessor::next.meter = false;
    const std::vector<int32_t> upTo12 { mono, stereo, lcr, lcrs, quad, s5_0, s5_1, s6_0, s6_1,
                                        s7_0_SDDS, s7_1_SDDS, s7_0_DTS, s7_1_DTS };
    // Traced: by property, stereo is refused and drops out, 7.1.2 and second order are accepted,
    // and third order is refused; first order is asked as second order and so comes in. A host at
    // another support level gets the base list whatever its answers.
    const std::map<int32_t, int32_t> answers { { s7_0_2, aax::supportSupported }, { ambi2, aax::supportSupported },
                                               { ambi3, aax::supportUnsupported }, { stereo, aax::supportUnsupported } };
    auto upTo12WithoutStereo = upTo12;
    // begin() + 1 is stereo, the second entry.
    upTo12WithoutStereo.erase (upTo12WithoutStereo.begin() + 1);
    auto byProperty = upTo12WithoutStereo;
    // First-order Ambisonics is asked as second order; 7.1.2 gets no answer and has index 13.
    byProperty.insert (byProperty.end(), { s7_0_2, ambi1, ambi2 });

    aax::RecordingDescriptionHost hostByProperty (aax::supportLevelByProperty, answers);
    aax::RecordingDescriptionHost hostOtherLevel (3, answers);
    const struct
    {
        const char* name;
        aax::DescriptionHost* host;
        std::vector<int32_t> formats;
    } cases[] = { { "no description services", nullptr, upTo12 },
                  { "support by property", &hostByProperty, byProperty },
                  { "another support level", &hostOtherLevel, upTo12 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        aax::RecordingCollection collection (c.host);
        ASSERT_EQ (AAXClasses::GetEffectDescriptions (&collection), AAX_SUCCESS);
        const auto& effect = *collection.effects[0].second;
        EXPECT_EQ (offeredFormats (effect), c.formats);

        // No meter and no sidechain: eight bytes of private data in their place.
        const auto& first = *effect.components.front();
        EXPECT_TRUE (effect.meters.empty());
        EXPECT_EQ (first.fields[6].kind, aax::FieldKind::privateData);
        EXPECT_EQ (first.fields[6].bytes, 8u);
        EXPECT_EQ (first.fields[7].kind, aax::FieldKind::privateData);
        EXPECT_EQ (first.fields[7].bytes, 8u);
        EXPECT_FALSE (first.procedures[0].properties->has (AAX_eProperty_SupportsSideChainInput));
    }
    // Over three passes, only the by-property host's feature information is acquired, once, and
    // released once.
    EXPECT_EQ (hostByProperty.acquired, 1);
    EXPECT_EQ (hostByProperty.released, 1);
}

TEST_F (AaxBinding, AComponentTheHostDoesNotGiveIsSkipped)
{
    // Built this way, the collection gives no second component: the stereo one is skipped, while
    // the effect and its mono component stay.
    aax::RecordingCollection collection (nullptr, -1, 1);
    ASSERT_EQ (AAXClasses::GetEffectDescriptions (&collection), AAX_SUCCESS);
    const auto& effect = *collection.effects[0].second;
    EXPECT_EQ (offeredFormats (effect), std::vector<int32_t> { mono });
}

TEST_F (AaxBinding, LegacyPluginIdsAddAProcedureOnlyForAProcessorWithItsOwnIds)
{
    const struct
    {
        bool ownIds, legacy;
        std::vector<int32_t> nativeIds;
    } cases[] = { { false, false, { fourCC ("jccc") } },
                  { false, true, { fourCC ("jccc") } },
                  { true, false, { fourCC ("jccc") } },
                  { true, true, { fourCC ("jccc") + 0x1000000, fourCC ("jccc") } } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("own ids ") + (c.ownIds ? "on" : "off") + ", legacy " + (c.legacy ? "on" : "off"));
        FakeAaxProcessor::next.ownPluginIds = c.ownIds;
        aaxUseLegacyPluginID = c.legacy;
        aax::RecordingCollection collection;
        ASSERT_EQ (AAXClasses::GetEffectDescriptions (&collection), AAX_SUCCESS);
        const auto* stereoComponent = collection.effects[0].second->findComponent (stereo, stereo);
        ASSERT_NE (stereoComponent, nullptr);
        std::vector<int32_t> ids;
        for (auto& p : stereoComponent->procedures)
            ids.push_back (p.properties->get (AAX_eProperty_PlugInID_Native));
        EXPECT_EQ (ids, c.nativeIds);
        EXPECT_EQ (stereoComponent->fields.size(), 8u);
    }
}

TEST_F (AaxBinding, EffectInitRegistersOneHostParameterPerParameterButTheMeter)
{
    // Runs twice, the second time with stepped parameters forced continuous; the bypass gets
    // MasterBypassID and every other parameter gets its index as its id.
    for (const bool oldBehaviour : { false, true })
    {
        SCOPED_TRACE (oldBehaviour ? "stepped parameters forced continuous" : "default");
        aaxSteppedForceOldBehavior = oldBehaviour;
        TestHost host (stereo);
        ASSERT_EQ (host.create(), AAX_SUCCESS);
        auto& instance = *host.instance;
        ASSERT_EQ (instance.numberOfParameters(), FakeAaxProcessor::numParameters);

        for (int i = 0; i < instance.numberOfParameters(); ++i)
        {
            aax::HostParameterRecord r;
            ASSERT_EQ (instance.parameterRecord (i, r), AAX_SUCCESS);
            const auto expectedId = i == FakeAaxProcessor::bypassIndex ? juce::String ("MasterBypassID") : juce::String (i);
            EXPECT_EQ (juce::String (r.id), expectedId);

            if (i == FakeAaxProcessor::bypassIndex)
                continue;
            const auto fullName = "Parameter number " + juce::String (i) + " of the fake processor";
            // Names are cut to 31 characters, and short names to four ("Para").
            EXPECT_EQ (juce::String (r.name), fullName.substring (0, 31));
            EXPECT_EQ (juce::String (r.shortName), "Para");
            EXPECT_EQ (r.automatable, i != FakeAaxProcessor::notAutomatableIndex) << i;
            EXPECT_EQ (r.orientation, i == FakeAaxProcessor::invertedIndex ? 0x13 : 0) << i;

            // The choice parameter has five steps: it is discrete by default and continuous when
            // the old behaviour is forced. Every other parameter except the inverted one has 2048
            // steps.
            if (i == FakeAaxProcessor::choiceIndex)
            {
                EXPECT_EQ (r.numberOfSteps, 5);
                EXPECT_EQ (r.type, oldBehaviour ? aax::ParameterType::continuous : aax::ParameterType::discrete);
            }
            else if (i != FakeAaxProcessor::invertedIndex)
            {
                EXPECT_EQ (r.numberOfSteps, 2048) << i;
                EXPECT_EQ (r.type, aax::ParameterType::continuous) << i;
                EXPECT_DOUBLE_EQ (r.defaultValue, 0.5) << "1 in 0..2";
            }
        }
        aax::HostParameterRecord r;
        // The index one past the last is refused.
        EXPECT_EQ (instance.parameterRecord (FakeAaxProcessor::numParameters, r), AAX_ERROR_INVALID_ARGUMENT);
    }
}

TEST_F (AaxBinding, TheBypassIsMasterBypassIDWhereverItSitsAndTheOthersKeepTheirIndices)
{
    // With the bypass at index 1, index 0 stays "0" and those after it keep their own indices: ids
    // are not renumbered around the bypass.
    FakeAaxProcessor::next.bypassAt = 1;
    TestHost host (stereo);
    ASSERT_EQ (host.create(), AAX_SUCCESS);
    std::vector<juce::String> ids;
    for (int i = 0; i < host.instance->numberOfParameters(); ++i)
    {
        aax::HostParameterRecord r;
        ASSERT_EQ (host.instance->parameterRecord (i, r), AAX_SUCCESS);
        ids.push_back (r.id);
    }
    std::vector<juce::String> expected { "0", "MasterBypassID" };
    for (int i = 2; i < FakeAaxProcessor::numParameters; ++i)
        expected.push_back (juce::String (i));
    EXPECT_EQ (ids, expected);
}

TEST_F (AaxBinding, EffectInitReturnsAPreparationErrorAndRegistersNothing)
{
    // A three-channel layout that the fake refuses: creation fails, no host parameter is
    // registered, and the processor is never prepared.
    TestHost host (lcr);
    EXPECT_EQ (host.create(), AAX_ERROR_UNSUPPORTED_LAYOUT);
    EXPECT_EQ (host.instance->numberOfParameters(), 0);
    EXPECT_EQ (host.processor().prepareCount, 0);
}

TEST_F (AaxBinding, ProcessingFollowsTheBypassFieldUnderTheCallbackLockAndFeedsTheMeter)
{
    FakeAaxProcessor::next.latency = 64;
    TestHost host (stereo, 44100.0);
    ASSERT_EQ (host.create(), AAX_SUCCESS);
    auto& processor = host.processor();
    EXPECT_EQ (host.latency, 64);
    EXPECT_EQ (processor.preparedRate, 44100.0);
    EXPECT_DOUBLE_EQ (host.instance->tailLengthSeconds(), 0.5);

    // A host write: gain from 1 to 2.
    ASSERT_EQ (host.instance->setParameterNormalizedValue ("0", 1.0), AAX_SUCCESS);
    // With the gain at 2, channel 0's 0.1 becomes 0.2 and channel 1's 0.2 becomes 0.4; the meter
    // tap is expected to read 0.25.
    host.process (100);
    EXPECT_FALSE (processor.lastBlockBypassed);
    EXPECT_TRUE (processor.callbackLockHeld);
    EXPECT_EQ (processor.lastFrames, 100);
    EXPECT_EQ (processor.lastChannels, 3) << "stereo and the mono sidechain";
    EXPECT_FLOAT_EQ (processor.lastSidechainPeak, 0.3f);
    EXPECT_FLOAT_EQ (host.out.getSample (0, 99), 0.2f);
    EXPECT_FLOAT_EQ (host.out.getSample (1, 0), 0.4f);
    EXPECT_FLOAT_EQ (host.taps[0], 0.25f);

    host.withSidechain = false;
    host.process (10);
    EXPECT_FLOAT_EQ (processor.lastSidechainPeak, 0.0f) << "nothing connected: silence";
    ASSERT_NE (processor.getPlayHead(), nullptr);
    // The position counts the frames of every block since the start: 100 + 10 = 110.
    EXPECT_EQ (*processor.getPlayHead()->getPosition()->getTimeInSamples(), 110) << "the host plays on from 0";

    // The host's bypass reaches the algorithm through the bypass port.
    host.packets.clear();
    ASSERT_EQ (host.instance->setParameterNormalizedValue ("MasterBypassID", 1.0), AAX_SUCCESS);
    // A write to MasterBypassID does not reach the processor directly: it posts one packet for the
    // bypass field, which process applies to the port before the next block.
    ASSERT_EQ (host.packets, (std::vector<std::pair<int32_t, int32_t>> { { AAXClasses::bypassField, 1 } }));
    host.process (10);
    EXPECT_TRUE (processor.lastBlockBypassed);
    host.instance->setParameterNormalizedValue ("MasterBypassID", 0.0);
    host.process (10);
    EXPECT_FALSE (processor.lastBlockBypassed);

    // A block beyond the prepared size prepares again first.
    const int prepared = processor.prepareCount;
    // 3000 frames is more than the size prepared so far, so the instance prepares once more, with
    // 3000 as its block size, before processing.
    host.process (3000);
    EXPECT_EQ (processor.prepareCount, prepared + 1);
    EXPECT_EQ (processor.preparedBlock, 3000);
    EXPECT_EQ (processor.lastFrames, 3000);

    // Until the host has set up the prepared flag, the instance stays silent.
    const int blocks = processor.blocks;
    // With the prepared flag at 0, the callback skips the processor: the block count stays where
    // it was and the first 10 output samples stay 0.
    host.preparedFlag = 0;
    host.process (10);
    EXPECT_EQ (processor.blocks, blocks);
    EXPECT_EQ (host.out.getMagnitude (0, 10), 0.0f);
}

TEST_F (AaxBinding, ChunksProgramsAndTexts)
{
    TestHost host (mono);
    ASSERT_EQ (host.create(), AAX_SUCCESS);
    auto& instance = *host.instance;

    int32_t id = 0;
    ASSERT_EQ (instance.numberOfChunks(), 1);
    ASSERT_EQ (instance.chunkIdFromIndex (0, id), AAX_SUCCESS);
    uint32_t size = 0;
    ASSERT_EQ (instance.chunkSize (id, size), AAX_SUCCESS);
    std::vector<char> data (size);
    // The fake's chunk holds the text "state"; a size one larger than the chunk is refused, and an
    // unknown chunk id gives the invalid-chunk error.
    ASSERT_EQ (instance.getChunk (id, data.data(), size), AAX_SUCCESS);
    EXPECT_EQ (std::string (data.begin(), data.end()), "state");
    EXPECT_EQ (instance.getChunk (id, data.data(), size + 1), AAX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ (instance.chunkSize (fourCC ("none"), size), AAX_ERROR_INVALID_CHUNK_ID);
    ASSERT_EQ (instance.setChunk (id, "other", 5), AAX_SUCCESS);
    // setChunk hands the bytes to the processor's restore unchanged.
    EXPECT_EQ (host.processor().restored, juce::MemoryBlock ("other", 5));

    ASSERT_EQ (instance.numberOfPrograms(), 3);
    char name[8] = {};
    ASSERT_EQ (instance.programName (2, name, sizeof (name)), AAX_SUCCESS);
    EXPECT_STREQ (name, "C");
    ASSERT_EQ (instance.setCurrentProgram (2), AAX_SUCCESS);
    EXPECT_EQ (instance.currentProgram(), 2);
    // There are three programs, 0 to 2, so 3 is out of range.
    EXPECT_EQ (instance.setCurrentProgram (3), AAX_ERROR_INVALID_ARGUMENT);

    double value = 0.0;
    // Parameter "3" takes choice texts: "c", the third of five, is 0.5 normalised, and 1.0 shows
    // the last one, "e".
    ASSERT_EQ (instance.parameterValueFromString ("3", "c", value), AAX_SUCCESS);
    EXPECT_DOUBLE_EQ (value, 0.5) << "the third of five choices";
    char text[16] = {};
    ASSERT_EQ (instance.parameterValueString ("3", 1.0, text, sizeof (text)), AAX_SUCCESS);
    EXPECT_STREQ (text, "e");
    EXPECT_EQ (instance.parameterValueFromString ("99", "c", value), AAX_ERROR_INVALID_PARAMETER_ID);
    // The meter's id is not a parameter id.
    EXPECT_EQ (instance.setParameterNormalizedValue ("Metr", 0.5), AAX_ERROR_INVALID_PARAMETER_ID);
}

TEST_F (AaxBinding, EntryPointsHandOutTheTwoClassesAndHoldTheBundleWhileObjectsLive)
{
    aax::ClassInfo info;
    std::vector<int32_t> ids;
    // Registers classes until registerComponent fails: exactly two, the effect parameters and the
    // view.
    for (uint32_t i = 0; AAXClasses::acf::registerComponent (i, &info) == AAX_SUCCESS; ++i)
        ids.push_back (info.classId);
    EXPECT_EQ (ids, (std::vector<int32_t> { aax::procCreateEffectParameters, aax::procCreateEffectView }));

    uint64_t version = 0;
    ASSERT_EQ (AAXClasses::acf::getSDKVersion (&version), AAX_SUCCESS);
    EXPECT_EQ (version, aax::layerVersion);

    aax::CreationProc createInstance = nullptr, createView = nullptr;
    ASSERT_EQ (AAXClasses::acf::getClassFactory (aax::procCreateEffectParameters, &createInstance), AAX_SUCCESS);
    ASSERT_EQ (AAXClasses::acf::getClassFactory (aax::procCreateEffectView, &createView), AAX_SUCCESS);
    EXPECT_EQ (AAXClasses::acf::getClassFactory (7, &createView), AAX_ERROR_INVALID_ARGUMENT);

    // canUnloadNow stays busy while any instance or view is alive, and it succeeds again only
    // after both are released.
    ASSERT_EQ (AAXClasses::acf::canUnloadNow(), AAX_SUCCESS);
    auto* instance = static_cast<aax::EffectInstance*> (createInstance());
    auto* view = static_cast<aax::EffectView*> (createView());
    EXPECT_EQ (AAXClasses::acf::canUnloadNow(), AAX_ERROR_BUSY);
    instance->release();
    EXPECT_EQ (AAXClasses::acf::canUnloadNow(), AAX_ERROR_BUSY);
    view->release();
    EXPECT_EQ (AAXClasses::acf::canUnloadNow(), AAX_SUCCESS);

    // With no factory, the creation call gives null instead of an instance.
    AAXClasses::setProcessorFactory (nullptr);
    EXPECT_EQ (createInstance(), nullptr) << "no processor, no instance";
}

TEST_F (AaxBinding, HostWritesReachTheEngineWithoutUndoOrEcho)
{
    TempHome home;
    // The test processor with its real parameter set; create(false) keeps the algorithm unprepared
    // so that a value can be written before setup.
    AAXClasses::setProcessorFactory ([]() -> juce::AudioProcessor* { return new kestrum::test::TestProcessor (testset::make()); });
    TestHost host (stereo);
    ASSERT_EQ (host.create (false), AAX_SUCCESS);
    auto& p = host.processor<kestrum::test::TestProcessor>();
    // Dispatches parameter changes in slices of 32 frames, and the last slice takes what is left:
    // 256 frames make eight calls.
    p.onDoubleBlock = [&p] (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&, bool)
    {
        for (int done = 0; done < buffer.getNumSamples(); done += 32)
            p.dispatchParameterChanges (std::min (32, buffer.getNumSamples() - done));
    };

    // Counts calls on the JUCE parameter adapter's listener; a host write must not echo through
    // it.
    struct Echo final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
        int count = 0;
    } echo;
    auto* adapter = p.getParameters()[testset::range];
    adapter->addListener (&echo);

    auto& range = p.parameter (testset::range);
    const auto undoSteps = p.paramController.history.getNumUndoSteps();
    p.dispatched.clear();

    // A session's value, written before the host sets the algorithm up.
    double value = 0.0;
    // "-9.0" is first turned into a normalised value, then written back through the normalised
    // setter, so the parameter ends at -9.0.
    ASSERT_EQ (host.instance->parameterValueFromString ("2", "-9.0", value), AAX_SUCCESS);
    ASSERT_EQ (host.instance->setParameterNormalizedValue ("2", value), AAX_SUCCESS);
    EXPECT_DOUBLE_EQ (range.getValue(), -9.0);
    EXPECT_TRUE (range.isDirty (Parameter::dirtyProcessor));
    EXPECT_TRUE (range.isDirty (Parameter::dirtyEditor)) << "an open editor shows it";
    EXPECT_FALSE (range.isDirty (Parameter::dirtyHost)) << "not reported back to the host";
    double seen = 0.0;
    ASSERT_EQ (host.instance->parameterNormalizedValue ("2", seen), AAX_SUCCESS);
    EXPECT_NEAR (seen, value, 1e-6);

    host.setUpFields();
    host.process (256); // each parameter is polled once every 32 frames × parameter count
    // After the block, range is among the dispatched parameters and is no longer dirty for the
    // processor.
    EXPECT_NE (std::find (p.dispatched.begin(), p.dispatched.end(), (int) testset::range), p.dispatched.end());
    EXPECT_FALSE (range.isDirty (Parameter::dirtyProcessor));

    // Automation while playing.
    p.dispatched.clear();
    // Normalised 0 is the bottom of the range, -18.
    ASSERT_EQ (host.instance->setParameterNormalizedValue ("2", 0.0), AAX_SUCCESS);
    EXPECT_DOUBLE_EQ (range.getValue(), -18.0);
    host.process (256);
    EXPECT_NE (std::find (p.dispatched.begin(), p.dispatched.end(), (int) testset::range), p.dispatched.end());

    EXPECT_EQ (p.paramController.history.getNumUndoSteps(), undoSteps) << "no undo step";
    EXPECT_EQ (echo.count, 0);
    adapter->removeListener (&echo);

    // The bypass switch stays the host's own: the parameter is untouched.
    ASSERT_EQ (host.instance->setParameterNormalizedValue ("MasterBypassID", 1.0), AAX_SUCCESS);
    EXPECT_EQ (p.parameter (testset::masterBypass).getValue(), 0.0);
    // The host's bypass lands on JUCE's bypass parameter and leaves the set's masterBypass alone.
    EXPECT_EQ (p.getBypassParameter()->getValue(), 1.0f);
}

TEST_F (AaxBinding, TheHostIsToldOfValuesTheProcessorChangedOnItsMainThread)
{
    TempHome home;
    AAXClasses::setProcessorFactory ([]() -> juce::AudioProcessor* { return new kestrum::test::TestProcessor (testset::make()); });
    TestHost host (stereo);
    ASSERT_EQ (host.create(), AAX_SUCCESS);
    auto& p = host.processor<kestrum::test::TestProcessor>();
    // Reports are kept in order, so the search from the back finds the latest one for an id, or -1
    // if there is none.
    const auto lastReported = [&host] (const std::string& id)
    {
        for (auto it = host.reported.rbegin(); it != host.reported.rend(); ++it)
            if (it->first == id)
                return it->second;
        return -1.0;
    };
    // What the instance now gives the host for an id, to compare a report with it.
    const auto hostReads = [&host] (const char* id)
    {
        double v = 0.0;
        host.instance->parameterNormalizedValue (id, v);
        return v;
    };

    // A program change: the host's frequency control follows, under its host id.
    p.paramController.params->slots[4].setValue (testset::freq, 1234.0);
    host.reported.clear();
    ASSERT_EQ (host.instance->setCurrentProgram (4), AAX_SUCCESS);
    EXPECT_DOUBLE_EQ (lastReported ("0"), hostReads ("0"));
    EXPECT_FLOAT_EQ ((float) lastReported ("0"), p.parameter (testset::freq).convertTo0to1 (1234.0));
    EXPECT_DOUBLE_EQ (lastReported ("MasterBypassID"), 0.0);

    // A chunk restore: back to the first preset's 4 kHz.
    uint32_t size = 0;
    int32_t chunkId = 0;
    ASSERT_EQ (host.instance->chunkIdFromIndex (0, chunkId), AAX_SUCCESS);
    ASSERT_EQ (host.instance->chunkSize (chunkId, size), AAX_SUCCESS);
    std::vector<char> chunk (size);
    ASSERT_EQ (host.instance->getChunk (chunkId, chunk.data(), size), AAX_SUCCESS);
    // The chunk was taken after the program change, so it holds 1234; moving the frequency through
    // the editor first means the restore has a change to report.
    p.setParameterFromEditor (testset::freq, 0.9f);
    host.reported.clear();
    ASSERT_EQ (host.instance->setChunk (chunkId, chunk.data(), size), AAX_SUCCESS);
    EXPECT_FLOAT_EQ ((float) lastReported ("0"), p.parameter (testset::freq).convertTo0to1 (1234.0));
    EXPECT_EQ (host.reportedOffMainThread, 0);

    // A host write is the host's own value: nothing comes back.
    host.reported.clear();
    ASSERT_EQ (host.instance->setParameterNormalizedValue ("2", 0.25), AAX_SUCCESS);
    EXPECT_TRUE (host.reported.empty());

    // A report from another thread waits for the host's next idle call on its main thread.
    std::thread ([&p] { p.getParameters()[testset::range]->setValueNotifyingHost (0.75f); }).join();
    EXPECT_TRUE (host.reported.empty());
    host.instance->idle();
    EXPECT_DOUBLE_EQ (lastReported ("2"), 0.75);
    EXPECT_EQ (host.reportedOffMainThread, 0);
    host.reported.clear();
    // A second idle call reports nothing, because the queued value is sent only once.
    host.instance->idle();
    EXPECT_TRUE (host.reported.empty()) << "reported once";
}

/** A message that posts another of its kind each time it runs, as a tick slower than its period
    does; it stops after limit runs, so that a round that never ends shows as a count, not a hang. */
struct Reposting final : RoundBoundMessage
{
    // runs is shared between a message and the ones it posts, so the test reads one count for the
    // whole chain.
    explicit Reposting (std::shared_ptr<int> r, int l) : runs (std::move (r)), limit (l) {}
    void deliver() override
    {
        // Counts this run and posts the next while the count is below limit; with 10000, the chain
        // would stop at 10000 runs.
        if (++*runs < limit)
            (new Reposting (runs, limit))->post();
    }
    std::shared_ptr<int> runs;
    const int limit;
};

// The host's idle call runs what was queued when it came: a message that keeps posting more
// holds up neither the call nor loses its next run, which the next call makes.
TEST_F (AaxBinding, AnIdleCallRunsWhatWasQueuedWhenItCame)
{
    TestHost host (stereo);
    ASSERT_EQ (host.create(), AAX_SUCCESS);
    // Runs whatever is already queued, so that only the reposting chain adds to the counts below.
    host.instance->idle();
    auto runs = std::make_shared<int> (0);
    (new Reposting (runs, 10000))->post();
    // Each idle call runs only the messages present when it came; the one posted during that run
    // waits, so the count grows by one per call.
    host.instance->idle();
    EXPECT_EQ (*runs, 1);
    host.instance->idle();
    EXPECT_EQ (*runs, 2) << "the one posted meanwhile runs in the next call";
    host.instance->idle();
    EXPECT_EQ (*runs, 3);
}

TEST_F (AaxBinding, TheProductsDescriptionPassLeavesTheLiveInstancesAsTheyWere)
{
    TempHome home;
    // The product's own processor factory; one open instance is in the registry before the pass.
    AAXClasses::setProcessorFactory (createPluginFilter);
    const std::unique_ptr<juce::AudioProcessor> open (AAXClasses::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX));
    const auto live = [] {
        // Copies the registry's processors under its lock.
        const juce::ScopedLock lock (instanceRegistry().lock);
        return instanceRegistry().processors;
    };
    const auto before = live();
    ASSERT_EQ (before.count (dynamic_cast<VelmoraLabsAudioProcessor*> (open.get())), 1u);

    aax::RecordingCollection collection;
    // The description pass builds a temporary processor; afterwards the registry must hold exactly
    // the instances it held before.
    ASSERT_EQ (AAXClasses::GetEffectDescriptions (&collection), AAX_SUCCESS);
    EXPECT_EQ (live(), before) << "the temporary processor has left the registry again";

    // The product's own description: one name, its gain-reduction meter, two components.
    const auto& effect = *collection.effects[0].second;
    EXPECT_EQ (effect.names, std::vector<std::string> { "VLM Kestrum" });
    ASSERT_EQ (effect.meters.size(), 1u);
    EXPECT_EQ (effect.meters[0].name, "");
    EXPECT_EQ (effect.meters[0].properties->get (AAX_eProperty_Meter_Type), 2);
    EXPECT_EQ (offeredFormats (effect), (std::vector<int32_t> { mono, stereo }));
}

TEST (AaxEntryPoints, TheMessageThreadOutlivesTheDescriptionPass)
{
    // Started by the host's thread, which stays the bundle's message thread until shutdown: the
    // description pass in between (with its own JUCE initialiser) must not end it.
    ASSERT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    ASSERT_EQ (AAXClasses::acf::startup ([]() -> juce::AudioProcessor* { return new FakeAaxProcessor(); }), AAX_SUCCESS);
    {
        aax::RecordingCollection collection;
        ASSERT_EQ (AAXClasses::acf::registerPlugin (&collection), AAX_SUCCESS);
    }
    EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
    // shutdown removes the message manager again.
    ASSERT_EQ (AAXClasses::acf::shutdown(), AAX_SUCCESS);
    EXPECT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
}

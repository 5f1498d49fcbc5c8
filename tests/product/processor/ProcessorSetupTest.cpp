// Construction, snap lists, accepted layouts, latency and tail, the meter under AAX, state restore.
#include "product/processor/support/ProductFixture.h"

#include "framework/core/settings/SettingsFile.h"

namespace
{
using namespace kestrum::test;
using namespace ProductParams;

class ProcessorSetup : public ProductFixture
{
protected:
    juce::File settingsFile() const { return home.file (productIdentity().settingsFileName); }

    // Returns its own copy of the child element named "snap" from the parsed settings file, or
    // null when the file is missing, cannot be parsed or has no such child. The copy is needed
    // because the parsed root is freed when this function returns, so a pointer into it would
    // dangle; the caller owns the result.
    std::unique_ptr<juce::XmlElement> snapSection() const
    {
        auto root = juce::parseXML (settingsFile());
        if (root == nullptr)
            return {};
        if (auto* snap = root->getChildByName ("snap"))
            return std::make_unique<juce::XmlElement> (*snap);
        return {};
    }
};

// A processor built outside AAX has exactly the product's parameters and no meter, and it has two
// input buses, the second a stereo sidechain.
TEST_F (ProcessorSetup, TwentyThreeParametersNoMeterAndAnEditor)
{
    EXPECT_EQ (processor->getParameters().size(), ProductParams::count);
    EXPECT_EQ (processor->gainReductionMeter, nullptr);
    // The editor itself needs a display: its tests open it.
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getName(), "VLM Kestrum");
    EXPECT_EQ (processor->getBusCount (true), 2);
    EXPECT_EQ (processor->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor->getChannelLayoutOfBus (true, 1), juce::AudioChannelSet::stereo());
}

TEST_F (ProcessorSetup, UnderAaxTheGainReductionMeterComesLast)
{
    // The wrapper type is read when the next processor is constructed, so it is set just before
    // construction. Resetting it right after keeps processors built later in the run from also
    // being made as AAX.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    auto aax = std::make_unique<VlmSkyloftAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // The 24 parameters are the product's 23 plus the meter, which is appended after all of them.
    ASSERT_EQ (aax->getParameters().size(), 24);
    auto* meter = aax->getParameters().getLast();
    EXPECT_EQ (meter, aax->gainReductionMeter);
    EXPECT_EQ ((int) meter->getCategory(), 0x20002);
    // Before any block has run, the meter reads 0 and has an empty name.
    EXPECT_EQ (meter->getValue(), 0.0f);
    EXPECT_EQ (meter->getName (1024), "");

    // A band that carries the whole signal is pulled down; the meter shows 1 - g after the block.
    aax->prepareToPlay (44100.0, 4096);
    {
        // The range change is made and dispatched under the callback lock, as the audio thread
        // would see it, so the -18 dB range reaches the engine before the first block.
        const juce::ScopedLock lock (aax->getCallbackLock());
        aax->paramController.params->getParameter (range).setValue (-18.0, true);
        aax->dispatchPendingParameterChangesIdle();
    }
    // Four channels carry the stereo main input and the stereo sidechain, and 4096 samples match
    // the prepared block size.
    juce::AudioBuffer<double> buffer (4, 4096);
    juce::MidiBuffer midi;
    // Ten blocks make 40960 samples, about 0.93 s at 44100 Hz, which gives the reduction time to
    // settle. The phase runs on across blocks through block * 4096 + i, so the 4 kHz sine has no
    // jumps.
    for (int block = 0; block < 10; ++block)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int ch = 0; ch < 4; ++ch)
                buffer.setSample (ch, i, 0.5 * std::sin (2 * M_PI * 4000.0 * (block * 4096 + i) / 44100.0));
        const juce::ScopedLock lock (aax->getCallbackLock());
        aax->processBlock (buffer, midi);
    }
    // A gain below 0.5 means more than 6 dB of reduction. The meter then reads 1 - g: for example
    // g = 0.3 gives 0.7, compared as a float.
    const double g = aax->engine.getAppliedBandGain();
    EXPECT_LT (g, 0.5);
    EXPECT_FLOAT_EQ (meter->getValue(), (float) (1.0 - g));
}

// Construction writes a snap section holding one attribute per continuous parameter, meaning those
// with zero steps in the parameter table, in index order.
TEST_F (ProcessorSetup, MissingSnapListsAreWrittenOnceInIndexOrder)
{
    EXPECT_EQ (param (freq).getSnapValuesAsString(), "20,40,80,160,315,630,1250,2500,5000,10000,20000");
    EXPECT_EQ (param (bw).getSnapValuesAsString(), "1.0,1.5,2.5,4.0,6.0,10.0,15.0,25.0,40.0,65.0,100.0");

    const auto snap = snapSection();
    ASSERT_NE (snap, nullptr);
    // These six are exactly the parameters with zero steps, listed in their index order.
    const int expected[] = { freq, bw, shelfQ, range, timing, outputGain };
    ASSERT_EQ (snap->getNumAttributes(), (int) std::size (expected));
    for (int k = 0; k < (int) std::size (expected); ++k)
    {
        EXPECT_EQ (snap->getAttributeName (k), param (expected[k]).getId());
        EXPECT_EQ (snap->getAttributeValue (k), param (expected[k]).getSnapValuesAsString());
    }

    // Building a second processor must leave both the text and the modification time unchanged.
    // This shows that lists already in the file are not written again.
    const auto text = settingsFile().loadFileAsString();
    const auto written = settingsFile().getLastModificationTime();
    processor = std::make_unique<VlmSkyloftAudioProcessor>();
    EXPECT_EQ (settingsFile().loadFileAsString(), text);
    EXPECT_EQ (settingsFile().getLastModificationTime(), written);
}

TEST_F (ProcessorSetup, StoredSnapListsWinAndOnlyTheMissingOnesAreAdded)
{
    processor.reset();
    // The user's section is spelled "Snap" and holds only the freq and timing lists.
    const juce::String users (R"(<?xml version="1.0" encoding="UTF-8"?>
<VelmoraLabs><Snap freq="100,1000" timing="0.25,0.75"/></VelmoraLabs>
)");
    home.write (productIdentity().settingsFileName, users);
    const auto before = settingsFile().loadFileAsString();
    processor = std::make_unique<VlmSkyloftAudioProcessor>();

    // The stored "100,1000" is used with the parameter's range ends added, 20 and 20000. The
    // attribute stays as the user wrote it, as a later check confirms.
    EXPECT_EQ (param (freq).getSnapValuesAsString(), "20,100,1000,20000");
    // Building an instance only reads the user's file: the missing lists go with its next write.
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
    // Writing any setting rewrites the file, and this is the write that adds the missing lists.
    ASSERT_TRUE (processor->paramController.setSettingsValue ("editor", "theme", "dark"));
    // The section is found ignoring case and keeps its own spelling; no second one is added.
    const auto root = juce::parseXML (settingsFile());
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumChildElements(), 4); // snap, the start-up keys' rendering and on_load, and editor
    auto* section = root->getFirstChildElement();
    EXPECT_EQ (section->getTagName(), "Snap");
    EXPECT_EQ (section->getStringAttribute ("freq"), "100,1000");
    EXPECT_EQ (section->getStringAttribute ("timing"), "0.25,0.75");
    // The missing lists are filled in with the automatic ticks, while the user's freq and timing
    // lists are kept unchanged.
    EXPECT_EQ (section->getStringAttribute ("bw"), "1.0,1.5,2.5,4.0,6.0,10.0,15.0,25.0,40.0,65.0,100.0");
    EXPECT_TRUE (section->hasAttribute ("outputGain"));
}

TEST_F (ProcessorSetup, ACorruptSettingsFileIsMovedAsideAndANewOneStarted)
{
    processor.reset();
    // The text breaks off inside an open tag, so it cannot be parsed.
    const juce::String corrupt ("<VelmoraLabs><snap freq=\"100\"");
    home.write (productIdentity().settingsFileName, corrupt);
    processor = std::make_unique<VlmSkyloftAudioProcessor>();

    // The default lists are used, the unreadable text is kept byte for byte under the
    // ".unreadable" suffix, and a new file with a snap section is written.
    EXPECT_EQ (param (freq).getSnapValuesAsString(), "20,40,80,160,315,630,1250,2500,5000,10000,20000");
    EXPECT_EQ (home.file (productIdentity().settingsFileName + ".unreadable").loadFileAsString(), corrupt);
    EXPECT_NE (snapSection(), nullptr);
}

TEST_F (ProcessorSetup, AcceptedBusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Row
    {
        Set in, out;
        bool hasSidechainBus;
        Set sidechain;
        bool accepted;
    };
    // In the accepted rows, main input and output match and are mono or stereo. The sidechain may
    // be absent, disabled, mono, or stereo only when the main bus is stereo. canonicalChannelSet
    // (2) passes, but discreteChannels (2) does not, because it is not the stereo set.
    const Row rows[] = {
        { Set::mono(), Set::mono(), false, {}, true },
        { Set::mono(), Set::mono(), true, Set::disabled(), true },
        { Set::mono(), Set::mono(), true, Set::mono(), true },
        { Set::mono(), Set::mono(), true, Set::stereo(), false },
        { Set::stereo(), Set::stereo(), false, {}, true },
        { Set::stereo(), Set::stereo(), true, Set::disabled(), true },
        { Set::stereo(), Set::stereo(), true, Set::mono(), true },
        { Set::stereo(), Set::stereo(), true, Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true, Set::create5point1(), false },
        { Set::mono(), Set::stereo(), false, {}, false },
        { Set::stereo(), Set::mono(), true, Set::mono(), false },
        { Set::disabled(), Set::disabled(), false, {}, false },
        { Set::quadraphonic(), Set::quadraphonic(), false, {}, false },
        { Set::canonicalChannelSet (2), Set::canonicalChannelSet (2), false, {}, true },
        { Set::discreteChannels (2), Set::discreteChannels (2), false, {}, false },
    };
    for (const auto& row : rows)
    {
        // Each row builds one layout: the main input first, the sidechain as the second input bus
        // when the row has one, and a single output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        if (row.hasSidechainBus)
            layout.inputBuses.add (row.sidechain);
        layout.outputBuses.add (row.out);
        // On failure, the message names the three sets so the failing row can be found.
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), row.accepted)
            << row.in.getDescription() << " / " << row.out.getDescription() << " / "
            << (row.hasSidechainBus ? row.sidechain.getDescription() : juce::String ("none"));
    }
}

TEST_F (ProcessorSetup, LatencyPerQualityAndRateTier)
{
    // The resampling stages' share of the latency, beyond the detector's own delay.
    const int stageTerms[3][3] = { { 171, 0, 0 }, { 184, 25, 0 }, { 187, 31, 11 } };
    const double rates[] = { 44100.0, 96000.0, 192000.0 };
    for (int tier = 0; tier < 3; ++tier)
    {
        for (int quality = 0; quality < 3; ++quality)
        {
            set (precision, quality);
            prepare (rates[tier]);
            // Reads the detector's align delay, the pad delay's length and the factor from the
            // half that activeHalf passes to the lambda.
            const auto [alignDelay, pad, factor] = activeHalf ([] (auto& half)
            {
                return std::tuple<int, int, int> ((int) half.core.bandDetector.alignDelay,
                                                  (int) half.padDelay.getLength(), (int) half.factor);
            });
            // The padded delay must be a whole multiple of the factor so the division below is
            // exact. For example, a sum of 10 with factor 2 gives 5 samples.
            EXPECT_EQ ((alignDelay + pad) % factor, 0);
            const int expected = (alignDelay + pad) / factor + stageTerms[quality][tier];
            EXPECT_EQ (processor->getLatencySamples(), expected) << rates[tier] << " Hz, quality " << quality;
            // The tail equals the latency in seconds, expected / rate; for example, 441 samples at
            // 44100 Hz would be 0.01 s.
            EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), expected / rates[tier]);
        }
    }
}

TEST_F (ProcessorSetup, OfflineRenderingWithHighestQualityIsInsane)
{
    LatencyListener listener (*processor);

    // Known from construction: preparing at the same rate and quality changes nothing.
    EXPECT_EQ (processor->getLatencySamples(), 877);
    prepare();
    EXPECT_EQ (processor->getLatencySamples(), 877);
    EXPECT_EQ (listener.latencyChanges, 0);

    // Offline rendering alone keeps the quality the precision parameter gives.
    processor->setNonRealtime (true);
    prepare();
    EXPECT_EQ (processor->getLatencySamples(), 877) << "only with the option set";

    // With this setting and offline rendering, preparation raises both halves to quality 2. The
    // latency changes once, and the precision parameter still reads "Precise".
    processor->paramController.setSettingsValue ("rendering", "always_highest_quality", "yes");
    prepare();
    EXPECT_EQ (processor->getLatencySamples(), 880);
    EXPECT_EQ (listener.latencyChanges, 1);
    EXPECT_EQ (processor->engine.getStereoHalf().quality, 2u);
    EXPECT_EQ (processor->engine.getMonoHalf().quality, 2u);
    EXPECT_EQ (param (precision).getValueText(), "Precise");

    // A change of the precision while rendering offline sets both halves to the parameter's
    // quality; the next preparation offline is Insane again.
    for (const int quality : { 0, 1 })
    {
        // While offline, a precision change is applied at once to both halves. The next
        // preparation raises them to 2 again with the same latency.
        set (precision, quality);
        EXPECT_EQ (processor->engine.getStereoHalf().quality, (uint32_t) quality);
        EXPECT_EQ (processor->engine.getMonoHalf().quality, (uint32_t) quality);
        prepare();
        EXPECT_EQ (processor->engine.getStereoHalf().quality, 2u);
        EXPECT_EQ (processor->getLatencySamples(), 880);
    }

    // Back in real time the precision rules again, prepared or changed.
    processor->setNonRealtime (false);
    prepare();
    EXPECT_EQ (processor->getLatencySamples(), 877);
    EXPECT_EQ (processor->engine.getStereoHalf().quality, 1u);
    set (precision, 0);
    EXPECT_EQ (processor->engine.getStereoHalf().quality, 0u);
    EXPECT_EQ (processor->engine.getMonoHalf().quality, 0u);
}

TEST_F (ProcessorSetup, RestoringStateWeightsTheHarmonics)
{
    processor->engine.setWeightHarmonics (false);
    // sizeof counts the terminating zero, so five bytes are passed, none of them a valid state.
    const char junk[] = "junk";
    // Harmonic weighting was switched off just before. After the restore, both halves have it on
    // even though the data could not be read.
    processor->setStateInformation (junk, (int) sizeof (junk));
    EXPECT_EQ (processor->engine.getStereoHalf().core.weightHarmonics, 1);
    EXPECT_EQ (processor->engine.getMonoHalf().core.weightHarmonics, 1);
}

TEST_F (ProcessorSetup, TheFactoryHookMakesAProductProcessor)
{
    // The unique_ptr owns and deletes the created processor, and the cast checks its concrete
    // type.
    std::unique_ptr<juce::AudioProcessor> made (createPluginFilter());
    ASSERT_NE (dynamic_cast<VlmSkyloftAudioProcessor*> (made.get()), nullptr);
}
} // namespace

// Stored values that are not finite numbers, in a host's state chunk or in a user preset of the
// settings file: whichever parameter carries one, the output stays finite and nothing that is not
// a number is saved again.
#include "product/processor/support/ProductFixture.h"

#include <cmath>

namespace
{
using namespace kestrum::test;
using namespace ProductParams;

// Fixture for the two checks run after each load of a non-finite value: the render stays finite,
// and a fresh save holds no NaN text.
class NonFiniteState : public ProductFixture
{
protected:
    /** A 1 kHz sine at −6 dBFS on both channels, rendered in blocks of 512 frames; true when every
        output sample is finite. */
    bool rendersFinite()
    {
        // Prepared here, after the state was loaded, at the 44.1 kHz rate that the sine's phase
        // step below assumes.
        prepare (44100.0, 512);
        // The buffer is as wide as the larger channel set, so process gets every channel it may
        // touch; only the first two are checked.
        const int channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        juce::AudioBuffer<double> block (channels, 512);
        double phase = 0.0;
        // 40 blocks of 512 frames make 20480 frames, a little under half a second at 44.1 kHz.
        for (int b = 0; b < 40; ++b)
        {
            // The phase grows by 2π·1000/44100, about 0.1425 radians per frame, and carries across
            // blocks, so the sine has no seams; every channel gets the same sample.
            for (int i = 0; i < block.getNumSamples(); ++i, phase += 2.0 * M_PI * 1000.0 / 44100.0)
                for (int ch = 0; ch < channels; ++ch)
                    block.setSample (ch, i, 0.5 * std::sin (phase));
            // process writes its output back into the same block, which is what the finiteness
            // check reads.
            process (block);
            // Returns false at the first non-finite sample, so no later block is rendered.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    if (! std::isfinite (block.getSample (ch, i)))
                        return false;
        }
        return true;
    }

    /** The saved state holds no value that is not a number, as text or as an exact number. */
    ::testing::AssertionResult savesOnlyNumbers()
    {
        juce::MemoryBlock blob;
        processor->getStateInformation (blob);
        // A blob that does not hold a valid XML chunk gives null, which is reported as a failure
        // rather than dereferenced.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        if (xml == nullptr)
            return ::testing::AssertionFailure() << "no state saved";

        // Held in a std::function so that the lambda can call itself on each child element.
        std::function<::testing::AssertionResult (const juce::XmlElement&)> check = [&] (const juce::XmlElement& e)
        {
            // The match ignores case, so "nan", "NaN" and "-nan" all fail the check.
            for (int a = 0; a < e.getNumAttributes(); ++a)
                if (e.getAttributeValue (a).containsIgnoreCase ("nan"))
                    return ::testing::AssertionFailure() << e.getTagName() << " " << e.getAttributeName (a) << "=\""
                                                         << e.getAttributeValue (a) << "\"";
            // The first failing descendant's result is returned as it is, so the message names
            // that element's tag and attribute.
            for (auto* child : e.getChildIterator())
                if (auto r = check (*child); ! r)
                    return r;
            return ::testing::AssertionSuccess();
        };
        return check (*xml);
    }
};

// Each saved parameter is tried with each of these three spellings in turn.
const char* const nonFinite[] = { "nan", "inf", "-inf" };
} // namespace

TEST_F (NonFiniteState, AStateChunkWithNonFiniteExactValues)
{
    // The chunk carries the parameter only as an exact number: its text is gone.
    for (int index = 0; index < processor->paramController.params->getNumParameters(); ++index)
    {
        // Parameters flagged as not saved are skipped, since neither a chunk nor a preset carries
        // them.
        if ((param (index).getFlags() & Parameter::flagNotSaved) != 0)
            continue;
        for (const auto* value : nonFinite)
        {
            const auto id = param (index).getId();
            SCOPED_TRACE (id + "=" + value);
            // A fresh processor for each case, so one loaded value cannot carry into the next
            // case.
            processor = std::make_unique<VlmSkyloftAudioProcessor>();

            juce::MemoryBlock blob;
            processor->getStateInformation (blob);
            auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
            ASSERT_NE (xml, nullptr);
            auto* values = xml->getChildByName ("Parameters");
            ASSERT_NE (values, nullptr);
            // The "logical" child is created when the saved chunk does not have one.
            values->removeAttribute (id);
            auto* logical = values->getChildByName ("logical");
            if (logical == nullptr)
                logical = values->createNewChildElement ("logical");
            logical->setAttribute (id, value);
            juce::MemoryBlock edited;
            juce::AudioProcessor::copyXmlToBinary (*xml, edited);

            processor->setStateInformation (edited.getData(), (int) edited.getSize());
            EXPECT_TRUE (std::isfinite (param (index).getValue()));
            EXPECT_TRUE (rendersFinite());
            EXPECT_TRUE (savesOnlyNumbers());
        }
    }
}

TEST_F (NonFiniteState, AUserPresetWithNonFiniteExactValues)
{
    for (int index = 0; index < processor->paramController.params->getNumParameters(); ++index)
    {
        if ((param (index).getFlags() & Parameter::flagNotSaved) != 0)
            continue;
        for (const auto* value : nonFinite)
        {
            const auto id = param (index).getId();
            SCOPED_TRACE (id + "=" + value);
            // The order matters: the old processor goes first, then the file is written and
            // releaseDocument called, and only then is a new processor built to read it.
            processor.reset();
            home.write (productIdentity().settingsFileName,
                        "<VelmoraLabs><presets><preset _No_=\"1000\" _Name_=\"Stored\"><logical " + id + "=\""
                            + value + "\"/></preset></presets></VelmoraLabs>");
            SettingsFile::releaseDocument();
            processor = std::make_unique<VlmSkyloftAudioProcessor>();

            // The name check confirms that the written preset sits in slot numFactory, right after
            // the factory presets.
            const int slot = processor->paramController.params->numFactory;
            ASSERT_EQ (processor->paramController.params->slots[(size_t) slot].name, "Stored");
            processor->paramController.selectPreset (slot);
            // Dispatching after the selection sends the preset's values to the engine before the
            // checks render.
            dispatch();
            EXPECT_TRUE (std::isfinite (param (index).getValue()));
            EXPECT_TRUE (rendersFinite());
            EXPECT_TRUE (savesOnlyNumbers());
        }
    }
}

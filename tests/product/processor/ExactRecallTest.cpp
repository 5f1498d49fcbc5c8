// A session comes back exactly as it was saved: every value and every host position bit for bit,
// the A/B states and edited slots too, and saving again gives the same bytes. A state written
// before the exact numbers were kept is still read from its texts.
#include "framework/core/support/TempHome.h"
#include "product/processor/ProductParameters.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace ProductParams;

juce::MemoryBlock save (VlmSkyloftAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

void restore (VlmSkyloftAudioProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

Parameter& param (VlmSkyloftAudioProcessor& p, int index) { return p.paramController.params->getParameter (index); }

template <typename T>
bool sameBits (T a, T b) { return std::memcmp (&a, &b, sizeof (T)) == 0; }

/** Random values the way they arrive: host writes of any float position, and plain values of
    any double in the range (an editor's typed text, a preset). */
void randomise (VlmSkyloftAudioProcessor& p, juce::Random& random)
{
    for (int i = 0; i < count; ++i)
    {
        auto& parameter = param (p, i);
        if (i == masterBypass)
            continue;
        if (random.nextBool())
            p.getParameters()[i]->setValue (random.nextFloat());
        else
            parameter.setValue (parameter.getMinimum() + random.nextDouble() * (parameter.getMaximum() - parameter.getMinimum()), false);
    }
}

TEST (ExactRecall, RandomValuesComeBackBitForBitAndSaveToTheSameBytes)
{
    TempHome home;
    juce::Random random (17);

    for (int trial = 0; trial < 8; ++trial)
    {
        SCOPED_TRACE (trial);
        VlmSkyloftAudioProcessor saved;
        auto& c = saved.paramController;
        // An edited factory slot left behind, separated A/B states with B active, then live values.
        c.selectPreset (3);
        randomise (saved, random);
        c.selectPreset (5);
        c.copyAToB();
        c.switchAB();
        randomise (saved, random);
        c.params->captureCurrentValues();
        randomise (saved, random);
        const auto blob = save (saved);

        VlmSkyloftAudioProcessor restored;
        restore (restored, blob);
        const auto& a = *saved.paramController.params;
        const auto& b = *restored.paramController.params;
        for (int i = 0; i < count; ++i)
        {
            if ((param (saved, i).getFlags() & Parameter::flagNotSaved) != 0)
                continue;
            SCOPED_TRACE (param (saved, i).getId());
            EXPECT_TRUE (sameBits (param (restored, i).getNormalisedValue(), param (saved, i).getNormalisedValue()));
            EXPECT_TRUE (sameBits (param (restored, i).getValue(), param (saved, i).getValue()));
            EXPECT_TRUE (sameBits (b.stateA.getValue (i), a.stateA.getValue (i)));
            EXPECT_TRUE (sameBits (b.stateB.getValue (i), a.stateB.getValue (i)));
            EXPECT_TRUE (sameBits (b.slots[3].getValue (i), a.slots[3].getValue (i)));
        }
        EXPECT_EQ (save (restored), blob) << "save, restore, save: the same bytes";
    }
}

TEST (ExactRecall, ValuesBetweenTheirTextsAreKept)
{
    TempHome home;
    VlmSkyloftAudioProcessor saved;
    auto& c = saved.paramController;
    c.copyAToB();
    c.switchAB();
    param (saved, freq).setValue (79.62, false);
    c.params->captureCurrentValues(); // B holds 79.62 Hz
    c.switchAB();
    param (saved, freq).setValue (4321.0, false);
    ASSERT_EQ (param (saved, freq).getValueText(), "4300") << "the text is rounded for display";

    VlmSkyloftAudioProcessor restored;
    restore (restored, save (saved));
    EXPECT_EQ (param (restored, freq).getValue(), 4321.0);
    EXPECT_EQ (restored.paramController.params->stateB.getValue (freq), 79.62);
}

TEST (ExactRecall, AStateOfTextsAloneIsStillRead)
{
    TempHome home;
    VlmSkyloftAudioProcessor saved;
    param (saved, freq).setValue (4321.0, false);
    param (saved, range).setValue (-6.04, false);

    // The same state as it was written before the exact numbers were kept.
    const auto blob = save (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    int removed = 0;
    for (auto* element : xml->getChildIterator())
        while (auto* exact = element->getChildByName ("Exact"))
        {
            element->removeChildElement (exact, true);
            ++removed;
        }
    ASSERT_GT (removed, 0);
    juce::MemoryBlock oldBlob;
    juce::AudioProcessor::copyXmlToBinary (*xml, oldBlob);

    VlmSkyloftAudioProcessor restored;
    restore (restored, oldBlob);
    EXPECT_EQ (param (restored, freq).getValue(), 4300.0);
    EXPECT_DOUBLE_EQ (param (restored, range).getValue(), -6.0);
}

TEST (ExactRecall, ExactNumbersThatDoNotReadFallBackToTheirTexts)
{
    TempHome home;
    VlmSkyloftAudioProcessor saved;
    param (saved, freq).setValue (4321.0, false);
    param (saved, range).setValue (-6.04, false);
    const auto blob = save (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    auto* exact = xml->getChildByName ("Parameters")->getChildByName ("Exact");
    ASSERT_NE (exact, nullptr);
    exact->setAttribute ("freq", "4321,5 0,6");       // a locale's comma
    exact->setAttribute ("range", "-6.04 0.9999999"); // a position that is not the value's
    juce::MemoryBlock damaged;
    juce::AudioProcessor::copyXmlToBinary (*xml, damaged);

    VlmSkyloftAudioProcessor restored;
    restore (restored, damaged);
    EXPECT_EQ (param (restored, freq).getValue(), 4300.0) << "the text";
    EXPECT_EQ (param (restored, range).getValue(), -6.04) << "the value alone";
    EXPECT_EQ (param (restored, range).getNormalisedValue(), param (restored, range).convertTo0to1 (-6.04));
}
} // namespace

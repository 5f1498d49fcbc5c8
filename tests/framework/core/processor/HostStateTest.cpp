// The state the host keeps with its session: the blob's layout, a full round trip, and the
// return to the first preset for a blob that holds no state.
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/core/support/TestProcessor.h"
#include "support/AwkwardNames.h"

#include <gtest/gtest.h>

#include <cstring>

using kestrum::test::TestProcessor;
using namespace testset;

namespace
{
juce::MemoryBlock save (TestProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

juce::String blobText (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

/** Moves a processor away from its first preset: a modified user preset is current, A/B are
    separated with B active and holding other values, a factory slot was edited and renamed, and
    the user named the instance. */
void leaveEverywhere (TestProcessor& p)
{
    auto& c = p.paramController;
    auto& m = *c.params;

    m.attributeNames.insert ("colour");
    c.selectPreset (4);
    p.setParameterFromEditor (range, 0.5f);
    c.renamePreset (4, "Edited four");

    c.selectPreset (14);
    m.slots[14].filled = true;
    c.renamePreset (14, "My bass");
    p.setParameterFromEditor (freq, 0.3f);
    p.setParameterFromEditor (shape, 1.0f);

    c.copyAToB();
    c.switchAB();
    p.setParameterFromEditor (range, 0.8f);
    m.captureCurrentValues();
    m.attributes["colour"] = "teal";

    p.registerInstanceName ("Lead vocal", false);
}

void expectAtSlotZero (TestProcessor& p)
{
    const auto& m = *p.paramController.params;
    EXPECT_EQ (m.currentIndex, 0);
    EXPECT_FALSE (m.activeIsB);
    EXPECT_TRUE (m.abLinked);
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (p.parameter (i).getValue(), m.storedSlots[0].values[(size_t) i]) << i;
    for (int s = 0; s < m.getNumSlots(); ++s)
        EXPECT_EQ (m.slots[(size_t) s].name, m.storedSlots[(size_t) s].name) << s;
    EXPECT_EQ (m.stateB.values, m.storedSlots[0].values);
    EXPECT_TRUE ((p.paramController.changeOriginFlags.load() & 0x8) != 0);
}
} // namespace

TEST (HostState, TheBlobIsJucesBinaryXmlWithTheStateInsideTheProductElement)
{
    TempHome home;
    TestProcessor p (make());
    const auto blob = save (p);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

    ASSERT_GT (blob.getSize(), 61u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = blobText (blob);
    EXPECT_TRUE (text.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?> <VLMKestrum )")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    // JUCE's own reader takes it, and the live values are their texts by id.
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* values = xml->getChildByName ("Parameters");
    ASSERT_NE (values, nullptr);
    EXPECT_EQ (values->getStringAttribute ("freq"), p.parameter (freq).getValueText());
    EXPECT_EQ (values->getStringAttribute ("shape"), "Bell");
    EXPECT_FALSE (values->hasAttribute ("MasterBypass"));
    EXPECT_FALSE (xml->hasAttribute ("instanceName")); // an automatic name is not kept
}

TEST (HostState, ASavedSessionReopensAsItWasLeft)
{
    TempHome home;
    juce::MemoryBlock blob;
    juce::StringArray liveTexts;
    ParamSnapshot slot14, slot4, stateA, stateB;
    {
        TestProcessor p (make());
        leaveEverywhere (p);
        blob = save (p);
        for (int i = 0; i < numParameters; ++i)
            liveTexts.add (p.parameter (i).getValueText());
        const auto& m = *p.paramController.params;
        slot14 = m.slots[14];
        slot4 = m.slots[4];
        stateA = m.stateA;
        stateB = m.stateB;
    }

    TestProcessor q (make());
    auto& m = *q.paramController.params;
    m.attributeNames.insert ("colour");
    m.currentPresetChanged = false;
    m.presetListChanged = false;
    q.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (m.currentIndex, 14);
    EXPECT_TRUE (m.presetChosen);
    EXPECT_TRUE (m.activeIsB);
    EXPECT_FALSE (m.abLinked);
    for (int i = 0; i < numParameters; ++i)
    {
        if ((q.parameter (i).getFlags() & Parameter::flagNotSaved) != 0)
            continue;
        EXPECT_EQ (q.parameter (i).getValueText(), liveTexts[i]) << i; // values travel as their texts
        EXPECT_TRUE (q.parameter (i).isDirty (Parameter::dirtyProcessor)) << i;
    }
    EXPECT_EQ (m.attributes.at ("colour"), "teal");

    EXPECT_EQ (m.slots[14].name, "My bass");
    EXPECT_TRUE (m.slots[14].filled);
    const auto textOf = [&] (int i, double v) { return q.parameter (i).getText (v); };
    EXPECT_EQ (textOf (freq, m.slots[14].values[freq]), textOf (freq, slot14.values[freq]));
    EXPECT_EQ (m.slots[4].name, "Edited four");
    EXPECT_EQ (textOf (range, m.slots[4].values[range]), textOf (range, slot4.values[range]));
    EXPECT_EQ (textOf (shape, m.stateA.values[shape]), textOf (shape, stateA.values[shape]));
    EXPECT_EQ (textOf (range, m.stateB.values[range]), textOf (range, stateB.values[range]));
    EXPECT_NE (textOf (range, m.stateA.values[range]), textOf (range, m.stateB.values[range]));

    EXPECT_EQ (q.instanceName, "Lead vocal");
    EXPECT_FALSE (q.instanceNameIsAutomatic);
    EXPECT_TRUE (m.currentPresetChanged);
    EXPECT_TRUE (m.presetListChanged);
    EXPECT_TRUE (q.paramController.presetModified);
    EXPECT_TRUE ((q.paramController.changeOriginFlags.load() & 0x8) != 0);

    // Saved again, the state is the same bytes.
    EXPECT_EQ (save (q), blob);
}

TEST (HostState, ARoundTripOfAFreshProcessorChangesNothing)
{
    TempHome home;
    TestProcessor p (make());
    const auto blob = save (p);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    expectAtSlotZero (p);
    EXPECT_FALSE (p.paramController.presetModified);
    EXPECT_TRUE (p.paramController.abEqual);
    EXPECT_EQ (save (p), blob);
}

// Names travel in the blob as they were given; a string of bytes that are no text (a host's or
// a clipboard's) travels with U+FFFD for each of them, never as a state the reader refuses.
TEST (HostState, NamesOfAnyCharactersTravelAsTheyWere)
{
    TempHome home;
    for (const auto& [given, expected] : kestrum::test::awkwardNames())
    {
        SCOPED_TRACE (expected);
        juce::MemoryBlock blob;
        {
            TestProcessor p (make());
            p.paramController.selectPreset (4);
            p.paramController.renamePreset (4, given);
            p.registerInstanceName (given, false);
            blob = save (p);
        }
        TestProcessor q (make());
        q.setStateInformation (blob.getData(), (int) blob.getSize());
        ASSERT_TRUE (q.lastStateWasReadable());
        EXPECT_EQ (q.paramController.params->currentIndex, 4);
        EXPECT_EQ (q.paramController.params->slots[4].name, expected);
        // An instance name keeps what the name field of the editor takes.
        EXPECT_EQ (q.instanceName, expected.substring (0, VelmoraLabsAudioProcessor::maxInstanceNameLength));
    }
}

TEST (HostState, ABlobWithoutStateReturnsToTheFirstPreset)
{
    TempHome home;

    const auto withLength = [] (juce::MemoryBlock b, juce::uint32 length)
    {
        *reinterpret_cast<juce::uint32*> (static_cast<char*> (b.getData()) + 4) = juce::ByteOrder::swapIfBigEndian (length);
        return b;
    };
    const auto binaryXml = [] (const juce::String& xmlText)
    {
        juce::MemoryBlock b;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), b);
        return b;
    };
    const auto raw = [] (const juce::String& bytes) { return juce::MemoryBlock (bytes.toRawUTF8(), bytes.getNumBytesAsUTF8()); };

    juce::MemoryBlock valid;
    {
        TestProcessor p (make());
        valid = save (p);
    }

    juce::MemoryBlock random (4096);
    juce::Random rng (42);
    rng.fillBitsRandomly (random.getData(), random.getSize());
    juce::MemoryBlock randomWithMagic (random);
    std::memcpy (randomWithMagic.getData(), "VC2!", 4);

    // The layout around text of any bytes, its length all of them.
    const auto blobOfText = [] (const std::string& text)
    {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt ((int) 0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        out.flush();
        return b;
    };
    const auto notXml = blobOfText ("not xml at al");
    // A state of the fifth slot, named as given: read, it would leave the first slot.
    const auto atSlot4 = [&valid] (const std::string& name)
    {
        auto text = blobText (valid).toStdString();
        text.replace (text.find (" program=\"0\""), 12, " program=\"4\" instanceName=\"" + name + "\"");
        return text;
    };
    {
        TestProcessor p (make());
        const auto control = blobOfText (atSlot4 ("Lead"));
        p.setStateInformation (control.getData(), (int) control.getSize());
        ASSERT_EQ (p.paramController.params->currentIndex, 4);
        ASSERT_EQ (p.instanceName, "Lead");
    }

    const std::pair<const char*, juce::MemoryBlock> blobs[] = {
        { "the old empty element", binaryXml ("<VLMKestrum/>") },
        { "an empty block", {} },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "another magic", raw ("VC3!" + blobText (valid)) },
        { "a length beyond the end", withLength (valid, (juce::uint32) valid.getSize()) },
        { "a length of four billion", withLength (valid, 0xFFFFFFF0u) },
        { "a length of zero", withLength (valid, 0) },
        { "a length cutting the text", withLength (valid, 40) },
        { "text that is not XML", notXml },
        // A NUL inside the text ended it early, so that the state before it was read.
        { "a NUL inside the text", blobOfText (atSlot4 ("Lead") + std::string ("\0 and more", 10)) },
        { "an overlong NUL in a name", blobOfText (atSlot4 ("Mine\xc0\x80Tail")) },
        { "an encoded surrogate in a name", blobOfText (atSlot4 ("\xed\xa0\x80")) },
        { "Latin-1 in a name", blobOfText (atSlot4 ("caf\xe9")) },
        { "random bytes", random },
        { "random bytes after the magic", randomWithMagic },
        { "another element", binaryXml ("<Other><Parameters freq=\"100\"/></Other>") },
        // A number past what an int holds names no program: JUCE's own reader wraps this one to 4.
        { "a program number past any int",
          binaryXml (blobText (valid).replace (" program=\"0\"", " program=\"4294967300\"")) },
    };

    for (const auto& [what, blob] : blobs)
    {
        SCOPED_TRACE (what);
        TestProcessor p (make());
        leaveEverywhere (p);
        p.paramController.changeOriginFlags = 0;
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        expectAtSlotZero (p);
    }

    // A null pointer with a size is refused as well.
    TestProcessor p (make());
    p.setStateInformation (nullptr, 100);
    expectAtSlotZero (p);
}

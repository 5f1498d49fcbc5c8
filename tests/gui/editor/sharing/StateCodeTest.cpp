// The state code as the user copies and mails it: one line of XML holding the product's saved
// parameters, the optional preset name that goes in and out of it, and the mail link around it.
#include "framework/core/support/TempHome.h"
#include "framework/editor/sharing/StateCode.h"
#include "framework/editor/sharing/StateMail.h"
#include "gui/support/GuiTest.h"
#include "product/processor/ProductParameters.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"

namespace
{
// Fixture whose temporary home is set up before the processor is made, so every test starts from
// that processor's own state.
class StateCode : public ::testing::Test
{
protected:
    // Builds a new code from the current parameter values on each call, so a parameter changed
    // earlier shows in the next code.
    juce::String code() const { return stateCode::build (processor->paramController); }

    TempHome home;
    std::unique_ptr<VlmSkyloftAudioProcessor> processor = std::make_unique<VlmSkyloftAudioProcessor>();
};

// Returns null when the text is not well-formed XML, which the tests check before reading
// attributes.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    return juce::XmlDocument::parse (text);
}

// Names the name field refuses still go in escaped, so the code stays well-formed.
const juce::StringArray awkwardNames { "Bass (soft) +3",
                                       "Say \"hi\"",
                                       "Tom & Jerry",
                                       "<tag/> 'single'",
                                       juce::String::fromUTF8 ("\xc3\x84rger \xc3\xbc\x62\x65r \xe6\x97\xa5\xe6\x9c\xac"),
                                       " _preset_name=\"x\" ",
                                       "line\nbreak" };
} // namespace

TEST_F (StateCode, IsOneElementWithEverySavedParameterInOrder)
{
    auto& params = *processor->paramController.params;
    auto& freq = params.getParameter (ProductParams::freq);
    // A value moved to its maximum must still appear in the code as that parameter's text.
    freq.setValue (freq.getMaximum(), true);

    const auto text = code();
    EXPECT_TRUE (text.startsWith ("<VLMKestrum ")) << text;
    EXPECT_TRUE (text.endsWith ("/>")) << text;
    // The code is a single line with no XML declaration, so it can be pasted and mailed as one
    // piece.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.contains ("<?xml"));

    const auto element = parse (text);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "VLMKestrum");
    EXPECT_EQ (element->getNumChildElements(), 0);
    // This product saves 22 parameters; any other count means a parameter was added or left out.
    ASSERT_EQ (element->getNumAttributes(), 22);

    // Advances only for saved parameters, so the attributes must follow parameter order with
    // not-saved ones skipped.
    int attribute = 0;
    for (int i = 0; i < params.getNumParameters(); ++i)
    {
        auto& parameter = params.getParameter (i);
        if ((parameter.getFlags() & Parameter::flagNotSaved) != 0)
        {
            EXPECT_FALSE (element->hasAttribute (parameter.getId())) << parameter.getId();
            continue;
        }
        EXPECT_EQ (element->getAttributeName (attribute), parameter.getId());
        EXPECT_EQ (element->getAttributeValue (attribute), parameter.getText (parameter.getValue())) << parameter.getId();
        ++attribute;
    }
}

TEST_F (StateCode, PresetNameGoesInFirstAndComesOutCharacterForCharacter)
{
    const auto original = code();
    const auto plain = parse (original);

    for (const auto& name : awkwardNames)
    {
        SCOPED_TRACE (name);
        const auto named = stateCode::withPresetName (original, name);
        EXPECT_TRUE (named.startsWith ("<VLMKestrum _preset_name=\""));
        EXPECT_FALSE (named.containsAnyOf ("\r\n"));

        const auto element = parse (named);
        ASSERT_NE (element, nullptr);
        // Exactly one attribute is added, even for the name that itself looks like a _preset_name
        // attribute.
        ASSERT_EQ (element->getNumAttributes(), plain->getNumAttributes() + 1);
        EXPECT_EQ (element->getAttributeName (0), "_preset_name");
        EXPECT_EQ (element->getAttributeValue (0), name);
        for (int i = 0; i < plain->getNumAttributes(); ++i)
            EXPECT_EQ (element->getAttributeValue (i + 1), plain->getAttributeValue (i));

        // A second name replaces the first; no name takes it out again.
        EXPECT_EQ (stateCode::withPresetName (named, "Other"), stateCode::withPresetName (original, "Other"));
        // Giving no name removes the name and returns the original text unchanged, whatever
        // escapes the earlier name needed.
        EXPECT_EQ (stateCode::withPresetName (named, {}), original);
    }
    EXPECT_EQ (stateCode::withPresetName (original, {}), original);
}

// Works on plain strings, with no processor, to show that names go into any element's text shape.
TEST (StateCodeShapes, ElementsWithoutAttributesAndForeignTextSurvive)
{
    const juce::String bare ("<VLMKestrum/>");
    const auto named = stateCode::withPresetName (bare, "A & B");
    // The ampersand is written as &amp; and the name goes straight after the tag name, before
    // "/>".
    EXPECT_EQ (named, "<VLMKestrum _preset_name=\"A &amp; B\"/>");
    EXPECT_EQ (stateCode::withPresetName (named, {}), bare);

    // Text that is no code at all comes back unchanged when no name goes in.
    for (const juce::String text : { "", " ", "\"", "no code", " _preset_name=\"", "<a _preset_name=\"x" })
        EXPECT_EQ (stateCode::withPresetName (text, {}), text) << text;
}

TEST_F (StateCode, MailLinkCarriesTheCodePercentEncoded)
{
    // Mixes the multi-byte UTF-8 name with an ampersand and quotes, so the link has to encode both
    // kinds of character.
    const auto named = stateCode::withPresetName (code(), awkwardNames[4] + " & \"q\"");
    const auto link = stateMail::link (named);

    EXPECT_TRUE (link.startsWith ("mailto:?subject=VLM%20Kestrum%20Preset&body=")) << link;
    const auto body = link.fromFirstOccurrenceOf ("&body=", false, false);
    // Only unreserved characters and percent escapes are left; spaces become %20 rather than "+".
    EXPECT_TRUE (body.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.~%")) << body;
    EXPECT_TRUE (body.startsWith ("This%20e-mail%20contains%20a%20VLM%20Kestrum%20Preset."));
    EXPECT_TRUE (body.contains ("%3CVLMKestrum%20_preset_name%3D%22")); // <VLMKestrum _preset_name="
    // Spaces in the expected separator are turned into %20 to match how the link encodes them.
    EXPECT_TRUE (body.contains (juce::String ("%0A%0A-------- copy code below this line --------%0A%0A").replace (" ", "%20")));

    // Decoding the body gives back exactly the text the mail program would show, separators and
    // code included.
    EXPECT_EQ (juce::URL::removeEscapeChars (body), stateMail::body (named));
    EXPECT_TRUE (stateMail::body (named).endsWith ("\n\n-------- copy code above this line --------\n\n\n"));
}

/*
 * Builds the preferences links from the product identity. The maker's name, without spaces and
 * lowercased, gives the social handle and the ".com" domain. The product name, lowercased with
 * spaces turned into dashes, gives the product and manual paths.
 */
#include "framework/editor/preferences/PreferencesLinks.h"

#include "framework/core/ProductIdentity.h"

namespace preferencesLinks
{
namespace
{
/** "VLM Kestrum" -> "vlm-kestrum". */
juce::String slug (const juce::String& name)
{
    return juce::StringArray::fromTokens (name.toLowerCase(), " ", {}).joinIntoString ("-");
}

juce::String makerHandle() { return productIdentity().maker.removeCharacters (" ").toLowerCase(); }

juce::String website() { return "https://www." + makerDomain(); }
} // namespace

juce::String makerDomain() { return makerHandle() + ".com"; }
juce::String productPage() { return website() + "/" + slug (productIdentity().name) + "/"; }
juce::String manual() { return "https://docs." + makerDomain() + "/" + slug (productIdentity().name) + "-manual/"; }
juce::String bugReport() { return website() + "/fill-a-bug-report/"; }
juce::String facebook() { return "https://www.facebook.com/" + makerHandle(); }
juce::String twitter() { return "https://twitter.com/" + makerHandle(); }

juce::String supportMail()
{
    // The product name is percent-encoded as a query value so it can follow the already escaped
    // subject text.
    return "mailto:support@" + makerDomain() + "?subject=Technical%20support%20for%20"
           + juce::URL::addEscapeChars (productIdentity().name, true);
}

juce::String videoTutorial() { return {}; }
} // namespace preferencesLinks

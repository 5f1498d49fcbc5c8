/*
 * Wraps a state code in an e-mail: a fixed subject, with instructions and cut lines around the
 * code, encoded as a mailto link with no recipient and handed to the desktop launcher.
 */
#include "framework/editor/sharing/StateMail.h"

#include "framework/core/ProductIdentity.h"
#include "platform/mac/DesktopLauncher.h"

namespace stateMail
{
juce::String subject() { return productIdentity().name + " Preset"; }

juce::String body (const juce::String& code)
{
    const auto& product = productIdentity().name;
    return "This e-mail contains a " + product + " Preset. To load it, just copy and paste the code below into a "
           + product + " instance.\n\n-------- copy code below this line --------\n\n" + code
           + "\n\n-------- copy code above this line --------\n\n\n";
}

juce::String link (const juce::String& code)
{
    // toString (true) keeps the query parameters, so the subject and body stay in the link.
    return juce::URL ("mailto:").withParameter ("subject", subject()).withParameter ("body", body (code)).toString (true);
}

// The link goes to the launcher as one argument, never through a shell.
bool send (const juce::String& code) { return desktop::open (link (code)); }
} // namespace stateMail

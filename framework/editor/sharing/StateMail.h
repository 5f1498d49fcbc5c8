#pragma once
// Sharing the code by e-mail: a "mailto:" link with no recipient whose subject and body the
// user's mail program fills into a new message.
#include <juce_core/juce_core.h>

namespace stateMail
{
/** "<product> Preset". */
juce::String subject();

/** The message around the code: how to use it, then the code between two cut lines. */
juce::String body (const juce::String& code);

/** The link: "mailto:?subject=...&body=...", every character of the parameters other than
    letters, digits and "_-.~" percent-encoded as UTF-8. */
juce::String link (const juce::String& code);

/** Hands the link to the desktop's launcher (the mail program). Returns whether it could be
    started; the user is told nothing either way. */
bool send (const juce::String& code);
} // namespace stateMail

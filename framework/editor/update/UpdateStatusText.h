#pragma once
// What the preferences page's "Updates" field says about the last lookup, and how long ago it ran.
#include <juce_core/juce_core.h>

#include <optional>

namespace UpdateStatusText
{
/** "Searched for updates ..." for a lookup elapsedMs ago, in whole days, hours or minutes
    (truncated totals) or rounded seconds, whichever is the first unit of at least one; a lookup
    less than half a second ago, or in the future, was "just a moment ago". */
juce::String ageLine (juce::int64 elapsedMs);

/** The status field's text and the two buttons' states; an empty optional leaves a button as it is. */
struct Status
{
    juce::String text;
    std::optional<bool> checkEnabled;
    std::optional<bool> downloadEnabled;
};

/** The status after a lookup that failed with errorText, or, with an empty errorText, from the
    stored version and time (settings texts, empty when missing), whether an update is known, and
    the clock in milliseconds since 1970. */
Status describe (const juce::String& errorText, const juce::String& storedVersion, const juce::String& storedTime,
                 bool updateAvailable, juce::int64 nowMs);
} // namespace UpdateStatusText

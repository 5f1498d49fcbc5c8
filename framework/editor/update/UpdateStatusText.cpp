#include "framework/editor/update/UpdateStatusText.h"

#include "framework/editor/update/UpdateVersion.h"
#include "framework/text/ShownText.h"

namespace UpdateStatusText
{
juce::String ageLine (juce::int64 elapsedMs)
{
    // Single precision, as the field has always counted. Every quotient of a 64-bit count fits
    // a 64-bit integer again.
    const float elapsed = (float) elapsedMs;
    const auto whole = [] (float v) { return (juce::int64) v; };
    const auto days = whole (elapsed / 86400000.0f);
    const auto hours = whole (elapsed / 3600000.0f);
    const auto minutes = whole (elapsed / 60000.0f);
    const auto seconds = whole (elapsed / 1000.0f + 0.5f);

    const juce::String prefix ("Searched for updates ");
    if (days >= 1)
        return prefix + juce::String (days) + " day(s) ago.";
    if (hours >= 1)
        return prefix + juce::String (hours) + " hour(s) ago.";
    if (minutes >= 1)
        return prefix + juce::String (minutes) + " minute(s) ago.";
    if (seconds >= 1)
        return prefix + juce::String (seconds) + " second(s) ago.";
    return prefix + "just a moment ago.";
}

Status describe (const juce::String& errorText, const juce::String& storedVersion, const juce::String& storedTime,
                 bool updateAvailable, juce::int64 nowMs)
{
    if (errorText.isNotEmpty())
        return { ("Can't check update, " + shownText (errorText) + "\n").text(), true, true };

    if (storedVersion.isEmpty())
        return {};

    if (storedTime.isEmpty())
        return { "Haven't searched for updates yet", true, false };

    if (! updateAvailable)
    {
        // Saturating: the stored time is a settings text and may be anything.
        const auto stored = UpdateVersion::readPart (storedTime);
        const double elapsed = juce::jlimit (-9.0e18, 9.0e18, (double) nowMs - (double) stored);
        return { "Product is up to date.\n" + ageLine ((juce::int64) elapsed), true, false };
    }

    // The version is a settings text, as the update lookup stored it: shown escaped.
    return { ("A product update is available!\nPlease download version " + shownName (storedVersion)).text(), true, true };
}
} // namespace UpdateStatusText

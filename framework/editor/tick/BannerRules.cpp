/*
 * Gives the colours, texts and click action of the latency and update banners, and decides from a
 * stored time whether the update notice is due.
 */
#include "framework/editor/tick/BannerRules.h"

#include "framework/core/parameters/NumberText.h"
#include "framework/editor/tick/SettingsValues.h"

namespace BannerRules
{
juce::Colour latencyBannerColour() { return juce::Colours::greenyellow.withSaturation (0.5f); }

ShownText latencyBannerText (int latencySamples)
{
    return "Plugin latency changed to " + ShownText::number (latencySamples) + " samples.";
}

juce::Colour updateBannerColour() { return juce::Colours::yellowgreen; }

ShownText updateBannerText (const juce::String& latestVersion)
{
    return "Version " + shownName (latestVersion) + " now available! Click here to open the product page.";
}

juce::String updateBannerAction() { return "updateNotificationBanner_download"; }

bool isUpdatePopupDue (juce::int64 nowMs, const juce::String& lastPopupTime) noexcept
{
    const auto last = NumberText::readLeadingInt64 (lastPopupTime);
    // The add saturates, so a stored time near the 64-bit maximum never makes the notice due. With
    // last 1000, the sum is 86401000, so nowMs 86401001 is due.
    return nowMs > SettingsValues::saturatingAdd (last, updatePopupIntervalMs);
}
} // namespace BannerRules

#pragma once
// When and with what the editor tick shows its two banners: the latency notice after a latency
// change and, at most once a day across all instances, the update notice.
#include "framework/text/ShownText.h"

#include <juce_graphics/juce_graphics.h>

namespace BannerRules
{
/** The latency notice closes itself after this long. */
constexpr int latencyBannerMs = 1000;
/** The update notice stays until the user closes it. */
constexpr int updateBannerMs = 0;
/** The least time between two update notices, shared through the settings file. */
constexpr juce::int64 updatePopupIntervalMs = 24 * 60 * 60 * 1000;
/** The notification counter cycles over this many ticks... */
constexpr int notificationPeriodTicks = 200;
/** ...and the update notice is considered when it has just reached this value. */
constexpr int notificationTestTick = 100;

/** The next value of the notification counter: 1, 2, ..., 199, 0, 1, ... */
constexpr int nextNotificationTick (int count) noexcept { return (count + 1) % notificationPeriodTicks; }

juce::Colour latencyBannerColour();
ShownText latencyBannerText (int latencySamples);

juce::Colour updateBannerColour();
/** The version as the lookup read it, escaped: it came from the network. */
ShownText updateBannerText (const juce::String& latestVersion);
/** The action message a click on the update notice sends. */
juce::String updateBannerAction();

/** Whether the update notice is due at nowMs, given the stored time of the last one (text, read as
    a 64-bit integer; missing or not a number counts as 0). A stored time so large that adding a
    day would overflow never makes the notice due. */
bool isUpdatePopupDue (juce::int64 nowMs, const juce::String& lastPopupTime) noexcept;
} // namespace BannerRules

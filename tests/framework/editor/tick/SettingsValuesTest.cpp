/*
 * Checks the pure helpers behind the editor's timed settings and banners. These are integer
 * reading that saturates at the type's bounds, reading and clamping the tick scale, the once-a-day
 * update check, the notification counter, and the banner texts. Each table case is fed through the
 * function under test, and the input is streamed into the failure message so a failing row can be
 * identified.
 */
#include "framework/core/parameters/NumberText.h"
#include "framework/editor/tick/BannerRules.h"
#include "framework/editor/tick/SettingsValues.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// These bounds are the values the readers and adders must saturate to instead of wrapping.
constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
constexpr auto int64Min = std::numeric_limits<juce::int64>::min();
constexpr auto intMax = std::numeric_limits<int>::max();
constexpr auto intMin = std::numeric_limits<int>::min();
} // namespace

TEST (SettingsValues, LeadingIntegersSaturateInsteadOfOverflowing)
{
    // Reading skips leading spaces, takes an optional sign and stops at the first non-digit, so
    // "1.9" gives 1. One past int64 max, or any longer run of digits, pins to the nearest bound.
    const std::pair<const char*, juce::int64> cases[] = {
        { "", 0 },
        { "abc", 0 },
        { "12abc", 12 },
        { "  -7 ", -7 },
        { "+3", 3 },
        { "1.9", 1 },
        { "9223372036854775807", int64Max },
        { "9223372036854775808", int64Max },
        { "99999999999999999999999999", int64Max },
        { "-9223372036854775808", int64Min },
        { "-99999999999999999999999999", int64Min },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (NumberText::readLeadingInt64 (text), expected) << '"' << text << '"';

    EXPECT_EQ (NumberText::readLeadingInt ("2147483648"), intMax);
    EXPECT_EQ (NumberText::readLeadingInt ("-99999999999"), intMin);
    EXPECT_EQ (NumberText::readLeadingInt ("25fps"), 25);
    EXPECT_EQ (SettingsValues::clampToInt ((juce::int64) 5000000000), intMax);
    EXPECT_EQ (SettingsValues::clampToInt (-5000000000), intMin);
    // Adding a day in milliseconds to a value 5 below the maximum would overflow, so the result
    // stays at int64 max.
    EXPECT_EQ (SettingsValues::saturatingAdd (int64Max - 5, 86400000), int64Max);
    EXPECT_EQ (SettingsValues::saturatingAdd (int64Min, -1), int64Min);
}

TEST (SettingsValues, TickScaleReadsCommaAndClampsToOneToTwo)
{
    // A comma counts as a decimal point. Unreadable or too small input gives 1.0, anything above 2
    // gives 2.0, and "1e400", beyond float range, also ends at 2.0.
    const std::pair<const char*, float> cases[] = {
        { "1,5", 1.5f }, { "1.25", 1.25f }, { "3", 2.0f }, { "0.5", 1.0f }, { "abc", 1.0f },
        { "", 1.0f },    { "1.3", 1.3f },   { "-2", 1.0f }, { "1e400", 2.0f },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_FLOAT_EQ (SettingsValues::readTickScale (text), expected) << '"' << text << '"';
}

TEST (BannerRules, UpdateNoticeAtMostOncePerDay)
{
    const juce::int64 now = 1'765'000'000'000;
    const juce::int64 hour = 3'600'000;
    // The notice is due only when the stored time is strictly more than 24 hours before now.
    // Empty, unreadable or very old times are due, while future and saturated huge times are not.
    const std::pair<juce::String, bool> cases[] = {
        { juce::String (now - 10 * hour), false },
        { juce::String (now - 24 * hour), false }, // due only once more than a day has passed
        { juce::String (now - 24 * hour - 1), true },
        { juce::String (now - 25 * hour), true },
        { "", true },
        { "garbage", true },
        { juce::String (now + hour), false },
        // Absurd stored times: no overflow into "due".
        { "9223372036854775807", false },
        { "99999999999999999999999", false },
        { "-9223372036854775808", true },
    };
    for (const auto& [stored, due] : cases)
        EXPECT_EQ (BannerRules::isUpdatePopupDue (now, stored), due) << '"' << stored << '"';
}

TEST (BannerRules, NotificationCounterCyclesAndTextsAreTheProducts)
{
    int count = 0;
    int testsIn600Ticks = 0;
    for (int tick = 1; tick <= 600; ++tick)
    {
        // The counter is back at 0 at tick 200, so the pattern repeats every 200 ticks and the
        // test tick is hit three times in 600.
        count = BannerRules::nextNotificationTick (count);
        if (count == BannerRules::notificationTestTick)
            ++testsIn600Ticks;
        if (tick == 100)
        {
            EXPECT_EQ (count, BannerRules::notificationTestTick);
        }
        if (tick == 200)
        {
            EXPECT_EQ (count, 0);
        }
    }
    EXPECT_EQ (testsIn600Ticks, 3);

    EXPECT_EQ (BannerRules::latencyBannerText (64), "Plugin latency changed to 64 samples.");
    EXPECT_EQ (BannerRules::updateBannerText ("1.0.9"),
               "Version 1.0.9 now available! Click here to open the product page.");
    EXPECT_EQ (BannerRules::latencyBannerColour(), juce::Colours::greenyellow.withSaturation (0.5f));
    EXPECT_EQ (BannerRules::latencyBannerMs, 1000);
}

// The "Updates" page's status: the age of the last lookup and the text for each stored state.
#include "framework/editor/update/UpdateStatusText.h"

#include <gtest/gtest.h>

TEST (UpdateStatusText, AgeInTheFirstWholeUnit)
{
    struct Case
    {
        juce::int64 elapsedMs;
        const char* line;
    };
    const Case cases[] = {
        { 45LL * 86400000, "Searched for updates 45 day(s) ago." },
        { 86400000, "Searched for updates 1 day(s) ago." },
        { 90LL * 60000, "Searched for updates 1 hour(s) ago." },  // totals, truncated
        { 86000000, "Searched for updates 23 hour(s) ago." },
        { 86399999, "Searched for updates 1 day(s) ago." },       // a float holds it as 86,400,000
        { 60000, "Searched for updates 1 minute(s) ago." },
        { 59999, "Searched for updates 60 second(s) ago." },   // seconds rounded, minutes truncated
        { 500, "Searched for updates 1 second(s) ago." },
        { 400, "Searched for updates just a moment ago." },
        { 0, "Searched for updates just a moment ago." },
        { -5000, "Searched for updates just a moment ago." },  // a stored time later than the clock
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateStatusText::ageLine (c.elapsedMs), juce::String (c.line)) << c.elapsedMs;
}

TEST (UpdateStatusText, StatusForEachStoredState)
{
    const juce::int64 now = 1'800'000'000'000;
    const auto hourAgo = juce::String (now - 3600000);

    const auto error = UpdateStatusText::describe ("http error status: 404", "1.0.9", hourAgo, true, now);
    EXPECT_EQ (error.text, "Can't check update, http error status: 404\n");
    EXPECT_EQ (error.checkEnabled, true);
    EXPECT_EQ (error.downloadEnabled, true);

    const auto nothingStored = UpdateStatusText::describe ({}, {}, hourAgo, false, now);
    EXPECT_EQ (nothingStored.text, "");
    EXPECT_FALSE (nothingStored.checkEnabled.has_value());
    EXPECT_FALSE (nothingStored.downloadEnabled.has_value());

    const auto noTime = UpdateStatusText::describe ({}, "1.0.8", {}, false, now);
    EXPECT_EQ (noTime.text, "Haven't searched for updates yet");
    EXPECT_EQ (noTime.checkEnabled, true);
    EXPECT_EQ (noTime.downloadEnabled, false);

    const auto upToDate = UpdateStatusText::describe ({}, "1.0.8", hourAgo, false, now);
    EXPECT_EQ (upToDate.text, "Product is up to date.\nSearched for updates 1 hour(s) ago.");
    EXPECT_EQ (upToDate.checkEnabled, true);
    EXPECT_EQ (upToDate.downloadEnabled, false);

    const auto update = UpdateStatusText::describe ({}, "1.0.10", hourAgo, true, now);
    EXPECT_EQ (update.text, "A product update is available!\nPlease download version 1.0.10");
    EXPECT_EQ (update.checkEnabled, true);
    EXPECT_EQ (update.downloadEnabled, true);

    // A version stored in the settings file, and an error's words, are outside text: escaped,
    // they add no line and no control.
    EXPECT_EQ (UpdateStatusText::describe ({}, "9.9\n\033[2J", hourAgo, true, now).text,
               "A product update is available!\nPlease download version 9.9\\n\\033[2J");
    EXPECT_EQ (UpdateStatusText::describe ("refused\r\nX-Fake: 1", "1.0.9", hourAgo, true, now).text,
               "Can't check update, refused\\r\\nX-Fake: 1\n");

    // A stored time that is no number, or an extreme one, still gives a line.
    EXPECT_EQ (UpdateStatusText::describe ({}, "1.0.8", "soon", false, now).text,
               "Product is up to date.\nSearched for updates 20833 day(s) ago.");
    for (const char* extreme : { "-99999999999999999999", "99999999999999999999" })
    {
        const auto text = UpdateStatusText::describe ({}, "1.0.8", extreme, false, now).text;
        EXPECT_TRUE (text.startsWith ("Product is up to date.\nSearched for updates ")) << text;
        EXPECT_TRUE (text.endsWith (" day(s) ago.") || text.endsWith ("just a moment ago.")) << text;
    }
}

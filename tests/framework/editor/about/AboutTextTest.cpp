/*
 * Checks the texts of the About panel. makeProcessingText shows the latency in samples and in
 * milliseconds, followed by the sample rate, and makeAboutText puts together the version, build
 * date, format line and credits for each wrapper type. A last test checks the text built with no
 * arguments by the shape of its lines, since the build date changes with every build.
 */
#include "framework/editor/about/AboutText.h"

#include <gtest/gtest.h>

TEST (ProcessingText, ShowsLatencyInSamplesAndMillisecondsAndTheRate)
{
    struct Case
    {
        int latency;
        double rate;
        const char* expected;
    };
    // Milliseconds are samples / rate × 1000, shown with three decimals: 64 samples at 48000 Hz
    // gives 1.3333 and prints 1.333, and 10 at 88200.5 gives 0.11337, which prints 0.113.
    const Case cases[] = {
        { 0, 44100.0, "Plugin Latency: 0 samples (0.000 ms)\n\nI/O Sample-Rate: 44100 Hz" },
        { 64, 48000.0, "Plugin Latency: 64 samples (1.333 ms)\n\nI/O Sample-Rate: 48000 Hz" },
        { 4410, 44100.0, "Plugin Latency: 4410 samples (100.000 ms)\n\nI/O Sample-Rate: 44100 Hz" },
        { 1, 96000.0, "Plugin Latency: 1 samples (0.010 ms)\n\nI/O Sample-Rate: 96000 Hz" },
        // Six significant digits, as a stream prints a double.
        { 10, 88200.5, "Plugin Latency: 10 samples (0.113 ms)\n\nI/O Sample-Rate: 88200.5 Hz" },
        // A negative latency is shown as it is, with no time.
        { -5, 44100.0, "Plugin Latency: -5 samples (0.000 ms)\n\nI/O Sample-Rate: 44100 Hz" },
        // Not prepared yet: no division by a rate of 0.
        { 64, 0.0, "Plugin Latency: 64 samples (0.000 ms)\n\nI/O Sample-Rate: 0 Hz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AboutText::makeProcessingText (c.latency, c.rate), juce::String (c.expected))
            << c.latency << " samples at " << c.rate << " Hz";
}

TEST (AboutText, NamesVersionBuildDateAndFormat)
{
    EXPECT_EQ (AboutText::makeAboutText (juce::AudioProcessor::wrapperType_AAX, "1.0.8", "Feb 23 2024, 00:09:27",
                                         "Credits.\n"),
               juce::String ("Version: 1.0.8\nBuild date: Feb 23 2024, 00:09:27\nFormat:  AAX 64bit (Intel)\n\nCredits.\n"));

    // Standalone and undefined wrappers name no format, and only "64bit (Intel)" follows the two
    // spaces.
    const std::pair<juce::AudioProcessor::WrapperType, const char*> formats[] = {
        { juce::AudioProcessor::wrapperType_VST, "Format:  VST2 64bit (Intel)\n" },
        { juce::AudioProcessor::wrapperType_VST3, "Format:  VST3 64bit (Intel)\n" },
        { juce::AudioProcessor::wrapperType_AudioUnit, "Format:  AU 64bit (Intel)\n" },
        { juce::AudioProcessor::wrapperType_Standalone, "Format:  64bit (Intel)\n" },
        { juce::AudioProcessor::wrapperType_Undefined, "Format:  64bit (Intel)\n" },
    };
    for (const auto& [format, line] : formats)
        EXPECT_TRUE (AboutText::makeAboutText (format, "1", "d", "").contains (line)) << line;
}

TEST (AboutText, BuiltInTextCarriesTheBuildsVersionDateAndCredits)
{
    const auto text = AboutText::makeAboutText (juce::AudioProcessor::wrapperType_AAX);
    EXPECT_TRUE (text.startsWith ("Version: 1.0.8\nBuild date: ")) << text;
    // "Mmm dd yyyy, hh:mm:ss"
    const auto date = text.fromFirstOccurrenceOf ("Build date: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    // "Feb 23 2024" fills characters 0 to 10, so the ", " before the time must sit at 11 and 12,
    // and the whole date is 21 characters long.
    EXPECT_EQ (date.length(), 21) << date;
    EXPECT_EQ (date.substring (11, 13), ", ") << date;
    EXPECT_TRUE (text.contains ("\nFormat:  AAX 64bit (Intel)\n\n"));
    EXPECT_TRUE (text.endsWith ("\n"));
}

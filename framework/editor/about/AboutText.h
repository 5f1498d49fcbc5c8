#pragma once
// The two texts the editor writes into the preferences page when it opens: the About page and
// the Processing page's information.
#include <juce_audio_processors/juce_audio_processors.h>

namespace AboutText
{
/** "Version: ...\nBuild date: ...\nFormat: ...\n\n" and the credits. The build date is the time
    this file was compiled, "Feb 23 2024, 00:09:27". */
juce::String makeAboutText (juce::AudioProcessor::WrapperType wrapperType);

/** The same text with everything that varies given: for tests and for other builds. */
juce::String makeAboutText (juce::AudioProcessor::WrapperType wrapperType, const juce::String& version,
                            const juce::String& buildDate, const juce::String& credits);

/** " VST2", " VST3", " AU", " AAX", or nothing for any other format. */
juce::String formatWord (juce::AudioProcessor::WrapperType wrapperType);

/** "Plugin Latency: L samples (M ms)\n\nI/O Sample-Rate: R Hz". A rate of 0 (not prepared) or
    below gives 0.000 ms rather than dividing by it. */
juce::String makeProcessingText (int latencySamples, double sampleRate);

/** The credits built into the framework, ending with a line break. */
juce::String builtInCredits();
} // namespace AboutText

/*
 * Builds the two texts of the preferences page: the About text (version, build date, format,
 * credits) and the processing text (latency, sample rate). The one-argument makeAboutText takes
 * the version from productIdentity and the compile time as build date, then passes them to the
 * four-argument form.
 */
#include "framework/editor/about/AboutText.h"

#include "framework/core/ProductIdentity.h"
#include "framework/text/TextOfBytes.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace AboutText
{
// Each word carries its own leading space; any other wrapper type, standalone included, gives an
// empty string.
juce::String formatWord (juce::AudioProcessor::WrapperType wrapperType)
{
    switch (wrapperType)
    {
        case juce::AudioProcessor::wrapperType_VST: return " VST2";
        case juce::AudioProcessor::wrapperType_VST3: return " VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit: return " AU";
        case juce::AudioProcessor::wrapperType_AAX: return " AAX";
        default: return {};
    }
}

juce::String builtInCredits()
{
    return productIdentity().name + " by " + productIdentity().maker
           + ".\nSignal processing, interface and framework: the " + productIdentity().maker + " team.\n";
}

juce::String makeAboutText (juce::AudioProcessor::WrapperType wrapperType, const juce::String& version,
                            const juce::String& buildDate, const juce::String& credits)
{
    return "Version: " + version + "\n" + "Build date: " + buildDate + "\n" + "Format: " + formatWord (wrapperType)
           + " 64bit (Intel)" + "\n\n" + credits;
}

juce::String makeAboutText (juce::AudioProcessor::WrapperType wrapperType)
{
    // __DATE__ and __TIME__ are fixed when this file compiles, not when the product links.
    return makeAboutText (wrapperType, productIdentity().version, juce::String (__DATE__) + ", " + __TIME__,
                          builtInCredits());
}

juce::String makeProcessingText (int latencySamples, double sampleRate)
{
    // Before the host prepares the plug-in the rate may still be 0: no time to show then.
    const bool rateUsable = sampleRate > 0.0 && std::isfinite (sampleRate);
    // Example: 64 samples at 48000 Hz gives 64 × (1000 / 48000) = 1.333 ms; zero or negative
    // latency gives 0.000.
    const double ms = (latencySamples > 0 && rateUsable) ? (double) latencySamples * (1000.0 / sampleRate) : 0.0;

    std::ostringstream text;
    text << "Plugin Latency: " << latencySamples << " samples (" << std::fixed << std::setprecision (3) << ms
         << " ms)\n\n";
    // defaultfloat undoes the fixed format above, so 48000 prints as "48000" rather than
    // "48000.000".
    text << std::defaultfloat << std::setprecision (6) << "I/O Sample-Rate: " << sampleRate << " Hz";
    return textOfBytes (text.str());
}
} // namespace AboutText

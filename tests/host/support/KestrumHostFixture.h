#pragma once
// What the tests that drive kestrum-host with the real bundle, as a user runs it, share: a home
// of the test's own, runs with a time limit, inputs made to measure, and the files of a folder
// with their bytes, to see that a run changed only what it should.
#include "AudioClip.h"
#include "support/HostRun.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

/** A run that may have been stopped for taking too long. */
struct TimedRun : HostRun
{
    bool timedOut = false;
};

/** Every file of a folder with its bytes, hidden ones too, each by its path in it (bytes, not
    text), to see that a run left nothing behind; the plug-in's settings folder and the folders
    named aside left out. A link is there by its name, with no bytes, never followed. */
std::map<std::string, std::string> snapshot (const juce::File& folder, const juce::StringArray& aside = {});

/** A WAV header with the given fields, followed by dataBytes of silence. */
juce::MemoryBlock wavBytes (int format, int channels, int bits, juce::uint32 claimedData, size_t dataBytes);

/** The root mean square of the difference of two clips over frames [from, to). */
double rmsDifference (const AudioClip& a, const AudioClip& b, int from, int to);

/** Whether two clips are alike sample for sample. */
bool identical (const AudioClip& a, const AudioClip& b);

/** A folder of its own, also the home of the plug-in's settings files. */
class KestrumHost : public ::testing::Test
{
protected:
    juce::String path (const char* name) const { return home.path (name); }

    /** Runs kestrum-host, killed after timeLimit; withoutOverride as lockFiles readied it. */
    TimedRun run (juce::StringArray args, std::chrono::seconds timeLimit = std::chrono::seconds (120), bool withoutOverride = false) const;

    /** Readies run's withoutOverride, for files that their permissions close to this user. Root
        reads them all the same, by its capabilities to override permissions; as root, such runs
        drop them (setpriv, of util-linux), which works wherever root may drop its capabilities,
        also where it is the only user there is (a user namespace that maps root alone).
        Returns why this cannot be done here, after trying it on locked, else an empty string. */
    juce::String lockFiles (const juce::File& locked);

    /** Runs a program to its end, killed after timeLimit. */
    static TimedRun runCommand (const juce::StringArray& args, std::chrono::seconds timeLimit);

    /** A render into out.wav with a report, the arguments after the input added: the run and
        its report. */
    std::pair<TimedRun, juce::var> runReported (const juce::String& in, const juce::StringArray& extra) const;

    /** Renders and reads the output back; fails the test on an error. */
    AudioClip render (juce::StringArray args, const char* outName) const;

    /** 3 s (or seconds) of quiet noise with a 6 kHz whistle in the second half of every half
        second (the first half with whistleFirst). */
    juce::String writeInput (const char* name, int channels, bool whistleFirst = false, double rate = 48000.0,
                             double seconds = 3.0) const;

    TestHome home { "kestrum-host" };
    const juce::File& folder = home.folder;
    juce::StringArray noOverride; ///< what run's withoutOverride puts before kestrum-host
};

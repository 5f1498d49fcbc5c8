// A session's state through the real kestrum-host: what a render saves, a render that restores it
// saves again byte for byte, although the host puts its own controls back over the restored chunk.
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>


namespace
{
class StateRoundTrip : public ::testing::Test
{
protected:
    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    /** Renders the test signal with the extra arguments; the exit code, the output in message. */
    int render (const juce::StringArray& extra, juce::String& message) const
    {
        juce::StringArray args { KESTRUM_HOST_EXE, "render", "--test-signal", path ("out.wav") };
        args.addArray (extra);
        juce::ChildProcess process;
        if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return -1;
        message = process.readAllProcessOutput();
        process.waitForProcessToFinish (-1);
        return (int) process.getExitCode();
    }

    TestHome home { "kestrum-state" };
    const juce::File& folder = home.folder;
};

/** The plug-in's chunk of a saved state, decoded. */
juce::MemoryBlock chunkOf (const juce::File& stateFile)
{
    const auto state = juce::JSON::parse (stateFile);
    juce::MemoryOutputStream data;
    if (const auto* chunks = state["chunks"].getArray(); chunks != nullptr && chunks->size() == 1)
        juce::Base64::convertFromBase64 (data, (*chunks)[0]["data"].toString());
    return data.getMemoryBlock();
}
} // namespace

TEST_F (StateRoundTrip, RestoredStateIsSavedAgainByteForByte)
{
    // Values whose host position, a float, does not convert back to them exactly.
    const juce::StringArray sets[] = {
        { "--set", "Frequency=4000", "--set", "Shelf Q=0.5" },
        { "--set", "Stereo Mode=Sum/Diff", "--set", "Range=-7.3", "--set", "Output Gain=1.7" },
        { "--preset", "Fast DeEsser", "--set", "BW=0.37", "--set", "Timing=61" },
    };
    for (const auto& set : sets)
    {
        SCOPED_TRACE (set.joinIntoString (" "));
        juce::String message;
        auto first = set;
        first.addArray ({ "--state-out", path ("s1.state") });
        ASSERT_EQ (render (first, message), 0) << message;
        ASSERT_EQ (render ({ "--state-in", path ("s1.state"), "--state-out", path ("s2.state") }, message), 0) << message;
        ASSERT_EQ (render ({ "--state-in", path ("s2.state"), "--state-out", path ("s3.state") }, message), 0) << message;

        const auto chunk = chunkOf (folder.getChildFile ("s1.state"));
        ASSERT_GT (chunk.getSize(), 0u);
        EXPECT_EQ (chunkOf (folder.getChildFile ("s2.state")), chunk)
            << chunk.toString() << "\n\n" << chunkOf (folder.getChildFile ("s2.state")).toString();
        EXPECT_EQ (chunkOf (folder.getChildFile ("s3.state")), chunk);
        EXPECT_EQ (fileBytes (folder.getChildFile ("s2.state")), fileBytes (folder.getChildFile ("s1.state")));
    }
}

// The processor's links to its host beyond audio: the play-head wrapper and the REAPER extension
// with its vendor-specific calls and transport.
#include "framework/core/processor/VelmoraLabsAudioPlayHead.h"
#include "framework/core/support/TempHome.h"
#include "platform/reaper/ReaperFunctionTable.h"
#include "support/FakeReaperHost.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/core/support/TestProcessor.h"
#include "framework/files/DescriptorFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <thread>

using kestrum::test::FakeReaperHost;
using kestrum::test::makeFlaggedParamSet;
using kestrum::test::TestProcessor;

namespace
{
// A host play head that always reports the same fixed time.
class HostPlayHead : public juce::AudioPlayHead
{
public:
    explicit HostPlayHead (double seconds) { info.setTimeInSeconds (seconds); }
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

// Gives -1 when there is no position or no time, so a read with no host play head never equals a
// real time.
double secondsOf (juce::AudioPlayHead* playHead)
{
    const auto position = playHead->getPosition();
    return position.hasValue() && position->getTimeInSeconds().hasValue() ? *position->getTimeInSeconds() : -1.0;
}

class HostExtensions : public ::testing::Test
{
protected:
    // The function table lives for the whole process, so each test unloads it before and after
    // itself. That way every test starts without it.
    void SetUp() override { reaper::ReaperFunctionTable::unload(); }
    void TearDown() override { reaper::ReaperFunctionTable::unload(); }

    TempHome home;
    FakeReaperHost host;
};
} // namespace

TEST_F (HostExtensions, ThePlayHeadForwardsToTheHostsAndKeepsOneWrapper)
{
    TestProcessor p (testset::make());
    // There is no play head wrapper until setPlayHead has been called once.
    EXPECT_EQ (p.getPlayHead(), nullptr);

    p.setPlayHead (nullptr); // a wrapper even without a host play head
    auto* wrapper = p.getPlayHead();
    ASSERT_NE (wrapper, nullptr);
    // With no host play head behind it, the wrapper reports no position.
    EXPECT_FALSE (wrapper->getPosition().hasValue());

    HostPlayHead first (1.5), second (7.25);
    p.setPlayHead (&first);
    // Swapping the host's play head keeps the same wrapper pointer and changes only what it
    // forwards to.
    EXPECT_EQ (p.getPlayHead(), wrapper);
    EXPECT_EQ (secondsOf (wrapper), 1.5);

    p.setPlayHead (&second);
    EXPECT_EQ (p.getPlayHead(), wrapper);
    EXPECT_EQ (secondsOf (wrapper), 7.25);
    // Transport control needs the REAPER extension, which is not attached here.
    EXPECT_FALSE (wrapper->canControlTransport());
}

TEST_F (HostExtensions, AnAudioThreadInsideThePlayHeadSurvivesTheHostSwappingIt)
{
    TestProcessor p (testset::make());
    HostPlayHead heads[2] = { HostPlayHead (1.0), HostPlayHead (2.0) };
    p.setPlayHead (&heads[0]);

    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };
    // Reads the time in a loop, as an audio thread would, while the main thread swaps play heads.
    // A read that gives neither 1.0 nor 2.0, -1 included, counts as bad.
    std::thread audio ([&]
    {
        while (! stop)
        {
            const auto seconds = secondsOf (p.getPlayHead());
            if (seconds != 1.0 && seconds != 2.0)
                ++bad;
        }
    });

    // The swaps alternate between the two heads 20000 times, so the reads overlap many swaps.
    for (int i = 0; i < 20000; ++i)
        p.setPlayHead (&heads[i % 2]);
    stop = true;
    audio.join();
    EXPECT_EQ (bad.load(), 0);
}

TEST_F (HostExtensions, BothHostRoadsAttachTheExtension)
{
    {
        TestProcessor p (testset::make());
        // The VST2 road: the extension is built from the host callback and attached directly, and
        // doing so loads the shared function table.
        p.attachReaperExtension (reaper::ReaperExtensions::forVst2 (host.vst2Callback()));
        EXPECT_NE (p.getReaperExtensions(), nullptr);
        EXPECT_TRUE (reaper::ReaperFunctionTable::isLoaded());
    }

    reaper::ReaperFunctionTable::unload();
    {
        TestProcessor p (testset::make());
        // The host context road: attaching takes one reference on the fake host.
        p.setHostContext (host.hostContext());
        EXPECT_NE (p.getReaperExtensions(), nullptr);
        EXPECT_EQ (host.references, 1);
        // Clearing the host context keeps the extension already attached.
        p.setHostContext (nullptr);
        EXPECT_NE (p.getReaperExtensions(), nullptr);
    }
    EXPECT_EQ (host.references, 0); // released with the processor

    // The table is loaded once per process; later instances share it.
    host.functionsAsked.clear();
    TestProcessor q (testset::make());
    q.setHostContext (host.hostContext());
    // A later instance asks the host for no functions, because the table is already loaded.
    EXPECT_TRUE (host.functionsAsked.empty());
    EXPECT_NE (q.getReaperExtensions(), nullptr);
}

TEST_F (HostExtensions, NoExtensionOutsideReaper)
{
    TestProcessor p (testset::make());
    // With no REAPER interface offered, the host context attaches nothing.
    host.offersReaperInterface = false;
    p.setHostContext (host.hostContext());
    EXPECT_EQ (p.getReaperExtensions(), nullptr);

    // This test program is not REAPER, so the VST2 road attaches nothing either.
    p.handleVstHostCallback (host.vst2Callback());
    EXPECT_EQ (p.getReaperExtensions(), nullptr);
    // Neither road loaded the function table.
    EXPECT_FALSE (reaper::ReaperFunctionTable::isLoaded());
}

TEST_F (HostExtensions, AReaperWithoutGetCursorPositionGetsNoExtension)
{
    // Without GetCursorPosition there is no extension, and the reference taken from the host is
    // given back.
    host.missingFunctions = { "GetCursorPosition" };
    host.trackName = "Vocals";
    TestProcessor p (testset::make());
    p.setHostContext (host.hostContext());
    EXPECT_EQ (p.getReaperExtensions(), nullptr);
    EXPECT_EQ (host.references, 0);

    p.prepareToPlay (44100.0, 256);
    // With no extension, the track name "Vocals" is not used and the automatic name stays.
    EXPECT_EQ (p.instanceName, "VLM Kestrum (1)");
    p.setPlayHead (nullptr);
    EXPECT_FALSE (p.getPlayHead()->canControlTransport());
}

TEST_F (HostExtensions, ThePlayHeadDrivesReapersTransport)
{
    TestProcessor p (testset::make());
    p.setPlayHead (nullptr);
    // Checks that the wrapper has the product's play head type, which the transport calls below
    // are made on.
    auto* playHead = dynamic_cast<VelmoraLabsAudioProcessor::VelmoraLabsAudioPlayHead*> (p.getPlayHead());
    ASSERT_NE (playHead, nullptr);

    // Transport calls with no extension attached reach nothing.
    playHead->transportPlay (true); // no extension yet: nothing
    EXPECT_TRUE (host.calls.empty());

    p.attachReaperExtension (reaper::ReaperExtensions::forVst2 (host.vst2Callback()));
    EXPECT_TRUE (playHead->canControlTransport());
    playHead->transportPlay (true);
    playHead->transportPlay (false);
    playHead->transportRecord (true);
    playHead->transportRecord (false);
    playHead->transportRewind();
    playHead->setTransportPosition (3.5);
    // Each play, stop, record and rewind call maps to one REAPER function. The position call adds
    // no entry here; it sets the edit cursor and asks for both view move and seek.
    EXPECT_EQ (host.calls, (std::vector<std::string> { "OnPlayButton", "OnStopButton", "CSurf_OnRecord", "CSurf_OnStop",
                                                      "CSurf_GoStart" }));
    EXPECT_EQ (host.editCursor, 3.5);
    EXPECT_TRUE (host.moveView);
    EXPECT_TRUE (host.seekPlay);
}

TEST_F (HostExtensions, ATransportCallWhoseFunctionIsMissingDoesNothing)
{
    host.missingFunctions = { "OnStopButton", "CSurf_GoStart" };
    TestProcessor p (testset::make());
    p.setPlayHead (nullptr);
    p.attachReaperExtension (reaper::ReaperExtensions::forVst2 (host.vst2Callback()));
    auto* playHead = p.getPlayHead();

    playHead->transportPlay (true); // play needs stop as well
    playHead->transportRewind();
    playHead->transportRecord (true);
    // Play and rewind each need a missing function, so they do nothing. Only record reaches the
    // host.
    EXPECT_EQ (host.calls, (std::vector<std::string> { "CSurf_OnRecord" }));
}

TEST_F (HostExtensions, ReapersStoppedAudioLiftsTheIdleLimit)
{
    // Twenty-three parameters, none of them flagged.
    TestProcessor p (makeFlaggedParamSet (std::vector<uint32_t> (23, 0)));
    p.attachReaperExtension (reaper::ReaperExtensions::forVst2 (host.vst2Callback()));
    p.setRateAndBufferSizeDetails (48000.0, 256);

    // With audio running, one idle dispatch passes 8 parameters. When REAPER reports its audio
    // stopped, all 23 pass, whether or not the processor is prepared.
    const struct
    {
        bool prepared;
        int audioRunning;
        int dispatched;
    } cases[] = { { true, 1, 8 }, { true, 0, 23 }, { false, 1, 8 }, { false, 0, 23 } };

    for (const auto& c : cases)
    {
        if (c.prepared)
            p.prepareToPlay (48000.0, 256);
        else
            p.releaseResources();
        host.audioRunning = c.audioRunning;
        for (int i = 0; i < 23; ++i)
            p.parameter (i).setDirty (Parameter::dirtyProcessor);
        // Cleared so that the count covers this idle dispatch alone.
        p.dispatched.clear();
        {
            // The idle dispatch runs under the callback lock, which keeps the audio callback out
            // while it runs.
            const juce::ScopedLock sl (p.getCallbackLock());
            p.dispatchPendingParameterChangesIdle();
        }
        EXPECT_EQ ((int) p.dispatched.size(), c.dispatched) << c.prepared << " " << c.audioRunning;
    }
}

TEST_F (HostExtensions, VendorSpecificCallsAnswerStepsAndReadTexts)
{
    TestProcessor p (testset::make());
    using testset::freq;
    using testset::shape;
    const auto call = [&] (int index, juce::pointer_sized_int value, void* ptr)
    {
        return p.handleVstManufacturerSpecific (index, value, ptr, 0.0f);
    };

    // Index 8 answers 0xBEEF for shape. It answers 0 for freq, for a negative index and for one
    // past any int, and 0 for the wrong opcode 3.
    EXPECT_EQ (call (8, shape, nullptr), 0xBEEF);
    EXPECT_EQ (call (8, freq, nullptr), 0);
    EXPECT_EQ (call (8, -1, nullptr), 0);
    EXPECT_EQ (call (8, (juce::pointer_sized_int) 1 << 40, nullptr), 0);
    EXPECT_EQ (call (3, shape, nullptr), 0);

    char buffer[256];
    std::strcpy (buffer, "High Shelf");
    // Index 27 reads the text in the buffer and writes back that text's normalised value,
    // formatted with %f.
    EXPECT_EQ (call (27, shape, buffer), 0xBEEF);
    float expected = 0.0f;
    p.parameter (shape).textToNormalised ("High Shelf", expected);
    EXPECT_EQ (juce::String (buffer), juce::String::formatted ("%f", (double) expected));

    // Text that is not UTF-8 names nothing: an overlong "f", which JUCE would read as "f", too.
    for (const char* text : { "not a shape", "High Shel\xc1\xa6", "High\xed\xa0\x80Shelf" })
    {
        // Each text that names nothing still gets 0xBEEF, but the buffer comes back empty.
        std::strcpy (buffer, text);
        EXPECT_EQ (call (27, shape, buffer), 0xBEEF);
        EXPECT_EQ (buffer[0], 0) << text;
    }
    // A null buffer is answered without being read or written.
    EXPECT_EQ (call (27, shape, nullptr), 0xBEEF);
}

TEST_F (HostExtensions, TheVendorTextCallStaysInside256Bytes)
{
    TestProcessor p (testset::make());

    // A text with no terminator in its first 256 bytes is read no further, and the answer is
    // written terminated inside them.
    for (char fill : { '1', 'x' })
    {
        // 400 bytes with no NUL. The answer must put a NUL in the first 256 and leave the bytes
        // after them untouched.
        std::vector<char> buffer (400, fill);
        EXPECT_EQ (p.handleVstManufacturerSpecific (27, testset::range, buffer.data(), 0.0f), 0xBEEF);
        EXPECT_NE (std::find (buffer.begin(), buffer.begin() + 256, 0), buffer.begin() + 256) << fill;
        EXPECT_TRUE (std::all_of (buffer.begin() + 256, buffer.end(), [&] (char c) { return c == fill; })) << fill;
    }
}

TEST_F (HostExtensions, TheVendorTextAnswerIgnoresTheProcessLocale)
{
    // Hosts switch LC_NUMERIC to the user's locale; build one with a decimal comma.
    const auto dir = juce::File::createTempFile ("locale");
    ASSERT_TRUE (dir.createDirectory());
    // Builds a de_DE locale into a temporary directory. LOCPATH then points setlocale at it.
    const auto command = "localedef -i de_DE -f UTF-8 '" + dir.getFullPathName() + "/de_DE.UTF-8' >/dev/null 2>&1";
    const auto built = std::system (command.toRawUTF8()) == 0;
    ::setenv ("LOCPATH", dir.getFullPathName().toRawUTF8(), 1);
    // The locale counts as switched only if the decimal point really became a comma.
    const auto switched = built && std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr
                          && std::localeconv()->decimal_point[0] == ',';

    TestProcessor p (testset::make());
    char buffer[256];
    std::strcpy (buffer, "Low Shelf");
    const auto answer = p.handleVstManufacturerSpecific (27, testset::shape, buffer, 0.0f);

    // The locale, the environment and the directory are put back before any skip, so a skipped
    // test leaves nothing behind.
    std::setlocale (LC_NUMERIC, "C");
    ::unsetenv ("LOCPATH");
    removeTree (dir);
    if (! switched)
        GTEST_SKIP() << "no de_DE locale could be built (localedef and the locales package)";

    EXPECT_EQ (answer, 0xBEEF);
    // The value is written with a decimal point even under the comma locale.
    EXPECT_STREQ (buffer, "0.333333");
}

// Opening and closing editors while the host's audio runs, and closing one while its update
// lookup hangs on a server that never answers.
#include "gui/editor/support/EditorRig.h"
#include "support/ThreadKillWatch.h"

#include <atomic>
#include <thread>

using namespace kestrum::test;

namespace
{
/** Accepts HTTP connections on 127.0.0.1 and never answers them. */
class SilentServer final : public juce::Thread
{
public:
    SilentServer() : juce::Thread ("silent-http")
    {
        listening = listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~SilentServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    juce::URL address() const { return juce::URL ("http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/api/version.php"); }

    bool listening = false;
    juce::WaitableEvent connected;

private:
    void run() override
    {
        std::vector<std::unique_ptr<juce::StreamingSocket>> held;
        while (! threadShouldExit())
        {
            if (listener.waitUntilReady (true, 20) != 1)
                continue;
            if (std::unique_ptr<juce::StreamingSocket> client { listener.waitForNextConnection() })
            {
                held.push_back (std::move (client));
                connected.signal();
            }
        }
    }

    juce::StreamingSocket listener;
};

/** The host's audio thread: blocks of 256 frames under the callback lock, as fast as it can. */
class AudioThread
{
public:
    explicit AudioThread (TestProcessor& p) : processor (p)
    {
        processor.prepareToPlay (48000.0, 256);
        thread = std::thread ([this] {
            juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), 256);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    buffer.getWritePointer (ch)[0] = 0.25f;
                {
                    const juce::ScopedLock sl (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }
                ++blocks;
                std::this_thread::yield();
            }
        });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    TestProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace

TEST (EditorLifecycle, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    EditorRig rig;
    const int editorsBefore = EditorRegistry::size();
    AudioThread audio (*rig.processor);

    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE (round);
        auto& editor = rig.open();
        editor.setSize (500, 200);
        editor.setFrameRate (100);
        {
            TestWindow window (editor);
            ASSERT_TRUE (pumpUntil ([&] { return editor.ticks >= 2; }));

            // The editor's one road to a parameter, racing the audio thread's dispatch.
            rig.processor->setParameterFromEditor (testset::freq, (float) (round % 10) / 10.0f);
            pump (round % 5);
        }
        rig.editor.reset();
        EXPECT_EQ (EditorRegistry::size(), editorsBefore);
    }

    const int blocks = audio.blocks.load();
    EXPECT_TRUE (pumpUntil ([&] { return audio.blocks.load() > blocks; })) << "the audio still runs";
}

TEST (EditorLifecycle, ClosingDuringAHungUpdateLookupKeepsItsStopTime)
{
    SilentServer server;
    ASSERT_TRUE (server.listening);

    EditorRig rig;
    auto& editor = rig.open();
    ASSERT_TRUE (editor.asyncUrl.startRequest (AsyncUrl::text, server.address()));
    ASSERT_TRUE (server.connected.wait (5000));

    // The lookup's connection waits far longer than the editor's stop allows: only ending by
    // itself when told keeps its thread from being killed.
    ThreadKillWatch watch;
    rig.editor.reset();
    EXPECT_EQ (watch.kills(), 0) << "the lookup had to be killed";
}

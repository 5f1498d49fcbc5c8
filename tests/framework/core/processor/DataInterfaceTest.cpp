// The editor's data channel: who serves a request (editor or audio thread) depending on the
// callback lock, and what the remote message road accepts.
#include "framework/core/processor/DataInterface.h"
#include "support/DrivenWaitClock.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

namespace
{
struct RecordingSource final : DataInterface::Source
{
    struct Call
    {
        int id;
        std::thread::id thread;
    };

    juce::var getData (int id) override
    {
        const std::lock_guard<std::mutex> g (mutex);
        calls.push_back ({ id, std::this_thread::get_id() });
        if (id == voidId)
            return {};
        return juce::var (id * 10 + (int) calls.size());
    }

    void setData (int id, const juce::var& value) override
    {
        const std::lock_guard<std::mutex> g (mutex);
        controls.push_back ({ id, value });
    }

    std::vector<Call> takeCalls()
    {
        const std::lock_guard<std::mutex> g (mutex);
        return std::exchange (calls, {});
    }

    std::mutex mutex;
    std::vector<Call> calls;
    std::vector<std::pair<int, juce::var>> controls;
    int voidId = -1;
};

/** Plays the host's audio thread: holds the callback lock for a whole "block" and, when asked,
    serves the editor's requests between chunks as the dispatch does. */
class AudioThread
{
public:
    AudioThread (juce::CriticalSection& l, DataInterface& d, bool serveBetweenChunks)
        : lock (l), data (d), serve (serveBetweenChunks)
    {
        thread = std::thread ([this] {
            const juce::ScopedLock sl (lock);
            holding = true;
            // The deadline only turns a fault that would block the editor for good into a failure.
            const auto deadline = juce::Time::getMillisecondCounter() + 60000;
            while (! stop && juce::Time::getMillisecondCounter() < deadline)
            {
                if (serve && data.isWaitingForAudioThread())
                    data.serveRequestsFromAudioThread();
                std::this_thread::yield();
            }
            released = true;
        });
        while (! holding)
            std::this_thread::yield();
    }

    ~AudioThread() { release(); }

    void release()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    std::thread::id id() const { return thread.get_id(); }

    juce::CriticalSection& lock;
    DataInterface& data;
    const bool serve;
    std::atomic<bool> holding { false }, stop { false }, released { false };
    std::thread thread;
};

struct FakeConnection final : RemoteDspConnection
{
    bool send (int code, const juce::var& payload) override
    {
        if (busyFor > 0)
        {
            --busyFor;
            return false;
        }
        sent.push_back ({ code, payload });
        return true;
    }

    bool receive (int& code, juce::var& payload) override
    {
        ++receives;
        if (inbox.empty())
            return false;
        std::tie (code, payload) = inbox.front();
        inbox.pop_front();
        return true;
    }

    std::deque<std::pair<int, juce::var>> inbox;
    std::vector<std::pair<int, juce::var>> sent;
    int busyFor = 0;
    int receives = 0;
};

juce::var array (std::initializer_list<juce::var> items)
{
    return juce::var (juce::Array<juce::var> (items));
}

// The editor gives the audio thread this long to start serving before it waits for the lock.
constexpr int audioStartWaitMs = 10;

/** Plays out the road where the audio thread never serves: once the editor waits for the audio
    thread to start, the clock passes the editor's patience, and once the editor has given up
    waiting the block ends. The waits counted are those after this road began: a clock that served
    earlier rounds already counts theirs. */
class BlockThatNeverServes
{
public:
    BlockThatNeverServes (kestrum::test::DrivenWaitClock& clock, AudioThread& audio)
        : driver ([&clock, &audio, started = clock.waitsStarted(), ended = clock.waitsEnded()]
                  {
                      clock.awaitStarted (started + 1);
                      clock.advance (audioStartWaitMs);
                      clock.awaitEnded (ended + 1);
                      audio.release();
                  })
    {
    }

    ~BlockThatNeverServes() { driver.join(); }

private:
    std::thread driver;
};

class DataInterfaceTest : public ::testing::Test
{
protected:
    void SetUp() override { data.setWaitClock (&clock); }
    void TearDown() override { EXPECT_FALSE (clock.overran()) << "a wait nothing ended"; }

    juce::CriticalSection callbackLock;
    RecordingSource source;
    DataInterface data { callbackLock, source };
    kestrum::test::DrivenWaitClock clock;
};
} // namespace

TEST (DataInterfaceCodes, FirstCharacterInMostSignificantByte)
{
    auto code = [] (const char* c) { return (c[0] << 24) | (c[1] << 16) | (c[2] << 8) | c[3]; };
    EXPECT_EQ (DataInterface::requestCode, code ("req0"));
    EXPECT_EQ (DataInterface::replyCode, code ("rep0"));
    EXPECT_EQ (DataInterface::controlCode, code ("ctr0"));
}

TEST_F (DataInterfaceTest, NothingRequestedTakesNoLock)
{
    AudioThread audio (callbackLock, data, false);
    data.updateRequestedValues(); // would block until release() if it touched the lock
    EXPECT_FALSE (audio.released);
    EXPECT_TRUE (source.takeCalls().empty());
}

TEST_F (DataInterfaceTest, FreeLockServesFlaggedIdsInAscendingOrderOnTheCaller)
{
    source.voidId = 3;
    data.requestValue (3);
    data.updateRequestedValues();
    ASSERT_EQ (source.takeCalls().size(), 1u);
    EXPECT_FALSE (data.isValueUpdated (3)) << "a void answer is never stored";
    EXPECT_TRUE (data.getCachedValue (3).isVoid());

    for (int id : { 7, 2, 3, 0 })
        data.requestValue (id);
    data.requestValue (9);
    data.requestValue (-1);
    data.updateRequestedValues();

    const auto calls = source.takeCalls();
    std::vector<int> ids;
    for (const auto& c : calls)
    {
        ids.push_back (c.id);
        EXPECT_EQ (c.thread, std::this_thread::get_id());
    }
    EXPECT_EQ (ids, (std::vector<int> { 0, 2, 3, 7 }));
    EXPECT_EQ (data.getUpdatedBits(), (1u << 0) | (1u << 2) | (1u << 7));
    EXPECT_EQ ((int) data.getCachedValue (7), 74);

    // Requests are consumed: a second call serves nothing, and requesting clears the bit.
    data.updateRequestedValues();
    EXPECT_TRUE (source.takeCalls().empty());
    data.requestValue (7);
    EXPECT_FALSE (data.isValueUpdated (7));
    EXPECT_EQ ((int) data.getCachedValue (7), 74) << "the old value stays until a new one comes";
    data.clearUpdatedBits();
    EXPECT_EQ (data.getUpdatedBits(), 0u);
}

TEST_F (DataInterfaceTest, AudioThreadServesWhileItHoldsTheLock)
{
    // The clock stands still: the editor waits until the audio thread has served, however late
    // a loaded machine schedules it, and returns while the block still holds the lock.
    AudioThread audio (callbackLock, data, true);
    data.requestValue (4);
    data.requestValue (6);
    data.updateRequestedValues();
    EXPECT_FALSE (audio.released) << "the editor returned only once the block let go of the lock";
    const auto audioThread = audio.id();
    audio.release();

    EXPECT_FALSE (data.isWaitingForAudioThread());
    const auto calls = source.takeCalls();
    ASSERT_EQ (calls.size(), 2u);
    for (const auto& c : calls)
        EXPECT_EQ (c.thread, audioThread);
    EXPECT_TRUE (data.isValueUpdated (4));
    EXPECT_TRUE (data.isValueUpdated (6));
}

TEST_F (DataInterfaceTest, EditorServesOnceABlockThatNeverServesEnds)
{
    AudioThread audio (callbackLock, data, false);
    {
        BlockThatNeverServes road (clock, audio);
        data.requestValue (5);
        data.updateRequestedValues();
        EXPECT_TRUE (audio.released) << "served before the block ended";
    }

    const auto calls = source.takeCalls();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].thread, std::this_thread::get_id());
    EXPECT_TRUE (data.isValueUpdated (5));
}

TEST_F (DataInterfaceTest, AServeNobodyWaitsForLeavesTheRequestsToTheEditor)
{
    // An audio thread that saw the wait flag just before the editor gave up (or after its round
    // ended) must not answer behind the editor's back.
    data.requestValue (2);
    data.serveRequestsFromAudioThread();
    EXPECT_TRUE (source.takeCalls().empty());
    EXPECT_FALSE (data.isValueUpdated (2));

    data.updateRequestedValues();
    const auto calls = source.takeCalls();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].thread, std::this_thread::get_id());
    EXPECT_TRUE (data.isValueUpdated (2));
}

TEST_F (DataInterfaceTest, LeftOverSignalsDoNotEndALaterWait)
{
    // A serve nobody waited for leaves nothing behind that could end a later wait.
    data.serveRequestsFromAudioThread();

    AudioThread audio (callbackLock, data, false);
    bool releasedWhenReturned = false;
    {
        BlockThatNeverServes road (clock, audio);
        data.requestValue (1);
        data.updateRequestedValues();
        releasedWhenReturned = audio.released;
    }

    EXPECT_TRUE (releasedWhenReturned) << "the stale signals ended the wait before anything was served";
    EXPECT_TRUE (data.isValueUpdated (1));
    EXPECT_EQ (source.takeCalls().size(), 1u);
}

// A cached value may hold the last reference to a large record: whichever road served the new
// one, the value it replaced is released on the editor's thread by the time the editor's call
// returns, never on the audio thread and never left for later.
TEST (DataInterfaceReleases, ReplacedValuesAreReleasedOnTheEditorsThread)
{
    struct Tracked final : juce::ReferenceCountedObject
    {
        explicit Tracked (std::vector<std::thread::id>& r) : releases (r) {}
        ~Tracked() override { releases.push_back (std::this_thread::get_id()); }
        std::vector<std::thread::id>& releases;
    };

    struct TrackedSource final : DataInterface::Source
    {
        juce::var getData (int) override
        {
            servedOn = std::this_thread::get_id();
            ++served;
            return juce::var (new Tracked (releases));
        }
        void setData (int, const juce::var&) override {}

        // Written by one thread at a time: the editor waits while the audio thread serves.
        std::vector<std::thread::id> releases;
        std::thread::id servedOn;
        int served = 0;
    };

    juce::CriticalSection lock;
    TrackedSource source;
    kestrum::test::DrivenWaitClock clock;
    const auto editor = std::this_thread::get_id();
    bool audioServed = false, editorServedUnderLock = false;
    {
        DataInterface data (lock, source);
        data.setWaitClock (&clock);
        const auto round = [&]
        {
            data.requestValue (2);
            data.updateRequestedValues();
            EXPECT_EQ ((int) source.releases.size(), source.served - 1);
            for (const auto thread : source.releases)
                EXPECT_EQ (thread, editor);
        };

        round(); // the lock is free: the editor serves
        {
            AudioThread audio (lock, data, true);
            round(); // the audio thread serves
            audioServed = source.servedOn == audio.id();
        }
        {
            AudioThread audio (lock, data, false);
            {
                BlockThatNeverServes road (clock, audio);
                round(); // the editor serves once the block ends
            }
            editorServedUnderLock = source.servedOn == editor;
        }
    }
    EXPECT_TRUE (audioServed);
    EXPECT_TRUE (editorServedUnderLock);
    EXPECT_FALSE (clock.overran());
    EXPECT_EQ ((int) source.releases.size(), source.served) << "the last value goes with the channel";
}

// An answer that cannot be built in real time: whichever road serves, the serving thread only
// captures, and the editor's thread builds from that capture once the serve has finished (the
// other ids of the serve are answered) and without the callback lock. A capture of nothing
// stores nothing and keeps the last value.
TEST (DataInterfaceCaptures, ServeCapturesAndTheEditorBuildsAfterIt)
{
    static constexpr int capturedId = 2, plainId = 5;

    struct CapturingSource final : DataInterface::Source
    {
        explicit CapturingSource (juce::CriticalSection& l) : lock (l) {}

        juce::var getData (int id) override
        {
            ++plainServes;
            return id == capturedId ? juce::var ("at once") : juce::var (id);
        }
        void setData (int, const juce::var&) override {}
        bool isCapturedId (int id) const override { return id == capturedId; }

        bool captureData (int id) override
        {
            EXPECT_EQ (id, capturedId);
            capturedOn = std::this_thread::get_id();
            plainServesAtCapture = plainServes;
            if (! changed)
                return false;
            capture = ++captures;
            return true;
        }

        juce::var buildCapturedData (int id) override
        {
            EXPECT_EQ (id, capturedId);
            builtOn = std::this_thread::get_id();
            plainServesAtBuild = plainServes;
            // Another thread takes the lock when nobody holds it.
            std::thread probe ([this] { if ((lockFreeAtBuild = lock.tryEnter())) lock.exit(); });
            probe.join();
            ++builds;
            return capture * 100;
        }

        juce::CriticalSection& lock;
        // Written by one thread at a time: the editor waits while the audio thread serves.
        bool changed = true, lockFreeAtBuild = false;
        int capture = 0, captures = 0, builds = 0;
        int plainServes = 0, plainServesAtCapture = 0, plainServesAtBuild = 0;
        std::thread::id capturedOn, builtOn;
    };

    enum class Road { lockFree, audioServes, editorWaitsForTheLock };
    const auto editor = std::this_thread::get_id();

    for (const auto road : { Road::lockFree, Road::audioServes, Road::editorWaitsForTheLock })
    {
        SCOPED_TRACE ((int) road);
        juce::CriticalSection lock;
        CapturingSource source (lock);
        DataInterface data (lock, source);
        kestrum::test::DrivenWaitClock clock;
        data.setWaitClock (&clock);

        // One round by the road; true when the road's thread captured.
        const auto round = [&]
        {
            data.requestValue (capturedId);
            data.requestValue (plainId);
            if (road == Road::lockFree)
            {
                data.updateRequestedValues();
                return source.capturedOn == editor;
            }
            AudioThread audio (lock, data, road == Road::audioServes);
            if (road == Road::audioServes)
                data.updateRequestedValues();
            else
            {
                BlockThatNeverServes neverServes (clock, audio);
                data.updateRequestedValues();
            }
            return source.capturedOn == (road == Road::audioServes ? audio.id() : editor);
        };

        ASSERT_TRUE (round());
        EXPECT_FALSE (clock.overran());

        EXPECT_EQ (source.builtOn, editor);
        EXPECT_EQ (source.plainServesAtCapture, source.plainServesAtBuild - 1) << "built before the serve ended";
        if (road != Road::audioServes) // there the audio thread may still hold it for its block
        {
            EXPECT_TRUE (source.lockFreeAtBuild) << "built under the callback lock";
        }
        EXPECT_EQ (source.builds, source.captures);
        EXPECT_TRUE (data.isValueUpdated (capturedId));
        EXPECT_TRUE (data.isValueUpdated (plainId));
        EXPECT_EQ ((int) data.getCachedValue (capturedId), source.captures * 100);

        // Nothing new: captured, not built, and the last value stays.
        data.clearUpdatedBits();
        source.changed = false;
        const int builds = source.builds;
        data.requestValue (capturedId);
        data.updateRequestedValues();
        EXPECT_EQ (source.builds, builds);
        EXPECT_FALSE (data.isValueUpdated (capturedId));
        EXPECT_EQ ((int) data.getCachedValue (capturedId), source.captures * 100);
    }

    // A remote request has the answer at once: capture and build together, in getData.
    juce::CriticalSection lock;
    CapturingSource source (lock);
    DataInterface data (lock, source);
    int code = DataInterface::requestCode;
    juce::var payload = array ({ capturedId });
    ASSERT_TRUE (data.handleMessage (code, payload));
    EXPECT_TRUE (payload.equalsWithSameType (array ({ capturedId, "at once" })));
    EXPECT_EQ (source.captures, 0);
}

TEST_F (DataInterfaceTest, HandleMessageAnswersRequestsAndAppliesControls)
{
    struct Case
    {
        const char* what;
        int code;
        juce::var payload;
        bool handled;
        int replyCode;
        std::vector<int> replyIds;
    };

    const Case cases[] = {
        { "ids with a string between", DataInterface::requestCode, array ({ 2, "x", 5 }), true, DataInterface::replyCode, { 2, 5 } },
        { "ids outside 0..8 skipped", DataInterface::requestCode, array ({ -1, 9, 3, juce::int64 (1) << 40 }), true, DataInterface::replyCode, { 3 } },
        { "request without an array", DataInterface::requestCode, juce::var (2), false, DataInterface::requestCode, {} },
        { "control with three elements", DataInterface::controlCode, array ({ 1, 2, 3 }), false, DataInterface::controlCode, {} },
        { "control for id 9", DataInterface::controlCode, array ({ 9, 1.0 }), false, DataInterface::controlCode, {} },
        { "control for id -1", DataInterface::controlCode, array ({ -1, 1.0 }), false, DataInterface::controlCode, {} },
        { "control with a text id", DataInterface::controlCode, array ({ "4", 1.0 }), false, DataInterface::controlCode, {} },
        { "reply sent to the processor side", DataInterface::replyCode, array ({ 1, 2 }), false, DataInterface::replyCode, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int code = c.code;
        juce::var payload = c.payload;
        EXPECT_EQ (data.handleMessage (code, payload), c.handled);
        EXPECT_EQ (code, c.replyCode);

        if (! c.handled)
        {
            EXPECT_TRUE (payload.equalsWithSameType (c.payload));
            continue;
        }

        const auto* reply = payload.getArray();
        ASSERT_NE (reply, nullptr);
        ASSERT_EQ (reply->size(), (int) c.replyIds.size() * 2);
        const auto calls = source.takeCalls();
        ASSERT_EQ (calls.size(), c.replyIds.size());
        for (size_t k = 0; k < c.replyIds.size(); ++k)
        {
            EXPECT_EQ ((int) (*reply)[(int) k * 2], c.replyIds[k]);
            EXPECT_EQ (calls[k].id, c.replyIds[k]);
            EXPECT_EQ ((int) (*reply)[(int) k * 2 + 1], c.replyIds[k] * 10 + (int) k + 1);
        }
    }
    EXPECT_TRUE (source.controls.empty());

    int code = DataInterface::controlCode;
    juce::var payload = array ({ 4, 1.5 });
    EXPECT_TRUE (data.handleMessage (code, payload));
    EXPECT_EQ (code, 0);
    EXPECT_TRUE (payload.isVoid());
    ASSERT_EQ (source.controls.size(), 1u);
    EXPECT_EQ (source.controls[0].first, 4);
    EXPECT_EQ ((double) source.controls[0].second, 1.5);
}

TEST_F (DataInterfaceTest, RemoteRepliesFillOnlyRequestedIds)
{
    FakeConnection connection;
    data.setRemoteConnection (&connection);
    data.requestValue (1);
    data.requestValue (2);
    data.requestValue (8);

    EXPECT_TRUE (data.sendPendingRequests());
    ASSERT_EQ (connection.sent.size(), 1u);
    EXPECT_EQ (connection.sent[0].first, DataInterface::requestCode);
    EXPECT_TRUE (connection.sent[0].second.equalsWithSameType (array ({ 1, 2, 8 })));

    // Another message first: dropped, and nothing is produced locally.
    connection.inbox.push_back ({ DataInterface::controlCode, array ({ 1, 99 }) });
    data.updateRequestedValues();
    EXPECT_EQ (data.getUpdatedBits(), 0u);

    connection.inbox.push_back ({ DataInterface::replyCode,
                                  array ({ 1, 11, 3, 33, -1, 0, 12, 0, "2", 22, 2, juce::var(), juce::int64 (8), 88, 1 }) });
    data.updateRequestedValues();

    EXPECT_TRUE (source.takeCalls().empty());
    EXPECT_EQ (data.getUpdatedBits(), (1u << 1) | (1u << 8));
    EXPECT_EQ ((int) data.getCachedValue (1), 11);
    EXPECT_EQ ((int) data.getCachedValue (8), 88);
    EXPECT_TRUE (data.getCachedValue (3).isVoid()) << "not requested";
    EXPECT_TRUE (data.getCachedValue (2).isVoid()) << "a void value consumes the request";

    EXPECT_FALSE (data.sendPendingRequests()) << "nothing left flagged";
    EXPECT_EQ (connection.sent.size(), 1u);
}

TEST_F (DataInterfaceTest, ControlValuesRetryWhileTheConnectionIsBusy)
{
    EXPECT_FALSE (data.sendControlValue (0, 1)) << "no connection";

    FakeConnection connection;
    data.setRemoteConnection (&connection);
    connection.busyFor = 3;
    EXPECT_TRUE (data.sendControlValue (0, 1));
    EXPECT_EQ (connection.receives, 3) << "replies are taken in after each failed try";
    ASSERT_EQ (connection.sent.size(), 1u);
    EXPECT_EQ (connection.sent[0].first, DataInterface::controlCode);
    EXPECT_TRUE (connection.sent[0].second.equalsWithSameType (array ({ 0, 1 })));

    connection.busyFor = 1000;
    EXPECT_FALSE (data.sendControlValue (0, 1));
    EXPECT_EQ (connection.busyFor, 900);
}

TEST_F (DataInterfaceTest, CachedArraysReadAsDoubles)
{
    struct ArraySource final : DataInterface::Source
    {
        juce::var getData (int id) override
        {
            if (id == 4)
                return array ({ 1, 2.5, "text", juce::int64 (7), juce::var() });
            return 3.0;
        }
        void setData (int, const juce::var&) override {}
    } arrays;

    DataInterface channel (callbackLock, arrays);
    channel.requestValue (4);
    channel.requestValue (5);
    channel.updateRequestedValues();

    std::vector<double> out { 9.0 };
    channel.getCachedArrayAsDoubles (4, out);
    EXPECT_EQ (out, (std::vector<double> { 1.0, 2.5, 0.0, 7.0, 0.0 }));
    channel.getCachedArrayAsDoubles (5, out);
    EXPECT_TRUE (out.empty());
    out = { 1.0 };
    channel.getCachedArrayAsDoubles (42, out);
    EXPECT_TRUE (out.empty());
}

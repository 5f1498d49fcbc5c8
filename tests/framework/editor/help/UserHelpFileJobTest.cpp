// The help file's read as help mode meets it: delivered on the message thread, and, when help
// mode closes first, abandoned without waiting for it and freed where the editor does not run.
#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/editor/help/UserHelpFileJob.h"
#include "support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** A parsed document's object that records where it is freed. */
struct Witness final : juce::DynamicObject
{
    Witness (std::atomic<bool>& onMessageThread, juce::WaitableEvent& freed) : freedOnMessageThread (onMessageThread), gone (freed) {}
    ~Witness() override
    {
        freedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        gone.signal();
    }
    std::atomic<bool>& freedOnMessageThread;
    juce::WaitableEvent& gone;
};

class UserHelpFileJobTest : public ::testing::Test
{
protected:
    /** A read that brings a document holding a Witness once the test lets it go on. */
    UserHelpFileJob::Read heldRead()
    {
        return [this] (juce::var& parsed) {
            ++reads;
            reading.signal();
            // Bounded only so that a job whose owner waits for it ends the test instead of hanging.
            mayFinish.wait (60000);
            readEnded = true;
            parsed = juce::var (new Witness (freedOnMessageThread, freed));
            return UserHelpFileResult::ok();
        };
    }

    /** Handles every message posted so far: the queue is first in, first out. */
    static void handleWhatWasPosted()
    {
        bool reached = false;
        juce::MessageManager::callAsync ([&reached] { reached = true; });
        ASSERT_TRUE (kestrum::test::pumpMessagesUntil ([&reached] { return reached; }, 60000));
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    juce::WaitableEvent reading, mayFinish, freed;
    std::atomic<bool> freedOnMessageThread { true }, readEnded { false };
    std::atomic<int> reads { 0 };
    int deliveries = 0;
    UserHelpFileJob::Done count = [this] (const UserHelpFileResult&, juce::var) { ++deliveries; };
};
} // namespace

TEST_F (UserHelpFileJobTest, DeliversTheDocumentOnTheMessageThread)
{
    juce::var delivered;
    bool onMessageThread = false;
    UserHelpFileJob job (heldRead(), {}, [&] (const UserHelpFileResult& result, juce::var parsed) {
        EXPECT_TRUE (result.wasOk());
        delivered = std::move (parsed);
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });
    mayFinish.signal();
    ASSERT_TRUE (kestrum::test::pumpMessagesUntil ([&] { return job.isDone(); }, 60000));
    EXPECT_NE (dynamic_cast<Witness*> (delivered.getDynamicObject()), nullptr);
    EXPECT_TRUE (onMessageThread);
}

// Help mode closed while its file is read: closing waits for nothing, and the document the read
// then brings is freed on the reading thread.
TEST_F (UserHelpFileJobTest, ClosingDuringTheReadWaitsForNothing)
{
    {
        UserHelpFileJob job (heldRead(), {}, count);
        ASSERT_TRUE (reading.wait (60000));
    }
    EXPECT_FALSE (readEnded) << "the job's owner went only once the read had ended";

    mayFinish.signal();
    ASSERT_TRUE (freed.wait (60000));
    EXPECT_FALSE (freedOnMessageThread);
    BackgroundJobs::waitForAll();
    handleWhatWasPosted();
    EXPECT_EQ (deliveries, 0);
}

// Read, but closed before its delivery came: the waiting document is freed off the message thread.
TEST_F (UserHelpFileJobTest, ADocumentReadButNotYetDeliveredIsFreedOffTheMessageThread)
{
    {
        UserHelpFileJob job (heldRead(), {}, count);
        mayFinish.signal();
        while (BackgroundJobs::numRunning() > 0)
            std::this_thread::yield(); // read and handed over; its delivery waits in the queue
    }
    ASSERT_TRUE (freed.wait (60000));
    EXPECT_FALSE (freedOnMessageThread);
    handleWhatWasPosted();
    EXPECT_EQ (deliveries, 0);
}

// Help mode closed and opened again while its file is read: the new one takes the read over
// instead of starting another, so quick turns never pile reads up.
TEST_F (UserHelpFileJobTest, OpeningAgainTakesOverTheReadUnderWay)
{
    {
        UserHelpFileJob closed (heldRead(), "help", count);
        ASSERT_TRUE (reading.wait (60000));
    }
    juce::var delivered;
    UserHelpFileJob opened (heldRead(), "help", [&] (const UserHelpFileResult&, juce::var parsed) { delivered = std::move (parsed); });
    mayFinish.signal();
    ASSERT_TRUE (kestrum::test::pumpMessagesUntil ([&] { return opened.isDone(); }, 60000));
    EXPECT_EQ (reads, 1);
    EXPECT_NE (dynamic_cast<Witness*> (delivered.getDynamicObject()), nullptr);
    EXPECT_EQ (deliveries, 0) << "the closed one hears nothing";
}

#pragma once
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <vector>

/** A message connection to a signal processor elsewhere. The channel never owns it. */
class RemoteDspConnection
{
public:
    virtual ~RemoteDspConnection() = default;
    /** True when the message was sent. */
    virtual bool send (int code, const juce::var& payload) = 0;
    /** True when a message was taken in. */
    virtual bool receive (int& code, juce::var& payload) = 0;
};

/**
    The channel through which an editor asks the signal processing for display data.

    The editor flags the ids it wants (requestValue); updateRequestedValues, on the message
    thread, then has them produced by the source's getData under the processor's callback lock:
    at once when the lock is free, else by the audio thread between two chunks while the editor
    waits briefly, else by the editor once the block ends. Answers land in a cache of vars.

    A cached answer may hold the last reference to a large value (a spectrum record), which must
    not be freed on the audio thread nor under the callback lock. So a store moves the value it
    replaces aside, and updateRequestedValues releases those on the message thread once no serve
    can run any more: the audio thread's serve allocates and frees nothing of its own.

    An answer that cannot be built without allocating is served in two phases: the serve only has
    the source capture what the answer needs (captureData, into storage the source owns), and
    updateRequestedValues has it built (buildCapturedData) on the message thread once the serve
    has finished, outside the callback lock, then stores it as any answer. No capture can run
    while it builds: only the message thread flags requests, and the serve that took them is done.
*/
class DataInterface
{
public:
    /** What the processor supplies: always called with its callback lock held, except for
        messages of a remote connection and buildCapturedData. A void answer means nothing new is
        available. */
    class Source
    {
    public:
        virtual ~Source() = default;
        /** The answer at once, for any id, captured ones included (capture and build together):
            a remote connection's request and direct callers get it. */
        virtual juce::var getData (int id) = 0;
        virtual void setData (int id, const juce::var& value) = 0;

        /** True for the ids a serve answers in two phases. Asked during serves, so it must not
            allocate. */
        virtual bool isCapturedId (int) const { return false; }
        /** During a serve, possibly on the audio thread: copies what the answer needs into the
            source's own storage, without allocating. False when there is nothing new: that
            stores nothing, and must leave an earlier capture not yet built as it is. */
        virtual bool captureData (int) { return false; }
        /** Message thread, after the serve that captured, without the callback lock: the answer
            built from that capture. */
        virtual juce::var buildCapturedData (int) { return {}; }
    };

    static constexpr int numIds = 9;

    // Message codes: four characters, the first in the most significant byte.
    static constexpr int requestCode = 0x72657130; // req0
    static constexpr int replyCode = 0x72657030; // rep0
    static constexpr int controlCode = 0x63747230; // ctr0

    /** How the editor's waits for the audio thread pass: real time, unless a test drives its own. */
    class Clock
    {
    public:
        virtual ~Clock() = default;
        /** True once event is signalled, false once timeoutMs have passed first. */
        virtual bool wait (juce::WaitableEvent& event, int timeoutMs) { return event.wait (timeoutMs); }
    };

    DataInterface (const juce::CriticalSection& callbackLock, Source& source);

    /** Message thread, while no updateRequestedValues runs; nullptr for real time. */
    void setWaitClock (Clock* c) noexcept { clock = c != nullptr ? c : &realTime; }

    void setRemoteConnection (RemoteDspConnection* connection) noexcept { remoteConnection = connection; }
    RemoteDspConnection* getRemoteConnection() const noexcept { return remoteConnection; }

    /** Clears the id's updated bit and flags it for the next updateRequestedValues. */
    void requestValue (int id);

    /** Message thread, once at the start of each editor tick. */
    void updateRequestedValues();

    bool isValueUpdated (int id) const noexcept;
    juce::var getCachedValue (int id) const;
    /** An array value as doubles (0.0 for elements that are not numbers); empty otherwise. */
    void getCachedArrayAsDoubles (int id, std::vector<double>& out) const;
    juce::uint64 getUpdatedBits() const noexcept { return updatedBits.load(); }
    /** The editor's tick clears every bit at its end. */
    void clearUpdatedBits() noexcept { updatedBits.store (0); }

    /** Read by the audio thread after every chunk. */
    bool isWaitingForAudioThread() const noexcept { return waitingForAudioThread.load(); }
    /** Audio thread, callback lock held: serves the requests when the editor is still waiting
        for it (the first call after the flag rose claims the round), else does nothing. */
    void serveRequestsFromAudioThread();

    /** Processor side of a remote connection: answers 'req0' with 'rep0' and applies 'ctr0'.
        Returns false, changing nothing, for anything else or a malformed payload. */
    bool handleMessage (int& code, juce::var& payload);

    /** Editor side: sends 'req0' with the flagged ids, ascending, when there is a connection and
        something is flagged. Returns true when a message was sent. */
    bool sendPendingRequests();

    /** Editor side: sends one control value as 'ctr0', retrying while the connection is busy. */
    bool sendControlValue (int id, const juce::var& value);

private:
    static bool isValidId (int id) noexcept { return id >= 0 && id < numIds; }
    static bool readId (const juce::var& v, int& id);
    bool takeRequest (int id) noexcept;
    void store (int id, juce::var value);
    void releaseReplacedValues();
    void servePendingRequests();
    void buildCapturedValues();
    void receiveRemoteReplies();

    const juce::CriticalSection& callbackLock;
    Source& source;
    std::vector<juce::var> values;
    // The values the last serve replaced, until the message thread releases them.
    std::array<juce::var, numIds> replacedValues;
    std::array<std::atomic<juce::int32>, numIds> requestFlags {};
    std::atomic<juce::uint64> updatedBits { 0 };
    // The ids whose capture a serve took and the message thread has not built yet.
    std::atomic<juce::uint64> capturedBits { 0 };
    juce::CriticalSection valuesMutex;
    RemoteDspConnection* remoteConnection = nullptr;
    std::atomic<bool> waitingForAudioThread { false };
    juce::WaitableEvent requestsStarted, requestsServed;
    Clock realTime;
    Clock* clock = &realTime;

    JUCE_DECLARE_NON_COPYABLE (DataInterface)
};

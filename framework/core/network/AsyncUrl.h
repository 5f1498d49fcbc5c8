#pragma once
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>

/**
    Fetches one URL on its own "url" thread, as text or as an image, and reports the result to
    its listeners while holding the message-thread lock, so listeners may touch the interface.

    A transfer has a bounded connection time-out and ends promptly when it is cancelled or the
    thread is asked to stop, so an editor that closes during a hung request is not held up.
*/
class AsyncUrl : public juce::Thread
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void urlTextReceived (AsyncUrl* source, const juce::String& text) = 0;
        /** Also called, with an invalid image, when nothing could be fetched or decoded. */
        virtual void urlImageReceived (AsyncUrl*, const juce::Image&) {}
        /** status is the HTTP status as decimal text, "0" when none was received. Also called
            for an answer longer than maxTextBytes, with resultCutOff set. */
        virtual void urlFailed (AsyncUrl* source, const juce::String& status) = 0;
        /** On the "url" thread, without the message-thread lock. */
        virtual void urlProgress (AsyncUrl*, float) {}
    };

    enum Kind
    {
        text = 0,
        image = 1
    };

    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int maxRedirects = 5;

    /** The most a text answer may hold: a text asked for is a few characters, so a longer one is
        not read further and the request fails with resultCutOff set. */
    static constexpr size_t maxTextBytes = 4096;
    /** The most an image may hold; a larger one is not read further and gives an invalid image. */
    static constexpr size_t maxImageBytes = 16 * 1024 * 1024;

    AsyncUrl();
    /** Cancels a transfer in progress and waits for the thread to end without reporting. */
    ~AsyncUrl() override;

    /** Adds a listener unless it is there already; the newest is called first. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Message thread: starts a request unless one is running. Returns true when started. */
    bool startRequest (int requestKind, const juce::URL& address);

    /** Any thread: ends a transfer in progress; the request then reports nothing. */
    void cancel();

    /** Message thread, before a request: how long a connection, or a transfer that stops moving,
        may take before the request fails (connectionTimeoutMs unless set); negative waits for
        ever, so that only a cancel ends a stalled transfer. */
    void setConnectionTimeout (int milliseconds) noexcept { timeoutMs = milliseconds; }

    /** Progress of a text transfer; false, which stops the transfer, once cancelled. */
    static bool progressCallback (void* context, juce::int64 bytesSent, juce::int64 totalBytes);

    void run() override;

    // The request, written by the owner while the thread is idle; the results of the last run.
    int kind = text;
    int statusCode = -1;
    juce::URL url;
    juce::String resultText;
    /** The last answer was longer than its kind allows and was not read to its end. */
    bool resultCutOff = false;
    std::atomic<bool> cancelled { false };

private:
    struct ExitWatcher final : juce::Thread::Listener
    {
        explicit ExitWatcher (AsyncUrl& o) : owner (o) {}
        void exitSignalSent() override { owner.abortTransfer(); }
        AsyncUrl& owner;
    };

    int timeoutMs = connectionTimeoutMs; // read on the "url" thread; set before its start

    bool shouldStop() const { return cancelled.load() || threadShouldExit(); }
    void abortTransfer();
    bool fetch (juce::MemoryBlock& body, bool isText);
    void readBody (juce::InputStream& stream, juce::MemoryBlock& body, bool withProgress, size_t limit);
    static juce::Image decodeImage (const juce::MemoryBlock& bytes);

    template <typename Call>
    void callListeners (Call&& call)
    {
        // Newest first; a listener that removes itself or another does not derail the walk.
        for (int i = listeners.size(); --i >= 0;)
        {
            call (*listeners.getUnchecked (i));
            i = juce::jmin (i, listeners.size());
        }
    }

    juce::Array<Listener*> listeners;
    ExitWatcher exitWatcher { *this };
    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;

    JUCE_DECLARE_NON_COPYABLE (AsyncUrl)
};

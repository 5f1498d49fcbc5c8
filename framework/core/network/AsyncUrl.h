#pragma once
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>

/**
    Fetches one URL on its own "url" thread, as text or as an image, and reports the result to
    its listeners while holding the message-thread lock, so listeners may touch the interface.

    A transfer has a bounded connection time-out and ends promptly when it is cancelled or the
    thread is asked to stop, so an editor that closes during a hung request is not held up.
    An answer counts only when it arrived whole: one that timed out, stalled, broke off or came
    shorter than the length its server announced is reported as a failure (text) or an invalid
    image, never as the part that did arrive.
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
        /** status is the HTTP status as decimal text, "0" when none was received. Called for
            every text answer that is not a whole, non-empty body with status 200: also for one
            longer than maxTextBytes (resultCutOff set), one that did not arrive whole
            (resultIncomplete set) and one that is not text (resultNotText set). */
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
    /** The one status whose body is taken as a text answer. */
    static constexpr int okStatus = 200;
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

    /** Message thread, before a request: how long a connection may take, and how long a
        transfer may crawl, before the request fails (connectionTimeoutMs unless set). The URL
        stream counts it in whole seconds and takes fewer than 100 bytes a second over that
        span as a stall. Negative waits for ever, so that only a cancel ends a stalled transfer. */
    void setConnectionTimeout (int milliseconds) noexcept { timeoutMs = milliseconds; }

    /** Progress of a text transfer; false, which stops the transfer, once cancelled. */
    static bool progressCallback (void* context, juce::int64 bytesSent, juce::int64 totalBytes);

    void run() override;

    // The request, written by the owner while the thread is idle; the results of the last run.
    int kind = text;
    int statusCode = -1;
    juce::URL url;
    juce::String resultText;
    /** The last text answer's bytes as they came, when it arrived whole and within
        maxTextBytes, text or not: for a reader that judges the bytes themselves. */
    juce::MemoryBlock resultBytes;
    /** The last answer was longer than its kind allows and was not read to its end. */
    bool resultCutOff = false;
    /** The last answer began (a status came) but its body did not arrive whole. */
    bool resultIncomplete = false;
    /** The last text answer held a zero byte or was not well-formed UTF-8 (isWellFormedText),
        so it is no text: resultText stays empty. */
    bool resultNotText = false;

    /** Whether bytes are text: well-formed UTF-8 (no overlong form, surrogate or code point
        beyond U+10FFFF) without a zero byte. */
    static bool isWellFormedText (const char* bytes, size_t size);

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
    /** The first read's size; later reads grow with the body. */
    static constexpr size_t firstReadBytes = 8192;

    void fetch (juce::MemoryBlock& body, bool isText);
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

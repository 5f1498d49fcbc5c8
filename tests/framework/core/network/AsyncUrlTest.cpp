// The URL fetcher against a small HTTP server of our own on 127.0.0.1: what each answer reports,
// answers that never arrive whole, image decoding, listener order, and that a stalled transfer is
// given up promptly.
#include "framework/core/network/AsyncUrl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessagePump.h"
#include "support/SendAll.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <string>
#include <utility>


namespace
{
struct Response
{
    int status = 200;
    juce::MemoryBlock body;
    /** Reads the request and never answers. */
    bool stall = false;
    /** Content-Length sent; negative: the body's own size. */
    int announced = -1;
    /** After the body the connection stays open and silent instead of being closed. */
    bool holdOpen = false;
    /** Above 0: no Content-Length, and the body's bytes over and over, one every dripMs, until
        the client hangs up. */
    int dripMs = 0;
};

/** Answers GET requests by path from a table; a stalled path reads the request and never answers.
    One connection at a time: a drip holds the others back until its client hangs up. */
class TestServer final : public juce::Thread
{
public:
    explicit TestServer (std::map<juce::String, Response> routes) : juce::Thread ("test-http"), table (std::move (routes))
    {
        listening = listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~TestServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    juce::String address (const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + path;
    }

    juce::WaitableEvent stalledRequestArrived;
    bool listening = false;

private:
    void run() override
    {
        std::vector<std::unique_ptr<juce::StreamingSocket>> held;

        while (! threadShouldExit())
        {
            if (listener.waitUntilReady (true, 20) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                continue;

            const auto path = readRequestPath (*client);
            const auto found = table.find (path);
            if (found == table.end())
                continue;

            if (found->second.stall)
            {
                held.push_back (std::move (client));
                stalledRequestArrived.signal();
                continue;
            }

            const auto& r = found->second;
            juce::String head;
            head << "HTTP/1.1 " << r.status << " X\r\n";
            if (r.dripMs <= 0)
                head << "Content-Length: " << (r.announced >= 0 ? r.announced : (int) r.body.getSize()) << "\r\n";
            head << "Connection: close\r\n\r\n";
            kestrum::test::sendAll (*client, head.toRawUTF8(), head.getNumBytesAsUTF8());

            if (r.dripMs > 0)
                drip (*client, r);
            else if (r.body.getSize() > 0)
                kestrum::test::sendAll (*client, static_cast<const char*> (r.body.getData()), r.body.getSize());

            if (r.holdOpen)
                held.push_back (std::move (client));
        }
    }

    void drip (juce::StreamingSocket& client, const Response& r)
    {
        const auto* bytes = static_cast<const char*> (r.body.getData());
        for (size_t i = 0; ! threadShouldExit() && kestrum::test::sendAll (client, bytes + i % r.body.getSize(), 1); ++i)
            wait (r.dripMs);
    }

    static juce::String readRequestPath (juce::StreamingSocket& client)
    {
        juce::String request;
        char c = 0;
        while (! request.endsWith ("\r\n\r\n") && client.waitUntilReady (true, 2000) == 1 && client.read (&c, 1, true) == 1)
            request += c;
        return request.fromFirstOccurrenceOf ("GET ", false, false).upToFirstOccurrenceOf (" ", false, false);
    }

    juce::StreamingSocket listener;
    std::map<juce::String, Response> table;
};

struct Recorder final : AsyncUrl::Listener
{
    explicit Recorder (std::vector<juce::String>* sharedLog = nullptr, juce::String tag = {})
        : order (sharedLog), name (std::move (tag))
    {
    }

    void urlTextReceived (AsyncUrl*, const juce::String& t) override { note ("text", t); }
    void urlFailed (AsyncUrl*, const juce::String& status) override { note ("failed", status); }
    void urlImageReceived (AsyncUrl*, const juce::Image& image) override
    {
        const std::lock_guard<std::mutex> g (mutex);
        images.push_back (image);
        onMessageThread = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
        if (order != nullptr)
            order->push_back (name);
        ++reports;
    }
    void urlProgress (AsyncUrl*, float p) override
    {
        const std::lock_guard<std::mutex> g (mutex);
        progress.push_back (p);
    }

    void note (const juce::String& what, const juce::String& t)
    {
        const std::lock_guard<std::mutex> g (mutex);
        events.push_back (what + ":" + t);
        onMessageThread = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
        if (order != nullptr)
            order->push_back (name);
        ++reports;
    }

    std::mutex mutex;
    std::vector<juce::String> events;
    std::vector<juce::Image> images;
    std::vector<float> progress;
    std::atomic<int> reports { 0 };
    bool onMessageThread = false;
    std::vector<juce::String>* order;
    juce::String name;
};

juce::MemoryBlock bytesOf (const char* data, size_t size)
{
    return juce::MemoryBlock (data, size);
}

juce::MemoryBlock pngOf (int w, int h, juce::Colour colour)
{
    juce::Image picture (juce::Image::ARGB, w, h, true);
    picture.clear (picture.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (picture, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock filled (char c, size_t size)
{
    juce::MemoryBlock block (size);
    block.fillWith ((juce::uint8) c);
    return block;
}

/** bytes followed by zeros up to size: a decoder takes it, a size limit does not. */
juce::MemoryBlock padded (juce::MemoryBlock bytes, size_t size)
{
    bytes.setSize (size, true);
    return bytes;
}

class AsyncUrlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { juceGui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { juceGui.reset(); }
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceGui;

    static juce::String closedPortAddress()
    {
        juce::StreamingSocket s;
        s.createListener (0, "127.0.0.1");
        const auto port = s.getBoundPort();
        s.close();
        return "http://127.0.0.1:" + juce::String (port) + "/";
    }

    /** Runs one request to its end, pumping messages so the report can take the lock. The bound
        is only for a request that never ends: a slow build may take long over a big one. */
    static void runRequest (AsyncUrl& fetcher, int kind, const juce::URL& address)
    {
        ASSERT_TRUE (fetcher.startRequest (kind, address));
        EXPECT_TRUE (kestrum::test::pumpMessagesUntil ([&] { return ! fetcher.isThreadRunning(); }, 300000));
    }

    TestServer server { {
        { "/version", { 200, bytesOf ("1.0.9", 5) } },
        { "/empty", { 200, {} } },
        { "/missing", { 404, bytesOf ("not here", 8) } },
        { "/broken", { 500, bytesOf ("oops", 4) } },
        { "/zero", { 200, bytesOf ("abc\0def", 7) } },
        { "/utf8", { 200, bytesOf ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", 14) } },
        { "/not-utf8", { 200, bytesOf ("\xe9" "1.2.3", 6) } },
        { "/overlong", { 200, bytesOf ("9\xc0\xae" "9", 4) } },
        { "/png", { 200, pngOf (3, 2, juce::Colours::red) } },
        { "/garbage", { 200, bytesOf ("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10) } },
        { "/four", { 200, bytesOf ("\x89PNG", 4) } },
        { "/full", { 200, filled ('7', AsyncUrl::maxTextBytes) } },
        { "/long", { 200, filled ('7', AsyncUrl::maxTextBytes + 1) } },
        { "/hugepng", { 200, padded (pngOf (3, 2, juce::Colours::red), AsyncUrl::maxImageBytes + 1) } },
        { "/stall", { 200, {}, true } },
        // Answers that never arrive whole.
        { "/short-stall", { 200, bytesOf ("2", 1), false, 5, true } },
        { "/short-close", { 200, bytesOf ("2", 1), false, 5 } },
        { "/drip", { 200, bytesOf ("1", 1), false, -1, false, 50 } },
        { "/short-png", { 200, pngOf (3, 2, juce::Colours::red), false, 4096, true } },
        // Statuses whose body is not the answer.
        { "/moved", { 301, bytesOf ("1.0.9", 5) } },
        { "/partial", { 206, bytesOf ("1.0.9", 5) } },
    } };
};
} // namespace

TEST_F (AsyncUrlTest, TextRequestsReportBodyOrStatus)
{
    ASSERT_TRUE (server.listening);

    struct Case
    {
        juce::String address;
        juce::String expected;
    };

    const Case cases[] = {
        { server.address ("/version"), "text:1.0.9" },
        { server.address ("/empty"), "failed:200" },
        { server.address ("/missing"), "failed:404" },
        { server.address ("/broken"), "failed:500" },
        // Text holds no zero byte: what comes before one is not the answer.
        { server.address ("/zero"), "failed:200" },
        // Text is well-formed UTF-8: a conversion reads broken or overlong forms as other text.
        { server.address ("/utf8"), juce::String::fromUTF8 ("text:caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5") },
        { server.address ("/not-utf8"), "failed:200" },
        { server.address ("/overlong"), "failed:200" },
        { server.address ("/full"), "text:" + juce::String::repeatedString ("7", (int) AsyncUrl::maxTextBytes) },
        { server.address ("/long"), "failed:200" },
        { closedPortAddress(), "failed:0" },
    };

    // One fetcher for all: each request replaces the results of the one before.
    AsyncUrl fetcher;
    Recorder recorder;
    fetcher.addListener (&recorder);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        runRequest (fetcher, AsyncUrl::text, juce::URL (c.address));
        const std::lock_guard<std::mutex> g (recorder.mutex);
        ASSERT_EQ (recorder.events.size(), 1u);
        EXPECT_EQ (recorder.events[0], c.expected);
        EXPECT_TRUE (recorder.onMessageThread) << "reports hold the message-thread lock";
        recorder.events.clear();
    }

    // The bytes of a whole answer are kept as they came, text or not, for a reader that judges
    // them itself.
    runRequest (fetcher, AsyncUrl::text, juce::URL (server.address ("/not-utf8")));
    EXPECT_TRUE (fetcher.resultNotText);
    EXPECT_EQ (fetcher.resultBytes, bytesOf ("\xe9" "1.2.3", 6));
    EXPECT_TRUE (fetcher.resultText.isEmpty());
    runRequest (fetcher, AsyncUrl::text, juce::URL (server.address ("/long")));
    EXPECT_EQ (fetcher.resultBytes.getSize(), 0u) << "nor part of one cut off";
}

TEST (AsyncUrlText, IsWellFormedUtf8WithoutZeroBytes)
{
    using namespace std::string_literals;
    const std::pair<std::string, bool> cases[] = {
        { "", true },
        { "1.0.9\r\n", true },
        { "\xc2\x80 \xdf\xbf", true },            // U+0080, U+07FF
        { "\xe0\xa0\x80 \xef\xbf\xbf", true },    // U+0800, U+FFFF
        { "\xed\x9f\xbf \xee\x80\x80", true },    // around the surrogates
        { "\xf0\x90\x80\x80 \xf4\x8f\xbf\xbf", true }, // U+10000, U+10FFFF
        { "abc\0"s, false },
        { "\x80", false },                          // a continuation byte alone
        { "\xe9" "1.2.3", false },                  // a lead byte followed by ASCII
        { "1.2.3\xe9", false },                     // cut short
        { "\xf0\x90\x80", false },
        { "\xc0\xae", false },                      // overlong full stop
        { "\xc1\xbf", false },
        { "\xe0\x80\xae", false },
        { "\xe0\x9f\xbf", false },
        { "\xf0\x80\x80\xae", false },
        { "\xf0\x8f\xbf\xbf", false },
        { "\xed\xa0\x80", false },                  // a surrogate
        { "\xed\xbf\xbf", false },
        { "\xf4\x90\x80\x80", false },              // beyond U+10FFFF
        { "\xf5\x80\x80\x80", false },
        { "\xfe", false },
        { "\xff", false },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ (AsyncUrl::isWellFormedText (bytes.data(), bytes.size()), text)
            << juce::String::toHexString (bytes.data(), (int) bytes.size());
}

TEST_F (AsyncUrlTest, AnswersThatDoNotArriveWholeFail)
{
    struct Case
    {
        const char* path;
        int kind;
        juce::String expected;
        bool incomplete;
    };
    const Case cases[] = {
        // Content-Length 5, one byte, then silence: the stall ends the transfer, not the answer.
        { "/short-stall", AsyncUrl::text, "failed:200", true },
        { "/short-close", AsyncUrl::text, "failed:200", true },
        // A byte every 50 ms is a crawl, whatever it has sent by the time-out.
        { "/drip", AsyncUrl::text, "failed:200", true },
        { "/moved", AsyncUrl::text, "failed:301", false },
        { "/partial", AsyncUrl::text, "failed:206", false },
        // A whole picture that was announced longer: not decoded from what came.
        { "/short-png", AsyncUrl::image, "image:invalid", true },
    };

    AsyncUrl fetcher;
    // The stream's time-out is in whole seconds: a stall or a crawl fails one second in.
    fetcher.setConnectionTimeout (1000);
    Recorder recorder;
    fetcher.addListener (&recorder);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        runRequest (fetcher, c.kind, juce::URL (server.address (c.path)));
        const std::lock_guard<std::mutex> g (recorder.mutex);
        ASSERT_EQ (recorder.reports.load(), 1);
        const auto got = c.kind == AsyncUrl::text ? recorder.events.at (0)
                                                  : "image:" + juce::String (recorder.images.at (0).isValid() ? "valid" : "invalid");
        EXPECT_EQ (got, c.expected);
        EXPECT_EQ (fetcher.resultIncomplete, c.incomplete);
        if (c.incomplete && c.kind == AsyncUrl::text)
        {
            EXPECT_EQ (fetcher.resultText, "") << "nothing of a broken answer is kept";
        }
        recorder.events.clear();
        recorder.images.clear();
        recorder.reports = 0;
    }

    // The fetcher is ready for the next request as usual.
    runRequest (fetcher, AsyncUrl::text, juce::URL (server.address ("/version")));
    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "text:1.0.9" }));
    EXPECT_FALSE (fetcher.resultIncomplete);
}

TEST_F (AsyncUrlTest, TextProgressReachesTheWhole)
{
    AsyncUrl fetcher;
    Recorder recorder;
    fetcher.addListener (&recorder);
    runRequest (fetcher, AsyncUrl::text, juce::URL (server.address ("/version")));

    ASSERT_FALSE (recorder.progress.empty());
    EXPECT_FLOAT_EQ (recorder.progress.back(), 1.0f);
}

TEST_F (AsyncUrlTest, ImagesDecodeOrArriveInvalid)
{
    const auto file = juce::File::createTempFile (".png");
    const auto png = pngOf (5, 4, juce::Colours::blue);
    ASSERT_TRUE (file.replaceWithData (png.getData(), png.getSize()));
    // A local address is one regular file at its name: a pipe there is not waited on, a link
    // there not followed.
    const auto pipe = file.getSiblingFile (file.getFileNameWithoutExtension() + "-pipe.png");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = file.getSiblingFile (file.getFileNameWithoutExtension() + "-link.png");
    ASSERT_TRUE (file.createSymbolicLink (link, true));

    struct Case
    {
        juce::URL address;
        int width, height;
        juce::Colour centre;
    };

    const Case cases[] = {
        { juce::URL (server.address ("/png")), 3, 2, juce::Colours::red },
        { juce::URL (file), 5, 4, juce::Colours::blue },
        { juce::URL (pipe), 0, 0, {} },
        { juce::URL (link), 0, 0, {} },
        { juce::URL (server.address ("/garbage")), 0, 0, {} },
        { juce::URL (server.address ("/four")), 0, 0, {} },
        { juce::URL (server.address ("/hugepng")), 0, 0, {} },
        { juce::URL (server.address ("/missing")), 0, 0, {} },
        { juce::URL (closedPortAddress()), 0, 0, {} },
    };

    AsyncUrl fetcher;
    Recorder recorder;
    fetcher.addListener (&recorder);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address.toString (false));
        runRequest (fetcher, AsyncUrl::image, c.address);
        const std::lock_guard<std::mutex> g (recorder.mutex);
        EXPECT_TRUE (recorder.events.empty()) << "image requests never fail by text";
        ASSERT_EQ (recorder.images.size(), 1u);
        const auto& picture = recorder.images[0];
        EXPECT_EQ (picture.isValid(), c.width > 0);
        if (c.width > 0)
        {
            EXPECT_EQ (picture.getWidth(), c.width);
            EXPECT_EQ (picture.getHeight(), c.height);
            EXPECT_EQ (picture.getPixelAt (1, 1).getARGB(), c.centre.getARGB());
        }
        recorder.images.clear();
    }
    for (const auto& made : { file, pipe, link })
        ::unlink (made.getFullPathName().toRawUTF8());
}

TEST_F (AsyncUrlTest, ListenersAreCalledOnceEachNewestFirst)
{
    std::vector<juce::String> order;
    Recorder first (&order, "first"), second (&order, "second");
    AsyncUrl fetcher;
    fetcher.addListener (&first);
    fetcher.addListener (&second);
    fetcher.addListener (&first);

    runRequest (fetcher, AsyncUrl::text, juce::URL (server.address ("/version")));
    EXPECT_EQ (order, (std::vector<juce::String> { "second", "first" }));

    fetcher.removeListener (&second);
    runRequest (fetcher, AsyncUrl::text, juce::URL (server.address ("/version")));
    EXPECT_EQ (order.back(), "first");
    EXPECT_EQ (order.size(), 3u);
}

TEST_F (AsyncUrlTest, StartIsRefusedWhileARequestRuns)
{
    AsyncUrl fetcher;
    ASSERT_TRUE (fetcher.startRequest (AsyncUrl::text, juce::URL (server.address ("/stall"))));
    ASSERT_TRUE (server.stalledRequestArrived.wait (60000));
    EXPECT_FALSE (fetcher.startRequest (AsyncUrl::text, juce::URL (server.address ("/version"))));
    EXPECT_TRUE (fetcher.stopThread (2000));
}

TEST_F (AsyncUrlTest, StalledTransferEndsPromptlyWithoutReport)
{
    // The transfers below wait for ever unless cancelled: each stop returns only because it ended
    // the transfer, however long a loaded machine takes to get there.
    enum class Stop { cancel, stopThread, destroy };
    for (auto how : { Stop::cancel, Stop::stopThread, Stop::destroy })
    {
        SCOPED_TRACE ((int) how);
        Recorder recorder;
        auto fetcher = std::make_unique<AsyncUrl>();
        fetcher->setConnectionTimeout (-1);
        fetcher->addListener (&recorder);
        ASSERT_TRUE (fetcher->startRequest (AsyncUrl::text, juce::URL (server.address ("/stall"))));
        ASSERT_TRUE (server.stalledRequestArrived.wait (60000));

        if (how == Stop::cancel)
        {
            fetcher->cancel();
            EXPECT_TRUE (fetcher->waitForThreadToExit (-1));
        }
        else if (how == Stop::stopThread)
        {
            EXPECT_TRUE (fetcher->stopThread (-1));
        }
        else
        {
            fetcher.reset();
        }

        // Reports are made on the fetcher's thread, which has ended: none can come later.
        EXPECT_EQ (recorder.reports.load(), 0);
    }
}

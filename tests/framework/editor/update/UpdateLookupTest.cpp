// The update lookup against a version server of our own on 127.0.0.1: the request, what each
// answer leaves in the settings file, failures, answers that never arrive whole, and lookups
// started while one runs.
#include "framework/editor/update/UpdateLookup.h"

#include "framework/core/presets/ParamController.h"
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/editor/update/UpdateVersion.h"
#include "support/MessagePump.h"
#include "support/VersionServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace
{
/** What an editor does with the fetcher's reports, recorded. */
struct Lookup final : AsyncUrl::Listener
{
    explicit Lookup (ParamController& c) : controller (c) { fetcher.addListener (this); }
    ~Lookup() override { fetcher.removeListener (this); }

    void urlTextReceived (AsyncUrl* source, const juce::String&) override
    {
        reply = UpdateLookup::storeReply (controller, source->resultBytes, UpdateLookup::nowMs());
        if (reply == UpdateLookup::Reply::invalid)
            failure = UpdateLookup::invalidAnswerText();
        ++reports;
    }

    void urlFailed (AsyncUrl* source, const juce::String&) override
    {
        failure = UpdateLookup::failureText (*source);
        ++reports;
    }

    void runToEnd()
    {
        ASSERT_TRUE (UpdateLookup::start (fetcher, controller));
        // Bounded only for a lookup that never ends.
        EXPECT_TRUE (kestrum::test::pumpMessagesUntil ([&] { return ! fetcher.isThreadRunning(); }, 300000));
    }

    juce::String stored (const char* key)
    {
        juce::String value;
        controller.getSettingsValue (UpdateLookup::section, key, {}, value);
        return value;
    }

    ParamController& controller;
    AsyncUrl fetcher;
    std::optional<UpdateLookup::Reply> reply;
    juce::String failure;
    int reports = 0;
};

/** Answers one GET with a version and then white space without end, until the client hangs up
    or a bound far beyond any answer is reached; says which came first. */
class EndlessServer final : public juce::Thread
{
public:
    static constexpr juce::int64 bound = 256 * 1024 * 1024;

    EndlessServer() : juce::Thread ("test-endless-server")
    {
        listening = socket.createListener (0, "127.0.0.1");
        startThread();
    }

    ~EndlessServer() override
    {
        signalThreadShouldExit();
        socket.close();
        stopThread (5000);
    }

    juce::String address() const { return "http://127.0.0.1:" + juce::String (socket.getBoundPort()); }

    bool listening = false;
    juce::WaitableEvent finished;
    std::atomic<bool> clientHungUp { false };
    std::atomic<juce::int64> sent { 0 };

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            if (socket.waitUntilReady (true, 20) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> client (socket.waitForNextConnection());
            if (client == nullptr)
                continue;

            juce::String request;
            char c = 0;
            while (! request.endsWith ("\r\n\r\n") && client->waitUntilReady (true, 2000) == 1 && client->read (&c, 1, true) == 1)
                request += c;

            // No length: the answer ends only when the connection does.
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n1.0.9";
            std::vector<char> spaces (65536, ' ');
            bool ok = sendAll (*client, head.data(), head.size());
            while (ok && sent < bound && ! threadShouldExit())
                ok = sendAll (*client, spaces.data(), spaces.size());
            clientHungUp = ! ok;
            finished.signal();
        }
    }

    /** Without SIGPIPE: a client that hung up is an answer here, not the end of the test. */
    bool sendAll (juce::StreamingSocket& client, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto n = ::send (client.getRawSocketHandle(), data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
            data += n;
            size -= (size_t) n;
        }
        return true;
    }

    juce::StreamingSocket socket;
};

class UpdateLookupTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { juceGui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { juceGui.reset(); }
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceGui;

    void useServer (const juce::String& address)
    {
        controller.setSettingsValue (UpdateLookup::serverSection, UpdateLookup::serverKey, address);
    }

    TempHome home;
    ParamController controller { testset::make() };
};
} // namespace

TEST_F (UpdateLookupTest, AsksForTheProductAndKeepsTheVersionWithItsTime)
{
    VersionServer server (200, "1.0.9\n");
    ASSERT_TRUE (server.listening);
    useServer (server.address());
    Lookup lookup (controller);

    const auto before = UpdateLookup::nowMs();
    lookup.runToEnd();
    const auto after = UpdateLookup::nowMs();

    EXPECT_EQ (server.lastTarget(), "/api/version.php?p=VLM%20Kestrum");
    EXPECT_EQ (lookup.reply, UpdateLookup::Reply::stored);
    EXPECT_EQ (lookup.stored (UpdateLookup::versionKey), "1.0.9"); // the line feed is not kept
    const auto time = lookup.stored (UpdateLookup::timeKey).getLargeIntValue();
    EXPECT_GE (time, before);
    EXPECT_LE (time, after);
    EXPECT_EQ (UpdateVersion::compare (lookup.stored (UpdateLookup::versionKey), "1.0.8"), 1);
}

TEST_F (UpdateLookupTest, AnswersThatAreNoVersionKeepNothing)
{
    struct Case
    {
        int status;
        juce::String body;
        std::optional<UpdateLookup::Reply> reply;
        juce::String failure;
    };
    const Case cases[] = {
        { 404, "not here", {}, "http error status: 404" },
        { 500, "1.0.9", {}, "http error status: 500" },
        { 200, "", {}, "http error status: 200" },
        { 200, "Unknown product VLM Kestrum", UpdateLookup::Reply::noVersion, "" },
        { 200, "<!DOCTYPE html><html><body>Maintenance</body></html>", UpdateLookup::Reply::invalid,
          UpdateLookup::invalidAnswerText() },
        { 200, "1.0.9; rm -rf /", UpdateLookup::Reply::invalid, UpdateLookup::invalidAnswerText() },
        { 200, juce::String::repeatedString ("9.", 20) + "9", UpdateLookup::Reply::invalid,
          UpdateLookup::invalidAnswerText() },
        // Text, but white space only in some readings: a version is digits and full stops.
        { 200, juce::String::fromUTF8 ("1.0.9\xc2\xa0"), UpdateLookup::Reply::invalid, UpdateLookup::invalidAnswerText() },
    };
    // Bodies that are no text. With a zero byte, text would end there, and what came before it
    // passes as a version; bytes that are no UTF-8 a conversion reads as another version.
    using namespace std::string_literals;
    const std::string notText[] = { "2\0\0\0\0"s, "9.9.9\0<html><body>Maintenance</body></html>"s, "Unknown\0"s,
                                    "\xe9" "1.2.3", "9\xc0\xae" "9", "\xc0\xb1\xc0\xae\xc0\xb2", "1.2.3\x80" };

    controller.setSettingsValue (UpdateLookup::section, UpdateLookup::versionKey, "1.0.8");
    controller.setSettingsValue (UpdateLookup::section, UpdateLookup::timeKey, "1234");

    for (const auto& c : cases)
    {
        VersionServer server (c.status, c.body);
        ASSERT_TRUE (server.listening);
        useServer (server.address());
        Lookup lookup (controller);
        lookup.runToEnd();

        EXPECT_EQ (lookup.reports, 1) << c.body;
        EXPECT_EQ (lookup.reply, c.reply) << c.body;
        EXPECT_EQ (lookup.failure, c.failure) << c.body;
        EXPECT_EQ (lookup.stored (UpdateLookup::versionKey), "1.0.8") << c.body;
        EXPECT_EQ (lookup.stored (UpdateLookup::timeKey), "1234") << c.body;
    }
    for (const auto& body : notText)
    {
        // No JUCE assertion either: the test's logger would fail the test.
        SCOPED_TRACE (juce::String::toHexString (body.data(), (int) body.size()));
        VersionServer server (VersionServer::Answer { 200, body });
        ASSERT_TRUE (server.listening);
        useServer (server.address());
        Lookup lookup (controller);
        lookup.runToEnd();

        EXPECT_EQ (lookup.reports, 1);
        EXPECT_EQ (lookup.reply, std::nullopt) << "no text reached the lookup";
        EXPECT_EQ (lookup.failure, UpdateLookup::invalidAnswerText());
        EXPECT_EQ (lookup.stored (UpdateLookup::versionKey), "1.0.8");
        EXPECT_EQ (lookup.stored (UpdateLookup::timeKey), "1234");
    }
}

TEST_F (UpdateLookupTest, AnswersThatDoNotArriveWholeKeepNothing)
{
    using Answer = VersionServer::Answer;
    struct Case
    {
        const char* name;
        Answer answer;
        juce::String failure;
    };
    const Case cases[] = {
        { "Content-Length 5, then \"2\", then a stall", { 200, "2", 5, true }, UpdateLookup::incompleteAnswerText() },
        { "Content-Length 5, then \"2\", then closed", { 200, "2", 5 }, UpdateLookup::incompleteAnswerText() },
        { "a digit every 50 ms", { 200, "1", -1, false, 50 }, UpdateLookup::incompleteAnswerText() },
        { "a redirect without a target", { 302, "2.0" }, UpdateLookup::httpErrorText (302) },
        { "a partial content", { 206, "2.0" }, UpdateLookup::httpErrorText (206) },
    };

    const juce::String keptTime ("1234");
    controller.setSettingsValue (UpdateLookup::section, UpdateLookup::versionKey, "1.0.8");
    controller.setSettingsValue (UpdateLookup::section, UpdateLookup::timeKey, keptTime);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VersionServer server (c.answer);
        ASSERT_TRUE (server.listening);
        useServer (server.address());
        Lookup lookup (controller);
        // The stream's time-out is in whole seconds: a stall or a crawl fails one second in.
        lookup.fetcher.setConnectionTimeout (1000);
        lookup.runToEnd();

        EXPECT_EQ (lookup.reports, 1);
        EXPECT_EQ (lookup.reply, std::nullopt) << "no text reached the lookup";
        EXPECT_EQ (lookup.failure, c.failure);
        // Neither a version nor the time of a successful lookup: the status keeps telling when
        // the last whole answer came, and the next lookup runs when it always would.
        EXPECT_EQ (lookup.stored (UpdateLookup::versionKey), "1.0.8");
        EXPECT_EQ (lookup.stored (UpdateLookup::timeKey), keptTime);

        // That next lookup, on the same fetcher, takes a whole answer as usual.
        VersionServer good (200, "1.0.9\n");
        useServer (good.address());
        lookup.reply.reset();
        lookup.runToEnd();
        EXPECT_EQ (lookup.reply, UpdateLookup::Reply::stored);
        EXPECT_EQ (lookup.stored (UpdateLookup::versionKey), "1.0.9");
        controller.setSettingsValue (UpdateLookup::section, UpdateLookup::versionKey, "1.0.8");
        controller.setSettingsValue (UpdateLookup::section, UpdateLookup::timeKey, keptTime);
    }
}

TEST_F (UpdateLookupTest, AnEndlessAnswerIsReadOnlyToTheCapAndFails)
{
    // A version followed by white space without end: cut off, it is no version, however it starts.
    EndlessServer server;
    ASSERT_TRUE (server.listening);
    useServer (server.address());
    controller.setSettingsValue (UpdateLookup::section, UpdateLookup::versionKey, "1.0.8");

    Lookup lookup (controller);
    lookup.runToEnd();
    EXPECT_EQ (lookup.reports, 1);
    EXPECT_EQ (lookup.failure, UpdateLookup::invalidAnswerText());
    EXPECT_TRUE (lookup.fetcher.resultCutOff);
    EXPECT_EQ (lookup.stored (UpdateLookup::versionKey), "1.0.8");

    // The fetcher hung up after the cap instead of reading on to the server's bound.
    ASSERT_TRUE (server.finished.wait (60000));
    EXPECT_TRUE (server.clientHungUp.load());
    EXPECT_LT (server.sent.load(), EndlessServer::bound);
}

TEST_F (UpdateLookupTest, NoServerReportsStatusZero)
{
    juce::StreamingSocket s;
    s.createListener (0, "127.0.0.1");
    const auto port = s.getBoundPort();
    s.close();
    useServer ("http://127.0.0.1:" + juce::String (port));

    Lookup lookup (controller);
    lookup.runToEnd();
    EXPECT_EQ (lookup.failure, "http error status: 0");
}

TEST_F (UpdateLookupTest, TwoQuickStartsMakeOneRequest)
{
    VersionServer server (200, "1.1", 300);
    ASSERT_TRUE (server.listening);
    useServer (server.address());
    Lookup lookup (controller);

    EXPECT_TRUE (UpdateLookup::start (lookup.fetcher, controller));
    EXPECT_FALSE (UpdateLookup::start (lookup.fetcher, controller));
    EXPECT_TRUE (kestrum::test::pumpMessagesUntil ([&] { return ! lookup.fetcher.isThreadRunning(); }, 300000));

    EXPECT_EQ (server.requests.load(), 1);
    EXPECT_EQ (lookup.reports, 1);
    EXPECT_EQ (lookup.stored (UpdateLookup::versionKey), "1.1");
}

TEST_F (UpdateLookupTest, ServerAddressIsAWebAddressFromTheSettings)
{
    EXPECT_EQ (UpdateLookup::serverAddress (controller), UpdateLookup::defaultServerAddress);
    juce::String written;
    EXPECT_TRUE (controller.getSettingsValue (UpdateLookup::serverSection, UpdateLookup::serverKey, {}, written));
    EXPECT_EQ (written, UpdateLookup::defaultServerAddress) << "a missing address is written out";
    EXPECT_EQ (UpdateLookup::requestUrl (controller).toString (true),
               juce::String (UpdateLookup::defaultServerAddress) + "/api/version.php?p=VLM%20Kestrum");

    useServer ("https://updates.example.org/vlm/");
    EXPECT_EQ (UpdateLookup::serverAddress (controller), "https://updates.example.org/vlm");

    // Anything that is not a plain web address falls back to the maker's server: the fetcher
    // also reads local files.
    for (const char* refused : { "file:///etc/passwd", "/etc", "ftp://example.org", "https://", "example.org",
                                 "https://example.org/?p=other#" })
    {
        useServer (refused);
        EXPECT_EQ (UpdateLookup::serverAddress (controller), UpdateLookup::defaultServerAddress) << refused;
        juce::String kept;
        controller.getSettingsValue (UpdateLookup::serverSection, UpdateLookup::serverKey, {}, kept);
        EXPECT_EQ (kept, refused) << "the user's text is left alone";
    }
}

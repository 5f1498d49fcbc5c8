#pragma once
// A stand-in for the maker's update server on 127.0.0.1: answers every GET with one status and
// body, counts the requests and keeps the last request's path and query. It can also answer the
// way a broken or hostile server does: announce more than it sends and then stall, or drip the
// body out a byte at a time without end.
#include <juce_core/juce_core.h>

#include "support/SendAll.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>


class VersionServer final : public juce::Thread
{
public:
    struct Answer
    {
        int status = 200;
        /** Bytes as they go out, zero bytes included. */
        std::string body;
        /** Content-Length sent; negative: the body's own length. */
        int announcedLength = -1;
        /** After the body the connection is kept open and silent instead of closed. */
        bool stallAfterBody = false;
        /** Above 0: no Content-Length, and the body's bytes, over and over, one every dripMs,
            until the client hangs up. */
        int dripMs = 0;
    };

    VersionServer (int statusToSend, const juce::String& bodyToSend, int delayMs = 0)
        : VersionServer (Answer { statusToSend, bodyToSend.toStdString() }, delayMs)
    {
    }

    explicit VersionServer (Answer answerToSend, int delayMs = 0)
        : juce::Thread ("test-version-server"), answer (std::move (answerToSend)), delay (delayMs)
    {
        listening = socket.createListener (0, "127.0.0.1");
        startThread();
    }

    ~VersionServer() override
    {
        signalThreadShouldExit();
        socket.close();
        stopThread (5000);
    }

    juce::String address() const { return "http://127.0.0.1:" + juce::String (socket.getBoundPort()); }

    juce::String lastTarget() const
    {
        const std::lock_guard<std::mutex> g (mutex);
        return target;
    }

    std::atomic<int> requests { 0 };
    /** Bytes of body sent by the last drip before the client hung up. */
    std::atomic<int> dripped { 0 };
    bool listening = false;

private:
    void run() override
    {
        std::vector<std::unique_ptr<juce::StreamingSocket>> held;

        while (! threadShouldExit())
        {
            if (socket.waitUntilReady (true, 20) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> client (socket.waitForNextConnection());
            if (client == nullptr)
                continue;

            const auto request = readRequest (*client);
            {
                const std::lock_guard<std::mutex> g (mutex);
                target = request.fromFirstOccurrenceOf ("GET ", false, false).upToFirstOccurrenceOf (" ", false, false);
            }
            ++requests;
            if (delay > 0)
                wait (delay);

            const auto length = answer.announcedLength >= 0 ? answer.announcedLength : (int) answer.body.size();
            juce::String head;
            head << "HTTP/1.1 " << answer.status << " X\r\nContent-Type: text/plain\r\n";
            if (answer.dripMs <= 0)
                head << "Content-Length: " << length << "\r\n";
            head << "Connection: close\r\n\r\n";
            kestrum::test::sendAll (*client, head.toRawUTF8(), head.getNumBytesAsUTF8());

            if (answer.dripMs > 0)
                drip (*client);
            else
                kestrum::test::sendAll (*client, answer.body.data(), answer.body.size());

            if (answer.stallAfterBody)
                held.push_back (std::move (client));
        }
    }

    void drip (juce::StreamingSocket& client)
    {
        const auto* bytes = answer.body.data();
        const auto size = answer.body.size();
        dripped = 0;
        for (size_t i = 0; size > 0 && ! threadShouldExit() && kestrum::test::sendAll (client, bytes + i % size, 1); ++i)
        {
            ++dripped;
            wait (answer.dripMs);
        }
    }

    static juce::String readRequest (juce::StreamingSocket& client)
    {
        juce::String request;
        char c = 0;
        while (! request.endsWith ("\r\n\r\n") && client.waitUntilReady (true, 2000) == 1 && client.read (&c, 1, true) == 1)
            request += c;
        return request;
    }

    juce::StreamingSocket socket;
    const Answer answer;
    const int delay;
    mutable std::mutex mutex;
    juce::String target;
};

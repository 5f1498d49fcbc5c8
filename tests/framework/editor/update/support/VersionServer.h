#pragma once
// A stand-in for the maker's update server on 127.0.0.1: answers every GET with one status and
// body, counts the requests and keeps the last request's path and query.
#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

class VersionServer final : public juce::Thread
{
public:
    VersionServer (int statusToSend, juce::String bodyToSend, int delayMs = 0)
        : juce::Thread ("test-version-server"), status (statusToSend), body (std::move (bodyToSend)), delay (delayMs)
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
    bool listening = false;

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

            const auto request = readRequest (*client);
            {
                const std::lock_guard<std::mutex> g (mutex);
                target = request.fromFirstOccurrenceOf ("GET ", false, false).upToFirstOccurrenceOf (" ", false, false);
            }
            ++requests;
            if (delay > 0)
                wait (delay);

            juce::String head;
            head << "HTTP/1.1 " << status << " X\r\nContent-Type: text/plain\r\nContent-Length: "
                 << (int) body.getNumBytesAsUTF8() << "\r\nConnection: close\r\n\r\n";
            client->write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());
            client->write (body.toRawUTF8(), (int) body.getNumBytesAsUTF8());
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
    const int status;
    const juce::String body;
    const int delay;
    mutable std::mutex mutex;
    juce::String target;
};

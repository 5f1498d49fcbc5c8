#pragma once
// Sends for the tests' small HTTP servers, without SIGPIPE: a client that hung up ends an answer,
// not the test.
#include <juce_core/juce_core.h>

#include <sys/socket.h>

namespace kestrum::test
{
inline bool sendAll (juce::StreamingSocket& client, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::send (client.getRawSocketHandle(), data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t) n;
    }
    return true;
}
} // namespace kestrum::test

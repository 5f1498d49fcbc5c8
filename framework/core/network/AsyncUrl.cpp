#include "framework/core/network/AsyncUrl.h"

#include <juce_events/juce_events.h>

#include <cstring>

AsyncUrl::AsyncUrl() : juce::Thread ("url")
{
    juce::Thread::addListener (&exitWatcher);
}

AsyncUrl::~AsyncUrl()
{
    cancel();
    stopThread (-1);
    juce::Thread::removeListener (&exitWatcher);
}

void AsyncUrl::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void AsyncUrl::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

bool AsyncUrl::startRequest (int requestKind, const juce::URL& address)
{
    if (isThreadRunning())
        return false;

    kind = requestKind;
    statusCode = -1;
    cancelled = false;
    // Move-assigned from a copy: JUCE's copy assignment of an empty post-data block passes a
    // null pointer to memcpy.
    url = juce::URL (address);
    return startThread();
}

void AsyncUrl::cancel()
{
    cancelled = true;
    abortTransfer();
}

void AsyncUrl::abortTransfer()
{
    const juce::ScopedLock sl (streamLock);
    if (activeStream != nullptr)
        activeStream->cancel();
}

bool AsyncUrl::progressCallback (void* context, juce::int64 bytesSent, juce::int64 totalBytes)
{
    auto* fetcher = static_cast<AsyncUrl*> (context);
    const float progress = (float) ((double) bytesSent / (double) totalBytes);
    fetcher->callListeners ([&] (Listener& l) { l.urlProgress (fetcher, progress); });
    return ! fetcher->cancelled.load();
}

void AsyncUrl::readBody (juce::InputStream& stream, juce::MemoryBlock& body, bool withProgress, size_t limit)
{
    const auto total = stream.getTotalLength();
    char buffer[8192];

    // One byte past the limit tells a body that ends there from one that goes on.
    while (! shouldStop() && body.getSize() <= limit)
    {
        const auto wanted = juce::jmin (sizeof (buffer), limit + 1 - body.getSize());
        const int n = stream.read (buffer, (int) wanted);
        if (n <= 0)
            break;

        body.append (buffer, (size_t) n);

        if (withProgress && total > 0 && ! progressCallback (this, (juce::int64) body.getSize(), total))
            break;
    }

    resultCutOff = body.getSize() > limit;
}

bool AsyncUrl::fetch (juce::MemoryBlock& body, bool isText)
{
    if (url.isLocalFile())
    {
        auto stream = url.getLocalFile().createInputStream();
        if (stream == nullptr)
            return false;
        readBody (*stream, body, isText, isText ? maxTextBytes : maxImageBytes);
        return true;
    }

    juce::WebInputStream stream (url, false);
    stream.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (maxRedirects);

    {
        const juce::ScopedLock sl (streamLock);
        activeStream = &stream;
    }

    // A cancel that came before the stream was visible to abortTransfer.
    if (shouldStop())
        stream.cancel();

    const bool connected = stream.connect (nullptr) && ! stream.isError();

    if (isText)
        statusCode = juce::jmax (0, stream.getStatusCode());

    if (connected)
        readBody (stream, body, isText, isText ? maxTextBytes : maxImageBytes);

    const juce::ScopedLock sl (streamLock);
    activeStream = nullptr;
    return connected;
}

juce::Image AsyncUrl::decodeImage (const juce::MemoryBlock& bytes)
{
    if (bytes.getSize() <= 4)
        return {};

    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    juce::GIFImageFormat gif;

    for (juce::ImageFileFormat* format : { (juce::ImageFileFormat*) &png, (juce::ImageFileFormat*) &jpeg, (juce::ImageFileFormat*) &gif })
    {
        juce::MemoryInputStream probe (bytes, false);
        if (format->canUnderstand (probe))
        {
            juce::MemoryInputStream in (bytes, false);
            return format->decodeImage (in);
        }
    }

    return {};
}

void AsyncUrl::run()
{
    statusCode = 0;
    resultCutOff = false;

    juce::MemoryBlock body;
    juce::Image fetchedImage;

    if (kind == text)
    {
        resultText = {};
        fetch (body, true);

        if (shouldStop())
            return;

        // The text ends at its first zero byte; a cut-off answer is no text at all.
        const auto* bytes = static_cast<const char*> (body.getData());
        const auto* zero = bytes != nullptr ? static_cast<const char*> (std::memchr (bytes, 0, body.getSize())) : nullptr;
        const auto length = zero != nullptr ? (size_t) (zero - bytes) : body.getSize();
        if (! resultCutOff)
            resultText = juce::String::fromUTF8 (bytes, (int) length);
    }
    else if (kind == image)
    {
        fetch (body, false);

        if (shouldStop())
            return;

        if (! resultCutOff)
            fetchedImage = decodeImage (body);
    }
    else
    {
        return;
    }

    const juce::MessageManagerLock mml (this);
    if (! mml.lockWasGained() || cancelled.load())
        return;

    if (kind == image)
        callListeners ([&] (Listener& l) { l.urlImageReceived (this, fetchedImage); });
    else if (resultText.isEmpty() || statusCode >= 400)
        callListeners ([&] (Listener& l) { l.urlFailed (this, juce::String (statusCode)); });
    else
        callListeners ([&] (Listener& l) { l.urlTextReceived (this, resultText); });
}

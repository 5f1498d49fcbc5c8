#include "framework/core/network/AsyncUrl.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathWalk.h"
#include "framework/text/TextOfBytes.h"

#include <cstring>
#include <fcntl.h>
#include <juce_events/juce_events.h>

bool AsyncUrl::isWellFormedText (const char* bytes, size_t size)
{
    return size == 0 || isUtf8FileText (bytes, size);
}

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
    size_t used = 0;

    // One byte past the limit tells a body that ends there from one that goes on. The block
    // doubles when full and each read asks for all the room left in it: growing it by one small
    // read at a time copies the whole body again on every read wherever realloc cannot grow in
    // place, and small reads from a stream that holds more make it move what it still holds.
    while (! shouldStop() && used <= limit)
    {
        if (used == body.getSize())
            body.setSize (juce::jmin (limit + 1, juce::jmax (firstReadBytes, used * 2)));

        const int n = stream.read (static_cast<char*> (body.getData()) + used, (int) (body.getSize() - used));
        if (n <= 0)
            break;
        used += (size_t) n;

        if (withProgress && total > 0 && ! progressCallback (this, (juce::int64) used, total))
            break;
    }

    body.setSize (used);
    resultCutOff = used > limit;
}

void AsyncUrl::fetch (juce::MemoryBlock& body, bool isText)
{
    const auto limit = isText ? maxTextBytes : maxImageBytes;

    if (url.isLocalFile())
    {
        // One regular file, opened once without waiting on a pipe or following a link at its
        // name, and read through that descriptor: one byte past the limit tells a body cut off.
        mode_t kind = 0;
        const Descriptor fd (openRegularFile (pathBytes (url.getLocalFile()), O_RDONLY, kind));
        std::string bytes;
        if (fd.fd < 0)
            return;
        if (readBounded (fd.fd, (juce::int64) limit + 1, bytes) == BoundedRead::tooLarge)
        {
            resultCutOff = true;
            return;
        }
        juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
        readBody (stream, body, isText, limit);
        return;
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

    if (stream.connect (nullptr) && ! stream.isError())
        readBody (stream, body, isText, limit);

    const int status = juce::jmax (0, stream.getStatusCode());
    if (isText)
        statusCode = status;

    // A time-out, a stall or a connection closed early ends the transfer with an error; a body
    // shorter than the length the server announced is not the whole answer either.
    const auto announced = stream.getTotalLength();
    const bool whole = ! stream.isError() && (announced < 0 || announced == (juce::int64) body.getSize());
    resultIncomplete = status > 0 && ! resultCutOff && ! whole;

    const juce::ScopedLock sl (streamLock);
    activeStream = nullptr;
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
    resultIncomplete = false;
    resultNotText = false;

    juce::MemoryBlock body;
    juce::Image fetchedImage;

    if (kind == text)
    {
        resultText = {};
        resultBytes.reset();
        fetch (body, true);

        if (shouldStop())
            return;

        // Text holds no zero byte (a string made of such a body would end at the first one and
        // pass off what came before it as the whole answer) and is well-formed UTF-8: JUCE's
        // conversion reads a broken sequence over the bytes after it, so "\xe9" and "1.2.3"
        // would come out as "2.3". A cut-off, broken or binary answer is no text at all.
        const auto* bytes = static_cast<const char*> (body.getData());
        resultNotText = bytes != nullptr && ! isWellFormedText (bytes, body.getSize());
        if (! resultCutOff && ! resultIncomplete && ! resultNotText)
            resultText = textOfBytes (bytes, body.getSize());
        // Swapped, not copied: JUCE copies an empty block through a null pointer.
        if (! resultCutOff && ! resultIncomplete)
            resultBytes.swapWith (body);
    }
    else if (kind == image)
    {
        fetch (body, false);

        if (shouldStop())
            return;

        if (! resultCutOff && ! resultIncomplete)
            fetchedImage = decodeImage (body);
    }
    else
    {
        return;
    }

    const juce::MessageManagerLock mml (this);
    if (! mml.lockWasGained() || cancelled.load())
        return;

    // Only 200 is the whole answer to a plain GET: other statuses carry no body (204), part of
    // one (206), a redirect that was not followed (3xx) or an error.
    if (kind == image)
        callListeners ([&] (Listener& l) { l.urlImageReceived (this, fetchedImage); });
    else if (resultText.isEmpty() || statusCode != okStatus)
        callListeners ([&] (Listener& l) { l.urlFailed (this, juce::String (statusCode)); });
    else
        callListeners ([&] (Listener& l) { l.urlTextReceived (this, resultText); });
}

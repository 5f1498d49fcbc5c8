#include "framework/core/processor/DataInterface.h"

namespace
{
constexpr int audioStartWaitMs = 10;
constexpr int audioServeWaitMs = 1000;
constexpr int controlSendAttempts = 100;
} // namespace

DataInterface::DataInterface (const juce::CriticalSection& lock, Source& dataSource)
    : callbackLock (lock), source (dataSource), values ((size_t) numIds)
{
    for (auto& flag : requestFlags)
        flag.store (0);
}

void DataInterface::requestValue (int id)
{
    if (! isValidId (id))
        return;

    updatedBits.fetch_and (~(juce::uint64 (1) << id));
    requestFlags[(size_t) id].exchange (1);
}

bool DataInterface::isValueUpdated (int id) const noexcept
{
    return isValidId (id) && (updatedBits.load() & (juce::uint64 (1) << id)) != 0;
}

juce::var DataInterface::getCachedValue (int id) const
{
    return isValidId (id) ? values[(size_t) id] : juce::var();
}

void DataInterface::getCachedArrayAsDoubles (int id, std::vector<double>& out) const
{
    const auto* array = isValidId (id) ? values[(size_t) id].getArray() : nullptr;

    if (array == nullptr)
    {
        out.clear();
        return;
    }

    out.resize ((size_t) array->size());

    for (int k = 0; k < array->size(); ++k)
    {
        const auto& element = array->getReference (k);
        const bool isNumber = element.isInt() || element.isInt64() || element.isDouble();
        out[(size_t) k] = isNumber ? (double) element : 0.0;
    }
}

bool DataInterface::takeRequest (int id) noexcept
{
    juce::int32 expected = 1;
    return requestFlags[(size_t) id].compare_exchange_strong (expected, 0);
}

void DataInterface::store (int id, juce::var value)
{
    // A void answer consumes the request but keeps the last value the editor has.
    if (value.isVoid())
        return;

    // Swaps only: no reference is dropped here. One serve takes each request once, and the
    // message thread empties the slot after every round, so the slot is free.
    auto& replaced = replacedValues[(size_t) id];
    jassert (replaced.isVoid());
    replaced.swapWith (values[(size_t) id]);
    values[(size_t) id].swapWith (value);
    updatedBits.fetch_or (juce::uint64 (1) << id);
}

void DataInterface::releaseReplacedValues()
{
    for (auto& replaced : replacedValues)
        replaced = juce::var();
}

void DataInterface::servePendingRequests()
{
    for (int id = 0; id < numIds; ++id)
    {
        if (! takeRequest (id))
            continue;

        if (! source.isCapturedId (id))
            store (id, source.getData (id));
        else if (source.captureData (id))
            capturedBits.fetch_or (juce::uint64 (1) << id);
    }
}

void DataInterface::buildCapturedValues()
{
    const auto captured = capturedBits.exchange (0);

    for (int id = 0; id < numIds; ++id)
        if ((captured & (juce::uint64 (1) << id)) != 0)
            store (id, source.buildCapturedData (id));
}

void DataInterface::updateRequestedValues()
{
    if (remoteConnection != nullptr)
    {
        receiveRemoteReplies();
        return;
    }

    bool anyRequested = false;
    for (auto& flag : requestFlags)
        anyRequested = anyRequested || flag.load() != 0;

    if (! anyRequested)
        return;

    if (callbackLock.tryEnter())
    {
        servePendingRequests();
        callbackLock.exit();
        buildCapturedValues();
        releaseReplacedValues();
        return;
    }

    // Signals left from an earlier, timed-out wait must not end this one: only a serve that
    // starts after the flag is raised may.
    requestsStarted.reset();
    requestsServed.reset();
    waitingForAudioThread.store (true);
    clock->wait (requestsStarted, audioStartWaitMs);

    // The flag is a claim: whoever lowers it serves this round. Lowering it here means the audio
    // thread never took it, and no serve of its own can start afterwards.
    if (waitingForAudioThread.exchange (false))
    {
        const juce::ScopedLock sl (callbackLock);
        servePendingRequests();
    }
    else if (! clock->wait (requestsServed, audioServeWaitMs))
    {
        // The audio thread serves inside its block: once the block lets go of the lock, the
        // serve is over.
        const juce::ScopedLock sl (callbackLock);
    }

    buildCapturedValues();
    releaseReplacedValues();
}

void DataInterface::serveRequestsFromAudioThread()
{
    // Only a waiting editor is served: a chunk that saw the flag late must not store anything
    // while the editor reads its cache or sets its next requests.
    if (! waitingForAudioThread.exchange (false))
        return;

    requestsStarted.signal();
    servePendingRequests();
    requestsServed.signal();
}

bool DataInterface::readId (const juce::var& v, int& id)
{
    if (! (v.isInt() || v.isInt64()))
        return false;

    const auto wide = (juce::int64) v;
    if (wide < 0 || wide >= numIds)
        return false;

    id = (int) wide;
    return true;
}

void DataInterface::receiveRemoteReplies()
{
    int code = 0;
    juce::var payload;

    if (! remoteConnection->receive (code, payload) || code != replyCode)
        return;

    const auto* pairs = payload.getArray();
    if (pairs == nullptr)
        return;

    const juce::ScopedLock sl (valuesMutex);

    for (int i = 0; i + 1 < pairs->size(); i += 2)
    {
        int id = 0;
        if (readId (pairs->getReference (i), id) && takeRequest (id))
            store (id, pairs->getReference (i + 1));
    }

    releaseReplacedValues();
}

bool DataInterface::handleMessage (int& code, juce::var& payload)
{
    const auto* elements = payload.getArray();
    if (elements == nullptr)
        return false;

    if (code == requestCode)
    {
        juce::Array<juce::var> reply;

        for (const auto& element : *elements)
        {
            int id = 0;
            if (readId (element, id))
            {
                reply.add (id);
                reply.add (source.getData (id));
            }
        }

        code = replyCode;
        payload = juce::var (std::move (reply));
        return true;
    }

    int id = 0;
    if (code == controlCode && elements->size() == 2 && readId (elements->getReference (0), id))
    {
        source.setData (id, elements->getReference (1));
        code = 0;
        payload = juce::var();
        return true;
    }

    return false;
}

bool DataInterface::sendPendingRequests()
{
    if (remoteConnection == nullptr)
        return false;

    juce::Array<juce::var> ids;
    for (int id = 0; id < numIds; ++id)
        if (requestFlags[(size_t) id].load() != 0)
            ids.add (id);

    return ! ids.isEmpty() && remoteConnection->send (requestCode, juce::var (std::move (ids)));
}

bool DataInterface::sendControlValue (int id, const juce::var& value)
{
    if (remoteConnection == nullptr)
        return false;

    const juce::var message (juce::Array<juce::var> { id, value });

    for (int attempt = 0; attempt < controlSendAttempts; ++attempt)
    {
        if (remoteConnection->send (controlCode, message))
            return true;

        // Keep taking replies in while the connection is busy, so it can drain.
        juce::Thread::sleep (1);
        updateRequestedValues();
    }

    return false;
}

#include "framework/core/processor/LatencyAsyncUpdater.h"

#include "framework/core/processor/VelmoraLabsAudioProcessor.h"

LatencyAsyncUpdater::LatencyAsyncUpdater (VelmoraLabsAudioProcessor& owner) : processor (owner)
{
}

LatencyAsyncUpdater::~LatencyAsyncUpdater()
{
    cancelPendingUpdate();
}

void LatencyAsyncUpdater::handleAsyncUpdate()
{
    // setLatencySamples tells every listener, last first, only when the latency really changes.
    processor.setLatencySamples (processor.pendingLatency.load());
}

#pragma once
// Reports the latency the product set last to the host from the message thread.
#include <juce_events/juce_events.h>

class VelmoraLabsAudioProcessor;

class LatencyAsyncUpdater : public juce::AsyncUpdater
{
public:
    explicit LatencyAsyncUpdater (VelmoraLabsAudioProcessor& processor);
    ~LatencyAsyncUpdater() override;

    /** When the host-visible latency differs from the processor's pendingLatency, stores it and
        tells the processor's listeners, last first. */
    void handleAsyncUpdate() override;

private:
    VelmoraLabsAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (LatencyAsyncUpdater)
};

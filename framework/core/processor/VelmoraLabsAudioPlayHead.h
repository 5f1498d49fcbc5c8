#pragma once
// The play head the processor shows to its own code in place of the host's. It forwards the
// position to the host's play head and, inside REAPER, drives REAPER's transport.
//
// One wrapper lives as long as its processor; a new host play head only replaces the pointer it
// forwards to, so an audio thread that is inside the wrapper never meets freed memory.
#include "framework/core/processor/VelmoraLabsAudioProcessor.h"

class VelmoraLabsAudioProcessor::VelmoraLabsAudioPlayHead : public juce::AudioPlayHead
{
public:
    VelmoraLabsAudioPlayHead (VelmoraLabsAudioProcessor& processor, juce::AudioPlayHead* hostPlayHead);

    /** The play head to forward to; null when the host gave none. */
    void setHostPlayHead (juce::AudioPlayHead* newHostPlayHead) noexcept { hostPlayHead.store (newHostPlayHead); }
    juce::AudioPlayHead* getHostPlayHead() const noexcept { return hostPlayHead.load(); }

    /** The host's position, or nothing when there is no host play head. */
    juce::Optional<PositionInfo> getPosition() const override;
    /** True inside REAPER. */
    bool canControlTransport() override;
    void transportPlay (bool shouldStartPlaying) override;
    void transportRecord (bool shouldStartRecording) override;
    void transportRewind() override;
    /** Moves REAPER's edit cursor (and the view and playback with it). */
    virtual void setTransportPosition (double seconds);

private:
    VelmoraLabsAudioProcessor& processor;
    std::atomic<juce::AudioPlayHead*> hostPlayHead;

    JUCE_DECLARE_NON_COPYABLE (VelmoraLabsAudioPlayHead)
};

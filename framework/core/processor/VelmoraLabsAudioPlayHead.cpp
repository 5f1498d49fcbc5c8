/*
 * Forwards position queries to whichever host play head is stored at that moment. When the
 * processor has REAPER extensions, transport requests become calls into the process-wide REAPER
 * function table. Each transport call does nothing outside REAPER or when a function it needs is
 * missing from the table.
 */
#include "framework/core/processor/VelmoraLabsAudioPlayHead.h"

#include "platform/reaper/ReaperFunctionTable.h"

using PlayHead = VelmoraLabsAudioProcessor::VelmoraLabsAudioPlayHead;

PlayHead::VelmoraLabsAudioPlayHead (VelmoraLabsAudioProcessor& owner, juce::AudioPlayHead* host)
    : processor (owner), hostPlayHead (host)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> PlayHead::getPosition() const
{
    // The pointer is loaded once per call, so a play head swapped in by setHostPlayHead is used
    // from the next call on.
    if (auto* host = hostPlayHead.load())
        return host->getPosition();
    return {};
}

bool PlayHead::canControlTransport()
{
    return processor.getReaperExtensions() != nullptr;
}

void PlayHead::transportPlay (bool shouldStartPlaying)
{
    const auto& api = reaper::ReaperFunctionTable::get();
    // Both play and stop must be present even though only one is called, so the switch works in
    // both directions or not at all.
    if (canControlTransport() && api.OnPlayButton != nullptr && api.OnStopButton != nullptr)
        shouldStartPlaying ? api.OnPlayButton() : api.OnStopButton();
}

void PlayHead::transportRecord (bool shouldStartRecording)
{
    const auto& api = reaper::ReaperFunctionTable::get();
    if (canControlTransport() && api.CSurf_OnRecord != nullptr && api.CSurf_OnStop != nullptr)
        shouldStartRecording ? api.CSurf_OnRecord() : api.CSurf_OnStop();
}

void PlayHead::transportRewind()
{
    const auto& api = reaper::ReaperFunctionTable::get();
    if (canControlTransport() && api.CSurf_GoStart != nullptr)
        api.CSurf_GoStart();
}

void PlayHead::setTransportPosition (double seconds)
{
    const auto& api = reaper::ReaperFunctionTable::get();
    if (canControlTransport() && api.SetEditCurPos != nullptr)
        api.SetEditCurPos (seconds, true, true);
}

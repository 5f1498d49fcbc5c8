// Parameter-change dispatch: the rotating poll on the audio thread, the idle dispatch, edits
// from the editor and what the host is told of them.
#include "framework/core/processor/VelmoraLabsAudioProcessor.h"

#include "framework/core/processor/SameValue.h"
#include "framework/core/processor/VelmoraLabsAudioProcessorParameter.h"
#include "framework/core/undo/UndoMerging.h"
#include "platform/reaper/ReaperFunctionTable.h"

namespace
{
// The rotating poll moves on by one parameter for every 32 frames processed. With 512-frame chunks
// it lands 16 indices further each call, but it dispatches only the one index it lands on.
constexpr int framesPerPoll = 32;
// Keeps the frame counter well inside int range. Once it passes this limit it restarts at 0, so
// the poll jumps back to index 0 once in that long run.
constexpr int frameCounterLimit = 1000000000;
// A later pass picks up parameters that were marked again while an earlier pass ran. The sweeps
// stop at three passes, at the limit, or after a pass that dispatched nothing.
constexpr int maxIdlePasses = 3;
} // namespace

// The dirtyProcessor bit is the only gate, so a parameter that is not marked costs just the test.
// The return value lets the idle sweep count real dispatches against its limit.
bool VelmoraLabsAudioProcessor::dispatchParameter (int index)
{
    // Cleared before the call, so a value change that lands while the product recomputes stays
    // pending instead of being wiped by a clear afterwards.
    if (! parameterAt (index).testAndClearDirty (Parameter::dirtyProcessor))
        return false;

    // The product's recompute. It is pure virtual, so each product supplies it, and every caller
    // here reaches it with the callback lock held.
    parameterChanged (index);
    return true;
}

void VelmoraLabsAudioProcessor::dispatchParameterChanges (int numFrames)
{
    // Meta parameters are checked on every chunk, without waiting for their turn in the rotation.
    for (auto index : metaParameterIndices)
        dispatchParameter (index);

    // Example: after chunks of 512, 512 and 256 frames the counter is 1280.
    dispatchFrameCounter += numFrames;
    if (dispatchFrameCounter > frameCounterLimit)
        dispatchFrameCounter = 0;

    // Example: counter 1280 with 30 parameters gives (1280 / 32) % 30 = 40 % 30 = 10. With no
    // parameters the modulo is skipped, avoiding a division by zero.
    if (const int count = getParameterCount(); count > 0)
        dispatchParameter ((dispatchFrameCounter / framesPerPoll) % count);

    // Requests waiting on the audio thread are served after this chunk's parameter work.
    if (isWaitingForAudioThread())
        serveRequestsFromAudioThread();
}

// Meant for a caller that already holds the callback lock; tryDispatchIdle provides it from the
// message thread.
void VelmoraLabsAudioProcessor::dispatchPendingParameterChangesIdle()
{
    // With a remote connection nothing is dispatched here and changeOriginFlags keeps its bits.
    if (getRemoteConnection() != nullptr)
        return;

    // The caller's floating-point mode is its own: ours holds only while the engine is changed.
    const juce::ScopedNoDenormals noDenormals;

    for (auto index : metaParameterIndices)
        dispatchParameter (index);

    const int count = getParameterCount();
    const int blockSize = getBlockSize();
    // Example: a block size of 512 allows 16 dispatches per call. A block size of 16, or 0, is
    // below framesPerPoll, so every parameter is allowed.
    int limit = blockSize < framesPerPoll ? count : blockSize / framesPerPoll;

    // While no audio runs the limit is raised to cover every parameter, never lowered.
    bool audioStopped = ! prepared;
    // Inside REAPER the host's own running state decides instead of prepared. When Audio_IsRunning
    // is absent, audio counts as running.
    if (reaperExtensions != nullptr)
    {
        const auto& api = reaper::ReaperFunctionTable::get();
        audioStopped = api.Audio_IsRunning != nullptr && api.Audio_IsRunning() == 0;
    }
    if (audioStopped)
        limit = juce::jmax (limit, count);

    int dispatched = 0;
    for (int pass = 0; pass < maxIdlePasses && dispatched < limit; ++pass)
    {
        bool any = false;
        for (int i = 0; i < count && dispatched < limit; ++i)
        {
            if (dispatchParameter (i))
            {
                ++dispatched;
                any = true;
            }
        }

        if (! any)
            break;
    }

    // Editor origin bits set by setParameterFromEditor are dropped after every idle call, even one
    // that dispatched nothing.
    paramController.changeOriginFlags = 0;
}

// A try-lock, so the message thread never waits on the audio thread. While the audio callback
// holds the lock nothing happens here, and the pending changes are left for the audio thread's
// poll.
void VelmoraLabsAudioProcessor::tryDispatchIdle()
{
    const juce::ScopedTryLock tl (getCallbackLock());
    if (tl.isLocked())
        dispatchPendingParameterChangesIdle();
}

juce::uint32 VelmoraLabsAudioProcessor::undoClockMilliseconds() const
{
    return juce::Time::getMillisecondCounter();
}

// Order matters: undo and the value are set under the controller mutex, then dispatched, then the
// host's listeners get the value. Only then is dirtyHost cleared, so reportParameterChangesToHost
// does not send the same value again.
void VelmoraLabsAudioProcessor::setParameterFromEditor (int index, float value)
{
    const int count = getParameterCount();
    {
        const juce::ScopedLock sl (paramController.mutex);

        if (index >= 0 && index < count)
        {
            auto& parameter = parameterAt (index);

            // Nothing is recorded while a gesture is open on this index, while recording is off,
            // or for a flagNoUndo parameter.
            if (! paramController.isGestureOpen (index) && paramController.undoRecording
                && (parameter.getFlags() & Parameter::flagNoUndo) == 0)
            {
                const float current = parameter.getNormalisedValue();
                // sameValue treats NaN as changed, so a NaN on either side still reaches the undo
                // history. undoChanged is raised only when recordValueChange reports that the
                // history changed.
                if (! sameValue (current, value)
                    && UndoMerging::recordValueChange (paramController.history, index, current, undoClockMilliseconds()))
                    paramController.undoChanged = true;
            }

            parameter.setNormalisedValue (value, true, Parameter::dirtyValueChange);
            paramController.abEqual = false;
            paramController.presetModified = true;
            paramController.changeOriginFlags |= ParamController::originEditor;
        }
    }

    // With a remote connection the change is left pending, as the idle dispatch would return at
    // once anyway.
    if (getRemoteConnection() == nullptr)
        tryDispatchIdle();

    if (index >= 0 && index < (int) parameterAdapters.size())
        sendParamChangeMessageToListeners (index, value);

    parameterAt (index).clearDirty (Parameter::dirtyHost);
}

void VelmoraLabsAudioProcessor::notifyHostOfParameterChanges()
{
    {
        // Meta parameters are dispatched under the lock; the host report that follows runs without
        // it.
        const juce::ScopedLock sl (getCallbackLock());
        for (auto index : metaParameterIndices)
            dispatchParameter (index);
    }

    reportParameterChangesToHost();
}

void VelmoraLabsAudioProcessor::reportParameterChangesToHost()
{
    // The adapter's value is what the host shows: for the bypass it includes the host's own switch.
    for (int i = 0; i < getParameterCount(); ++i)
        if (parameterAt (i).testAndClearDirty (Parameter::dirtyHost) && i < (int) parameterAdapters.size())
            sendParamChangeMessageToListeners (i, parameterAdapters[(size_t) i]->getValue());
}

// Indices without an adapter are ignored, for both begin and end.
void VelmoraLabsAudioProcessor::beginParameterChangeGesture (int index)
{
    if (index >= 0 && index < (int) parameterAdapters.size())
        parameterAdapters[(size_t) index]->beginChangeGesture();
}

void VelmoraLabsAudioProcessor::endParameterChangeGesture (int index)
{
    if (index >= 0 && index < (int) parameterAdapters.size())
        parameterAdapters[(size_t) index]->endChangeGesture();
}

void VelmoraLabsAudioProcessor::updateHostDisplayIfIdle()
{
    tryDispatchIdle();
    updateHostDisplay();
}

#pragma once
#include <juce_events/juce_events.h>

class VelmoraLabsEditor;

/**
    An editor's tick: a plain thread that sleeps for the frame interval, posts one message to
    the message thread and waits until it has been handled before it sleeps again. A busy
    message thread so slows the ticks down instead of flooding its queue, and the ticks of
    several editors in one process are spread apart (EditorRegistry::lastTickTime).

    The thread touches nothing of the editor: all editor work happens in the message's callback,
    on the message thread, and only while the editor is registered.
*/
class EditorTickThread : public juce::Thread
{
public:
    /** How long the thread waits for one tick to be handled: slices of 10 ms. */
    static constexpr int acknowledgeSlices = 50;
    static constexpr int acknowledgeSliceMs = 10;
    /** The extra wait that keeps a post apart from another editor's tick. */
    static constexpr int spreadMs = 2;

    EditorTickThread() : juce::Thread (juce::String()) {}

    void run() override;

    // Written on the message thread while the thread is stopped.
    VelmoraLabsEditor* editor = nullptr;
    juce::uint64 editorSerial = 0;
    int intervalMs = 0;

    JUCE_DECLARE_NON_COPYABLE (EditorTickThread)
};

/** One tick, posted by an EditorTickThread. Reference counted: the thread and the message queue
    each hold it, and whichever lets go last deletes it. */
class EditorTickMessage : public juce::MessageManager::MessageBase
{
public:
    EditorTickMessage (VelmoraLabsEditor* e, juce::uint64 serial) : editor (e), editorSerial (serial) {}

    /** Ticks the editor when it is still live, then signals handled in any case. */
    void messageCallback() override;

    /** Never dereferenced unless it is found live in the editor registry. */
    VelmoraLabsEditor* const editor;
    const juce::uint64 editorSerial;
    juce::WaitableEvent handled; // auto-reset
};

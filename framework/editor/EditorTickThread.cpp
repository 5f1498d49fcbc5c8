#include "framework/editor/EditorTickThread.h"

#include "framework/editor/EditorRegistry.h"

void EditorTickThread::run()
{
    while (! threadShouldExit())
    {
        wait (intervalMs);
        if (threadShouldExit())
            return;

        // Another editor's tick was acknowledged this very millisecond or the one before: let
        // the message thread breathe once before this one posts.
        const auto now = juce::Time::getMillisecondCounter();
        const auto last = EditorRegistry::lastTickTime.load();
        if (last == now || last + 1 == now)
            wait (spreadMs);
        if (threadShouldExit())
            return;

        // Without a message manager (or while it shuts down) the post is dropped and nothing
        // signals: the wait below then simply runs out.
        juce::ReferenceCountedObjectPtr<EditorTickMessage> message (new EditorTickMessage (editor, editorSerial));
        message->post();

        for (int slice = 0; slice < acknowledgeSlices; ++slice)
            if (message->handled.wait (acknowledgeSliceMs) || threadShouldExit())
                break;

        if (threadShouldExit())
            return;

        EditorRegistry::lastTickTime.exchange (juce::Time::getMillisecondCounter());
    }
}

void EditorTickMessage::messageCallback()
{
    EditorRegistry::tick (editor, editorSerial);
    handled.signal();
}

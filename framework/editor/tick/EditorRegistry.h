#pragma once
#include <juce_core/juce_core.h>

#include <atomic>

class VelmoraLabsEditor;

/**
    The process-wide set of live editors. A tick message can outlive its editor, so it reaches
    the editor only through here: a message runs its tick only while the editor it was made for
    is still registered.

    Each registration gets a serial number of its own, and a message carries the serial of the
    editor it was made for: a stale message never ticks a newer editor that happens to sit at the
    address of a destroyed one.
*/
namespace EditorRegistry
{
/** Message thread: registers a live editor and returns its serial. */
juce::uint64 add (VelmoraLabsEditor& editor);

/** Message thread: the editor is no longer live; its queued ticks will only be acknowledged. */
void remove (VelmoraLabsEditor& editor);

/** The serial the editor was registered with; 0 when it is not registered. */
juce::uint64 serialOf (const VelmoraLabsEditor* editor);

bool isLive (const VelmoraLabsEditor* editor, juce::uint64 serial);

/** Message thread: runs the editor's tick when it is still live, counting it in the editor's
    busyCount. The lock is never held while the tick runs. Returns whether the editor ticked. */
bool tick (VelmoraLabsEditor* editor, juce::uint64 serial);

/** Number of live editors in the process. */
int size();

/** The millisecond counter at the most recent tick acknowledged (or given up on) by any editor's
    tick thread; it keeps the posts of different editors apart. */
extern std::atomic<juce::uint32> lastTickTime;
} // namespace EditorRegistry

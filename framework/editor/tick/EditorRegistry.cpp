#include "framework/editor/tick/EditorRegistry.h"

#include "framework/editor/base/VelmoraLabsEditor.h"

#include <map>

namespace EditorRegistry
{
std::atomic<juce::uint32> lastTickTime { 0 };

namespace
{
// Built by the unit's static initialiser, before any editor exists; gone at unload.
juce::CriticalSection registryLock;
std::map<const VelmoraLabsEditor*, juce::uint64> registry; // ordered by address
juce::uint64 lastSerial = 0;

bool isLiveLocked (const VelmoraLabsEditor* editor, juce::uint64 serial)
{
    const auto found = registry.find (editor);
    return found != registry.end() && found->second == serial;
}
} // namespace

juce::uint64 add (VelmoraLabsEditor& editor)
{
    const juce::ScopedLock sl (registryLock);
    auto& serial = registry[&editor];
    if (serial == 0)
        serial = ++lastSerial;
    return serial;
}

void remove (VelmoraLabsEditor& editor)
{
    const juce::ScopedLock sl (registryLock);
    registry.erase (&editor);
}

juce::uint64 serialOf (const VelmoraLabsEditor* editor)
{
    const juce::ScopedLock sl (registryLock);
    const auto found = registry.find (editor);
    return found != registry.end() ? found->second : 0;
}

bool isLive (const VelmoraLabsEditor* editor, juce::uint64 serial)
{
    const juce::ScopedLock sl (registryLock);
    return isLiveLocked (editor, serial);
}

bool tick (VelmoraLabsEditor* editor, juce::uint64 serial)
{
    {
        const juce::ScopedLock sl (registryLock);
        if (serial == 0 || ! isLiveLocked (editor, serial))
            return false;
        ++editor->busyCount;
    }

    editor->timerThreadCallback();

    // An editor removed during its own tick may be gone by now: its count is not touched.
    const juce::ScopedLock sl (registryLock);
    if (isLiveLocked (editor, serial))
        --editor->busyCount;
    return true;
}

int size()
{
    const juce::ScopedLock sl (registryLock);
    return (int) registry.size();
}
} // namespace EditorRegistry

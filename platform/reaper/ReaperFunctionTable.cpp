/*
 * Keeps one process-wide table and an atomic flag. load fills the table through a caller-supplied
 * name lookup and then sets the flag; unload resets both; get hands out the table for calls. The
 * flag is atomic, but the table's entries are plain function pointers written without any lock.
 */
#include "platform/reaper/ReaperFunctionTable.h"

#include <atomic>

namespace reaper
{
namespace
{
ReaperFunctionTable table;
std::atomic<bool> loaded { false };

template <typename Function>
void lookUp (Function& entry, const char* name, const std::function<void* (const char*)>& getFunction)
{
    // Casts the void* from the lookup to the entry's pointer type, so a null answer leaves the
    // entry null.
    entry = reinterpret_cast<Function> (getFunction (name));
}
} // namespace

void ReaperFunctionTable::performInit (const std::function<void* (const char* name)>& getFunction)
{
    // Each string is the exported name REAPER is asked for; it must match the entry it fills.
    lookUp (GetTakeName, "GetTakeName", getFunction);
    lookUp (GetSetMediaTrackInfo_String, "GetSetMediaTrackInfo_String", getFunction);
    lookUp (GetCursorPosition, "GetCursorPosition", getFunction);
    lookUp (Audio_IsRunning, "Audio_IsRunning", getFunction);
    lookUp (OnPlayButton, "OnPlayButton", getFunction);
    lookUp (OnStopButton, "OnStopButton", getFunction);
    lookUp (CSurf_OnRecord, "CSurf_OnRecord", getFunction);
    lookUp (CSurf_OnStop, "CSurf_OnStop", getFunction);
    lookUp (CSurf_GoStart, "CSurf_GoStart", getFunction);
    lookUp (SetEditCurPos, "SetEditCurPos", getFunction);
}

ReaperFunctionTable& ReaperFunctionTable::get()
{
    return table;
}

bool ReaperFunctionTable::isLoaded()
{
    return loaded.load();
}

void ReaperFunctionTable::load (const std::function<void* (const char* name)>& getFunction)
{
    table.performInit (getFunction);
    // Stored after every entry is written, so a thread that reads isLoaded as true also sees the
    // filled entries.
    loaded = true;
}

void ReaperFunctionTable::unload()
{
    // A default-constructed table sets every entry back to null.
    table = ReaperFunctionTable {};
    loaded = false;
}
} // namespace reaper

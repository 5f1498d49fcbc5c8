#pragma once
// The process-wide table of the REAPER API functions the framework calls, looked up by name.
// It is loaded once per process, through the first REAPER extension attached, and shared by
// every instance from then on.
#include <functional>

namespace reaper
{
struct MediaTrack;
struct MediaItem_Take;

struct ReaperFunctionTable
{
    const char* (*GetTakeName) (MediaItem_Take* take) = nullptr;
    bool (*GetSetMediaTrackInfo_String) (MediaTrack* track, const char* parameterName, char* buffer, bool setNewValue) = nullptr;
    double (*GetCursorPosition)() = nullptr;
    int (*Audio_IsRunning)() = nullptr;
    void (*OnPlayButton)() = nullptr;
    void (*OnStopButton)() = nullptr;
    void (*CSurf_OnRecord)() = nullptr;
    void (*CSurf_OnStop)() = nullptr;
    void (*CSurf_GoStart)() = nullptr;
    void (*SetEditCurPos) (double time, bool moveView, bool seekPlay) = nullptr;

    /** Fills every entry by asking getFunction for its name; a name it does not know stays
        empty. */
    void performInit (const std::function<void* (const char* name)>& getFunction);

    /** The table of this process. */
    static ReaperFunctionTable& get();
    /** True once performInit ran on the process-wide table. */
    static bool isLoaded();
    /** Loads the process-wide table and marks it loaded. */
    static void load (const std::function<void* (const char* name)>& getFunction);
    /** Empties the process-wide table and marks it not loaded, as when the bundle is loaded
        afresh; a test that plays several hosts in one process starts each from here. */
    static void unload();
};
} // namespace reaper

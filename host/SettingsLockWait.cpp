#include "SettingsLockWait.h"

#include <atomic>
#include <cstring>
#include <iostream>
#include <mutex>
#include <utility>

namespace
{
struct Waits
{
    std::mutex lock;
    std::ostream* said = &std::cerr;
    bool told = false;
    bool editorClosed = false;
    bool toldAfterClose = false;
    std::string gaveUpOn;
    int gaveUpAfter = 0;
    bool gaveUpOnEditorsChange = false;
};

Waits& waits()
{
    static Waits w;
    return w;
}
} // namespace

void settingsLockWait::report (void*, const char* lockFile, int gaveUpAfterSeconds)
{
    auto& w = waits();
    const std::lock_guard<std::mutex> guard (w.lock);
    const std::string file (lockFile, strnlen (lockFile, 4096));
    if (gaveUpAfterSeconds != 0)
    {
        if (w.gaveUpOn.empty())
        {
            w.gaveUpOn = file;
            w.gaveUpAfter = gaveUpAfterSeconds;
            // Told once the editor has closed: the change it left waiting, which its window said
            // was not saved where the hold outlasted the wait while it was open.
            w.gaveUpOnEditorsChange = w.editorClosed;
        }
        return;
    }
    if (w.editorClosed)
    {
        // Only a change still waiting keeps the bundle's work going past the editor: the one
        // reason the program does not end yet.
        if (! std::exchange (w.toldAfterClose, true))
            *w.said << "kestrum-host: waiting for the plug-in's work in progress to end: a change waits for the settings lock '"
                    << shownPath (file) << "', which another process holds" << std::endl;
        return;
    }
    // Once in the run: a second wait is the same news.
    if (std::exchange (w.told, true))
        return;
    *w.said << "kestrum-host: waiting for the settings lock '" << shownPath (file) << "', which another process holds" << std::endl;
}

void settingsLockWait::editorClosed()
{
    auto& w = waits();
    const std::lock_guard<std::mutex> guard (w.lock);
    w.editorClosed = true;
}

void settingsLockWait::sayOn (std::ostream& stream)
{
    auto& w = waits();
    const std::lock_guard<std::mutex> guard (w.lock);
    w.said = &stream;
}

ShownText settingsLockWait::error()
{
    auto& w = waits();
    const std::lock_guard<std::mutex> guard (w.lock);
    if (w.gaveUpOn.empty())
        return {};
    return "the plug-in could not take its settings lock '" + shownPath (w.gaveUpOn) + "': another process held it for more than "
         + ShownText::number (w.gaveUpAfter) + " seconds, so "
         + (w.gaveUpOnEditorsChange ? ShownText ("the settings changed in the editor while it held it were not saved") : ShownText ("nothing was written"));
}

#pragma once
// What kestrum-host says of the plug-in's waits for its settings lock while another process holds
// it: the plug-in tells the host (through the bundle's lock-wait reporter), and the host says
// which file it waits for once, and makes a wait the plug-in gave up an error of the command, as
// nothing the plug-in would have saved was saved.
#include "framework/text/ShownText.h"

#include <ostream>

namespace settingsLockWait
{
/** The reporter the bundle calls (aax::acf::LockWaitReporter). */
void report (void* context, const char* lockFile, int gaveUpAfterSeconds);

/** The editor's window and its instance are gone: a wait told from now on is a change the
    editor left that waits for the lock, and holds up the program's end; it is said as such, once.
    A run with no change waiting says nothing of the plug-in's leftover work. */
void editorClosed();

/** Where the wait is said: standard error, or whichever stream a command says things on. */
void sayOn (std::ostream& stream);

/** The error of a command during which the plug-in gave up a wait for its settings lock, and so
    lost what waited: the editor's settings changed while another process held it, where that was
    what waited as the editor closed; empty while nothing was lost. Asked before a command prints
    or puts anything in place. */
ShownText error();
} // namespace settingsLockWait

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

/** Where the wait is said: standard error, or whichever stream a command says things on. */
void sayOn (std::ostream& stream);

/** The error of a command during which the plug-in gave up a wait for its settings lock;
    empty while it has not. Asked before a command prints or puts anything in place. */
ShownText error();
} // namespace settingsLockWait

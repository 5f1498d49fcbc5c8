#pragma once
// Programs this one starts (the desktop's launcher, the privilege helper): each started without a
// shell, from arguments made before it forks, with no descriptor of ours but the standard three
// left open across exec (every descriptor the unit opens is closed on exec).
#include <string>
#include <vector>

/** Starts args[0] (a whole path from "/", or a bare name found by programInPath: a relative
    folder of PATH is never searched), with args as its arguments. With wait, waits for it
    and returns its exit status (-1 when it could not run or ended by a signal); else returns 0 once
    it runs detached (a grandchild adopted by init, so no zombie is left behind), -1 when it could
    not be started. -1 for no arguments or an empty program. */
int startProgram (const std::vector<std::string>& args, bool wait);

/** The absolute path of the program named in the first folder of PATH (in the environment, else
    "/usr/bin:/bin") that holds a regular file of that name the runner may execute; empty where
    none does. Folders of PATH that are not absolute are passed over. */
std::string programInPath (const std::string& program);

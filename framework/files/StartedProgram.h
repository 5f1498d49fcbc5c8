#pragma once
// Programs this one starts (the desktop's launcher, the privilege helper, the desktop's file
// chooser): each started without a
// shell, from arguments made before it forks, with no descriptor of ours but the standard three
// left open across exec (every descriptor the unit opens is closed on exec).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

/** Starts args[0] (a whole path from "/", or a bare name found by programInPath: a relative
    folder of PATH is never searched), with args as its arguments, from the descriptor of the file
    judged (as programInPath judges one), never by its name again. With wait, waits for it
    and returns its exit status (-1 when it could not run or ended by a signal); else returns 0 once
    it runs detached (a grandchild adopted by init, so no zombie is left behind), -1 when it could
    not be started. -1 for no arguments or an empty program. */
int startProgram (const std::vector<std::string>& args, bool wait);

/** The absolute path of the program named in the first folder of PATH (in the environment, else
    "/usr/bin:/bin") that holds a regular file of that name the runner may execute and only root
    and the runner may change, in a folder that only they may change, as may every folder above
    it (whoever may change any of them may run code as the runner); empty where none does.
    Folders of PATH that are not absolute are passed over. */
std::string programInPath (const std::string& program);

/** programInPath's program, held (closed on exec), path receiving its path: -1 where none may run.
    The path is the one the system names the file held by, through the folders judged and no
    link (so programInPath's too): one handed on to another program names that very file. */
int heldProgramInPath (const std::string& program, std::string& path);

/** What a program run for its answer gave: its exit status (-1 where it could not run, ended by
    a signal or was stopped) and what it wrote to its standard output, up to the bound asked. */
struct ProgramAnswer
{
    int status = -1;
    std::string output;
    bool cut = false;            ///< it wrote more than the bound: no answer, and it was ended
    bool reapedElsewhere = false; ///< the host reaped it (or ignores SIGCHLD): how it ended is not known
};

/** Runs args[0] (found as startProgram finds it) with args, its standard output a pipe read up to
    maxBytes, and waits until it ends. environment holds entries ("NAME=value") given to it on
    top of this process's, in place of any of the same name. It runs in a process group of its
    own, with no signal held back. stop is asked at least every 50 ms while it runs: true ends it
    and what it started in its group (SIGTERM, and SIGKILL a second later), as does an answer past
    maxBytes (cut). Ends once the program has, reading only what is in the pipe then, should
    something it started keep the pipe open; also where the host reaps the program itself or
    ignores SIGCHLD (status -1 then). Blocks: never on the message thread. */
ProgramAnswer runProgramForAnswer (const std::vector<std::string>& args, const std::vector<std::string>& environment, size_t maxBytes,
                                   const std::function<bool()>& stop);

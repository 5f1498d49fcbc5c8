#pragma once
// Programs this one starts (the desktop's launcher, the privilege helper, the desktop's file
// chooser), every one through one start: without a shell, from arguments made before it forks,
// run from the descriptor of the file judged, never by its name again. Whatever the host set up,
// the program gets the default signal dispositions and nothing held back, /dev/null for its
// standard input and error (and output, but where its answer is read), no descriptor of ours,
// "/" as its working folder, and an environment chosen here (programEnvironment).
//
// The rule (as OpenSSH judges a key file, and kestrum-host the code it loads): whoever may change
// a program, the folder it lies in, any folder above, or a link on the way to it, may run code as
// the runner. Only root and the runner may change them, and a link on the way is theirs
// (PathWalk's written-file rule); a script's "#!" interpreter, by path or found through
// "env NAME", is judged as the program is, and its own in turn. A folder a started program looks
// names up in itself (PATH, for the helpers xdg-open runs) is one nobody else may write at all:
// in a sticky folder others may write, they may still add names of their own.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

/** Starts args[0] (a whole path from "/", or a bare name found by programInPath: a relative
    folder of PATH is never searched) with args as its arguments, detached: in a session of its
    own, adopted by init once it runs, so nothing is left to reap. 0 once it runs, -1 where it
    may not run by the rule, could not be started, or for no arguments or an empty program. */
int startProgram (const std::vector<std::string>& args);

/** The folders of PATH (in the environment, else "/usr/bin:/bin") a started program may look
    names up in, in their order: whole paths from "/", each of which only root and the runner may
    change and nobody else may write, sticky or not, on a way to it only they may change. An empty
    or relative entry is never one. A started program gets these as its PATH. */
std::vector<std::string> acceptedPathFolders();

/** The absolute path of the program named in the first folder of acceptedPathFolders that holds
    a regular file of that name the runner may execute, which only root and the runner may
    change, reached through links of theirs only, in folders only they may change (the folder of
    the file a link leads to, and every folder above); empty where none does. */
std::string programInPath (const std::string& program);

/** programInPath's program, held (closed on exec), path receiving its path: -1 where none may run.
    The path is the one the system names the file held by, through the folders judged and no
    link (so programInPath's too): one handed on to another program names that very file. */
int heldProgramInPath (const std::string& program, std::string& path);

/** The folder at path (a whole path from "/"), held (O_PATH, closed on exec), where it is one
    acceptedPathFolders would accept: only root and the runner may change it, and the way to it,
    and nobody else may write it at all, so no name in it is another user's choice. -1 where not. */
int heldFolderOnlyOursMayChange (const std::string& path);

/** The environment a started program gets, given the entries ("NAME=value") on top: what a
    desktop helper needs to reach the user's session and speak their language (DISPLAY, LANG,
    LANGUAGE, LC_*, TZ, USER, LOGNAME, the desktop's and session's names; XAUTHORITY,
    WAYLAND_DISPLAY given as a path, and the session bus's DBUS_SESSION_BUS_ADDRESS only where the
    file or socket they name is only root's and the runner's on a way only theirs, as a program's
    is: a bus only by "unix:path=", never an abstract socket or a port, which anyone may take);
    HOME and the XDG folders it reads its handlers and
    settings from (which choose what it runs) only where heldFolderOnlyOursMayChange accepts them,
    a list of folders keeping those it accepts; PATH of acceptedPathFolders. Nothing else: not
    what changes the code a program loads or runs (LD_PRELOAD, LD_LIBRARY_PATH, PYTHONPATH,
    PERL5LIB, GTK_MODULES, GIO_EXTRA_MODULES, BASH_ENV, ENV, IFS, BROWSER, …). */
std::vector<std::string> programEnvironment (const std::vector<std::string>& given);

/** What a program run for its answer gave: its exit status (-1 where it could not run, ended by
    a signal or was stopped) and what it wrote to its standard output, up to the bound asked. */
struct ProgramAnswer
{
    int status = -1;
    std::string output;
    bool cut = false; ///< it wrote more than the bound: no answer, and it was ended
};

/** Runs args[0] (found and judged as startProgram's) with args, its standard output a pipe read
    up to maxBytes, and waits until it ends. environment holds entries ("NAME=value") given to it
    on top of programEnvironment's, in place of any of the same name. It runs in a process group
    of its own. stop is asked at least every 50 ms while it runs: true ends it and what it started
    in its group (SIGTERM, and SIGKILL a second later), as does an answer past maxBytes (cut).
    Ends once the program has, reading only what is in the pipe then, should something it started
    keep the pipe open. A process of ours waits for the program and tells how it ended, so the
    status is right also where the host reaps every child or ignores SIGCHLD. Blocks: never on the
    message thread. */
ProgramAnswer runProgramForAnswer (const std::vector<std::string>& args, const std::vector<std::string>& environment, size_t maxBytes,
                                   const std::function<bool()>& stop);

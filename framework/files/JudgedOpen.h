#pragma once
// A file is opened only once what stands at its name was looked at without opening it: the mere
// open of a device may act (a watchdog arms, a tape rewinds, a line hangs up) and a pipe's may
// wait for a writer for ever. Every opener of the unit that opens a name with its caller's flags
// passes through here.
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

/** Opens again, with flags, what the descriptor entry holds (one opened O_PATH, which acted on
    nothing), through its /proc entry: no name is looked up again. seen is its fstat. Only a
    regular file or a folder is opened so: anything else (a device, whose mere open may act; a
    pipe, whose open may wait) is not, -1 with ENXIO. The descriptor is kept only while it is the
    entry seen (else ESTALE). O_CREAT, O_EXCL and O_NOFOLLOW are left out; O_NOCTTY and
    O_CLOEXEC added. -1 with errno. */
int reopenEntry (int entry, const struct stat& seen, int flags);

/** Opens name of the folder open at folder with flags (and mode for a file O_CREAT makes where
    nothing stands), a link there never followed, only once what stands there was looked at
    without opening it: a regular file or a folder, the entry looked at and no other
    (reopenEntry). kind receives what stands there (0: nothing; S_IFLNK: a link, ELOOP). An open
    that acts on nothing (O_PATH, O_DIRECTORY) or only makes a file (O_CREAT | O_EXCL) is made
    as it is. -1 with errno. */
int openJudgedAt (int folder, const std::string& name, int flags, mode_t& kind, mode_t mode = 0600);

#pragma once
// Files a writer holds while it writes them, and the clean-up of those nobody holds: the settings
// writes and kestrum-host's outputs go through hidden temporary files beside their targets, and a
// writer that is killed leaves its temporary behind, for the next write into that folder to remove.
// A lock file is held the same way, and said the same way where it cannot be (lockFileFault).
#include <juce_core/juce_core.h>

#include <sys/types.h>

/** Between a file's name and the writing process's id in the name of the hidden temporary file a
    write goes through (".<name>.tmp-<pid>-<random hex>"). */
constexpr const char* temporaryInfix = ".tmp-";

/** Makes a new temporary file beside target, named ".<name>.tmp-<pid>-<random hex>" (the name
    removeStaleTemporaryFilesAt knows; a name too long for that is shortened in the middle, its
    extension kept, so the temporary's stays within the longest a folder takes), open for writing and held (holdNewFile) as long as the
    descriptor stays open; its path goes to path. Its mode is mode less the umask (a private
    file is private from its making). Returns the descriptor, or -1 with errno saying why none
    could be made. */
int createHeldTemporaryFile (const juce::File& target, juce::String& path, mode_t mode = 0666);

/** Takes hold of a file or folder this process has just made, for as long as the descriptor stays
    open: an exclusive advisory lock (flock), which the system releases when the process ends,
    however it ends. That hold, not a process id, is what tells a leftover from something in use:
    an id says nothing of a process in another PID namespace (a container or sandbox sharing the
    home folder) and may since belong to another process. A file's descriptor must be open for
    writing (NFS's locks need it). Where the file system keeps no such locks, nobody can take
    one, and the clean-up removes nothing there. False when a clean-up removed the new file or
    folder before it was held: make a new one. */
bool holdNewFile (int fd);

/** Removes the folder at path with everything in it when nobody holds it (holdNewFile), holding
    it while it is removed; anything else there stays (a link is not followed). True when it was
    removed. */
bool removeIfNotHeld (const juce::File& folder);

/** createHeldTemporaryFile for the file named target (its bytes) in the folder open at folder:
    made relative to that descriptor, a link in its place never followed. The temporary's name
    goes to name. */
int createHeldTemporaryFileAt (int folder, const std::string& target, std::string& name, mode_t mode = 0666);

/** Removes the temporary files that writes of written, the file named so (its bytes) in the
    folder open at folder (the target of a link written through), left beside it and that nobody
    holds: those of writers that ended before renaming them, whatever process runs under their
    ids now, and those of earlier builds of the settings writes (".<name>.tmp-<hex>", written under
    the settings lock, which a settings writer that calls this holds). Only names made from
    written's own name go, and those of other files whose names end in one of
    alsoOfNamesEndingIn (any case; kestrum-host's WAV outputs): other temporary files, ours or
    another program's, stay. Names are judged as their bytes, UTF-8 or not, as the writers made
    them. Only regular files go, each held while it is removed, never through a link; a writer's
    own, in this process or another, stays while it writes, and so does one that is not the runner's
    to remove (isRunnersToRemove: another user's look-alike in a folder others may write). Returns
    how many were removed. */
int removeStaleTemporaryFilesAt (int folder, const std::string& written, const juce::StringArray& alsoOfNamesEndingIn = {});

/** Why a lock file cannot be taken, as a message says it after the file's name: what stands at
    its name (kind, as openRegularFile tells it) when that is no regular file, else why it could
    not be opened (error). A link there is named with its owner where file, the lock's path, is
    given (a lock is never taken through a link, whoever made it). A lock that cannot be taken
    stops the work it guards. */
juce::String lockFileFault (mode_t kind, int error, const juce::File& file = {});

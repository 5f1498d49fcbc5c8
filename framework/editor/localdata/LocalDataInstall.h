#pragma once
// How a staged import takes the settings folder's place, and what keeps the previous folder.
//
// The staged folder and everything around it are named after one import (SettingsFolderSwap.h):
// "<name>.temp-<pid>-<hex>.new" (staged), ".previous" (the folder replaced) and ".hold" (the file
// the import holds for as long as it works, recording which folder it staged). The settings lock
// is held only for work of fixed size: the lock file's check, the renames and the parent folder's
// sync. Where the system can exchange two folders in one rename, the staged folder and the
// settings folder (its target, when a link) are exchanged, so the settings folder is never
// missing; elsewhere the settings folder is renamed aside and the staged folder into its place,
// and a kill between the two is mended at the next start (ensureMakerDataFolder). The previous
// folder is merged into the backup after the lock is let go, under a lock of the backup's own,
// and removed only once merged: a kill at any moment leaves the settings folder whole and the
// previous data under a name the next import or export merges into the backup.
//
// The backup ends as if the imports had run one after another: each install records its order
// among all installs in its hold file, under the settings lock, before its renames, and previous
// folders go into the backup oldest install first, whichever import or clean-up gets the backup's
// lock first (an import merges those of imports installed before it, running or killed, before
// its own). A previous folder older than what the backup holds already (one that could not go in
// its turn, or an earlier build's leftover, of no known order) only adds what the backup lacks.
// The backup's lock file records the newest install order the backup holds.
#include "framework/editor/localdata/LocalDataPackage.h"


/** Makes the staging folder, private (0700), after the hold file that names it as this import's
    (createSwapHold) and records it: the hold's descriptor, or -1, why then naming the file or
    folder that could not be made or written and the reason the system gave (a full disk). staged
    receives a descriptor of the folder made, which only it is installed through. */
int makeHeldFolder (const juce::File& folder, int& staged, juce::String& why);

#pragma once
// The export's reading of the settings folder and writing of its package (exportLocalDataPackage
// is the whole export).
#include "framework/editor/localdata/LocalDataPackage.h"

#include <string>

/** Writes the package of folders.settings to destination (see exportLocalDataPackage). The
    folder is opened once and walked through descriptors from there, links followed only where
    the walk means to, so an import exchanging the folder meanwhile cannot make it read half of
    each; every settings file is replaced by a rename, so each is read whole, and no lock is
    needed. Where the folder breaks a cap of the entry rule, nothing is written. */
ExportResult writeLocalDataPackage (const LocalDataFolders& folders, const juce::File& destination, const struct stat* replacing = nullptr);

/** Whether folders.settings holds no local data: its marker file is not there. A folder that
    cannot be looked in is not said to hold none, for the export to say why it cannot be read. */
bool holdsNoLocalData (const LocalDataFolders& folders);

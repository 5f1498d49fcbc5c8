/*
 * Keeps one install-hooks and one export-hooks object, each made on first call and shared by every
 * caller.
 */
#include "framework/editor/localdata/LocalDataHooks.h"

LocalDataInstallHooks& localDataInstallHooks()
{
    static LocalDataInstallHooks hooks;
    return hooks;
}

LocalDataExportHooks& localDataExportHooks()
{
    static LocalDataExportHooks hooks;
    return hooks;
}

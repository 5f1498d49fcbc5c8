/*
 * Keeps the one FileHooks of the process, made on first call.
 */
#include "framework/files/FileHooks.h"

FileHooks& fileHooks()
{
    static FileHooks hooks;
    return hooks;
}

#pragma once
// The points in the middle of the unit's work where a test acts as another process would (puts
// something else at a name, makes a sync fail), gathered here so that no header of the unit's
// carries a test's seam: each empty in use, and called only where set. The rest of the framework
// keeps its own the same way, in one hooks header of its folder (LocalDataHooks.h).
#include <functional>
#include <string>

struct FileHooks
{
    /** renameChecked and exchangeChecked: the name renamed from (a, of an exchange) once it is
        looked at, before the rename (a test puts something else at the name). */
    std::function<void (const std::string& name)> beforeRename;
    /** renameChecked and exchangeChecked: the same name once the rename is made, before what
        stands at the names is checked (a test puts another entry at the name). */
    std::function<void (const std::string& name)> afterRename;
    /** removeTreeAt: each folder's name once the folder is open, before anything in it goes (a
        test puts a link in its place). */
    std::function<void (const std::string& name)> removing;
    /** walkTreeAt: each entry's name once the entry is open and looked at, before it is visited
        (a test puts another folder in its place). */
    std::function<void (const std::string& name)> walking;
    /** syncPathsBeneath and syncFolder: called in place of each fsync, its result taken as the
        sync's (a test makes a sync fail). */
    std::function<bool (int fd)> sync;
    /** startProgram and runProgramForAnswer: the path a program is run from once it is judged and
        held, before it is started (a test puts another file at its name). */
    std::function<void (const std::string& path)> starting;
};

/** The unit's hooks, one set for the process. */
FileHooks& fileHooks();

#pragma once
#include "HostOptions.h"
#include "OutputFile.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

class PathWalk;

/** The names that tell a file's kind: a written file whose kind a command knows must end in one
    of them (any case). */
struct FileKind
{
    const char* what = nullptr; ///< "a WAV file"; null: any kind
    juce::StringArray endings;

    /** Whether a file name tells this kind. */
    bool namedBy (const juce::String& name) const;
};

const FileKind& anyKind();
const FileKind& wavKind(); ///< .wav, .wave
const FileKind& pngKind(); ///< .png

/** One file a run reads or writes, named as the user typed it, with the role it is named by in
    errors. */
struct RunFile
{
    juce::String role; ///< for example "the output" or "--report"
    std::string path;  ///< its bytes, from the working folder
    bool written = false;
    /** A read file and a written file of the same non-empty group may be one file: a state
        restored and saved back in place. */
    juce::String group = {};
    FileKind kind = {};
    /** A read folder every file of which the run reads (the settings folder, a bundle): nothing
        is written anywhere in it. */
    bool folder = false;
    /** A read folder that may be missing or out of this user's reach: it then guards nothing. */
    bool optional = false;
    /** Added to the message when a read file or its folder is missing: what to do about it. */
    ShownText whenMissing = {};
    /** A plug-in bundle to read: a bundle folder and the library in it, named after it, or a
        library and the bundle folder it lies in, if it lies in one; nothing is written in either. */
    bool bundle = false;
    /** A bundle the program found by itself, none being named. */
    bool fromDefault = false;
};

/**
    The files of one run, judged whole before any work and held until its end. Every name is
    followed one part at a time, each link only where the kernel's fs.protected_symlinks rule
    would follow it (PathWalk, in the file-system unit), and a link refused is named. Every read
    file is opened once, without waiting on a pipe, and checked on its descriptor to be a regular
    file (a folder where one is meant); every written file's folder is opened once, the name
    followed through its links there, judged (its length,
    its kind, its user's right to write it, no file the run reads, no other written file, nothing
    inside a folder the run reads) and its temporary made beside it, relative to that folder; a
    name that is one of the program's own standard streams or a character device is written as a
    stream, in place. The plug-in bundle's code is taken only where no one but the user who runs
    the program and root may have changed it: the bundle folder, every folder on the way to its
    library, and the library (judgeCode). commit puts every output in place.
*/
class RunFiles
{
public:
    RunFiles() = default;
    /** For a run of a command line: every word of it that names a file (but a folder, a
        standard stream or the command's own name), an option's value included, is one the
        program says nothing into, whether the line was understood or not, whatever word ends
        it early (--help). */
    explicit RunFiles (const juce::StringArray& words);
    ~RunFiles();

    /** Opens and judges files; nothing is written. Returns an error text, empty when the run may
        go ahead. */
    ShownText open (const std::vector<RunFile>& files);

    /** open for every file the command of options names (render's input, output, sidechain,
        --state-in, --state-out, --report; the editor's --input, --state-in, --screenshot; every
        command's bundle, or the one beside the program, or else where the build puts it), the
        settings folder and the program itself; and the program's standard output and error,
        which must lead to no file the run reads or replaces, nor any the command line names. What is to be said of them but
        goes ahead (another user's bundle named by an ordinary user) is added to
        options.warnings. */
    ShownText open (HostOptions& options);

    /** For a command that reads no file (help, the version) or a command line that is refused:
        holds what every command guards (the bundle, the settings folder, the program), as far as
        it can be found, and checks the program's standard output and error against them and
        every file the command line names, as open does. Returns an error text, empty when the command may print. */
    ShownText openGuards (const HostOptions& options);

    /** Where an error is said, of the command line or one open returned: standard error,
        unless that leads into a file of the run or one the command line names, then standard
        output where that is another file and leads into none; else nowhere, the exit status
        alone saying it. */
    std::ostream& errorStream() const;

    /** The descriptor held for the read file of role, or -1 (none named, or not there: its reader
        says so). */
    int input (const juce::String& role) const;
    /** The name of the read file of role as messages show it. */
    ShownText shownName (const juce::String& role) const;

    /** The output of role, its temporary made; null when none is named. */
    OutputFile* output (const juce::String& role);

    /** Whether an output is written into the file open at descriptor: the program's standard
        output or error. */
    bool writesInto (int descriptor) const;

    /** Checks each finished output against every read file, on the descriptors held, then writes
        the streams, then puts the files in place in the order they were named, the signals that
        end the program held back only while they are renamed (OutputFile::holdEndingSignals); a
        signal that comes then ends the program once they are, with the status and last line that
        say so. A failure before the first output leaves every file as it was; one after names
        what is written. A file its name no longer leads to once placed (a folder on the way
        moved meanwhile) is an error that says where it is. Returns an error text, empty on
        success. */
    ShownText commit();

private:
    struct Held
    {
        RunFile file;
        int fd = -1;
        struct stat info {};
    };
    struct Planned
    {
        RunFile file;
        std::unique_ptr<OutputFile> out = {};
        int folder = -1;       ///< where the name is, links followed
        std::string name = {}; ///< the name there
        bool exists = false;
        struct stat info {};         ///< of the file, or of its folder while none is there
        std::string linkedFrom = {}; ///< the name the user gave, where a link led elsewhere
        struct stat typedFolder {};  ///< the folder the name the user gave lies in
    };

    /** A file or folder the code the run loads comes through. */
    struct OnTheWay
    {
        std::string path;
        struct stat info {};
        int fd = -1; ///< held by the run or the walk while it is judged
    };

    ShownText openRead (const RunFile& file);
    ShownText holdBundle (Held opened, const PathWalk& walk, const ShownText& cannotRead);
    ShownText judgeCode (const RunFile& bundle, const std::vector<OnTheWay>& way);

    /** The steps of judging a written file: its name, its folder, the name followed through
        its links there, and what stands at the end. */
    ShownText plan (const RunFile& file);
    static ShownText namesAFolder (const RunFile& file);
    static ShownText openFolderOf (Planned& p, const std::string& folderPart, PathWalk& walk);
    static ShownText followName (Planned& p, std::string name, PathWalk& walk);
    static ShownText writeToStream (Planned& p, int streamFd);
    static ShownText judgeTarget (Planned& p);

    /** What a standard stream leads into of the run's files or those the command line names, as
        a message says it; empty: none. */
    ShownText leadsInto (int stream) const;
    ShownText checkStandardStreams() const;
    ShownText checkSame();
    ShownText checkInsideReadFolders (const Planned& p) const;
    ShownText checkStill (const Planned& p) const;
    ShownText checkWhereItLies (const Planned& p) const;

    struct Named
    {
        std::string path;
        struct stat info {};
    };
    std::vector<Named> namedOnLine;
    std::vector<Held> reads;
    std::vector<Planned> writes;
    std::vector<ShownText> warned;

    JUCE_DECLARE_NON_COPYABLE (RunFiles)
};

/** The file-system path of a file's name as the user typed it, relative to the working folder:
    its folder part followed as a read file's is (followPath), each link followed before the ".."
    after it (with "ld" a link to "other/deep", "ld/../o.wav" is "other/o.wav") and judged by the
    rule, and named as the system names it, the last name joined as it stands (a link there is the
    caller's to follow or refuse; a leading '~' names a file in the working folder), all as bytes.
    Returns why where nothing is named or the folder cannot be followed ("its folder does not exist
    ('nosuch/..')", or the link refused, named with its owner and why), full left empty; empty on
    success. */
ShownText fullPathOf (const std::string& typed, std::string& full);

/** fullPathOf's path alone: empty where the folder cannot be followed, so that nothing is read or
    written under another name. */
std::string fullPathOf (const std::string& typed);

/** The roles of the files commands name. */
namespace runRole
{
inline const juce::String input = "the input", output = "the output", sidechain = "the sidechain", stateIn = "--state-in",
                          stateOut = "--state-out", report = "--report", screenshot = "--screenshot", bundle = "the plug-in bundle";
}

/** A test's hook: with KESTRUM_HOST_STOP_AFTER_CHECKS set, the program stops itself (SIGSTOP) once
    its files are judged, so that a test can change them before it writes. */
void stopForTestAfterChecks();

/** A test's hook: with KESTRUM_HOST_STOP_WHILE_PLACING set, the program stops itself (SIGSTOP)
    once the first file is put in place, the others not yet, so that a test can send a signal
    then. */
void stopForTestWhilePlacing();

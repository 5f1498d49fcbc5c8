#pragma once
// The one rule by which the export and the import judge a settings folder: which names a package
// holds as they are, which kinds of entry, how they carry their permission bits, and how much of
// everything. The export applies it to the folder it packs and the import to the package it
// unpacks, so whatever an export writes, an import takes back.
#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <sys/types.h>

/** The most a package may expand to, far more than a settings folder holds; counted while
    unpacking, whatever the package's headers say. */
constexpr juce::int64 maxLocalDataBytes = 64 * 1024 * 1024;

/** The most files and folders a package may hold, the settings folder itself not counted. A
    settings folder holds "global.conf", a settings file and a help file for each of the maker's
    products, and the copies of damaged files moved aside beside them (a hundred names at most for
    each file): dozens in practice, a few thousand if every file of a dozen products had been
    damaged a hundred times. */
constexpr int maxLocalDataEntries = 20000;

/** The deepest a package's folders may nest. The products write their files at the top of the
    settings folder, with no folders at all; the cap leaves room for a user's own. */
constexpr int maxLocalDataDepth = 32;

/** The longest path (in UTF-8 bytes, "/" between names) of a file or folder inside the settings
    folder. The import unpacks beside the settings folder, and the system takes paths of a few
    thousand bytes at most. */
constexpr int maxLocalDataPathBytes = 1024;

/** The largest package file opened. Entries are stored, so a package is what it expands to plus
    two headers (76 bytes) and two copies of the name of each entry, and a closing record. */
constexpr juce::int64 maxLocalDataPackageBytes = 2 * maxLocalDataBytes;

static_assert (maxLocalDataBytes + (juce::int64) (maxLocalDataEntries + 1) * (76 + 2 * (maxLocalDataPathBytes + 1)) + 22
                   <= maxLocalDataPackageBytes,
               "a package within the other caps is never too large a file to open");

/** Which cap an entry or a file's bytes break. */
enum class LocalDataCap
{
    none,
    tooManyEntries, ///< more than maxLocalDataEntries files and folders
    tooDeep,        ///< a folder nested deeper than maxLocalDataDepth
    pathTooLong,    ///< a path longer than maxLocalDataPathBytes
    tooLarge        ///< the files together hold more than maxLocalDataBytes
};

/** Counts the files and folders of a settings folder or a package as they come, against the caps. */
class LocalDataTally
{
public:
    /** One file or folder: its path's length in UTF-8 bytes and its depth, the number of folders
        it lies in plus one for a folder itself ("a/b.txt" 1, "a/b/" 2). */
    LocalDataCap addEntry (size_t pathBytes, int depth);
    /** Bytes of a file's contents. */
    LocalDataCap addBytes (juce::int64 bytes);
    /** How many more bytes of contents the caps allow. */
    juce::int64 bytesLeft() const noexcept { return maxLocalDataBytes - bytes; }

private:
    int entries = 0;
    juce::int64 bytes = 0;
};

/** Whether a package holds a file or folder name, as the system gives its bytes, as it stands:
    it stores names as UTF-8 and the import reads them so, so a name that is not valid UTF-8 would
    come back changed. Every other byte but "/" and NUL is a name's own: "\" is an ordinary
    character here, and "..\x" is a plain name. */
bool isHeldName (const char* name);

/** Whether the bytes of a package's entry name may be read as its name at all: some, all valid
    UTF-8, no NUL (which would cut it short wherever it is taken as text). Judged before anything
    makes text of them: JUCE's String takes bytes that are not UTF-8 on trust. */
bool isZipEntryName (const char* bytes, size_t size);

/** A name's bytes as a result carries them to the message that names it, which escapes them
    (shownText): unchanged, UTF-8 or not, but for a NUL among them, which no juce::String holds:
    U+FFFD stands in its place. */
juce::String carriedName (const char* bytes, size_t size);
inline juce::String carriedName (const std::string& name) { return carriedName (name.data(), name.size()); }

/** What stands at a name, as far as the program's own names are told by it. */
enum class EntryKind
{
    file,   ///< a regular file
    folder, ///< a folder, or a name a package's path makes one of
    other   ///< a link, a pipe, a socket, a device
};

/** The kind of what a mode (st_mode, a link's own) says stands at a name. */
EntryKind entryKindOf (mode_t mode);

/** A name at the top of the settings folder that the program makes for its own files: what it is
    for, as a message says it after "one of the program's own files" ("the settings lock"), and
    whether every settings folder holds one. */
struct ReservedUse
{
    const char* use = nullptr; ///< null for an entry of the user's
    bool usual = false;        ///< the settings lock as the program keeps it: a file that holds nothing

    explicit operator bool() const { return use != nullptr; }
};

/** Whether the entry name (kind, of size bytes where a file) at the top of the settings folder is
    one the program makes, by the one table of LocalDataEntryRule.cpp: the settings lock (at its
    name whatever stands there, since it stops every later lock), the temporary file of a write as
    a file (".<name>.tmp-<pid>-<hex>", and earlier builds' ".<name>.conf.tmp-<hex>" of a settings
    file), and the empty ".tmp" file earlier builds' write check left. Only these forms, with their
    process and random ids: a user's ".tmp/" folder, ".notes.tmp-2024" or "X.temp-1-<hex>.new/" is
    the user's (an import's names lie beside the folder it replaces, never in it). The export
    leaves such an entry out and names it (but the usual lock), as it holds nothing of the user's
    (a lock, or a write under way); the import leaves it out of what it installs and names it:
    planted, it would stop later writes, or be taken for the program's own. Judged as bytes. */
ReservedUse reservedNameUse (std::string_view name, EntryKind kind, juce::int64 size);

/** An entry an export or an import left out as one of the program's own files, carried as the
    bytes of its name (carriedName), and what the program makes it for (ReservedUse::use). */
struct ProgramsOwnEntry
{
    juce::String name;
    juce::String use;
};

/** The mode a package holds of a file or folder: its permission bits alone (no set-id or sticky
    bit), with the owner's reading of a file and reading and entering of a folder, without which
    nobody could have exported it (root aside) and the settings could not be read, and without
    the group's and others' writing: a package from outside must not open the settings folder to
    changes by other users of the machine. */
mode_t heldMode (bool isFolder, mode_t mode);

/** The mode the settings folder itself takes from a package's "./" entry, or keeps where the
    package gives none: heldMode's, with its owner's writing too, without which no setting could
    be saved there nor the settings lock be made in it. */
mode_t heldSettingsFolderMode (mode_t mode);

/** The external attributes of an entry, as Info-ZIP writes them on this system: the kind and
    heldMode in the upper half, and MS-DOS's folder bit for a folder. The entry's "version made
    by" must say Unix for readers to take them. */
juce::uint32 zipAttributesOf (bool isFolder, mode_t mode);

/** The mode an entry's external attributes give it, through heldMode (a set-id or sticky bit
    from outside is dropped, and so is the group's and others' writing): of defaultMode when they
    carry none (a package of an earlier build, or of a system without modes: the caller gives
    what the entry replaces); -1 when they say it is something a package does not hold (a link, a pipe, a
    device) or of the other kind than its name says. */
int modeFromZipAttributes (juce::uint32 attributes, bool isFolder, mode_t defaultMode);

/** Why modeFromZipAttributes refuses an entry's attributes, as a message says it. */
juce::String zipKindText (juce::uint32 attributes, bool isFolder);

/** The modes a file and a folder get when their entry carries none: what the system gives a new
    one (0644 and 0777 without the process's umask). */
mode_t defaultLocalDataFileMode();
mode_t defaultLocalDataFolderMode();

/** The mode of a package whose entries the group and others may read as far as readable says
    (the reading bits every entry, every folder above it and the settings folder give them, and
    an existing destination's): its owner's reading and writing, and the group's and others'
    reading only where readable and the umask let a new file be read (a private file anywhere in
    it gives 0600). Never writing for others: a package is a copy, not a place to change the
    settings. */
mode_t localDataPackageMode (mode_t readable);

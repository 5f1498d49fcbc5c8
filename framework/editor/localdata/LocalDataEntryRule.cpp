#include "framework/editor/localdata/LocalDataEntryRule.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathBytes.h"
#include "framework/text/TextOfBytes.h"

#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <sys/stat.h>

namespace
{
/** The process's umask, read without changing it (umask() would, for every thread at once). */
mode_t processUmask()
{
    constexpr juce::int64 maxStatusBytes = 65536;
    mode_t kind = 0;
    const Descriptor status (openRegularFile ("/proc/self/status", O_RDONLY, kind));
    std::string bytes;
    if (status.fd < 0 || readBounded (status.fd, maxStatusBytes, bytes) != BoundedRead::ok)
        return 022;
    const auto at = bytes.find ("\nUmask:");
    unsigned int value = 0;
    if (at == std::string::npos || std::sscanf (bytes.c_str() + at, "\nUmask: %o", &value) != 1)
        return 022;
    return (mode_t) (value & 0777);
}
} // namespace

LocalDataCap LocalDataTally::addEntry (size_t pathBytes, int depth)
{
    if (++entries > maxLocalDataEntries)
        return LocalDataCap::tooManyEntries;
    if (depth > maxLocalDataDepth)
        return LocalDataCap::tooDeep;
    if (pathBytes > (size_t) maxLocalDataPathBytes)
        return LocalDataCap::pathTooLong;
    return LocalDataCap::none;
}

LocalDataCap LocalDataTally::addBytes (juce::int64 more)
{
    bytes += more;
    return bytes > maxLocalDataBytes ? LocalDataCap::tooLarge : LocalDataCap::none;
}

bool isHeldName (const char* name)
{
    const auto* s = reinterpret_cast<const unsigned char*> (name);
    if (*s == 0 || std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
        return false;
    while (*s != 0)
    {
        const auto length = utf8SequenceLength (s, 4); // a NUL ends any sequence before it
        if (length == 0 || *s == '/')
            return false;
        s += length;
    }
    return true;
}

bool isZipEntryName (const char* bytes, size_t size)
{
    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
    const auto* end = s + size;
    if (size == 0)
        return false;
    while (s < end)
    {
        // A sequence must lie wholly within the bytes: no NUL after them ends it.
        const auto length = *s == 0 ? 0 : utf8SequenceLength (s, (size_t) (end - s));
        if (length == 0)
            return false;
        s += length;
    }
    return true;
}

juce::String carriedName (const char* bytes, size_t size)
{
    std::string name (bytes, size);
    for (auto at = name.find ('\0'); at != std::string::npos; at = name.find ('\0', at))
        name.replace (at, 1, "\xef\xbf\xbd");
    return stringOfBytes (name);
}

namespace
{
/** The names the program makes for its own files at the top of the settings folder, made where
    each comment says: the one table the export and the import judge by. */
struct ReservedName
{
    enum class Form
    {
        exactly,            ///< the name itself, whatever stands there
        emptyFile,          ///< the name itself, an empty regular file
        temporaryOfAWrite,  ///< "." name infix "<pid>-<hex>", a regular file
        earlierTemporary    ///< "." name ".conf" infix "<hex>", a regular file
    };
    Form form;
    std::string_view text; ///< the name, or the infix
    const char* use;
    bool usual = false;
};

constexpr ReservedName reservedNames[] = {
    // SettingsLock.h, settingsLockFileName: every settings folder holds it, and it holds nothing.
    { ReservedName::Form::exactly, ".settings.lock", "the settings lock", true },
    // SettingsFolderCheck.cpp: earlier builds probed under this very name, leaving an empty file
    // the check now removes; its own probes are temporaries of a write.
    { ReservedName::Form::emptyFile, ".tmp", "the settings folder's write check" },
    // HeldFiles.h, temporaryInfix: every settings write and the probe go through one, named by
    // createHeldTemporaryFileAt; earlier builds named their settings writes' without a process.
    { ReservedName::Form::temporaryOfAWrite, ".tmp-", "a file being written" },
    { ReservedName::Form::earlierTemporary, ".tmp-", "a file being written" },
};

/** The id after the infix, where name is "." something infix id. */
std::string_view idAfterInfix (std::string_view name, std::string_view infix)
{
    const auto at = name.rfind (infix);
    if (name.size() < 2 || name[0] != '.' || at == std::string_view::npos || at < 2)
        return {};
    return name.substr (at + infix.size());
}

bool matches (const ReservedName& reserved, std::string_view name, EntryKind kind, juce::int64 size)
{
    switch (reserved.form)
    {
        case ReservedName::Form::exactly: return name == reserved.text;
        case ReservedName::Form::emptyFile: return name == reserved.text && kind == EntryKind::file && size == 0;
        case ReservedName::Form::temporaryOfAWrite:
            return kind == EntryKind::file && isProcessAndRandomId (idAfterInfix (name, reserved.text));
        case ReservedName::Form::earlierTemporary:
        {
            constexpr std::string_view settingsFile = ".conf";
            const auto id = idAfterInfix (name, reserved.text);
            const auto stem = name.substr (0, name.size() - id.size() - reserved.text.size());
            return kind == EntryKind::file && isRandomId (id) && stem.size() > settingsFile.size() + 1
                   && stem.substr (stem.size() - settingsFile.size()) == settingsFile;
        }
    }
    return false;
}
} // namespace

EntryKind entryKindOf (mode_t mode)
{
    return S_ISREG (mode) ? EntryKind::file : S_ISDIR (mode) ? EntryKind::folder : EntryKind::other;
}

ReservedUse reservedNameUse (std::string_view name, EntryKind kind, juce::int64 size)
{
    for (const auto& reserved : reservedNames)
        if (matches (reserved, name, kind, size))
            return { reserved.use, reserved.usual && kind == EntryKind::file };
    return {};
}

mode_t heldSettingsFolderMode (mode_t mode) { return heldMode (true, mode) | S_IWUSR; }

mode_t heldMode (bool isFolder, mode_t mode)
{
    return ((mode & 0777) & ~(mode_t) (S_IWGRP | S_IWOTH)) | S_IRUSR | (isFolder ? S_IXUSR : 0);
}

juce::uint32 zipAttributesOf (bool isFolder, mode_t mode)
{
    constexpr juce::uint32 msDosFolder = 0x10;
    return ((juce::uint32) ((isFolder ? S_IFDIR : S_IFREG) | heldMode (isFolder, mode)) << 16) | (isFolder ? msDosFolder : 0u);
}

int modeFromZipAttributes (juce::uint32 attributes, bool isFolder, mode_t defaultMode)
{
    const auto unixMode = (mode_t) (attributes >> 16);
    if (unixMode == 0)
        return (int) heldMode (isFolder, defaultMode);
    // Some writers give the permission bits alone; where a kind is given, it must be the entry's.
    const auto kind = unixMode & S_IFMT;
    if (kind != 0 && kind != (mode_t) (isFolder ? S_IFDIR : S_IFREG))
        return -1;
    return (int) heldMode (isFolder, unixMode);
}

juce::String zipKindText (juce::uint32 attributes, bool isFolder)
{
    switch ((mode_t) (attributes >> 16) & S_IFMT)
    {
        case S_IFLNK: return "is a link";
        case S_IFIFO: return "is a pipe";
        case S_IFSOCK: return "is a socket";
        case S_IFCHR:
        case S_IFBLK: return "is a device";
        default: break;
    }
    return isFolder ? "is named as a folder but marked as a file" : "is named as a file but marked as a folder";
}

mode_t defaultLocalDataFileMode() { return 0644 & ~processUmask(); }

mode_t defaultLocalDataFolderMode() { return 0777 & ~processUmask(); }

mode_t localDataPackageMode (mode_t readable)
{
    return (mode_t) (S_IRUSR | S_IWUSR) | (readable & (mode_t) (S_IRGRP | S_IROTH) & ~processUmask());
}

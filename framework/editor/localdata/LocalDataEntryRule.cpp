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
    const Descriptor status (openRegularFileAt (AT_FDCWD, "/proc/self/status", O_RDONLY, kind));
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
/** The names the program keeps for its own files at the top of the settings folder, made where
    each comment says: the one table the export and the import judge by. */
struct ReservedName
{
    enum class Form
    {
        exactly,           ///< the name itself
        temporaryOfAWrite, ///< "." name infix id, id as createHeldTemporaryFileAt or earlier builds make it
        ofAnImport         ///< name infix id suffix, id as SwapNames::fresh makes it
    };
    Form form;
    std::string_view text;   ///< the name, or the infix
    std::string_view suffix; ///< after the id
    const char* use;
};

constexpr ReservedName reservedNames[] = {
    // SettingsLock.h, settingsLockFileName.
    { ReservedName::Form::exactly, ".settings.lock", {}, "the settings lock" },
    // SettingsFolderCheck.cpp: its probe, and earlier builds' under this very name.
    { ReservedName::Form::exactly, ".tmp", {}, "the settings folder's write check" },
    // HeldFiles.h, temporaryInfix: every settings write and the probe go through one.
    { ReservedName::Form::temporaryOfAWrite, ".tmp-", {}, "a file being written" },
    // SettingsFolderSwap.h: an import's names beside the folder it replaces.
    { ReservedName::Form::ofAnImport, ".temp-", ".new", "an import's staged folder" },
    { ReservedName::Form::ofAnImport, ".temp-", ".previous", "an import's previous folder" },
    { ReservedName::Form::ofAnImport, ".temp-", ".hold", "an import's hold file" },
};

bool matches (const ReservedName& reserved, std::string_view name)
{
    switch (reserved.form)
    {
        case ReservedName::Form::exactly: return name == reserved.text;
        case ReservedName::Form::temporaryOfAWrite:
        {
            const auto infix = name.rfind (reserved.text);
            if (name.size() < 2 || name[0] != '.' || infix == std::string_view::npos || infix < 2)
                return false;
            const auto id = name.substr (infix + reserved.text.size());
            return isProcessAndRandomId (id) || isRandomId (id);
        }
        case ReservedName::Form::ofAnImport:
        {
            if (name.size() <= reserved.suffix.size() || name.substr (name.size() - reserved.suffix.size()) != reserved.suffix)
                return false;
            const auto id = name.substr (0, name.size() - reserved.suffix.size());
            const auto infix = id.rfind (reserved.text);
            return infix != std::string_view::npos && infix > 0 && isProcessAndRandomId (id.substr (infix + reserved.text.size()));
        }
    }
    return false;
}
} // namespace

const char* reservedNameUse (std::string_view name)
{
    for (const auto& reserved : reservedNames)
        if (matches (reserved, name))
            return reserved.use;
    return nullptr;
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

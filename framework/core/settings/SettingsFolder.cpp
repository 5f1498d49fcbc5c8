#include "framework/core/settings/SettingsFolder.h"

#include "framework/core/ProductIdentity.h"
#include "framework/core/settings/SafeXml.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::XmlElement::TextFormat makeTextFormat()
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 255;
    format.newLineChars = "\r\n";
    return format;
}

// Links followed at most; a longer chain is a loop, which the system refuses to open anyway.
constexpr int maxLinkHops = 32;
// Names tried for a file moved aside before giving up and leaving it where it is.
constexpr int maxMovedAsideNames = 100;

/** Writing allowed by the system and, for the owner or root, by the owner's write bit: root passes
    every access check, and a user who made a file read-only meant it for themselves as well. */
bool permitsWriting (const juce::String& path, const struct stat& info, int accessMode)
{
    if (::access (path.toRawUTF8(), accessMode) != 0)
        return false;
    const auto user = ::geteuid();
    return (user != 0 && user != info.st_uid) || (info.st_mode & S_IWUSR) != 0;
}

bool mayAddFilesTo (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    struct stat info;
    return ::stat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) && permitsWriting (path, info, W_OK | X_OK);
}

bool writeAll (int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= (size_t) written;
    }
    return true;
}

/** The file's text: UTF-16 with a byte-order mark, else UTF-8 (with or without one). False when
    it cannot be read, is larger than maxSettingsFileBytes or is not text. */
bool loadSettingsText (const juce::File& file, juce::String& text)
{
    if (! file.existsAsFile() || file.getSize() > maxSettingsFileBytes)
        return false;

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || (juce::int64) data.getSize() > maxSettingsFileBytes)
        return false;

    const auto* bytes = static_cast<const char*> (data.getData());
    auto size = data.getSize();
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                      || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
    {
        text = juce::String::createStringFromData (bytes, (int) size);
        return true;
    }

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }
    if (size > 0 && ! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return false;
    text = juce::String::fromUTF8 (bytes, (int) size);
    return true;
}

/** Renames the file with unreadableSuffix (and a number when that name is taken). */
juce::File moveAside (const juce::File& file)
{
    if (! maySettingsFileBeWritten (file))
        return {};

    for (int n = 1; n <= maxMovedAsideNames; ++n)
    {
        auto name = file.getFileName() + unreadableSuffix;
        if (n > 1)
            name << "-" << n;
        const auto aside = file.getSiblingFile (name);

        struct stat info;
        if (::lstat (aside.getFullPathName().toRawUTF8(), &info) == 0 || errno != ENOENT)
            continue;
        if (::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0)
            return aside;
        return {};
    }
    return {};
}
} // namespace

const juce::XmlElement::TextFormat xmlTextFormat = makeTextFormat();

juce::String getMakerDataFolder (const juce::String& subPath)
{
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #if JUCE_LINUX
    // JUCE looks only at ~/.config/user-dirs.dirs; the variable itself is the XDG rule.
    if (const auto* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
        base = juce::File (juce::CharPointer_UTF8 (xdg));
   #endif
    const auto basePath = base.getFullPathName();
    if (basePath.isEmpty())
        return {};

    auto path = basePath + "/" + productIdentity().maker;
    if (subPath.isNotEmpty())
        path << "/" << subPath;
    return path;
}

juce::File getMakerDataFile (const juce::String& fileName)
{
    const auto path = getMakerDataFolder (fileName);
    return path.isNotEmpty() ? juce::File (path) : juce::File();
}

bool ensureMakerDataFolder()
{
    const auto folder = getMakerDataFile ({});
    if (folder == juce::File())
        return false;
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder.isDirectory();
}

juce::File resolveSymbolicLinks (const juce::File& path)
{
    auto current = path;
    for (int hop = 0; hop < maxLinkHops && current != juce::File(); ++hop)
    {
        const auto name = current.getFullPathName();
        struct stat info;
        if (::lstat (name.toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
            break;

        char target[PATH_MAX];
        const auto length = ::readlink (name.toRawUTF8(), target, sizeof (target));
        if (length <= 0 || (size_t) length >= sizeof (target))
            break;

        const auto text = juce::String::fromUTF8 (target, (int) length);
        current = juce::File::isAbsolutePath (text) ? juce::File (text) : current.getParentDirectory().getChildFile (text);
    }
    return current;
}

bool maySettingsFileBeWritten (const juce::File& file)
{
    if (file == juce::File())
        return false;

    const auto target = resolveSymbolicLinks (file);
    if (! mayAddFilesTo (target.getParentDirectory()))
        return false;

    const auto path = target.getFullPathName();
    struct stat info;
    if (::stat (path.toRawUTF8(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG (info.st_mode) && permitsWriting (path, info, W_OK);
}

bool writeXmlFile (const juce::XmlElement& element, const juce::File& file)
{
    if (! maySettingsFileBeWritten (file))
        return false;

    // The link stays a link: the new contents replace its target.
    const auto target = resolveSymbolicLinks (file);
    const auto targetPath = target.getFullPathName();

    juce::MemoryOutputStream text;
    element.writeTo (text, xmlTextFormat);

    struct stat info;
    const bool replacing = ::stat (targetPath.toRawUTF8(), &info) == 0;

    juce::Random random;
    juce::String tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < 10 && fd < 0; ++attempt)
    {
        tempPath = target.getSiblingFile ("." + target.getFileName() + ".tmp-"
                                          + juce::String::toHexString (random.nextInt64())).getFullPathName();
        fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    }
    if (fd < 0)
        return false;

    bool ok = writeAll (fd, text.getData(), text.getDataSize());
    if (ok && replacing)
        ok = ::fchmod (fd, info.st_mode & 07777) == 0;
    ok = ok && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;
    ok = ok && ::rename (tempPath.toRawUTF8(), targetPath.toRawUTF8()) == 0;
    if (! ok)
        ::unlink (tempPath.toRawUTF8());
    return ok;
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file)
{
    juce::String text;
    if (! loadSettingsText (file, text))
        return nullptr;
    return parseXmlSafely (text);
}

SettingsXml readSettingsXml (const juce::File& file)
{
    SettingsXml result;
    if (file == juce::File())
        return result;

    const auto target = resolveSymbolicLinks (file);
    const auto startNew = [&result]
    {
        result.root = std::make_unique<juce::XmlElement> (settingsRootName);
        result.isNew = true;
    };

    struct stat info;
    if (::stat (target.getFullPathName().toRawUTF8(), &info) != 0)
    {
        // Missing (a dangling link among them): a new file, written where the link points.
        if (errno == ENOENT)
            startNew();
        return result;
    }
    // A folder or anything else in the file's place is left to the user.
    if (! S_ISREG (info.st_mode))
        return result;

    if (info.st_size == 0)
    {
        startNew();
        return result;
    }

    juce::String text;
    const bool isText = loadSettingsText (target, text);
    if (isText && text.trim().isEmpty())
    {
        startNew();
        return result;
    }

    if (isText)
    {
        result.root = parseXmlSafely (text);
        if (result.root != nullptr && result.root->getTagName().equalsIgnoreCase (settingsRootName))
            return result;
        result.root.reset();
    }
    else if (::access (target.getFullPathName().toRawUTF8(), R_OK) != 0)
    {
        return result; // we may not read it: that says nothing about what it holds
    }

    result.movedTo = moveAside (target);
    if (result.movedTo != juce::File())
        startNew();
    return result;
}

juce::int64 getFileModificationMs (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info;
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return 0;
   #if JUCE_MAC
    const auto& time = info.st_mtimespec;
   #else
    const auto& time = info.st_mtim;
   #endif
    return (juce::int64) time.tv_sec * 1000 + (juce::int64) time.tv_nsec / 1000000;
}

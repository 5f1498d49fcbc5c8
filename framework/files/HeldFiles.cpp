#include "framework/files/HeldFiles.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/EntryWriters.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"
#include "framework/files/PathWalk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
/** The start of the name of every temporary file a write of file makes beside it: "." and its
    name and temporaryInfix. A name so long that the temporary's would pass the longest name a
    folder takes (NAME_MAX, 255 bytes on every file system here) is shortened in the middle: its
    extension stays, by which the clean-up knows the temporaries of WAV files. */
std::string temporaryPrefixOf (std::string name)
{
    // "." name ".tmp-" pid (up to 9 digits, as isTemporaryNameOf reads it) "-" 16 hex digits.
    constexpr size_t longestName = 255 - 1 - 5 - 9 - 1 - 16;
    if (name.size() > longestName)
    {
        const auto dot = name.rfind ('.');
        const auto extension = dot != std::string::npos && dot > 0 && name.size() - dot <= 16 ? name.substr (dot) : std::string();
        auto head = name.substr (0, std::min (name.size() - extension.size(), longestName - extension.size()));
        // Cut before a whole character, so what is left of a UTF-8 name is still UTF-8.
        while (! head.empty() && ((unsigned char) name[head.size()] & 0xc0) == 0x80)
            head.pop_back();
        name = head + extension;
    }
    return "." + name + temporaryInfix;
}

/** Whether name, as the folder holds its bytes, is one createHeldTemporaryFile gives a temporary
    file of the file whose prefix (temporaryPrefixOf) is given: the prefix, then the writer's
    process id in decimal, "-" and random hex digits; or, with earlierBuilds, as earlier builds of
    the settings writes named them, the prefix and hex digits alone. Compared as bytes: a name
    that is not UTF-8 is no name of ours, however a conversion to text would read it. */
bool isTemporaryNameOf (std::string_view name, std::string_view prefix, bool earlierBuilds)
{
    if (name.size() <= prefix.size() || name.substr (0, prefix.size()) != prefix)
        return false;
    const auto tail = name.substr (prefix.size());
    const auto dash = tail.find ('-');
    if (dash == std::string_view::npos)
        return earlierBuilds && isRandomId (tail);
    return isProcessAndRandomId (tail);
}

/** Whether name is a temporary file of createHeldTemporaryFile for some file whose name ends in
    one of extensions (any case). */
bool isTemporaryNameOfAny (std::string_view name, const juce::StringArray& extensions)
{
    const auto infix = name.rfind (temporaryInfix);
    if (extensions.isEmpty() || name.empty() || name[0] != '.' || infix == std::string_view::npos || infix < 2)
        return false;
    // Compared as bytes, ASCII case ignored: the name need not be UTF-8.
    const auto target = name.substr (1, infix - 1);
    auto endsWith = [&target] (const std::string& ending)
    {
        return target.size() >= ending.size()
            && std::equal (ending.begin(), ending.end(), target.end() - (std::ptrdiff_t) ending.size(),
                           [] (char a, char b) { return std::tolower ((unsigned char) a) == std::tolower ((unsigned char) b); });
    };
    for (auto& extension : extensions)
        if (endsWith (extension.toStdString()))
            return isTemporaryNameOf (name, name.substr (0, infix + std::string_view (temporaryInfix).size()), false);
    return false;
}
} // namespace

int createHeldTemporaryFile (const juce::File& target, juce::String& path, mode_t mode)
{
    Descriptor folder (openFolder (pathBytes (target.getParentDirectory())));
    if (folder.fd < 0)
        return -1;
    std::string name;
    const int fd = createHeldTemporaryFileAt (folder.fd, target.getFileName().toStdString(), name, mode);
    const int error = errno;
    if (fd >= 0)
        path = target.getSiblingFile (stringOfBytes (name)).getFullPathName();
    errno = error;
    return fd;
}

bool holdNewFile (int fd)
{
    int locked;
    do
        locked = ::flock (fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    // A file system that keeps no such locks (or none on a folder) lets nobody take one: a
    // clean-up cannot either, so it never removes what is not held. Only the name is checked.

    // A clean-up that took the lock first, between the file's making and this hold, took the
    // file with it: it has no name any more.
    struct stat info;
    return ::fstat (fd, &info) == 0 && info.st_nlink > 0;
}

bool removeIfNotHeld (const juce::File& folder)
{
    const FolderOnPath at (pathBytes (folder));
    Descriptor fd (openFolder (at.fd, at.name));
    // Removed while held, so the writer that made it, should it be taking hold of it only now,
    // finds it gone (holdNewFile). The removal judges what it opens by the inode held: a folder
    // put at the name since stays.
    struct stat held, named;
    return fd.fd >= 0 && ::flock (fd.fd, LOCK_EX | LOCK_NB) == 0 && ::fstat (fd.fd, &held) == 0
           && ::fstatat (at.fd, at.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino
           && removeTreeAt (at.fd, at.name, &held);
}

int createHeldTemporaryFileAt (int folder, const std::string& target, std::string& name, mode_t mode)
{
    // The process id in the name only tells a person whose it was; the hold tells a clean-up. The
    // hold is on the descriptor written through: where locks are byte ranges (NFS, SMB), one on
    // another descriptor would not hold, or would bar the writing.
    juce::Random random;
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        name = temporaryPrefixOf (target) + std::to_string ((int) ::getpid()) + "-"
             + juce::String::toHexString (random.nextInt64()).toStdString();
        mode_t kind = 0;
        const int fd = openRegularFile (folder, name, O_WRONLY | O_CREAT | O_EXCL, kind, mode);
        if (fd < 0 && errno != EEXIST)
            return -1;
        if (fd >= 0 && holdNewFile (fd))
            return fd;
        if (fd >= 0)
            ::close (fd);
    }
    errno = EEXIST;
    return -1;
}

int removeStaleTemporaryFilesAt (int folder, const std::string& written, const juce::StringArray& alsoOfNamesEndingIn)
{
    const auto prefix = temporaryPrefixOf (written);
    std::vector<std::string> names;
    {
        Descriptor listing (openFolder (folder, "."));
        if (listing.fd < 0 || ! namesInFolder (listing.fd, names))
            return 0;
    }
    int removed = 0;
    for (const auto& name : names)
    {
        if (! isTemporaryNameOf (name, prefix, true) && ! isTemporaryNameOfAny (name, alsoOfNamesEndingIn))
            continue;
        // Only one that no writer holds is a leftover: its writer ended, whatever became of its id
        // since, and a writer in another process, here or in a container sharing the folder,
        // holds its own until it has renamed it. Held while it is removed; opened for writing,
        // which an exclusive lock needs where locks are byte ranges (NFS).
        mode_t kind = 0;
        Descriptor fd (openRegularFile (folder, name, O_WRONLY, kind));
        struct stat held;
        if (fd.fd >= 0 && ::flock (fd.fd, LOCK_EX | LOCK_NB) == 0 && ::fstat (fd.fd, &held) == 0 && removeFileAt (folder, name, &held))
            ++removed;
    }
    return removed;
}

juce::String lockFileFault (mode_t kind, int error, const juce::File& file)
{
    struct stat link;
    const FolderOnPath at (pathBytes (file), LinkRule::read);
    if (kind == S_IFLNK && file != juce::File() && at.fd >= 0 && lookAtEntry (at.fd, at.name, link) && S_ISLNK (link.st_mode))
        return "is a link that belongs to " + stringOfBytes (userSaid (link.st_uid)) + ", not a regular file: a lock is never taken through a link";
    if (kind != 0 && kind != S_IFREG)
        return juce::String ("is ") + kindName (kind) + ", not a regular file";
    return "could not be opened (" + juce::String (std::strerror (error)) + ")";
}

#include "framework/core/settings/HeldFiles.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int createHeldTemporaryFile (const juce::File& target, juce::String& path)
{
    // The process id in the name only tells a person whose it was; the hold tells a clean-up. The
    // hold is on the descriptor written through: where locks are byte ranges (NFS, SMB), one on
    // another descriptor would not hold, or would bar the writing.
    juce::Random random;
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        path = target.getSiblingFile ("." + target.getFileName() + temporaryInfix + juce::String ((int) ::getpid()) + "-"
                                      + juce::String::toHexString (random.nextInt64())).getFullPathName();
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

bool removeIfNotHeld (const juce::File& path, bool folder)
{
    // A file is opened for writing, which an exclusive lock needs where locks are byte ranges
    // (NFS); opening it so also refuses a folder in its place.
    const auto name = path.getFullPathName();
    const int fd = ::open (name.toRawUTF8(), O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (folder ? O_RDONLY | O_DIRECTORY : O_WRONLY));
    if (fd < 0)
        return false;

    bool removed = false;
    struct stat held, named;
    if (::flock (fd, LOCK_EX | LOCK_NB) == 0 && ::fstat (fd, &held) == 0
        && ::lstat (name.toRawUTF8(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
    {
        // Removed while held, so the writer that made it, should it be taking hold of it only
        // now, finds it gone (holdNewFile).
        if (folder && S_ISDIR (held.st_mode))
        {
            path.deleteRecursively (false);
            removed = ! path.exists();
        }
        else if (! folder && S_ISREG (held.st_mode))
        {
            removed = ::unlink (name.toRawUTF8()) == 0;
        }
    }
    ::close (fd);
    return removed;
}

int removeStaleTemporaryFiles (const juce::File& written)
{
    const auto folder = written.getParentDirectory();
    // What earlier builds named the temporary files of this file, followed by hex digits alone.
    const auto earlierPrefix = "." + written.getFileName() + temporaryInfix;

    std::vector<juce::File> candidates;
    {
        std::unique_ptr<DIR, int (*) (DIR*)> dir (::opendir (folder.getFullPathName().toRawUTF8()), ::closedir);
        if (dir == nullptr)
            return 0;
        while (const auto* entry = ::readdir (dir.get()))
        {
            // ".<name>.tmp-<pid>-<hex>" of any settings file, and ".<name>.tmp-<hex>" of this one:
            // anything else is not ours to remove.
            const juce::String name (juce::CharPointer_UTF8 (entry->d_name));
            if (! name.startsWithChar ('.') || ! name.contains (temporaryInfix))
                continue;
            const auto tail = name.fromLastOccurrenceOf (temporaryInfix, false, false);
            const auto dash = tail.indexOfChar ('-');
            if (dash < 0 && ! name.startsWith (earlierPrefix))
                continue;
            const auto pidText = dash >= 0 ? tail.substring (0, dash) : juce::String ("0"); // earlier builds named none
            const auto hexText = dash >= 0 ? tail.substring (dash + 1) : tail;
            if (pidText.isEmpty() || ! pidText.containsOnly ("0123456789") || pidText.length() > 9
                || hexText.isEmpty() || hexText.length() > 16 || ! hexText.containsOnly ("0123456789abcdef"))
                continue;
            candidates.push_back (juce::File (folder.getFullPathName() + "/" + name)); // as it stands: no "~" expanded
        }
    }

    // Only one that no writer holds is a leftover: its writer ended, whatever became of its id
    // since, and a writer in another process, here or in a container sharing the folder, holds
    // its own until it has renamed it. Only regular files are removed.
    int removed = 0;
    for (const auto& file : candidates)
        removed += removeIfNotHeld (file, false) ? 1 : 0;
    return removed;
}

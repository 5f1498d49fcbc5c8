#include "OutputFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr size_t bufferBytes = 1 << 16;

juce::String cannotWrite (const juce::File& file, int error)
{
    return "cannot write '" + file.getFullPathName() + "'" + (error != 0 ? ": " + juce::String (std::strerror (error)) : juce::String());
}

/** The file a path names once its links are followed; the path itself when it does not exist. */
juce::File throughLinks (const juce::File& file)
{
    char resolved[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved));
    return file;
}
} // namespace

OutputFile::~OutputFile()
{
    if (! committed)
        discard();
}

void OutputFile::discard()
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    if (temporaryFile != juce::File())
        ::unlink (temporaryFile.getFullPathName().toRawUTF8());
    temporaryFile = juce::File();
}

juce::String OutputFile::create (const juce::File& target)
{
    targetFile = throughLinks (target);
    auto pattern = targetFile.getParentDirectory().getChildFile ("." + targetFile.getFileName() + ".XXXXXX").getFullPathName().toStdString();
    fd = ::mkostemp (pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return cannotWrite (target, errno);
    temporaryFile = juce::File (juce::String::fromUTF8 (pattern.c_str()));

    // The new file gets the mode of the file it replaces, or the usual one for a new file.
    struct stat info {};
    mode_t mode = 0;
    if (::stat (targetFile.getFullPathName().toRawUTF8(), &info) == 0)
        mode = info.st_mode & 07777;
    else
    {
        const auto mask = ::umask (0);
        ::umask (mask);
        mode = 0666 & ~mask;
    }
    ::fchmod (fd, mode);
    buffer.reserve (bufferBytes);
    return {};
}

bool OutputFile::flush()
{
    size_t done = 0;
    while (! failed && done < buffer.size())
    {
        const auto n = ::write (fd, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            failed = true;
            lastError = n < 0 ? errno : ENOSPC;
        }
        else
            done += (size_t) n;
    }
    buffer.clear();
    return ! failed;
}

bool OutputFile::write (const void* data, size_t count)
{
    if (fd < 0 || failed)
        return false;
    if (buffer.size() + count > bufferBytes && ! flush())
        return false;
    if (count > bufferBytes)
    {
        buffer.assign (static_cast<const char*> (data), static_cast<const char*> (data) + count);
        return flush();
    }
    buffer.insert (buffer.end(), static_cast<const char*> (data), static_cast<const char*> (data) + count);
    return true;
}

bool OutputFile::writeAt (juce::int64 offset, const void* data, size_t count)
{
    if (fd < 0 || ! flush())
        return false;
    if (::pwrite (fd, data, count, (off_t) offset) != (ssize_t) count)
    {
        failed = true;
        lastError = errno;
    }
    return ! failed;
}

juce::String OutputFile::finish()
{
    if (fd < 0)
        return cannotWrite (targetFile, 0);
    flush();
    if (::close (fd) != 0 && ! failed)
    {
        failed = true;
        lastError = errno;
    }
    fd = -1;
    return failed ? cannotWrite (targetFile, lastError) : juce::String();
}

juce::String OutputFile::commit()
{
    if (fd >= 0 || failed || temporaryFile == juce::File())
        return cannotWrite (targetFile, lastError);
    if (::rename (temporaryFile.getFullPathName().toRawUTF8(), targetFile.getFullPathName().toRawUTF8()) != 0)
        return cannotWrite (targetFile, errno);
    committed = true;
    return {};
}

juce::String writeText (OutputFile& file, const juce::String& text)
{
    const auto utf8 = text.toStdString();
    file.write (utf8.data(), utf8.size());
    return file.finish();
}

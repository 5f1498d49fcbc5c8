#include "framework/editor/help/UserHelpFile.h"

#include "framework/core/ProductIdentity.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/text/SafeJson.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/text/TextOfBytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** Reads at most maxUserHelpFileBytes + 1 bytes of fd into bytes: one more than allowed, as the
    size on disk may change, or lie, while it is read. False on a read error. */
bool readBounded (int fd, juce::MemoryBlock& bytes)
{
    bytes.setSize (0);
    juce::HeapBlock<char> buffer (65536);
    while ((juce::int64) bytes.getSize() <= maxUserHelpFileBytes)
    {
        const auto wanted = (size_t) juce::jmin ((juce::int64) 65536, maxUserHelpFileBytes + 1 - (juce::int64) bytes.getSize());
        const auto got = ::read (fd, buffer.get(), wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        bytes.append (buffer.get(), (size_t) got);
    }
    return true;
}
} // namespace

juce::File getUserHelpFile()
{
    return getMakerDataFile (productIdentity().name + "_help.json");
}

juce::Result readUserHelpFile (const juce::File& file, juce::var& parsed)
{
    parsed = juce::var();
    if (file == juce::File())
        return juce::Result::ok();
    // Opened once, without waiting (a pipe at the name would keep the reader waiting for a
    // writer), and judged and read through that descriptor alone. The user's own name may be a
    // link: it is followed.
    const Descriptor fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.fd < 0 && errno == ENOENT)
        return juce::Result::ok();
    if (fd.fd < 0)
        return juce::Result::fail ("The help file cannot be read: " + juce::String (std::strerror (errno)));
    return readUserHelpFileFrom (fd.fd, file.getFullPathName(), parsed);
}

juce::Result readUserHelpFileFrom (int fd, const juce::String& shownPath, juce::var& parsed)
{
    parsed = juce::var();
    struct stat info {};
    if (::fstat (fd, &info) != 0)
        return juce::Result::fail ("The help file cannot be read: " + juce::String (std::strerror (errno)));
    // A folder in the file's place is no help file, and no error.
    if (S_ISDIR (info.st_mode))
        return juce::Result::ok();
    // Only a regular file is read: a pipe or a device could block or never end.
    if (! S_ISREG (info.st_mode))
        return juce::Result::fail ("The help file is not a regular file: " + shownPath);
    if (info.st_size > maxUserHelpFileBytes)
        return juce::Result::fail ("The help file is larger than 1 MB and was not read.");

    juce::MemoryBlock bytes;
    if (! readBounded (fd, bytes))
        return juce::Result::fail ("The help file cannot be read: " + juce::String (std::strerror (errno)));
    if ((juce::int64) bytes.getSize() > maxUserHelpFileBytes)
        return juce::Result::fail ("The help file is larger than 1 MB and was not read.");

    // The bytes become text only through the strict check, which reads none past them (JUCE's
    // string-from-data read one byte past a file of a byte-order mark alone).
    juce::String text;
    if (! utf8FileText (static_cast<const char*> (bytes.getData()), bytes.getSize(), text))
        return juce::Result::fail ("The help file is not UTF-8 text and was not read.");

    switch (checkJsonForParser (text))
    {
        case JsonCheck::tooDeep:
            return juce::Result::fail ("The help file nests more than " + juce::String (maxJsonDepth)
                                       + " levels deep and was not read.");
        case JsonCheck::cutOffSign:
            return juce::Result::fail ("The help file ends in a minus sign and was not read.");
        case JsonCheck::tooManyKeys:
            return juce::Result::fail ("The help file holds more than " + juce::String (maxJsonKeys)
                                       + " keys and was not read.");
        case JsonCheck::badNumber:
            return juce::Result::fail ("The help file holds a number that is not one, or one with more digits than"
                                       " can be read, and was not read.");
        case JsonCheck::surrogate:
            return juce::Result::fail ("The help file holds an escape of half a surrogate pair (\\uD800 to \\uDFFF),"
                                       " which is no character, and was not read. Write the character itself.");
        case JsonCheck::safe:
            break;
    }

    juce::var result;
    const auto parsedOk = juce::JSON::parse (text, result);
    if (parsedOk.failed())
        return parsedOk;
    parsed = result;
    return parsedOk;
}

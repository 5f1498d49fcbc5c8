#include "framework/editor/help/UserHelpFile.h"

#include "framework/core/ProductIdentity.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/text/SafeJson.h"
#include "framework/text/TextOfBytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    mode_t kind = 0;
    const Descriptor fd (openRegularFileAt (AT_FDCWD, pathBytes (file), O_RDONLY, kind, 0, true));
    // A folder in the file's place is no help file, and no error.
    if (fd.fd < 0 && (kind == S_IFDIR || (kind == 0 && errno == ENOENT)))
        return juce::Result::ok();
    if (fd.fd < 0 && kind != S_IFREG && kind != 0)
        return juce::Result::fail ("The help file is not a regular file: " + file.getFullPathName());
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
    std::string bytes;
    switch (readBounded (fd, maxUserHelpFileBytes, bytes))
    {
        case BoundedRead::tooLarge: return juce::Result::fail ("The help file is larger than 1 MB and was not read.");
        case BoundedRead::unreadable: return juce::Result::fail ("The help file cannot be read: " + juce::String (std::strerror (errno)));
        case BoundedRead::ok: break;
    }

    // The bytes become text only through the strict check, which reads none past them (JUCE's
    // string-from-data read one byte past a file of a byte-order mark alone).
    juce::String text;
    if (! utf8FileText (bytes.data(), bytes.size(), text))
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

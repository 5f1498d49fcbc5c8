#include "framework/editor/help/UserHelpFile.h"

#include "framework/core/ProductIdentity.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathWalk.h"
#include "framework/text/SafeJson.h"
#include "framework/text/ShownText.h"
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

namespace
{
/** The help file's path as its messages name it: escaped, as every name on screen is. */
juce::String named (const juce::String& path) { return "The help file \"" + shownText (path).text() + "\""; }

/** The help file's message for the user, which names it as the other messages name a file. */
juce::Result failed (const juce::String& shownPath, const juce::String& what)
{
    return juce::Result::fail (named (shownPath) + " " + what);
}

/** JUCE's parser's error ("1:2: error: Unexpected EOF in object declaration") as the help file's
    messages put it: "line 1, column 2: ...". */
juce::String parserError (const juce::String& error)
{
    const auto where = error.upToFirstOccurrenceOf (": error: ", false, false);
    const auto line = where.upToFirstOccurrenceOf (":", false, false), column = where.fromFirstOccurrenceOf (":", false, false);
    if (where == error || line.isEmpty() || column.isEmpty() || ! line.containsOnly ("0123456789") || ! column.containsOnly ("0123456789"))
        return error;
    return "line " + line + ", column " + column + ": " + error.fromFirstOccurrenceOf (": error: ", false, false);
}
} // namespace

juce::Result readUserHelpFile (const juce::File& file, juce::var& parsed, juce::String* notice)
{
    parsed = juce::var();
    if (file == juce::File())
        return juce::Result::ok();
    // Opened once, without waiting (a pipe at the name would keep the reader waiting for a
    // writer), and judged and read through that descriptor alone. The user's own name may be a
    // link: it is followed.
    mode_t kind = 0;
    RefusedLink notFollowed;
    const Descriptor fd (openRegularFileOnPath (pathBytes (file), O_RDONLY, kind, notFollowed, 0, true));
    if (notFollowed.isRefused())
        return failed (file.getFullPathName(), "is reached through " + refusedLinkText (notFollowed));
    // A folder in the file's place is no help file, and no error.
    if (fd.fd < 0 && (kind == S_IFDIR || (kind == 0 && errno == ENOENT)))
        return juce::Result::ok();
    if (fd.fd < 0 && kind != S_IFREG && kind != 0)
        return juce::Result::fail ("The help file is not a regular file: " + shownText (file.getFullPathName()).text());
    if (fd.fd < 0)
        return failed (file.getFullPathName(), "cannot be read: " + juce::String (std::strerror (errno)));
    return readUserHelpFileFrom (fd.fd, file.getFullPathName(), parsed, notice);
}

juce::Result readUserHelpFileFrom (int fd, const juce::String& shownPath, juce::var& parsed, juce::String* notice)
{
    parsed = juce::var();
    struct stat info {};
    if (::fstat (fd, &info) != 0)
        return failed (shownPath, "cannot be read: " + juce::String (std::strerror (errno)));
    // A folder in the file's place is no help file, and no error.
    if (S_ISDIR (info.st_mode))
        return juce::Result::ok();
    // Only a regular file is read: a pipe or a device could block or never end.
    if (! S_ISREG (info.st_mode))
        return failed (shownPath, "is not a regular file and was not read.");
    std::string bytes;
    switch (readBounded (fd, maxUserHelpFileBytes, bytes))
    {
        case BoundedRead::tooLarge: return failed (shownPath, "is larger than 1 MB and was not read.");
        case BoundedRead::unreadable: return failed (shownPath, "cannot be read: " + juce::String (std::strerror (errno)));
        case BoundedRead::ok: break;
    }

    // The bytes become text only through the strict check, which reads none past them (JUCE's
    // string-from-data read one byte past a file of a byte-order mark alone).
    juce::String text;
    if (! utf8FileText (bytes.data(), bytes.size(), text))
        return failed (shownPath, "is not UTF-8 text and was not read.");

    switch (checkJsonForParser (text))
    {
        case JsonCheck::tooDeep:
            return failed (shownPath, "nests more than " + juce::String (maxJsonDepth) + " levels deep and was not read.");
        case JsonCheck::cutOffSign:
            return failed (shownPath, "ends in a minus sign and was not read.");
        case JsonCheck::tooManyKeys:
            return failed (shownPath, "holds more than " + juce::String (maxJsonKeys) + " keys and was not read.");
        case JsonCheck::badNumber:
            return failed (shownPath, "holds a number that is not one, or one with more digits than can be read, and was not read.");
        case JsonCheck::surrogate:
            return failed (shownPath, "holds an escape of half a surrogate pair (\\uD800 to \\uDFFF), which is no character,"
                                       " and was not read. Write the character itself.");
        case JsonCheck::nulEscape:
            return failed (shownPath, "holds the escape \\u0000, the character 0, which no help text may hold, and was not read.");
        case JsonCheck::safe:
            break;
    }

    juce::var result;
    if (const auto parsedOk = juce::JSON::parse (text, result); parsedOk.failed())
        return failed (shownPath, "is not JSON (" + parserError (parsedOk.getErrorMessage()) + ") and was not read.");
    // The parser reads nothing of a text of white space alone (after a byte-order mark, or none):
    // no help file, which the user may not have meant.
    if (result.isVoid() && notice != nullptr)
        *notice = named (shownPath) + " is empty, or holds white space alone, and adds no help texts.";
    parsed = result;
    return juce::Result::ok();
}

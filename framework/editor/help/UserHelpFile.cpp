#include "framework/editor/help/UserHelpFile.h"

#include "framework/core/ProductIdentity.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/files/EntryWriters.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathWalk.h"
#include "framework/text/SafeJson.h"
#include "framework/text/ShownText.h"
#include "framework/text/TextOfBytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

juce::File getUserHelpFile()
{
    return getMakerDataFile (productIdentity().name + "_help.json");
}

namespace
{
/** The help file's path as its messages name it: escaped, as every name on screen is. */
ShownText named (const juce::String& path) { return "The help file \"" + shownText (path) + "\""; }

/** The help file's message for the user, which names it as the other messages name a file. */
UserHelpFileResult failed (const juce::String& path, const ShownText& what)
{
    return UserHelpFileResult::fail (named (path) + " " + what);
}

/** The reason the system gave for error, as a message shows it. */
ShownText reason (int error) { return shownPath (std::strerror (error)); }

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

UserHelpFileResult readUserHelpFile (const juce::File& file, juce::var& parsed, ShownText* notice)
{
    parsed = juce::var();
    if (file == juce::File())
        return UserHelpFileResult::ok();
    // Opened once, without waiting (a pipe at the name would keep the reader waiting for a
    // writer), and judged and read through that descriptor alone. The user's own name may be a
    // link: it is followed.
    mode_t kind = 0;
    RefusedLink notFollowed;
    const Descriptor fd (openRegularFile (pathBytes (file), O_RDONLY, kind, LastName::linkFollowed, &notFollowed));
    if (notFollowed.isRefused())
        return failed (file.getFullPathName(), "is reached through " + shownText (refusedLinkText (notFollowed)));
    // A folder in the file's place is no help file, and no error.
    if (fd.fd < 0 && (kind == S_IFDIR || (kind == 0 && errno == ENOENT)))
        return UserHelpFileResult::ok();
    if (fd.fd < 0 && kind != S_IFREG && kind != 0)
        return UserHelpFileResult::fail ("The help file is not a regular file: " + shownText (file.getFullPathName()));
    if (fd.fd < 0)
        return failed (file.getFullPathName(), "cannot be read: " + reason (errno));
    return readUserHelpFileFrom (fd.fd, file.getFullPathName(), parsed, notice);
}

UserHelpFileResult readUserHelpFileFrom (int fd, const juce::String& path, juce::var& parsed, ShownText* notice)
{
    parsed = juce::var();
    struct stat info {};
    if (! lookAt (fd, info))
        return failed (path, "cannot be read: " + reason (errno));
    // A folder in the file's place is no help file, and no error.
    if (S_ISDIR (info.st_mode))
        return UserHelpFileResult::ok();
    // Only a regular file is read: a pipe or a device could block or never end.
    if (! S_ISREG (info.st_mode))
        return failed (path, "is not a regular file and was not read.");
    // Another user's, where a link of the user's leads: theirs to change, never read as the user's.
    if (isAnotherUsers (info))
        return failed (path, "is, or leads to, " + shownText (stringOfBytes (anotherUsersText (info))) + ", and was not read.");
    std::string bytes;
    switch (readBounded (fd, maxUserHelpFileBytes, bytes))
    {
        case BoundedRead::tooLarge: return failed (path, "is larger than 1 MB and was not read.");
        case BoundedRead::unreadable: return failed (path, "cannot be read: " + reason (errno));
        case BoundedRead::ok: break;
    }

    // The bytes become text only through the strict check, which reads none past them (JUCE's
    // string-from-data read one byte past a file of a byte-order mark alone).
    juce::String text;
    if (! utf8FileText (bytes.data(), bytes.size(), text))
        return failed (path, "is not UTF-8 text and was not read.");

    switch (checkJsonForParser (text))
    {
        case JsonCheck::tooDeep:
            return failed (path, "nests more than " + ShownText::number (maxJsonDepth) + " levels deep and was not read.");
        case JsonCheck::cutOffSign:
            return failed (path, "ends in a minus sign and was not read.");
        case JsonCheck::tooManyKeys:
            return failed (path, "holds more than " + ShownText::number (maxJsonKeys) + " keys and was not read.");
        case JsonCheck::badNumber:
            return failed (path, "holds a number that is not one, or one with more digits than can be read, and was not read.");
        case JsonCheck::surrogate:
            return failed (path, "holds an escape of half a surrogate pair (\\uD800 to \\uDFFF), which is no character,"
                                       " and was not read. Write the character itself.");
        case JsonCheck::nulEscape:
            return failed (path, "holds the escape \\u0000, the character 0, which no help text may hold, and was not read.");
        case JsonCheck::safe:
            break;
    }

    juce::var result;
    if (const auto parsedOk = juce::JSON::parse (text, result); parsedOk.failed())
        return failed (path, "is not JSON (" + shownText (parserError (parsedOk.getErrorMessage())) + ") and was not read.");
    // The parser reads nothing of a text of white space alone (after a byte-order mark, or none):
    // no help file, which the user may not have meant.
    if (result.isVoid() && notice != nullptr)
        *notice = named (path) + " is empty, or holds white space alone, and adds no help texts.";
    parsed = result;
    return UserHelpFileResult::ok();
}

#pragma once
// The user's own help file in the settings folder: JSON that a user or support writes to add or
// replace help texts. It is outside input: it is only ever parsed as JSON, never run, and a file
// that cannot be taken is reported while the built-in texts stay.
#include "framework/text/SafeJson.h"
#include "framework/text/ShownText.h"

#include <juce_core/juce_core.h>

/** Far larger than any help file needs; a larger one is refused unread. */
constexpr juce::int64 maxUserHelpFileBytes = 1024 * 1024;

/** What reading the help file came to: taken, or refused with its message for the user. The
    message is shown text, made of the program's words and the file's path, the system's reason
    and the parser's words escaped: one that is handed a raw name does not compile. */
class UserHelpFileResult
{
public:
    static UserHelpFileResult ok() { return {}; }
    static UserHelpFileResult fail (const ShownText& message) { return UserHelpFileResult (message); }

    bool wasOk() const noexcept { return ! refused; }
    bool failed() const noexcept { return refused; }
    /** Empty when the file was taken. */
    const ShownText& message() const noexcept { return shown; }

private:
    UserHelpFileResult() = default;
    explicit UserHelpFileResult (const ShownText& message) : shown (message), refused (true) {}

    ShownText shown;
    bool refused = false;
};

/** The help file's place: the settings folder, the product's name followed by "_help.json". */
juce::File getUserHelpFile();

/** Reads and parses the help file, opened once without waiting (a link at its name is followed)
    and judged on that descriptor. No file (or a folder in its place) is no error and leaves
    parsed void. A file that is not a regular file, cannot be read, is larger than
    maxUserHelpFileBytes, is not UTF-8 text (utf8FileText: a byte-order mark at the start is
    skipped, a NUL byte or UTF-16 is no such text), nests deeper than maxJsonDepth or holds more
    than maxJsonKeys keys (counted as JUCE's parser reads it, before it runs), ends in a minus
    sign, holds a number the parser would misread or an escape of half a surrogate pair
    (checkJsonForParser), or does not parse fails with a message for the user that names the file
    ("The help file "<path>" ..."), and leaves parsed void. A file that is empty or holds white
    space alone (after a byte-order mark, or none) is taken as no help file, parsed void; notice,
    when given, then receives a message for the user that says so. Any thread: the help overlay
    reads it off the message thread. */
UserHelpFileResult readUserHelpFile (const juce::File& file, juce::var& parsed, ShownText* notice = nullptr);

/** readUserHelpFile of the file open at fd (opened without waiting, O_NONBLOCK), judged and read
    through that descriptor alone; path names it, escaped, in a message. */
UserHelpFileResult readUserHelpFileFrom (int fd, const juce::String& path, juce::var& parsed, ShownText* notice = nullptr);

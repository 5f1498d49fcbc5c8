#pragma once
// Parts of a name that would set a terminal's title, clear its screen, break or turn a line or
// read as another escape, or that are no text at all, each with how every message of kestrum-host
// and scripts/run shows it.
#include "framework/text/TextOfBytes.h"

#include <string>
#include <vector>

struct HostileName
{
    const char* what;
    std::string part;  ///< its bytes
    std::string shown; ///< as messages show it
    bool text = true;  ///< UTF-8, so a text file (JSON) may hold it
};

inline const std::vector<HostileName>& hostileNames()
{
    static const std::vector<HostileName> names = {
        { "a newline", "\n", "\\n" },
        { "the terminal's title set", "\033]0;TITLE\007", "\\033]0;TITLE\\a" },
        { "the screen cleared", "\033[2J", "\\033[2J" },
        { "a right-to-left override", "\xe2\x80\xae", "\\342\\200\\256" },
        { "a backslash", "\\", "\\\\" },
        { "bytes that are not UTF-8", "\xff\xe9", "\\377\\351", false },
    };
    return names;
}

/** Whether output shows word raw: holds it as it stands, or anything that drives a terminal or
    turns a line, or bytes that are not UTF-8. */
inline bool showsRaw (const std::string& output, const std::string& word)
{
    return output.find (word) != std::string::npos || output.find_first_of ("\033\007") != std::string::npos
        || output.find ("\xe2\x80\xae") != std::string::npos || ! isUtf8Text (output.data(), output.size());
}

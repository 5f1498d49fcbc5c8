#pragma once
// A path as the system takes it: bytes, from the command line or a folder's listing to the system
// call. JUCE's text steps from character to character and misreads bytes that are not UTF-8 (a
// folder "caf\xe9"), so paths are split and joined as bytes, and made text only to be shown.
#include <juce_core/juce_core.h>

#include <cerrno>
#include <string>
#include <utility>

/** A path's bytes as the system takes them. */
inline std::string pathBytes (const juce::File& path) { return path.getFullPathName().toStdString(); }

/** Bytes (a path, a name read from a folder) as a juce::String that holds them unchanged, UTF-8
    or not, to be carried and given back by pathBytes or toStdString. */
juce::String stringOfBytes (const std::string& bytes);

/** The file at relativePath ("/" between names) inside folder, every name taken as it stands:
    juce::File::getChildFile takes a path starting with "~" for one in a home folder, so a file
    or folder of the user's named "~notes" would lead elsewhere. */
juce::File childOf (const juce::File& folder, const juce::String& relativePath);

/** Whether name, given to a call that takes a name of one folder's, is a path instead: the
    kernel would follow the links on its way, by no rule of ours. Set errno EINVAL where it is,
    for the call to fail with. Every call of the unit that takes names asks it first. */
inline bool isPathNotName (const std::string& name)
{
    if (name.find ('/') == std::string::npos)
        return false;
    errno = EINVAL;
    return true;
}

/** Calls each (taking a const std::string&, returning whether to go on) on every part of list
    between two separators in turn, as bytes, the empty ones too (a list of folders, PATH, says
    something by them); false when one said stop. */
template <typename Each>
bool forEachPart (const std::string& list, char separator, Each&& each)
{
    for (size_t start = 0; start <= list.size();)
    {
        auto end = list.find (separator, start);
        if (end == std::string::npos)
            end = list.size();
        const auto part = list.substr (start, end - start);
        start = end + 1;
        if (! each (part))
            return false;
    }
    return true;
}

/** Calls each (as forEachPart's) on every name of path in turn, as bytes, but the empty ones and
    "." (which say nothing); false when one said stop. */
template <typename Each>
bool forEachName (const std::string& path, Each&& each)
{
    return forEachPart (path, '/', [&each] (const std::string& part) { return part.empty() || part == "." || each (part); });
}

/** A path split at its last '/', as bytes: the folder part ("." for none, "/" for the root) and the
    name after it (empty where the path ends in '/'). */
std::pair<std::string, std::string> splitAtLastSlash (const std::string& path);

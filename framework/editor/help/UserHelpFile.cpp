#include "framework/editor/help/UserHelpFile.h"

#include "framework/core/ProductIdentity.h"
#include "framework/core/settings/SettingsFolder.h"

#include <sys/stat.h>

namespace
{
/** Only a regular file is read: a pipe or a device behind the name could block or never end. */
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

/** The deepest nesting of arrays and objects outside strings. */
int nestingDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = juce::jmax (deepest, ++depth);
        else if (c == ']' || c == '}')
            --depth;
    }
    return deepest;
}
} // namespace

juce::File getUserHelpFile()
{
    return getMakerDataFile (productIdentity().name + "_help.json");
}

juce::Result readUserHelpFile (const juce::File& file, juce::var& parsed)
{
    parsed = juce::var();
    if (file == juce::File() || ! file.existsAsFile())
        return juce::Result::ok();

    if (! isRegularFile (file))
        return juce::Result::fail ("The help file is not a regular file: " + file.getFullPathName());

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return juce::Result::fail ("The help file cannot be read: " + in.getStatus().getErrorMessage());

    // Read one byte more than allowed: the size on disk may change, or lie, while we read.
    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock (bytes, maxUserHelpFileBytes + 1) > (size_t) maxUserHelpFileBytes)
        return juce::Result::fail ("The help file is larger than 1 MB and was not read.");

    const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    if (nestingDepth (text) > maxUserHelpNesting)
        return juce::Result::fail ("The help file nests more than " + juce::String (maxUserHelpNesting)
                                   + " levels deep and was not read.");

    juce::var result;
    const auto parsedOk = juce::JSON::parse (text, result);
    if (parsedOk.failed())
        return parsedOk;
    parsed = result;
    return parsedOk;
}

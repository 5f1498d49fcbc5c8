#include "framework/editor/help/UserHelpFile.h"

#include "framework/core/ProductIdentity.h"
#include "framework/core/settings/SafeJson.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/TextOfBytes.h"

#include <sys/stat.h>

namespace
{
/** Only a regular file is read: a pipe or a device behind the name could block or never end. */
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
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

#include "CommandSupport.h"

juce::File fileArgument (const juce::String& path)
{
    // JUCE reads a leading '~' as a home folder; a shell expands it only unquoted, so a path that
    // still begins with one names a file in the working folder.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path.startsWithChar ('~') ? "./" + path : path);
}

juce::String jsonText (const juce::var& value)
{
    // JUCE writes CR LF between lines; strings inside are escaped, so no CR of theirs is touched.
    // It escapes a bell as \a, which JSON has not: that one becomes \u0007 (a backslash in JUCE's
    // text always begins an escape, so they are read in pairs).
    const auto text = juce::JSON::toString (value).replace ("\r\n", "\n");
    if (! text.contains ("\\a"))
        return text + "\n";
    juce::MemoryOutputStream out;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p != '\\')
        {
            out << juce::String::charToString (*p);
            continue;
        }
        const auto escaped = *++p;
        if (escaped == 'a')
            out << "\\u0007";
        else
            out << "\\" << juce::String::charToString (escaped);
        if (escaped == 0)
            break;
    }
    return out.toUTF8() + "\n";
}

juce::String versionText (int packageVersion)
{
    return juce::String ((packageVersion >> 16) & 0xffff) + "." + juce::String ((packageVersion >> 8) & 0xff) + "."
         + juce::String (packageVersion & 0xff);
}

juce::File bundleLocation (const HostOptions& options)
{
    return options.bundlePath.isNotEmpty() ? fileArgument (options.bundlePath) : PluginBundle::defaultLocation();
}

const aax::RecordedComponent* widestComponent (const aax::RecordedEffect& effect)
{
    const aax::RecordedComponent* widest = nullptr;
    for (auto* c : effect.components)
        if (widest == nullptr
            || aax::stemFormatChannels (c->property (AAX_eProperty_OutputStemFormat))
                   > aax::stemFormatChannels (widest->property (AAX_eProperty_OutputStemFormat)))
            widest = c;
    return widest;
}

juce::String loadAndDescribe (const HostOptions& options, PluginBundle& bundle, aax::RecordingCollection& collection,
                              AAX_Result& result)
{
    if (auto error = bundle.load (bundleLocation (options)); error.isNotEmpty())
        return error;
    result = bundle.describe (collection);
    if (result != AAX_SUCCESS)
        return "the plug-in's description failed (error " + juce::String (result) + ")";
    if (collection.effects.empty())
        return "the plug-in described no effect";
    return {};
}

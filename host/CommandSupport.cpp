#include "CommandSupport.h"

#include "framework/files/PathBytes.h"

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

ShownText loadAndDescribe (const RunFiles& files, LoadedPlugin& plugin)
{
    if (auto error = plugin.bundle.load (files.input (runRole::bundle), files.shownName (runRole::bundle)); error.isNotEmpty())
        return error;
    const auto result = plugin.bundle.describe (plugin.collection);
    if (result != AAX_SUCCESS)
        return "the plug-in's description failed (error " + ShownText::number (result) + ")";
    if (plugin.collection.effects.empty())
        return "the plug-in described no effect";
    return {};
}

/*
 * Serves help texts by name. The two built-in names come straight from the embedded bytes, and any
 * other name comes from a map that setHelpResource fills, shared across threads under one lock.
 */
#include "framework/editor/help/HelpResources.h"

#include "framework/text/TextOfBytes.h"

#include <map>

extern const unsigned char defaultHelpJson[];
extern const int defaultHelpJsonSize;
extern const unsigned char defaultHelpXml[];
extern const int defaultHelpXmlSize;

namespace
{
struct HelpResourceTable
{
    juce::CriticalSection lock;
    std::map<juce::String, juce::String> texts;
};

HelpResourceTable& table()
{
    // A function-local static, built on first use, so it exists whenever either function is first
    // called.
    static HelpResourceTable instance;
    return instance;
}

juce::String embeddedText (const unsigned char* data, int size)
{
    return textOfBytes (reinterpret_cast<const char*> (data), (size_t) size);
}
} // namespace

juce::String getHelpResource (const juce::String& name)
{
    // These names are answered before the map is consulted, so registering either of them changes
    // nothing a lookup returns.
    if (name == "defaultHelp_json")
        return embeddedText (defaultHelpJson, defaultHelpJsonSize);
    if (name == "defaultHelp_xml")
        return embeddedText (defaultHelpXml, defaultHelpXmlSize);

    auto& t = table();
    const juce::ScopedLock sl (t.lock);
    const auto found = t.texts.find (name);
    return found != t.texts.end() ? found->second : juce::String();
}

void setHelpResource (const juce::String& name, const juce::String& text)
{
    auto& t = table();
    const juce::ScopedLock sl (t.lock);
    t.texts[name] = text;
}

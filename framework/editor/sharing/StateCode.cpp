#include "framework/editor/sharing/StateCode.h"

#include "framework/core/ProductIdentity.h"
#include "framework/core/presets/ParamController.h"
#include "framework/text/TextOfBytes.h"

namespace stateCode
{
juce::String tagName() { return productIdentity().name.removeCharacters (" "); }

juce::String write (const juce::XmlElement& element)
{
    juce::XmlElement::TextFormat format;
    format.dtd = {};
    format.customHeader = {};
    format.customEncoding = {};
    format.addDefaultHeader = false;
    format.newLineChars = nullptr;
    format.lineWrapLength = 60;

    juce::MemoryOutputStream stream;
    element.writeTo (stream, format);
    return textOfBytes (static_cast<const char*> (stream.getData()), stream.getDataSize());
}

juce::String build (const ParamController& controller)
{
    juce::XmlElement element (tagName());
    controller.getStateAsXml (element);
    return write (element);
}

namespace
{
    /** name as it stands between the quotes of an attribute JUCE writes. */
    juce::String escapedAttributeValue (const juce::String& name)
    {
        juce::XmlElement element ("x");
        element.setAttribute ("v", name);
        const auto text = write (element); // <x v="..."/>
        return text.substring (6, text.length() - 3);
    }
} // namespace

juce::String withPresetName (const juce::String& code, const juce::String& name)
{
    // The head is the opening bracket and the tag. A code without attributes has no blank after
    // its tag; the attribute then goes before the element's end.
    auto head = code.upToFirstOccurrenceOf (" ", false, false);
    if (! code.containsChar (' '))
        head = code.endsWith ("/>") ? code.dropLastCharacters (2) : juce::String();

    const juce::String marker = juce::String (" ") + presetNameAttribute + "=\"";
    juce::String tail;
    if (head.isNotEmpty() && code.substring (head.length()).startsWith (marker))
    {
        // The name is the first attribute; its value holds no raw quote, so the next quote after
        // the opening one closes it.
        // An unterminated value (no code of ours) is left as it stands.
        const auto open = head.length() + marker.length() - 1;
        const auto close = code.indexOfChar (open + 1, '"');
        tail = code.substring (close < 0 ? head.length() : close + 1);
    }
    else
    {
        tail = code.substring (head.length());
    }

    if (name.isEmpty())
        return head + tail;
    return head + marker + escapedAttributeValue (name) + "\"" + tail;
}
} // namespace stateCode

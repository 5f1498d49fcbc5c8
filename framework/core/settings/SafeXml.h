#pragma once
// Parsing XML that comes from outside: settings files, host state blobs, presets. JUCE's reader
// recurses once per nesting level and expands DTD entities (which may refer to themselves or to
// other files), and it never finishes on a processing instruction followed by text inside an
// element; a damaged or hostile document could overflow the stack of whichever thread reads it, or
// hang it. Such a document is refused before the reader runs.
#include <juce_core/juce_core.h>

#include <memory>

/** Deeper than any document the framework writes: a settings file nests four levels (root,
    presets, preset, logical), a state blob three. */
constexpr int maxXmlDepth = 16;

/** Whether text is a document JUCE's reader may be given: no DTD, no entities but the five
    predefined ones and character references, no processing instruction inside the root element,
    names of plain ASCII, tags that close where they seem to, and no element nested deeper than
    maxDepth. Refused text never reaches the reader;
    accepted text may still fail to parse. */
bool isXmlSafeToParse (const juce::String& text, int maxDepth = maxXmlDepth);

/** The document element of text, or null when it does not parse or isXmlSafeToParse refuses it. */
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text);

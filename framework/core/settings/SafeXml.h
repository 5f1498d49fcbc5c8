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

/** Elements and attributes in all, far more than any document the framework writes holds (a
    settings file with every user preset saved holds about 1,600 with two dozen parameters). JUCE's
    reader keeps every name in its global string pool, whose cost grows faster than the count of
    new names: 50,000 read in a fifth of a second, 400,000 took over five. */
constexpr int maxXmlNames = 50000;

/** Whether text is a document JUCE's reader may be given: no DTD, no entities but the five
    predefined ones and character references, no processing instruction inside the root element,
    names of plain ASCII that begin as names, tags that close where they seem to, no element
    nested deeper than maxDepth and no more than maxNames elements and attributes. Refused text
    never reaches the reader; accepted text may still fail to parse. */
bool isXmlSafeToParse (const juce::String& text, int maxDepth = maxXmlDepth, int maxNames = maxXmlNames);

/** The document element of text, or null when it does not parse or isXmlSafeToParse refuses it. */
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text);

#pragma once
// Reading and writing XML that comes from outside: settings files, host state blobs, presets.
//
// JUCE's reader recurses once per nesting level, expands DTD entities (which may refer to
// themselves or to other files), never finishes on a processing instruction followed by text
// inside an element, stops at the first close tag that brings the nesting back to zero (whatever
// follows it is dropped unread), and builds each attribute value one entity at a time, measuring
// the whole value again for each, in time that grows with the square of its entities. So the
// framework reads such text itself, in one pass without recursion, into the same elements JUCE's
// reader makes of a document it reads in full; JUCE's writer stores every character beyond ASCII
// as a character reference, so what the framework writes is turned back into UTF-8 text.
//
// The reader is stricter than XML where JUCE's reader would read a document differently or not
// end (see isXmlSafeToParse). It takes three things beyond XML, because JUCE's writer and reader
// did and the files earlier builds wrote hold them: characters XML does not allow in a document,
// as references or as they stand (JUCE wrote a control character such as U+0001 as "&#1;", and
// U+FFFE and U+FFFF as "&#65534;" and "&#65535;"), and the five predefined entities in any case
// ("&AMP;", which JUCE's reader matches ignoring case). What it takes reads as JUCE's reader read
// it, so a file an earlier build wrote keeps its values.
#include <juce_core/juce_core.h>

#include <memory>

/** Deeper than any document the framework writes: a settings file nests four levels (root,
    presets, preset, logical), a state blob three. */
constexpr int maxXmlDepth = 16;

/** Elements and attributes in all, far more than any document the framework writes holds (a
    settings file with every user preset saved holds about 1,600 with two dozen parameters). Each
    attribute name is a juce::Identifier in JUCE's global string pool, whose cost grows faster
    than the count of new names: 50,000 read in a fifth of a second, 400,000 took over five. */
constexpr int maxXmlNames = 50000;

/** Attributes on one element, far more than any element the framework writes holds (a preset has
    one per parameter and a few of its own, about 30): juce::XmlElement looks through the
    attributes it holds for each one added, so the cost of an element grows with the square of
    its attributes. */
constexpr int maxXmlAttributesPerElement = 1000;

/** Whether parseXmlSafely takes text, with the given limits: UTF-8 throughout (TextOfBytes.h's
    check: no overlong form, no encoded surrogate); one document element and after it nothing but
    white space, comments and processing instructions; close tags that name the element they
    close; no DTD, no entities but the five predefined ones and character references of
    characters (any number of leading zeros; never 0, a surrogate or past U+10FFFF); no processing
    instruction inside the root element; names of plain ASCII that begin as names; no attribute
    twice on one element; no element nested deeper than maxDepth, no more than maxNames elements
    and attributes, no more than maxXmlAttributesPerElement on one element. One pass, in time
    proportional to the text's length. */
bool isXmlSafeToParse (const juce::String& text, int maxDepth = maxXmlDepth, int maxNames = maxXmlNames);

/** Which of the reader's limits a document passed, for a refusal to name it. */
enum class XmlLimit
{
    none,                ///< refused for another reason, or not refused
    depth,               ///< an element nested deeper than maxDepth
    names,               ///< more than maxNames elements and attributes in all
    attributesPerElement ///< more than maxXmlAttributesPerElement attributes on one element
};

/** The document element of text, or null when isXmlSafeToParse refuses it (passed, when given,
    then tells which limit it passed, if any). The elements are those
    JUCE's reader makes of the same text: entities expanded, attribute values as they stand, text
    between elements (comments left out, line ends as "\n") as text elements unless it is all
    white space, each CDATA section a text element of its own. Time proportional to the text's
    length. */
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text, int maxDepth = maxXmlDepth,
                                                  int maxNames = maxXmlNames, XmlLimit* passed = nullptr);

/** The document element of an XML resource built into the product (the factory presets, the
    built-in help texts), null when there is none. Read by JUCE's reader, as earlier builds read
    them: they are the product's own, never outside text, which parseXmlSafely reads. */
std::unique_ptr<juce::XmlElement> parseBuiltInXml (const juce::String& text);

/** element as JUCE's writer lays it out with format (whose encoding should be UTF-8), but every
    character beyond ASCII as itself, in UTF-8, in place of a character reference, and every byte
    of a value or text that begins no UTF-8 character as U+FFFD: what is written always reads back
    through parseXmlSafely, as the characters it held. */
void writeXmlText (const juce::XmlElement& element, juce::OutputStream& out, const juce::XmlElement::TextFormat& format);

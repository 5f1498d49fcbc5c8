#pragma once
// The plug-in's state as one line of text, "the code" in the user interface: one empty XML element
// named after the product (blanks removed) whose attributes are the saved parameters' texts and the
// state's extra attributes. The user copies it, mails it or keeps it; nothing in this product reads
// it back, so it carries no version and no exact numbers.
#include <juce_core/juce_core.h>

class ParamController;

namespace stateCode
{
/** The code's attribute that names a preset; it always stands first. */
inline constexpr const char* presetNameAttribute = "_preset_name";

/** The element's tag: the product's name without its blanks ("VLMKestrum"). */
juce::String tagName();

/** The current state: the controller's state as attributes of a tagName() element, written on
    one line, UTF-8, with no declaration. */
juce::String build (const ParamController& controller);

/** element as the code writes it: no header, no line breaks, attribute values escaped as JUCE
    escapes them (quotes, ampersands, angle brackets and every non-ASCII letter as references). */
juce::String write (const juce::XmlElement& element);

/** code with its preset name replaced by name, or taken out when name is empty. The name goes in
    escaped, so any text survives a parse of the code; taking it out again gives back the code
    character for character. */
juce::String withPresetName (const juce::String& code, const juce::String& name);
} // namespace stateCode

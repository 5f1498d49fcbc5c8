#pragma once
// The embedded help documents, looked up by name. The framework's own are built in:
// "defaultHelp_json" and "defaultHelp_xml". The product's, "help_json" and "help_xml", live in the
// product, which the framework does not link against: the product registers them before its
// editor opens help mode.
#include <juce_core/juce_core.h>

/** The text of a named help resource; empty for a name nobody registered. */
juce::String getHelpResource (const juce::String& name);

/** Registers (or replaces) a named help resource; the product calls it with its own documents. */
void setHelpResource (const juce::String& name, const juce::String& text);

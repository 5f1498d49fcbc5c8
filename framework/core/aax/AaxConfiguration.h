#pragma once
// The plug-in's identity as the AAX host receives it, made from the product's identity.
#include "framework/core/ProductIdentity.h"
#include "framework/core/parameters/NumberText.h"

namespace AaxConfiguration
{
/** "com.", the maker without spaces, ".", the maker's abbreviation and the product without spaces. */
inline juce::String effectId (const ProductIdentity& identity)
{
    return "com." + identity.maker.removeCharacters (" ") + "." + identity.makerAbbreviation
           + identity.name.removeCharacters (" ");
}

/** "2.3.4" gives 0x00020304: major, minor and patch in 16, 8 and 8 bits, each held at the
    largest its field takes. */
inline uint32_t packageVersion (const juce::String& version)
{
    juce::StringArray parts;
    parts.addTokens (version, ".", {});
    const auto part = [&parts] (int i, int largest)
    {
        return i < parts.size() ? (uint32_t) juce::jlimit (0, largest, NumberText::readLeadingInt (parts[i])) : 0u;
    };
    return (part (0, 0xffff) << 16) | (part (1, 0xff) << 8) | part (2, 0xff);
}
} // namespace AaxConfiguration

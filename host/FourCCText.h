#pragma once
#include <juce_core/juce_core.h>

/** The four characters of a four-character code. */
inline juce::String fourCCText (int32_t code)
{
    juce::String s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s << (juce::juce_wchar) ((code >> shift) & 0xFF);
    return s;
}

/** The code of four characters, or 0 for a text of another length. */
inline int32_t fourCCFromText (const juce::String& text)
{
    if (text.length() != 4)
        return 0;
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | (uint32_t) (text[i] & 0xFF);
    return (int32_t) code;
}

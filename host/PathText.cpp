#include "PathText.h"

#include "TerminalText.h"

#include "framework/text/TextOfBytes.h"

juce::String shownPath (const std::string& bytes)
{
    // Each run of valid UTF-8 is shown as terminalText shows a name, so a character that turns or
    // breaks a line is escaped the same in every path; each byte that begins no character is its
    // octal escape, which terminalText never makes of a character alone (it doubles backslashes).
    const auto* s = reinterpret_cast<const unsigned char*> (bytes.data());
    const auto* end = s + bytes.size();
    juce::String shown;
    while (s < end)
    {
        const auto* run = s;
        while (s < end && utf8SequenceLength (s, (size_t) (end - s)) > 0)
            s += utf8SequenceLength (s, (size_t) (end - s));
        if (s > run)
            shown << terminalText (textOfBytes (reinterpret_cast<const char*> (run), (size_t) (s - run)));
        if (s < end)
        {
            const auto byte = *s++;
            shown << '\\' << (char) ('0' + (byte >> 6)) << (char) ('0' + ((byte >> 3) & 7)) << (char) ('0' + (byte & 7));
        }
    }
    return shown;
}

/*
 * Reads a version out of an update server's raw answer and compares two versions number by number.
 * versionInAnswer trims and checks the bytes before any text conversion. compare splits both
 * versions on full stops and reads each part with readPart, which saturates, so an overlong digit
 * run still orders as the largest value.
 */
#include "framework/editor/update/UpdateVersion.h"

#include "framework/text/TextOfBytes.h"

#include <limits>

namespace UpdateVersion
{
namespace
{
bool isAsciiWhiteSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

juce::String versionInAnswer (const void* bytes, size_t size)
{
    const auto* begin = static_cast<const char*> (bytes);
    // A null pointer counts as an empty answer, whatever size says.
    const auto* end = begin + (begin != nullptr ? size : 0);
    while (begin < end && isAsciiWhiteSpace (*begin))
        ++begin;
    while (end > begin && isAsciiWhiteSpace (end[-1]))
        --end;

    if (begin == end || end - begin > maxLength)
        return {};

    bool previousWasDigit = false;
    // Each digit arms the flag, and a full stop needs it armed. So "1..2" and ".1" fail here, and
    // "1." fails at the check after the loop.
    for (auto* p = begin; p < end; ++p)
    {
        if (*p >= '0' && *p <= '9')
            previousWasDigit = true;
        else if (*p == '.' && previousWasDigit)
            previousWasDigit = false;
        else
            return {};
    }
    if (! previousWasDigit)
        return {};
    // Nothing but ASCII digits and full stops: the same characters in any reading of the bytes.
    return textOfBytes (begin, (size_t) (end - begin));
}

juce::int64 readPart (const juce::String& part)
{
    auto p = part.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    juce::int64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const int digit = (int) (*p - '0');
        // A digit that would carry past the int64 maximum leaves the maximum, so twenty nines read
        // as the largest int64.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

int compare (const juce::String& a, const juce::String& b)
{
    juce::StringArray partsA, partsB;
    partsA.addTokens (a, ".", "");
    partsB.addTokens (b, ".", "");

    for (int i = 0; i < partsA.size(); ++i)
    {
        const auto x = readPart (partsA[i]);
        const auto y = readPart (partsB[i]); // empty, so 0, beyond b's last part
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}
} // namespace UpdateVersion

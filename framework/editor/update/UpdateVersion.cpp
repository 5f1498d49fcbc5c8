#include "framework/editor/update/UpdateVersion.h"

#include <limits>

namespace UpdateVersion
{
bool isVersionText (const juce::String& text)
{
    if (text.isEmpty() || text.length() > maxLength)
        return false;

    bool previousWasDigit = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
            previousWasDigit = true;
        else if (c == '.' && previousWasDigit)
            previousWasDigit = false;
        else
            return false;
    }
    return previousWasDigit;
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

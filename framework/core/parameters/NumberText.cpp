#include "framework/core/parameters/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace NumberText
{
juce::String formatFixed (double v, int places)
{
    if (places < 0)
        places = 6;

    char buffer[512];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), v, std::chars_format::fixed, places);
    if (result.ec != std::errc())
        return juce::String (v, places); // only for absurd precisions; JUCE prints in the C locale too
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

juce::String formatRounded (double v)
{
    const auto r = std::floor (v + 0.5);
    if (r >= (double) std::numeric_limits<int>::min() && r <= (double) std::numeric_limits<int>::max())
        return juce::String ((int) r);
    return formatFixed (r, 0);
}

bool parseLeading (const juce::String& text, double& out)
{
    const auto utf8 = text.toStdString();
    const char* p = utf8.c_str();
    const char* const end = p + utf8.size();

    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;

    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = (*p++ == '-');

    // from_chars takes no sign of its own here: a second sign is not a number
    if (p == end || *p == '+' || *p == '-')
        return false;

    double value = 0.0;
    const auto result = std::from_chars (p, end, value, std::chars_format::general);
    if (result.ec != std::errc() || std::isnan (value))
        return false;

    out = negative ? -value : value;
    return true;
}

int roundToInt (double v)
{
    if (std::isnan (v))
        return 0;
    const auto r = std::floor (v + 0.5);
    if (r <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (r >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return (int) r;
}
} // namespace NumberText

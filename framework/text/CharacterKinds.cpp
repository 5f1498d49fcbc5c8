/*
 * Classifies characters by binary search over two range tables. Both tables are filled from one
 * included list, and each pass defines one macro to emit its ranges and the other to emit nothing.
 */
#include "framework/text/CharacterKinds.h"

#include <algorithm>
#include <iterator>

namespace
{
struct Range
{
    juce::juce_wchar first, last;
};

#define HIDDEN(first, last) { first, last },
#define MARK(first, last)
constexpr Range hiddenCharacters[] = {
#include "framework/text/CharacterKinds.inc"
};
#undef HIDDEN
#undef MARK

#define HIDDEN(first, last)
#define MARK(first, last) { first, last },
constexpr Range combiningMarks[] = {
#include "framework/text/CharacterKinds.inc"
};
#undef HIDDEN
#undef MARK

bool inRanges (const Range* begin, const Range* end, juce::juce_wchar c)
{
    const auto at = std::upper_bound (begin, end, c, [] (juce::juce_wchar value, const Range& r) { return value < r.first; });
    // The last range starting at or before c holds c only if c does not pass its end, so the list
    // must be sorted and non-overlapping.
    return at != begin && c <= std::prev (at)->last;
}
} // namespace

bool isHiddenCharacter (juce::juce_wchar c) { return inRanges (std::begin (hiddenCharacters), std::end (hiddenCharacters), c); }

bool isCombiningMark (juce::juce_wchar c) { return inRanges (std::begin (combiningMarks), std::end (combiningMarks), c); }

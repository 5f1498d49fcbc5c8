#pragma once
// JSON texts of many keys, for the tests of readers that must not take time in their square.
#include <juce_core/juce_core.h>

#include <string>

namespace kestrum::test
{
/** count distinct keys, each "name":0, joined by commas: the most keys in the least text, about
    eight bytes each. */
inline juce::String manyJsonKeys (int count)
{
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string keys;
    keys.reserve ((size_t) count * 8);
    for (int i = 0; i < count; ++i)
    {
        keys += i == 0 ? "\"" : ",\"";
        int rest = i;
        do
        {
            keys += digits[rest % 62];
            rest /= 62;
        } while (rest > 0);
        keys += "\":0";
    }
    return juce::String::fromUTF8 (keys.data(), (int) keys.size());
}

/** Seconds that call takes, on a steady clock. */
template <typename Call>
double secondsTaken (Call&& call)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    call();
    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}
} // namespace kestrum::test

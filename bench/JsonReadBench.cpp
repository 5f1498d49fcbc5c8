// Reading outside JSON (the user's help file, kestrum-host's state files) as a text of n keys in
// one object, the shape that costs JUCE's parser most: every key is a new name in JUCE's global
// string pool and is looked for among the object's keys one by one.
//   BM_CheckedRead   the readers' way: checkJsonForParser, then the parser when the text passes.
//                    Past maxJsonKeys the check refuses the text where it counts one key too many,
//                    whatever follows; up to it the parser's square cost stays a few ms.
//   BM_ParserAlone   juce::JSON::parse on the same texts, as the readers did before the key cap:
//                    the yardstick, its time per key growing with the keys.
// ns_per_key is the time per key: flat for a reader proportional to the size.

#include "framework/text/SafeJson.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
/** An object of count distinct short keys, each "name":0, about eight bytes a key. */
juce::String objectOfKeys (int count)
{
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text = "{";
    text.reserve ((size_t) count * 8 + 2);
    for (int i = 0; i < count; ++i)
    {
        text += i == 0 ? "\"" : ",\"";
        for (int rest = i;; rest /= 62)
        {
            text += digits[rest % 62];
            if (rest < 62)
                break;
        }
        text += "\":0";
    }
    text += "}";
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

/** Times read on the text of state.range(0) keys, each time with the names gone from the pool,
    as a process meets a text for the first time. */
template <typename Read>
void timeRead (benchmark::State& state, Read&& read)
{
    const auto keys = (int) state.range (0);
    const auto text = objectOfKeys (keys);
    bool refused = false;
    for (auto _ : state)
    {
        juce::var parsed;
        refused = ! read (text, parsed);
        benchmark::DoNotOptimize (parsed);
        state.PauseTiming();
        parsed = juce::var();
        juce::StringPool::getGlobalPool().garbageCollect();
        state.ResumeTiming();
    }
    state.counters["refused"] = refused ? 1.0 : 0.0;
    state.counters["ns_per_key"] = benchmark::Counter ((double) keys * 1e-9,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

void BM_CheckedRead (benchmark::State& state)
{
    timeRead (state, [] (const juce::String& text, juce::var& parsed)
    {
        if (checkJsonForParser (text) != JsonCheck::safe)
            return false;
        return juce::JSON::parse (text, parsed).wasOk();
    });
}

void BM_ParserAlone (benchmark::State& state)
{
    timeRead (state, [] (const juce::String& text, juce::var& parsed) { return juce::JSON::parse (text, parsed).wasOk(); });
}
} // namespace

BENCHMARK (BM_CheckedRead)->Arg (100)->Arg (1000)->Arg (maxJsonKeys)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ParserAlone)->Arg (100)->Arg (1000)->Arg (maxJsonKeys)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);

// Filling the help bubble with a description and painting it, as help mode does when the mouse
// rests on a control, for descriptions of state.range(0) characters from a user's help file:
//   BM_HelpBubble/prose   ordinary text, words of one to nine letters between spaces
//   BM_HelpBubble/word    the same number of letters as one word without a break
// JUCE's editor lays a word wider than its line out again for every line it fills, so a word of
// 100,000 letters held the message thread for minutes. ns_per_char is the time per character
// of the description: the word's within a small factor of the prose's at every size, and both
// flat once the description is longer than the bubble shows.
//
// Needs no display: the bubble is painted into an image.

#include "framework/editor/help/DynamicHelpTip.h"
#include "framework/lookandfeel/FontCollection.h"

#include <benchmark/benchmark.h>

namespace
{
juce::String prose (int characters)
{
    juce::MemoryOutputStream out;
    for (int i = 0, word = 0; i < characters; ++word)
    {
        const int letters = juce::jmin (1 + (word * 7) % 9, characters - i);
        for (int k = 0; k < letters; ++k)
            out << (char) ('a' + (word + k) % 26);
        i += letters;
        if (i < characters)
        {
            out << ' ';
            ++i;
        }
    }
    return out.toUTF8();
}

juce::String oneWord (int characters) { return juce::String::repeatedString ("abcdefghijklmnopqrstuvwxyz", characters / 26 + 1).substring (0, characters); }

void showBubble (benchmark::State& state, const juce::String& description)
{
    juce::ScopedJuceInitialiser_GUI juce;
    {
        DynamicHelpTip tip;
        tip.tipWidth = 300;
        tip.descriptionEditor.applyFontToAllText (getRegularFont (15.0f));
        for (auto _ : state)
        {
            tip.setContent (DynamicHelpTip::below, { 100, 100, 60, 30 }, "A headline", description);
            const auto bubble = tip.layoutBubble();
            tip.setBounds (bubble.expanded (tip.windowMargin()));
            const auto picture = tip.createComponentSnapshot (tip.getLocalBounds(), true, 1.0f);
            benchmark::DoNotOptimize (picture);
        }
        state.counters["lines"] = (double) tip.descriptionEditor.getTextHeight() / tip.descriptionEditor.getFont().getHeight();
        state.counters["ns_per_char"] = benchmark::Counter ((double) description.length() * 1e-9,
                                                            benchmark::Counter::kIsIterationInvariantRate
                                                                | benchmark::Counter::kInvert);
    }
}

void BM_HelpBubble_prose (benchmark::State& state) { showBubble (state, prose ((int) state.range (0))); }
void BM_HelpBubble_word (benchmark::State& state) { showBubble (state, oneWord ((int) state.range (0))); }
} // namespace

BENCHMARK (BM_HelpBubble_prose)->Arg (200)->Arg (2000)->Arg (20000)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_HelpBubble_word)->Arg (200)->Arg (2000)->Arg (20000)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond);

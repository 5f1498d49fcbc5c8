#pragma once

// A counted series of second-order sections, run one after the other. The records live in place,
// room for the longest cascade a band shape needs, so a redesign on the audio thread never
// allocates.

#include "dsp/BiquadSection.h"

#include <array>
#include <cstdint>

template <typename T>
struct BiquadCascade
{
    // The flat top's three sections are the longest cascade.
    static constexpr int32_t capacity = 3;

    int32_t count = 0;
    std::array<BiquadSection<T>, size_t (capacity)> sections {};

    BiquadCascade() = default;

    // numSections identity sections with zero state.
    explicit BiquadCascade (int32_t numSections) noexcept { resize (numSections); }

    // Keeps the first records with their coefficients and state, appends identity records with
    // zero state, or drops records from the end; at most capacity records.
    void resize (int32_t numSections) noexcept
    {
        numSections = numSections < 0 ? 0 : (numSections > capacity ? capacity : numSections);
        for (int32_t i = count; i < numSections; ++i)
            sections[size_t (i)] = BiquadSection<T> {};
        count = numSections;
    }

    BiquadSection<T>& operator[] (int i) noexcept             { return sections[size_t (i)]; }
    const BiquadSection<T>& operator[] (int i) const noexcept { return sections[size_t (i)]; }

    // Sample by sample through up to three sections at a time: each section's recursion waits
    // only on its own last output, so the sections of a group overlap instead of each running
    // the whole run alone. Every section computes exactly what it would on its own.
    void process (T* samples, int numSamples) noexcept
    {
        BiquadSection<T>* s = sections.data();
        int32_t left = count;
        for (; left >= 3; left -= 3, s += 3)
        {
            RunningBiquad<T> a (s[0]), b (s[1]), c (s[2]);
            for (int i = 0; i < numSamples; ++i)
                samples[i] = c.processSample (b.processSample (a.processSample (samples[i])));
            a.storeState (s[0]);
            b.storeState (s[1]);
            c.storeState (s[2]);
        }
        if (left == 2)
        {
            RunningBiquad<T> a (s[0]), b (s[1]);
            for (int i = 0; i < numSamples; ++i)
                samples[i] = b.processSample (a.processSample (samples[i]));
            a.storeState (s[0]);
            b.storeState (s[1]);
        }
        else if (left == 1)
        {
            s->process (samples, numSamples);
        }
    }

    T processSample (T x) noexcept
    {
        for (int32_t i = 0; i < count; ++i)
            x = sections[size_t (i)].processSample (x);
        return x;
    }

    void clearState() noexcept
    {
        for (auto& s : sections)
            s.clearState();
    }

    BiquadSection<T>* begin() noexcept             { return sections.data(); }
    BiquadSection<T>* end() noexcept               { return sections.data() + count; }
    const BiquadSection<T>* begin() const noexcept { return sections.data(); }
    const BiquadSection<T>* end() const noexcept   { return sections.data() + count; }

    // Takes the other cascade's length and coefficients; the records kept keep their state.
    template <typename U>
    void copyCoefficientsFrom (const BiquadCascade<U>& other) noexcept
    {
        resize (other.count);
        for (int32_t i = 0; i < count; ++i)
            sections[size_t (i)].copyCoefficientsFrom (other.sections[size_t (i)]);
    }
};

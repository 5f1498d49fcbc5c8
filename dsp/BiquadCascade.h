#pragma once

// A counted series of second-order sections, run one after the other.

#include "dsp/BiquadSection.h"

#include <cstdint>
#include <vector>

template <typename T>
struct BiquadCascade
{
    int32_t count = 0;
    std::vector<BiquadSection<T>> sections;

    BiquadCascade() = default;

    // numSections identity sections with zero state.
    explicit BiquadCascade (int32_t numSections) { resize (numSections); }

    // Keeps the first records with their coefficients and state, appends identity records with
    // zero state, or drops records from the end.
    void resize (int32_t numSections)
    {
        sections.resize (size_t (numSections));
        count = numSections;
    }

    BiquadSection<T>& operator[] (int i) noexcept             { return sections[size_t (i)]; }
    const BiquadSection<T>& operator[] (int i) const noexcept { return sections[size_t (i)]; }

    void process (T* samples, int numSamples) noexcept
    {
        for (auto& s : sections)
            s.process (samples, numSamples);
    }

    T processSample (T x) noexcept
    {
        for (auto& s : sections)
            x = s.processSample (x);
        return x;
    }

    void clearState() noexcept
    {
        for (auto& s : sections)
            s.clearState();
    }

    // Takes the other cascade's length and coefficients; the records kept keep their state.
    template <typename U>
    void copyCoefficientsFrom (const BiquadCascade<U>& other)
    {
        resize (other.count);
        for (int32_t i = 0; i < count; ++i)
            sections[size_t (i)].copyCoefficientsFrom (other.sections[size_t (i)]);
    }
};

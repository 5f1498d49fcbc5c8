#pragma once

// Analog second-order sections: the form in which every band filter is designed and in which
// filter responses travel to the editor.

#include <array>
#include <complex>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace juce { class var; }

// H(s) = (b2·s² + b1·s + b0) / (a2·s² + a1·s + a0); the default is the identity.
struct AnalogSection
{
    double b2 = 0.0, b1 = 0.0, b0 = 1.0;
    double a2 = 0.0, a1 = 0.0, a0 = 1.0;

    bool operator== (const AnalogSection& o) const noexcept
    {
        return b2 == o.b2 && b1 == o.b1 && b0 == o.b0 && a2 == o.a2 && a1 == o.a1 && a0 == o.a0;
    }
    bool operator!= (const AnalogSection& o) const noexcept { return ! (*this == o); }
};

// A series of sections; its response is the product of theirs. Normalised lists put the band
// frequency at s = 1, display lists are in radians per second.
using SectionList = std::vector<AnalogSection>;

// The same kept in place, room for the longest series a band shape needs (the flat top's three
// sections): the form the band design works in, so a redesign on the audio thread never
// allocates. It turns into a SectionList where one is wanted.
class FixedSectionList
{
public:
    static constexpr size_t capacity = 3;

    FixedSectionList() noexcept = default;

    // Sections past the capacity are left out.
    FixedSectionList (std::initializer_list<AnalogSection> list) noexcept
    {
        for (const auto& section : list)
            push_back (section);
    }

    void push_back (const AnalogSection& section) noexcept
    {
        if (count < capacity)
            sections[count++] = section;
    }

    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }

    AnalogSection& operator[] (size_t i) noexcept             { return sections[i]; }
    const AnalogSection& operator[] (size_t i) const noexcept { return sections[i]; }
    AnalogSection& front() noexcept                           { return sections[0]; }
    const AnalogSection& front() const noexcept               { return sections[0]; }

    AnalogSection* begin() noexcept             { return sections.data(); }
    AnalogSection* end() noexcept               { return sections.data() + count; }
    const AnalogSection* begin() const noexcept { return sections.data(); }
    const AnalogSection* end() const noexcept   { return sections.data() + count; }

    operator SectionList() const { return SectionList (begin(), end()); }

    bool operator== (const FixedSectionList& o) const noexcept
    {
        if (count != o.count)
            return false;
        for (size_t i = 0; i < count; ++i)
            if (sections[i] != o.sections[i])
                return false;
        return true;
    }
    bool operator!= (const FixedSectionList& o) const noexcept { return ! (*this == o); }

private:
    std::array<AnalogSection, capacity> sections {};
    size_t count = 0;
};

// The substitution s → s/w: moves a normalised list to the angular frequency w.
SectionList scaleSectionsToFrequency (const SectionList& sections, double w);
FixedSectionList scaleSectionsToFrequency (const FixedSectionList& sections, double w) noexcept;

// The list's response at the angular frequency w (1 + 0i for an empty list).
std::complex<double> evaluateSectionCascade (const SectionList& sections, double w);

// An array with one array of six doubles (b2, b1, b0, a2, a1, a0) per section.
juce::var sectionsToVar (const SectionList& sections);

// Reads sectionsToVar's form back. A value that is not an array leaves the list as it is; an
// element that is not an array leaves its section as it is; missing numbers count as 0.
void sectionsFromVar (SectionList& sections, const juce::var& value);

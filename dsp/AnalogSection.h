#pragma once

// Analog second-order sections: the form in which every band filter is designed and in which
// filter responses travel to the editor.

#include <complex>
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

// The substitution s → s/w: moves a normalised list to the angular frequency w.
SectionList scaleSectionsToFrequency (const SectionList& sections, double w);

// The list's response at the angular frequency w (1 + 0i for an empty list).
std::complex<double> evaluateSectionCascade (const SectionList& sections, double w);

// An array with one array of six doubles (b2, b1, b0, a2, a1, a0) per section.
juce::var sectionsToVar (const SectionList& sections);

// Reads sectionsToVar's form back. A value that is not an array leaves the list as it is; an
// element that is not an array leaves its section as it is; missing numbers count as 0.
void sectionsFromVar (SectionList& sections, const juce::var& value);

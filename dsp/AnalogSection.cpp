/*
 * Scales normalised sections to an angular frequency by s → s/w, evaluates a cascade's response at
 * s = jw, and converts lists to and from a juce::var of six-number arrays.
 */
#include "dsp/AnalogSection.h"

#include <juce_core/juce_core.h>

namespace
{
// Works on a copy: s² terms divide by w², s terms by w, constants stay; with w = 2, b2 = 1 becomes
// 0.25 and b1 = 1 becomes 0.5.
template <typename List>
List scaledToFrequency (List scaled, double w) noexcept
{
    const double w2 = w * w;
    for (auto& s : scaled)
    {
        s.b2 /= w2;
        s.a2 /= w2;
        s.b1 /= w;
        s.a1 /= w;
    }
    return scaled;
}
} // namespace

SectionList scaleSectionsToFrequency (const SectionList& sections, double w)
{
    return scaledToFrequency (sections, w);
}

FixedSectionList scaleSectionsToFrequency (const FixedSectionList& sections, double w) noexcept
{
    return scaledToFrequency (sections, w);
}

std::complex<double> evaluateSectionCascade (const SectionList& sections, double w)
{
    std::complex<double> response (1.0, 0.0);
    const double w2 = w * w;
    for (const auto& s : sections)
    {
        // At s = jw, s² is −w², so with b2 = b0 = 1 and w = 1 the numerator is 0: a notch.
        const std::complex<double> n (s.b0 - s.b2 * w2, s.b1 * w);
        const std::complex<double> d (s.a0 - s.a2 * w2, s.a1 * w);
        response *= n / d;
    }
    return response;
}

juce::var sectionsToVar (const SectionList& sections)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated (int (sections.size()));
    for (const auto& s : sections)
        list.add (juce::Array<juce::var> { s.b2, s.b1, s.b0, s.a2, s.a1, s.a0 });
    return list;
}

void sectionsFromVar (SectionList& sections, const juce::var& value)
{
    const auto* list = value.getArray();
    if (list == nullptr)
        return;

    // Sizing to the array first means a non-array element keeps its old section, or the identity
    // if it was newly added.
    sections.resize (size_t (list->size()));
    for (int i = 0; i < list->size(); ++i)
    {
        const auto* fields = list->getReference (i).getArray();
        if (fields == nullptr)
            continue;

        auto field = [fields] (int k) { return k < fields->size() ? static_cast<double> (fields->getReference (k)) : 0.0; };
        auto& s = sections[size_t (i)];
        s = { field (0), field (1), field (2), field (3), field (4), field (5) };
    }
}

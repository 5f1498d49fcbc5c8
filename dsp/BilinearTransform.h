#pragma once

// The bilinear transform, prewarped so that a normalised section's angular frequency 1 lands
// exactly on the chosen frequency.

#include "dsp/AnalogSection.h"
#include "dsp/BiquadCascade.h"
#include "dsp/DspConstants.h"

#include <cmath>

// Writes the digital coefficients of one normalised analog section at fn (a fraction of the
// sample rate, 0 < fn < 0.5) into record; the record's state stays.
template <typename T>
void setBilinearCoefficients (BiquadSection<T>& record, const AnalogSection& s, double fn) noexcept
{
    const double k = 1.0 / std::tan (dspConstants::pi * fn);
    const double bb2 = s.b2 * k * k, bb1 = s.b1 * k;
    const double aa2 = s.a2 * k * k, aa1 = s.a1 * k;
    const double d = aa2 + aa1 + s.a0;

    record.c0 = (bb2 + bb1 + s.b0) / d;
    record.c1 = 2.0 * (s.b0 - bb2) / d;
    record.c2 = (bb2 - bb1 + s.b0) / d;
    record.one = 1.0;
    record.fb1 = -2.0 * (s.a0 - aa2) / d;
    record.fb2 = -(aa2 - aa1 + s.a0) / d;
}

// Converts a normalised list at fn into cascade (resized to the list's length; records kept
// keep their state) and returns the list in radians per second at rate in curve.
template <typename T>
void bilinearTransform (const FixedSectionList& sections, double fn, double rate,
                        BiquadCascade<T>& cascade, FixedSectionList& curve) noexcept
{
    static_assert (FixedSectionList::capacity == size_t (BiquadCascade<T>::capacity),
                   "a cascade holds every section of a list");

    cascade.resize (int32_t (sections.size()));
    for (size_t i = 0; i < sections.size(); ++i)
        setBilinearCoefficients (cascade.sections[i], sections[i], fn);

    curve = scaleSectionsToFrequency (sections, dspConstants::twoPi * fn * rate);
}

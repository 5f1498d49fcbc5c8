#pragma once

// The band and slope filters of one engine half. The shapes are split so that the core can
// apply a moving band gain without redesigning: the bell is one band-pass section inside a
// feedback loop, the shelves and the flat top are four parts that sum to the input. The core runs
// the slope weighting as it stands here; the band, its parts and the exciter's sources it runs
// from the same designs as state-variable sections (RunningBandFilters.h), which take over a new
// design while audio runs without bursting.

#include "dsp/AnalogSection.h"
#include "dsp/BiquadCascade.h"

#include <array>
#include <cstdint>

struct BandShape
{
    enum : int32_t { bell = 0, lowShelf = 1, highShelf = 2, flatTop = 3 };
};

template <typename T>
struct BandFilterSet
{
    double internalRate = 0.0;   // the half's internal sample rate in Hz
    int32_t shape = BandShape::bell;

    BiquadSection<T> bellFilter;
    AnalogSection bellSection { 0.0, 0.0, 1.0, 0.0, 0.0, 1.0 };   // in radians per second

    // Low part, mid part 1, mid part 2, high part.
    std::array<BiquadCascade<T>, 4> shelfParts { BiquadCascade<T> (1), BiquadCascade<T> (1),
                                                 BiquadCascade<T> (1), BiquadCascade<T> (1) };
    FixedSectionList shelfLowCurve, shelfHighCurve;   // in radians per second
    FixedSectionList shelfPrototype;                  // the low part, normalised
    double shelfFrequency = 1000.0;
    double shelfQ = 1.0;
    uint8_t isLowShelf = true;

    // Band part, mid part 1, mid part 2, stop part.
    std::array<BiquadCascade<T>, 4> flatTopParts { BiquadCascade<T> (1), BiquadCascade<T> (1),
                                                   BiquadCascade<T> (1), BiquadCascade<T> (1) };
    FixedSectionList flatTopCurve;       // the band part in radians per second
    FixedSectionList flatTopPrototype;   // the band part, normalised
    double flatTopFrequency = 1000.0;
    double flatTopQ = 1.0;

    BiquadCascade<T> bandSelect { 1 };       // picks the band out of the detector signal
    BiquadCascade<T> slopeWeighting { 1 };   // tilts the detector signal to the target slope

    // Zeroes every filter state; coefficients and curves stay.
    void clearState() noexcept
    {
        bellFilter.clearState();
        for (auto& c : shelfParts)
            c.clearState();
        for (auto& c : flatTopParts)
            c.clearState();
        bandSelect.clearState();
        slopeWeighting.clearState();
    }
};

#pragma once

// The ear's equivalent rectangular bandwidth (ERB): the unit the band's width is counted in, the
// band highlight of the display and the analyser's one-ERB smoothing. A width is judged at the
// frequency clamped to 100 Hz .. 10 kHz, where the line below holds well enough for a band.
namespace erb
{
    constexpr double lowestHz = 100.0;
    constexpr double highestHz = 10000.0;

    /** f clamped to lowestHz .. highestHz; not a number stays one. */
    constexpr double judgedFrequency (double f) noexcept
    {
        return f < lowestHz ? lowestHz : (f > highestHz ? highestHz : f);
    }

    /** The bandwidth of the ear's filter at f Hz, in Hz (Glasberg and Moore's line). */
    constexpr double bandwidthHz (double f) noexcept
    {
        return 24.7 + 0.108 * f;
    }
}

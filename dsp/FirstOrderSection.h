#pragma once

// A first-order low-pass record: y = b0·x + b1·x1 + p·y1. The core smooths its gain and its
// display values with these; the coefficients are double and shared by both channels of an
// S_Sample, the state has the sample type.

#include "dsp/DspConstants.h"
#include "dsp/S_Sample.h"

#include <cmath>

template <typename T>
struct FirstOrderSection
{
    double b0 = 1.0, b1 = 0.0, p = 0.0;
    T x1 {}, y1 {};

    T processSample (const T& x) noexcept
    {
        const T y = b0 * x + b1 * x1 + p * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    void setPassThrough() noexcept
    {
        b0 = 1.0;
        b1 = 0.0;
        p = 0.0;
    }

    // Bilinear transform prewarped at the cut-off (a fraction of the sample rate); at half the
    // rate or above there is nothing left to smooth.
    void designLowPass (double normalisedCutoff) noexcept
    {
        if (normalisedCutoff >= 0.5)
            setPassThrough();
        else
            setFromK (1.0 / std::tan (dspConstants::pi * normalisedCutoff));
    }

    // Bilinear transform without prewarping, as the gain smoothers use it; a cut-off that is not
    // a number also passes the input through.
    void designLowPassUnwarped (double normalisedCutoff) noexcept
    {
        if (normalisedCutoff >= 0.5 || std::isnan (normalisedCutoff))
            setPassThrough();
        else
            setFromK (1.0 / (dspConstants::pi * normalisedCutoff));
    }

    // The state a constant input has led to.
    void setSteadyState (const T& input) noexcept
    {
        x1 = input;
        y1 = input * ((b0 + b1) / (1.0 - p));
    }

    void clearState() noexcept { x1 = y1 = T {}; }

private:
    void setFromK (double k) noexcept
    {
        b0 = b1 = 1.0 / (1.0 + k);
        p = (k - 1.0) / (k + 1.0);
    }
};

#pragma once

// Analog sections run as trapezoidal integrators (state-variable form). The transfer function is
// exactly the bilinear transform of the analog section, prewarped at the frequency that the
// integrators' gain g = tan(π·fn) stands for: the same response as a BiquadSection designed from
// it. What differs is the state. A direct form remembers past inputs and outputs, and a new set
// of coefficients reads them as a different signal: a low band-pass fed by the history of a high
// one extrapolates the last slope of the signal, and rings at many times its level. The
// integrators hold the band-pass and low-pass signals themselves, in the units of the input, so
// any new design simply continues from where the signal is.

template <typename T>
struct StateVariableOutputs
{
    T high, band, low;   // s²/D, s/D and 1/D of the input
};

// Coefficients of one section over the denominator D = s² + a1·s + a0.
struct StateVariableCoefficients
{
    double g = 0.0;           // the integrators' gain, tan(π·fn)
    double a0 = 1.0;
    double feedback = 0.0;    // a1 + g·a0: how the first integrator's state feeds back
    double inputGain = 1.0;   // 1 / (1 + g·a1 + g²·a0): the loop solved for the high-pass output

    void design (double integratorGain, double a1, double a0Value) noexcept
    {
        g = integratorGain;
        a0 = a0Value;
        feedback = a1 + integratorGain * a0Value;
        inputGain = 1.0 / (1.0 + integratorGain * (a1 + integratorGain * a0Value));
    }
};

template <typename T>
struct StateVariableSection
{
    T s1 {}, s2 {};   // the two integrators' states

    StateVariableOutputs<T> process (const StateVariableCoefficients& c, const T& x) noexcept
    {
        const T high = (x - s1 * c.feedback - s2 * c.a0) * c.inputGain;
        const T band = high * c.g + s1;
        const T low = band * c.g + s2;
        s1 = band * 2.0 - s1;
        s2 = low * 2.0 - s2;
        return { high, band, low };
    }

    // The band output for the next input x is bandGain(c)·x + bandRest(c): what a loop around
    // the section needs to solve for its input without a delay.
    static double bandGain (const StateVariableCoefficients& c) noexcept { return c.g * c.inputGain; }
    T bandRest (const StateVariableCoefficients& c) const noexcept
    {
        return s1 - (s1 * c.feedback + s2 * c.a0) * bandGain (c);
    }

    void clear() noexcept { s1 = s2 = T {}; }
};

// The first-order low-pass 1/(s + 1) as one trapezoidal integrator of gain g.
struct OnePoleCoefficients
{
    double gain = 0.0;   // g / (1 + g)

    void design (double integratorGain) noexcept { gain = integratorGain / (1.0 + integratorGain); }
};

template <typename T>
struct OnePoleSection
{
    T s {};

    T process (const OnePoleCoefficients& c, const T& x) noexcept
    {
        const T v = (x - s) * c.gain;
        const T low = v + s;
        s = low + v;
        return low;
    }

    void clear() noexcept { s = T {}; }
};

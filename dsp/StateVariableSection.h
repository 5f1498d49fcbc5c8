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

    // The same section as a state-space update of the integrators' states s = (s1, s2):
    // s' = A·s + B·x, its band output C·s + D·x. One sample then waits on one multiply and two
    // adds instead of the integrators' chain of eight operations; the result differs from the
    // integrators' by rounding only.
    struct StateSpace
    {
        double a11 = 1.0, a12 = 0.0, a21 = 0.0, a22 = 1.0;
        double b1 = 0.0, b2 = 0.0;
        double c1 = 1.0, c2 = 0.0, d = 0.0;      // the band output
        double h1 = 0.0, h2 = 0.0, hd = 1.0;     // the high output
        double l1 = 0.0, l2 = 1.0, ld = 0.0;     // the low output
    } stateSpace;

    void design (double integratorGain, double a1, double a0Value) noexcept
    {
        g = integratorGain;
        a0 = a0Value;
        feedback = a1 + integratorGain * a0Value;
        inputGain = 1.0 / (1.0 + integratorGain * (a1 + integratorGain * a0Value));

        // high = ig·(x − F·s1 − a0·s2), band = g·high + s1, low = g·band + s2,
        // s1' = 2·band − s1, s2' = 2·low − s2, with G = g·ig.
        const double bigG = g * inputGain;
        auto& m = stateSpace;
        m.c1 = 1.0 - bigG * feedback;
        m.c2 = -bigG * a0;
        m.d = bigG;
        m.a11 = 2.0 * m.c1 - 1.0;
        m.a12 = 2.0 * m.c2;
        m.b1 = 2.0 * bigG;
        m.a21 = 2.0 * g * m.c1;
        m.a22 = 1.0 - 2.0 * g * bigG * a0;
        m.b2 = 2.0 * g * bigG;
        m.h1 = -inputGain * feedback;
        m.h2 = -inputGain * a0;
        m.hd = inputGain;
        m.l1 = g * m.c1;
        m.l2 = 1.0 + g * m.c2;
        m.ld = g * bigG;
    }
};

// One output of a section in its state-space form, a row over the states and the input:
// y = r1·s1 + r2·s2 + rx·x. A sum of outputs, or one output scaled, is again a row, made once
// per slice so that the loop computes it in three multiplies and two adds.
struct StateSpaceRow
{
    double r1 = 0.0, r2 = 0.0, rx = 0.0;

    static StateSpaceRow band (const StateVariableCoefficients::StateSpace& m) noexcept { return { m.c1, m.c2, m.d }; }
    static StateSpaceRow high (const StateVariableCoefficients::StateSpace& m) noexcept { return { m.h1, m.h2, m.hd }; }
    static StateSpaceRow low (const StateVariableCoefficients::StateSpace& m) noexcept { return { m.l1, m.l2, m.ld }; }

    StateSpaceRow operator* (double k) const noexcept { return { r1 * k, r2 * k, rx * k }; }
    StateSpaceRow operator+ (const StateSpaceRow& o) const noexcept { return { r1 + o.r1, r2 + o.r2, rx + o.rx }; }
};

// A section run in its state-space form over a loop, its states in locals: the outputs a caller
// asks for (as rows) from the states and the input, then the states' update.
template <typename T>
struct StateSpaceRun
{
    StateVariableCoefficients::StateSpace m;
    T s1, s2;

    // An output for the input x, from the states before step (x).
    T output (const StateSpaceRow& r, const T& x) const noexcept { return s1 * r.r1 + s2 * r.r2 + x * r.rx; }

    // The states moved on by the input x.
    void step (const T& x) noexcept
    {
        const T next1 = s1 * m.a11 + s2 * m.a12 + x * m.b1;
        s2 = s1 * m.a21 + s2 * m.a22 + x * m.b2;
        s1 = next1;
    }
};

template <typename T>
struct StateVariableSection
{
    StateSpaceRun<T> run (const StateVariableCoefficients& c) const noexcept { return { c.stateSpace, s1, s2 }; }
    void take (const StateSpaceRun<T>& r) noexcept
    {
        s1 = r.s1;
        s2 = r.s2;
    }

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

#pragma once

// Measures, sample by sample, the energy (mean square) of a signal above 50 Hz. Four bands, each
// with a 90-degree pair so a steady sine gives a steady energy, each smoothed with a time
// constant that suits its range and delayed to line up with the slowest before they are summed.

#include "dsp/BiquadSection.h"
#include "dsp/DelayLine.h"
#include "dsp/DspConstants.h"
#include "dsp/SampleChunk.h"
#include "platform/vdsp/vDSP.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

// y = a·(x + y2) − x2: the second-order allpass (a − z⁻²)/(1 − a·z⁻²).
template <typename T>
struct AllpassSection
{
    T x1 {}, x2 {}, y1 {}, y2 {};
    double a = 0.0;

    void process (T* samples, int numSamples) noexcept
    {
        T s1 = x1, s2 = x2, t1 = y1, t2 = y2;   // kept in registers
        for (int i = 0; i < numSamples; ++i)
        {
            const T x = samples[i];
            const T y = a * (x + t2) - s2;
            s2 = s1;
            s1 = x;
            t2 = t1;
            t1 = y;
            samples[i] = y;
        }
        x1 = s1;
        x2 = s2;
        y1 = t1;
        y2 = t2;
    }

    void clearState() noexcept { x1 = x2 = y1 = y2 = T {}; }

    // Runs two sections over two buffers in one loop: each recursion waits on its own output,
    // so interleaving two independent ones nearly halves the time.
    static void processPair (AllpassSection& first, T* a, AllpassSection& second, T* b, int numSamples) noexcept
    {
        T fs1 = first.x1, fs2 = first.x2, ft1 = first.y1, ft2 = first.y2;
        T ss1 = second.x1, ss2 = second.x2, st1 = second.y1, st2 = second.y2;
        const double fa = first.a, sa = second.a;
        for (int i = 0; i < numSamples; ++i)
        {
            const T x = a[i], u = b[i];
            const T y = fa * (x + ft2) - fs2;
            const T v = sa * (u + st2) - ss2;
            fs2 = fs1; fs1 = x; ft2 = ft1; ft1 = y;
            ss2 = ss1; ss1 = u; st2 = st1; st1 = v;
            a[i] = y;
            b[i] = v;
        }
        first.x1 = fs1; first.x2 = fs2; first.y1 = ft1; first.y2 = ft2;
        second.x1 = ss1; second.x2 = ss2; second.y1 = st1; second.y2 = st2;
    }
};

// Two chains of four allpass sections whose outputs stay 90 degrees apart over the audio band;
// the quadrature chain is fed one sample late. Sections in the order I0, Q0, I1, Q1, ...
template <typename T>
struct PhaseSplitter
{
    T delayedSample {};
    std::array<AllpassSection<T>, 8> sections;

    PhaseSplitter() noexcept
    {
        static constexpr double coefficients[8] = { 0.16175849836770106, 0.47940086558884,
                                                    0.7330289323414905,  0.8762184935393101,
                                                    0.9453497003291133,  0.9765975895081993,
                                                    0.9905991566845292,  0.9974992559355491 };
        for (size_t i = 0; i < sections.size(); ++i)
            sections[i].a = coefficients[i];
    }

    void clearState() noexcept
    {
        delayedSample = T {};
        for (auto& s : sections)
            s.clearState();
    }
};

template <typename T>
struct DetectorBank
{
    static constexpr int numBands = 4;

    // High-pass 50 Hz, then low-pass and high-pass at 250, 1250 and 6250 Hz.
    std::array<BiquadSection<T>, 7> bandSplit;
    // One per band, at 10.13, 50.66, 253.3 and 1266.6 Hz.
    std::array<BiquadSection<T>, numBands> energySmoothers;
    // The slowest band's delay in samples.
    uint32_t alignDelay = 0;
    // [0] delays the input by alignDelay; [k] delays band k's energy by alignDelay minus its own.
    std::array<DelayLine<T>, numBands> alignmentDelays;
    std::array<PhaseSplitter<T>, numBands> phaseSplitters;

    // Designs every section and sets the delays for the (internal) rate. Filter states and delay
    // contents are kept.
    void prepare (double rate)
    {
        designHighPass (bandSplit[0], 50.0 / rate, 0.5);

        const double crossovers[] = { 250.0, 1250.0, 6250.0 };
        for (int i = 0; i < 3; ++i)
        {
            const double fn = crossovers[i] / rate;
            designButterworthLowPass (bandSplit[size_t (1 + 2 * i)], fn);
            designHighPass (bandSplit[size_t (2 + 2 * i)], fn, dspConstants::inverseSqrt2);
        }

        const double smootherFrequencies[] = { 10.132497224277932, 50.662486121389655,
                                               253.31243060694828, 1266.5621530347414 };
        const double timeConstants[] = { 0.015707375937942795, 0.003141475187588559,
                                         0.0006282950375177119, 0.00012565900750354235 };
        uint32_t bandDelays[numBands];
        for (int k = 0; k < numBands; ++k)
        {
            designCriticalLowPass (energySmoothers[size_t (k)], smootherFrequencies[k] / rate);
            bandDelays[k] = uint32_t (std::floor (timeConstants[k] * rate + 0.5));
        }

        alignDelay = bandDelays[0];
        alignmentDelays[0].setLength (alignDelay);
        for (int k = 1; k < numBands; ++k)
            alignmentDelays[size_t (k)].setLength (alignDelay - bandDelays[k]);
    }

    // Zeroes every filter, splitter and delay state.
    void reset() noexcept
    {
        for (auto& s : bandSplit)
            s.clearState();
        for (auto& s : energySmoothers)
            s.clearState();
        for (auto& d : alignmentDelays)
            d.clear();
        for (auto& p : phaseSplitters)
            p.clearState();
    }

    // output (whose count already equals input's) receives the summed band energy per sample;
    // input is delayed in place by alignDelay samples, in step with the energy.
    void process (SampleChunk<T>& input, SampleChunk<T>& output) noexcept
    {
        const int n = input.count;
        if (n <= 0)
            return;

        constexpr int slots = SampleChunk<T>::numSlots;
        alignas (16) T x[slots];
        alignas (16) T bands[numBands][slots];

        std::memcpy (static_cast<void*> (x), input.samples, sizeof (T) * size_t (n));
        bandSplit[0].process (x, n);

        // Peel the bands off from the top: each high-pass takes one band, the low-pass passes
        // the rest on; the pairs are power-complementary, so the band energies add up.
        for (int k = numBands - 1; k >= 1; --k)
        {
            std::memcpy (static_cast<void*> (bands[k]), x, sizeof (T) * size_t (n));
            bandSplit[size_t (2 * k)].process (bands[k], n);
            bandSplit[size_t (2 * k - 1)].process (x, n);
        }
        std::memcpy (static_cast<void*> (bands[0]), x, sizeof (T) * size_t (n));

        const auto doubles = vDSP_Length (n * sampleLanes<T>);
        double* const out = output.doubles();
        std::memset (static_cast<void*> (output.samples), 0, sizeof (T) * size_t (n));

        for (int k = 0; k < numBands; ++k)
        {
            T* const inPhase = bands[k];
            alignas (16) T quadrature[slots];
            auto& splitter = phaseSplitters[size_t (k)];

            quadrature[0] = splitter.delayedSample;
            std::memcpy (static_cast<void*> (quadrature + 1), inPhase, sizeof (T) * size_t (n - 1));
            splitter.delayedSample = inPhase[n - 1];

            for (size_t stage = 0; stage < 4; ++stage)
                AllpassSection<T>::processPair (splitter.sections[2 * stage], inPhase,
                                                splitter.sections[2 * stage + 1], quadrature, n);

            // E = 0.5·(I² + Q²)
            double* const i = asDoubles (inPhase);
            double* const q = asDoubles (quadrature);
            const double half = 0.5;
            vDSP_vmulD (i, 1, i, 1, i, 1, doubles);
            vDSP_vmulD (q, 1, q, 1, q, 1, doubles);
            vDSP_vaddD (i, 1, q, 1, i, 1, doubles);
            vDSP_vsmulD (i, 1, &half, i, 1, doubles);

            energySmoothers[size_t (k)].process (inPhase, n);
            if (k > 0)
                alignmentDelays[size_t (k)].process (inPhase, n);

            vDSP_vaddD (out, 1, i, 1, out, 1, doubles);
        }

        alignmentDelays[0].process (input.samples, n);
    }

private:
    // Second-order high-pass with w = 2π·fn and α = sin(w)/(2Q); outputs zeros when the
    // frequency is above half the rate.
    static void designHighPass (BiquadSection<T>& s, double fn, double q) noexcept
    {
        if (fn > 0.5)
        {
            s.c0 = s.c1 = s.c2 = s.fb1 = s.fb2 = 0.0;
            s.one = 1.0;
            return;
        }
        const double w = dspConstants::twoPi * fn, cw = std::cos (w);
        const double alpha = std::sin (w) / (2.0 * q);
        s.setCoefficients ((1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
    }

    // Bilinear second-order Butterworth low-pass; the identity at or above half the rate.
    static void designButterworthLowPass (BiquadSection<T>& s, double fn) noexcept
    {
        if (fn >= 0.5)
        {
            s.setIdentity();
            return;
        }
        const double k = 1.0 / std::tan (dspConstants::pi * fn);
        const double rootTwoK = k / dspConstants::inverseSqrt2;
        s.setCoefficients (1.0, 2.0, 1.0, k * k + rootTwoK + 1.0, 2.0 * (1.0 - k * k), k * k - rootTwoK + 1.0);
    }

    // Bilinear low-pass with two coincident real poles (Q = 0.5): no overshoot on a step of
    // energy. The identity at or above half the rate.
    static void designCriticalLowPass (BiquadSection<T>& s, double fn) noexcept
    {
        if (fn >= 0.5)
        {
            s.setIdentity();
            return;
        }
        const double k = 1.0 / std::tan (dspConstants::pi * fn);
        s.setCoefficients (1.0, 2.0, 1.0, k * k + 2.0 * k + 1.0, 2.0 * (1.0 - k * k), k * k - 2.0 * k + 1.0);
    }
};

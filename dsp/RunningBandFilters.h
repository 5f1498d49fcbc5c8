#pragma once

// The band filters as the dynamic band core runs them. The design (BandFilterDesign.h) writes
// each shape into a BandFilterSet; here the same analog sections run as state-variable sections
// (StateVariableSection.h), with the same responses, so that a new design taken over while audio
// runs continues from where the signal is instead of bursting. The split shapes share their
// sections, and their last part is the input minus the other three: the four parts sum to the
// input at every sample, whatever the state and however the design moved.
//
// The core runs one set on the main signal (the band gain, its solo part and the exciter's
// sources) and the band alone on the detector signal, each with its own state.

#include "dsp/BandFilterDesign.h"
#include "dsp/CoreKernelsWide.h"
#include "dsp/ScratchSamples.h"
#include "dsp/StateVariableSection.h"
#include "dsp/VectorRoad.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

template <typename T>
struct SplitParts
{
    T part[4];   // low (band) part, mid part 1, mid part 2, high (stop) part
};

// A frequency or a Q of a running design, which follows the design in bounded steps.
struct GlidingValue
{
    double value = 0.0;

    // Moves towards target by at most the factor maxRatio; true when the value changed.
    bool moveTowards (double target, double maxRatio) noexcept
    {
        if (value == target)
            return false;
        const double ratio = target / value;
        if (value > 0.0 && ratio > maxRatio)
            value *= maxRatio;
        else if (value > 0.0 && ratio < 1.0 / maxRatio)
            value /= maxRatio;
        else
            value = target;   // within one step, or nothing to glide from
        return true;
    }
};

// The coefficients of every shape and of the exciter's sources, following a BandFilterSet's
// designs. A new design is not taken over at once: frequency and Q glide to it at a bounded speed
// (an octave in about 1.7 ms), so that even a jump across the whole range moves the filters
// through the frequencies in between instead of meeting their state with a far-off design.
// Once there, the coefficients are exactly those of the design.
struct RunningBandDesign
{
    // The speed of a glide, in natural-log units per second (600 octaves per second).
    static constexpr double glideSpeed = 600.0 * 0.6931471805599453;

    // The bell's band-pass B = (s/Q)/(s² + s/Q + 1); not designed yet, B passes everything.
    bool bellDesigned = false;
    StateVariableCoefficients bell;
    double bellInverseQ = 1.0;

    // The shelves: 1/(s + 1), then s² + s/Q + 1 with m = 1 + 1/Q.
    OnePoleCoefficients shelfFirst;
    StateVariableCoefficients shelfSecond;
    double shelfM = 2.0;

    // The flat top: D0, D1, D2 of the third-order Butterworth band-pass.
    StateVariableCoefficients flatTop[3];
    double flatTopInverseQ = 1.0;

    // The exciter's sources: two band-passes with Q 0.7 below the band, or (under a low shelf)
    // one low-pass at the band; not designed yet, they pass the signal on.
    bool exciterDesigned = false;
    bool exciterLowPass = false;
    StateVariableCoefficients exciter[2];

    // The next take-over is immediate: after a reset there is no running signal to spare.
    void jumpToNextDesign() noexcept { jump = true; }

    // Moves the running designs towards those of set, for a slice of numSamples.
    template <typename T>
    void follow (const BandFilterSet<T>& set, int numSamples) noexcept
    {
        const double rate = set.internalRate;
        if (rate <= 0.0)
            return;

        // A new rate changes every coefficient; it comes with a reset, so nothing glides.
        const bool newRate = rate != followedRate;
        const double step = jump || newRate ? HUGE_VAL : std::exp (glideSpeed * (double) numSamples / rate);
        jump = false;
        followedRate = rate;

        // Only the structure that has been running has a signal to spare: one that a change of
        // shape brings in takes its design at once.
        const int32_t running = structureOf (set.shape);
        const double runningStep = structureOf (followedShape) == running ? step : HUGE_VAL;
        auto stepFor = [&] (int32_t structure) { return structure == running ? runningStep : HUGE_VAL; };

        // bellSection is B in radians per second: a2 = 1/w², a1 = (1/Q)/w.
        const auto& b = set.bellSection;
        const bool bellTarget = b.a2 > 0.0;
        if (bellTarget != bellDesigned)
        {
            bellDesigned = bellTarget;
            bellFrequency.value = bellQ.value = 0.0;
        }
        if (bellDesigned)
        {
            const double w = 1.0 / std::sqrt (b.a2);
            const bool moved = bellFrequency.moveTowards (w / dspConstants::twoPi, stepFor (BandShape::bell));
            if (bellQ.moveTowards (1.0 / (b.a1 * w), stepFor (BandShape::bell)) || moved || newRate)
            {
                bellInverseQ = 1.0 / bellQ.value;
                bell.design (integratorGain (bellFrequency.value), bellInverseQ, 1.0);
            }
        }

        const bool shelfMoved = shelfFrequency.moveTowards (set.shelfFrequency, stepFor (BandShape::lowShelf));
        if (shelfQ.moveTowards (set.shelfQ, stepFor (BandShape::lowShelf)) || shelfMoved || newRate)
        {
            const double g = integratorGain (shelfFrequency.value);
            shelfFirst.design (g);
            shelfSecond.design (g, 1.0 / shelfQ.value, 1.0);
            shelfM = 1.0 + 1.0 / shelfQ.value;
        }

        const bool flatTopMoved = flatTopFrequency.moveTowards (set.flatTopFrequency, stepFor (BandShape::flatTop));
        if (flatTopQ.moveTowards (set.flatTopQ, stepFor (BandShape::flatTop)) || flatTopMoved || newRate)
        {
            const double g = integratorGain (flatTopFrequency.value);
            const auto [p1, p2] = bandPrototypes::flatTopRoots (flatTopQ.value, 1.0);
            flatTopInverseQ = 1.0 / flatTopQ.value;
            flatTop[0].design (g, flatTopInverseQ, 1.0);
            flatTop[1].design (g, -2.0 * p1.real(), std::norm (p1));
            flatTop[2].design (g, -2.0 * p2.real(), std::norm (p2));
        }

        // The exciter follows the band of the shape designed last, as it glides.
        const double f = set.shape == BandShape::bell ? (bellDesigned ? bellFrequency.value : 0.0)
                       : set.shape == BandShape::flatTop ? flatTopFrequency.value
                                                         : shelfFrequency.value;
        if (set.shape != followedShape || f != exciterFrequency || shelfQ.value != exciterShelfQ || newRate)
        {
            exciterDesigned = f > 0.0;
            exciterLowPass = set.shape == BandShape::lowShelf;
            if (exciterLowPass)
            {
                const double q = shelfQ.value < dspConstants::inverseSqrt2 ? shelfQ.value : dspConstants::inverseSqrt2;
                exciter[0].design (integratorGain (f), 1.0 / q, 1.0);
                exciter[1] = exciter[0];
            }
            else
            {
                exciter[0].design (integratorGain (f / 2.0), 1.0 / 0.7, 1.0);
                exciter[1].design (integratorGain (f / 3.0), 1.0 / 0.7, 1.0);
            }
            exciterFrequency = f;
            exciterShelfQ = shelfQ.value;
        }
        followedShape = set.shape;
    }

private:
    // Both shelves run on one structure.
    static int32_t structureOf (int32_t shape) noexcept
    {
        return shape == BandShape::highShelf ? BandShape::lowShelf : shape;
    }

    double integratorGain (double frequency) const noexcept
    {
        return std::tan (dspConstants::pi * frequency / followedRate);
    }

    bool jump = true;
    double followedRate = 0.0;
    GlidingValue bellFrequency, bellQ, shelfFrequency, shelfQ, flatTopFrequency, flatTopQ;
    int32_t followedShape = -1;
    double exciterFrequency = 0.0, exciterShelfQ = 0.0;
};

// The running state of the band filters over one signal.
template <typename T>
struct RunningBandFilters
{
    StateVariableSection<T> bell;
    OnePoleSection<T> shelfFirst;
    StateVariableSection<T> shelfSecond;
    StateVariableSection<T> flatTop[4];   // D0, D1, D2 for the band part, D2 for the mid parts
    StateVariableSection<T> exciter[2];

    // The widest vector road the slice kernels may take, as far as the process allows
    // (allowedVectorRoad). The two-lane road runs the loops below; the wider ones run the same
    // loops with fused multiply-adds (corewide), which differ from them by rounding.
    VectorRoad widest = VectorRoad::avx512;

    // The road of this slice: 2 for AVX-512, 1 for AVX, 0 for the two-lane loops.
    int wideRoad() const noexcept
    {
        const VectorRoad road = allowedVectorRoad (widest);
        if (road == VectorRoad::avx512 && corewide512::usable())
            return 2;
        return road != VectorRoad::baseline && corewide::usable() ? 1 : 0;
    }

    static corewide::StateSpace wideSection (const StateVariableCoefficients& c, StateVariableSection<T>& s) noexcept
    {
        const auto& m = c.stateSpace;
        return { m.a11, m.a12, m.a21, m.a22, m.b1, m.b2, asDoubles (&s.s1), asDoubles (&s.s2) };
    }

    static corewide::Row wideRow (const StateSpaceRow& r) noexcept { return { r.r1, r.r2, r.rx }; }

    void clearState() noexcept
    {
        bell.clear();
        shelfFirst.clear();
        shelfSecond.clear();
        for (auto& s : flatTop)
            s.clear();
        for (auto& s : exciter)
            s.clear();
    }

    // The bell's band-pass B of x.
    T bellBand (const RunningBandDesign& d, const T& x) noexcept
    {
        return d.bellDesigned ? bell.process (d.bell, x).band * d.bellInverseQ : x;
    }

    // x / (1 + k·B) with k = 1/g − 1: a zero-delay loop around B, which is g at the band's centre
    // and 1 far from it, for any g without a new design.
    T bellGain (const RunningBandDesign& d, const T& x, const T& gain) noexcept
    {
        const T k = T (1.0) / gain - T (1.0);
        if (! d.bellDesigned)
            return x / (T (1.0) + k);
        const double bandGain = StateVariableSection<T>::bandGain (d.bell) * d.bellInverseQ;
        const T rest = bell.bandRest (d.bell) * d.bellInverseQ;
        const T y = (x - rest) / (T (1.0) + k * bandGain);
        bell.process (d.bell, k * y);
        return y;
    }

    // L, M1, M2, H over (s + 1)(s² + s/Q + 1): 1, m·s, m·s² and s³.
    SplitParts<T> shelfParts (const RunningBandDesign& d, const T& x) noexcept
    {
        const T first = shelfFirst.process (d.shelfFirst, x);
        const auto o = shelfSecond.process (d.shelfSecond, first);
        SplitParts<T> p;
        p.part[0] = o.low;
        p.part[1] = o.band * d.shelfM;
        p.part[2] = o.high * d.shelfM;
        p.part[3] = x - p.part[0] - p.part[1] - p.part[2];
        return p;
    }

    // F = (s/Q)³/(D0·D1·D2) alone, for the detector.
    T flatTopBand (const RunningBandDesign& d, const T& x) noexcept
    {
        const T a = flatTop[0].process (d.flatTop[0], x).band * d.flatTopInverseQ;
        const T b = flatTop[1].process (d.flatTop[1], a).band * d.flatTopInverseQ;
        return flatTop[2].process (d.flatTop[2], b).band * d.flatTopInverseQ;
    }

    // F, G1, G2, S: the band part, both mid parts ((s/Q)/D0 · (2s² + 2)/D1 · (s/Q)/D2 and
    // (s/Q)/D0 · (2s² + 2)/D1 · (s² + 1)/D2) and the stop part.
    SplitParts<T> flatTopParts (const RunningBandDesign& d, const T& x) noexcept
    {
        const T a = flatTop[0].process (d.flatTop[0], x).band * d.flatTopInverseQ;
        const auto o1 = flatTop[1].process (d.flatTop[1], a);
        const T band1 = o1.band * d.flatTopInverseQ;
        const T notch1 = (o1.high + o1.low) * 2.0;
        SplitParts<T> p;
        p.part[0] = flatTop[2].process (d.flatTop[2], band1).band * d.flatTopInverseQ;
        const auto o2 = flatTop[3].process (d.flatTop[2], notch1);
        p.part[1] = o2.band * d.flatTopInverseQ;
        p.part[2] = o2.high + o2.low;
        p.part[3] = x - p.part[0] - p.part[1] - p.part[2];
        return p;
    }

    // The band the detector measures for the shape: B, the low or the high shelf part, or F.
    T selectBand (const RunningBandDesign& d, int32_t shape, bool lowShelf, const T& x) noexcept
    {
        if (shape == BandShape::bell)
            return bellBand (d, x);
        if (shape == BandShape::flatTop)
            return flatTopBand (d, x);
        const auto p = shelfParts (d, x);
        return lowShelf ? p.part[0] : p.part[3];
    }

    //==============================================================================
    // The same over a slice. Each keeps its states and coefficients in locals for the length of
    // the loop and picks its shape once, outside it; per sample it computes what the functions
    // above compute, to rounding (RunningBandFiltersTest holds the difference to a tolerance).

    // x[0..n−1] replaced by the bell's band-pass B of it; the section runs in its state-space
    // form (StateVariableCoefficients::StateSpace), 1/Q taken into the output's row.
    void bellBand (const RunningBandDesign& d, T* x, int n) noexcept
    {
        if (! d.bellDesigned)
            return;
        const StateSpaceRow band = StateSpaceRow::band (d.bell.stateSpace) * d.bellInverseQ;
        if (const int road = wideRoad())
        {
            const corewide::StateSpace section = wideSection (d.bell, bell);
            const corewide::Row row = wideRow (band);
            (road == 2 ? corewide512::bandCascade : corewide::bandCascade) (asDoubles (x), asDoubles (x), n, sampleLanes<T>, 1,
                                                                            &section, &row);
            return;
        }
        auto s = bell.run (d.bell);
        for (int i = 0; i < n; ++i)
        {
            const T in = x[i];
            x[i] = s.output (band, in);
            s.step (in);
        }
        bell.take (s);
    }

    // On the wide roads: the slope weighting's three sections over whole in place, then the
    // bell's band (as bellBand) of it into band, in one loop. False, with nothing done, where that
    // loop does not apply; the caller then runs the two apart.
    bool weightedBellBand (const RunningBandDesign& d, const corewide::Biquad* slope, T* whole, T* band, int n) noexcept
    {
        const int road = wideRoad();
        if (! d.bellDesigned || road == 0)
            return false;
        const corewide::StateSpace section = wideSection (d.bell, bell);
        const corewide::Row row = wideRow (StateSpaceRow::band (d.bell.stateSpace) * d.bellInverseQ);
        (road == 2 ? corewide512::weightedBand : corewide::weightedBand) (asDoubles (whole), asDoubles (band), n, sampleLanes<T>, slope,
                                                                          section, row);
        return true;
    }

    // x[0..n−1] replaced by x / (1 + k·B) with k = 1/g − 1, g from gains. With the band output
    // B = C·s + D·u of the section's input u = k·y, the loop solves to y = q·(x − C·s/Q) with
    // q = 1/(1 + k·D/Q), and the states move by s' = (A − k·q·B·C/Q)·s + k·q·B·x: a matrix per
    // sample, made for the whole slice before the loop, so the division stays out of the
    // recursion, which waits on one multiply and two adds per sample. Over a common denominator
    // q = g/(g + (1 − g)·D/Q) and k·q = (1 − g)/(g + (1 − g)·D/Q): one division per sample, and
    // exactly q = 1, k·q = 0 at unity gain. The per-sample form above divides twice; the two
    // differ by rounding only.
    void bellGain (const RunningBandDesign& d, T* x, const T* gains, int n) noexcept
    {
        if (! d.bellDesigned)
        {
            for (int i = 0; i < n; ++i)
                x[i] = x[i] / (T (1.0) + (T (1.0) / gains[i] - T (1.0)));
            return;
        }
        constexpr int slots = 33;
        const auto m = d.bell.stateSpace;
        const double inverseQ = d.bellInverseQ;
        const double bandGain = m.d * inverseQ;
        const double c1 = m.c1 * inverseQ, c2 = m.c2 * inverseQ;

        ScratchSamples<T, slots> q, m11, m12, m21, m22, n1, n2;
        const double b1c1 = m.b1 * c1, b1c2 = m.b1 * c2, b2c1 = m.b2 * c1, b2c2 = m.b2 * c2;
        if (const int road = wideRoad())
        {
            // The matrices of the whole slice four or eight values at a time, then the recursion,
            // both with fused multiply-adds.
            const corewide::BellLoop loop { bandGain, m.a11, m.a12, m.a21, m.a22, m.b1, m.b2, b1c1, b1c2, b2c1, b2c2 };
            const corewide::BellLoopMatrices out { asDoubles (q.samples), asDoubles (m11.samples), asDoubles (m12.samples),
                                                   asDoubles (m21.samples), asDoubles (m22.samples),
                                                   asDoubles (n1.samples), asDoubles (n2.samples) };
            const corewide::BellRecursion recursion { c1, c2, out, asDoubles (&bell.s1), asDoubles (&bell.s2) };
            if (road == 2)
            {
                corewide512::bellLoopMatrices (asDoubles (gains), asDoubles (x), n * sampleLanes<T>, loop, out);
                corewide512::bellRecursion (asDoubles (x), n, sampleLanes<T>, recursion);
            }
            else
            {
                corewide::bellLoopMatrices (asDoubles (gains), asDoubles (x), n * sampleLanes<T>, loop, out);
                corewide::bellRecursion (asDoubles (x), n, sampleLanes<T>, recursion);
            }
            return;
        }
        else
        {
            // Every constant as a whole vector made once: built inside the loop, each went
            // through memory lane by lane and was read back whole, which stalls the load.
            const T one (1.0), a11 (m.a11), a12 (m.a12), a21 (m.a21), a22 (m.a22);
            for (int i = 0; i < n; ++i)
            {
                const T u = one - gains[i];
                const T r = one / (gains[i] + u * bandGain);
                q[i] = gains[i] * r;
                const T e = u * r;
                m11[i] = a11 - e * b1c1;
                m12[i] = a12 - e * b1c2;
                m21[i] = a21 - e * b2c1;
                m22[i] = a22 - e * b2c2;
                n1[i] = e * x[i] * m.b1;
                n2[i] = e * x[i] * m.b2;
            }
        }

        T s1 = bell.s1, s2 = bell.s2;
        for (int i = 0; i < n; ++i)
        {
            x[i] = (x[i] - (s1 * c1 + s2 * c2)) * q[i];
            const T next1 = s1 * m11[i] + s2 * m12[i] + n1[i];
            s2 = s1 * m21[i] + s2 * m22[i] + n2[i];
            s1 = next1;
        }
        bell.s1 = s1;
        bell.s2 = s2;
    }

    // The four parts of x[0..n−1] through the shelves' sections (flatTop false) or the flat
    // top's, into part[k][0..n−1]; the second-order sections run in their state-space form, each
    // part's gains taken into its row.
    template <size_t Slots>
    void splitParts (const RunningBandDesign& d, bool flat, const T* x, T (&part)[4][Slots], int n) noexcept
    {
        if (flat)
        {
            // The outputs as rows, 1/Q taken into them; the mid sections' notches (high + low)
            // as one row each.
            const double inverseQ = d.flatTopInverseQ;
            const auto& m1 = d.flatTop[1].stateSpace;
            const auto& m2 = d.flatTop[2].stateSpace;
            const StateSpaceRow band0 = StateSpaceRow::band (d.flatTop[0].stateSpace) * inverseQ;
            const StateSpaceRow band1 = StateSpaceRow::band (m1) * inverseQ;
            const StateSpaceRow notch1 = (StateSpaceRow::high (m1) + StateSpaceRow::low (m1)) * 2.0;
            const StateSpaceRow band2 = StateSpaceRow::band (m2) * inverseQ;
            const StateSpaceRow notch2 = StateSpaceRow::high (m2) + StateSpaceRow::low (m2);
            if (const int road = wideRoad())
            {
                const corewide::StateSpace sections[4] = { wideSection (d.flatTop[0], flatTop[0]), wideSection (d.flatTop[1], flatTop[1]),
                                                           wideSection (d.flatTop[2], flatTop[2]), wideSection (d.flatTop[2], flatTop[3]) };
                const corewide::Row rows[5] = { wideRow (band0), wideRow (band1), wideRow (notch1), wideRow (band2), wideRow (notch2) };
                double* const parts[4] = { asDoubles (part[0]), asDoubles (part[1]), asDoubles (part[2]), asDoubles (part[3]) };
                (road == 2 ? corewide512::flatTopParts : corewide::flatTopParts) (asDoubles (x), parts, n, sampleLanes<T>, sections, rows);
                return;
            }
            auto s0 = flatTop[0].run (d.flatTop[0]), s1 = flatTop[1].run (d.flatTop[1]);
            auto s2 = flatTop[2].run (d.flatTop[2]), s3 = flatTop[3].run (d.flatTop[2]);
            for (int i = 0; i < n; ++i)
            {
                const T in = x[i];
                const T a = s0.output (band0, in);
                s0.step (in);
                const T b = s1.output (band1, a), c = s1.output (notch1, a);
                s1.step (a);
                const T p0 = s2.output (band2, b);
                s2.step (b);
                const T p1 = s3.output (band2, c), p2 = s3.output (notch2, c);
                s3.step (c);
                part[0][i] = p0;
                part[1][i] = p1;
                part[2][i] = p2;
                part[3][i] = in - p0 - p1 - p2;
            }
            flatTop[0].take (s0);
            flatTop[1].take (s1);
            flatTop[2].take (s2);
            flatTop[3].take (s3);
            return;
        }

        const OnePoleCoefficients c1 = d.shelfFirst;
        const double m = d.shelfM;
        const auto& second = d.shelfSecond.stateSpace;
        const StateSpaceRow low = StateSpaceRow::low (second), band = StateSpaceRow::band (second) * m;
        const StateSpaceRow high = StateSpaceRow::high (second) * m;
        if (const int road = wideRoad())
        {
            const corewide::OnePole first { c1.gain, asDoubles (&shelfFirst.s) };
            const corewide::Row rows[3] = { wideRow (low), wideRow (band), wideRow (high) };
            double* const parts[4] = { asDoubles (part[0]), asDoubles (part[1]), asDoubles (part[2]), asDoubles (part[3]) };
            (road == 2 ? corewide512::shelfParts : corewide::shelfParts) (asDoubles (x), parts, n, sampleLanes<T>, first,
                                                                          wideSection (d.shelfSecond, shelfSecond), rows);
            return;
        }
        OnePoleSection<T> s1 = shelfFirst;
        auto s2 = shelfSecond.run (d.shelfSecond);
        for (int i = 0; i < n; ++i)
        {
            const T in = x[i];
            const T u = s1.process (c1, in);
            const T p0 = s2.output (low, u), p1 = s2.output (band, u), p2 = s2.output (high, u);
            s2.step (u);
            part[0][i] = p0;
            part[1][i] = p1;
            part[2][i] = p2;
            part[3][i] = in - p0 - p1 - p2;
        }
        shelfFirst = s1;
        shelfSecond.take (s2);
    }

    // x[0..n−1] replaced by the band the detector measures for the shape.
    void selectBand (const RunningBandDesign& d, int32_t shape, bool lowShelf, T* x, int n) noexcept
    {
        if (shape == BandShape::bell)
        {
            bellBand (d, x, n);
        }
        else if (shape == BandShape::flatTop)
        {
            const double inverseQ = d.flatTopInverseQ;
            const StateSpaceRow band0 = StateSpaceRow::band (d.flatTop[0].stateSpace) * inverseQ;
            const StateSpaceRow band1 = StateSpaceRow::band (d.flatTop[1].stateSpace) * inverseQ;
            const StateSpaceRow band2 = StateSpaceRow::band (d.flatTop[2].stateSpace) * inverseQ;
            if (const int road = wideRoad())
            {
                const corewide::StateSpace sections[3] = { wideSection (d.flatTop[0], flatTop[0]), wideSection (d.flatTop[1], flatTop[1]),
                                                           wideSection (d.flatTop[2], flatTop[2]) };
                const corewide::Row rows[3] = { wideRow (band0), wideRow (band1), wideRow (band2) };
                (road == 2 ? corewide512::bandCascade : corewide::bandCascade) (asDoubles (x), asDoubles (x), n, sampleLanes<T>, 3,
                                                                                sections, rows);
                return;
            }
            auto s0 = flatTop[0].run (d.flatTop[0]), s1 = flatTop[1].run (d.flatTop[1]), s2 = flatTop[2].run (d.flatTop[2]);
            for (int i = 0; i < n; ++i)
            {
                const T in = x[i];
                const T a = s0.output (band0, in);
                s0.step (in);
                const T b = s1.output (band1, a);
                s1.step (a);
                x[i] = s2.output (band2, b);
                s2.step (b);
            }
            flatTop[0].take (s0);
            flatTop[1].take (s1);
            flatTop[2].take (s2);
        }
        else
        {
            const OnePoleCoefficients c1 = d.shelfFirst;
            const double m = d.shelfM;
            OnePoleSection<T> s1 = shelfFirst;
            auto s2 = shelfSecond.run (d.shelfSecond);
            // The high shelf's part is the input less the other three, whose sum is one row.
            const auto& second = d.shelfSecond.stateSpace;
            const StateSpaceRow low = StateSpaceRow::low (second);
            const StateSpaceRow rest = low + (StateSpaceRow::band (second) + StateSpaceRow::high (second)) * m;
            if (const int road = wideRoad())
            {
                const corewide::OnePole first { c1.gain, asDoubles (&shelfFirst.s) };
                (road == 2 ? corewide512::shelfBand : corewide::shelfBand) (asDoubles (x), n, sampleLanes<T>, first,
                                                                            wideSection (d.shelfSecond, shelfSecond),
                                                                            wideRow (lowShelf ? low : rest), ! lowShelf);
                return;
            }
            if (lowShelf)
            {
                for (int i = 0; i < n; ++i)
                {
                    const T u = s1.process (c1, x[i]);
                    x[i] = s2.output (low, u);
                    s2.step (u);
                }
            }
            else
            {
                for (int i = 0; i < n; ++i)
                {
                    const T u = s1.process (c1, x[i]);
                    const T y = s2.output (rest, u);
                    s2.step (u);
                    x[i] = x[i] - y;
                }
            }
            shelfFirst = s1;
            shelfSecond.take (s2);
        }
    }

    // The exciter's two sources of x[0..n−1], the sections in their state-space form, the
    // band-passes' gain taken into their rows.
    void exciterSources (const RunningBandDesign& d, const T* x, T* even, T* odd, int n) noexcept
    {
        if (! d.exciterDesigned)
        {
            std::copy (x, x + n, even);
            std::copy (x, x + n, odd);
            return;
        }
        if (d.exciterLowPass)
        {
            const StateSpaceRow low = StateSpaceRow::low (d.exciter[0].stateSpace);
            if (const int road = wideRoad())
            {
                const corewide::StateSpace section = wideSection (d.exciter[0], exciter[0]);
                const corewide::Row row = wideRow (low);
                (road == 2 ? corewide512::bandCascade : corewide::bandCascade) (asDoubles (x), asDoubles (even), n, sampleLanes<T>, 1,
                                                                                &section, &row);
                std::copy (even, even + n, odd);
                exciter[1] = exciter[0];
                return;
            }
            auto s = exciter[0].run (d.exciter[0]);
            for (int i = 0; i < n; ++i)
            {
                even[i] = odd[i] = s.output (low, x[i]);
                s.step (x[i]);
            }
            exciter[0].take (s);
            exciter[1] = exciter[0];
            return;
        }
        const StateSpaceRow band0 = StateSpaceRow::band (d.exciter[0].stateSpace) * (1.0 / 0.7);
        const StateSpaceRow band1 = StateSpaceRow::band (d.exciter[1].stateSpace) * (1.0 / 0.7);
        if (const int road = wideRoad())
        {
            const corewide::StateSpace sections[2] = { wideSection (d.exciter[0], exciter[0]), wideSection (d.exciter[1], exciter[1]) };
            const corewide::Row rows[2] = { wideRow (band0), wideRow (band1) };
            (road == 2 ? corewide512::twoBands : corewide::twoBands) (asDoubles (x), asDoubles (even), asDoubles (odd), n,
                                                                      sampleLanes<T>, sections, rows);
            return;
        }
        auto s0 = exciter[0].run (d.exciter[0]), s1 = exciter[1].run (d.exciter[1]);
        for (int i = 0; i < n; ++i)
        {
            const T in = x[i];
            even[i] = s0.output (band0, in);
            odd[i] = s1.output (band1, in);
            s0.step (in);
            s1.step (in);
        }
        exciter[0].take (s0);
        exciter[1].take (s1);
    }

    // The exciter's two sources of x (record 0 feeds the even shaper, record 1 the odd one).
    void exciterSources (const RunningBandDesign& d, const T& x, T& even, T& odd) noexcept
    {
        if (! d.exciterDesigned)
        {
            even = odd = x;
            return;
        }
        if (d.exciterLowPass)
        {
            // One low-pass feeds both; the second record keeps in step for a later band.
            even = odd = exciter[0].process (d.exciter[0], x).low;
            exciter[1] = exciter[0];
        }
        else
        {
            even = exciter[0].process (d.exciter[0], x).band * (1.0 / 0.7);
            odd = exciter[1].process (d.exciter[1], x).band * (1.0 / 0.7);
        }
    }
};

/*
 * Checks the band filter designer against analog prototypes. designBandFilters fills a
 * BandFilterSet with bell, shelf and flat-top parts and the band selection, two exciter sections,
 * a stereo link value and a changed flag, all from a shape, a normalised frequency, a width and a
 * shelf Q. Each digital biquad's response is compared with its prototype at the bilinear-prewarped
 * frequency, and the analog display curves with the prototypes in radians per second. Further
 * tests cover Q from ERB width, split parts that sum to the input, link values, slope weighting,
 * state kept through redesign, stability near half the rate, and SectionList's var form.
 */
#include "dsp/BandFilterDesign.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace
{
    using cd = std::complex<double>;
    constexpr double pi = 3.14159265358979323846;
    const cd j (0.0, 1.0);

    // The response of a digital section from its stored coefficients at phi (fraction of the
    // rate), in long double: near z = 1 the denominator nearly cancels.
    template <typename T>
    cd digitalResponse (const BiquadSection<T>& s, double phi)
    {
        using cl = std::complex<long double>;
        // zi is z^-1 = e^(-j·2π·phi), and the section is (c0 + c1·z^-1 + c2·z^-2) / (one -
        // fb1·z^-1 - fb2·z^-2), so fb1 and fb2 are the negated denominator coefficients.
        const cl zi = std::exp (cl (0.0L, -2.0L * 3.14159265358979323846264338L * (long double) phi));
        const cl h = ((long double) s.c0 + (long double) s.c1 * zi + (long double) s.c2 * zi * zi)
                   / ((long double) s.one - (long double) s.fb1 * zi - (long double) s.fb2 * zi * zi);
        return cd ((double) h.real(), (double) h.imag());
    }

    template <typename T>
    cd digitalResponse (const BiquadCascade<T>& c, double phi)
    {
        // A cascade's response is the product of its sections, so an empty cascade gives 1.
        cd h (1.0, 0.0);
        for (const auto& s : c)
            h *= digitalResponse (s, phi);
        return h;
    }

    double decibels (cd h) { return 20.0 * std::log10 (std::abs (h)); }

    // The bilinear transform prewarped at fn maps phi onto s = j·tan(π·phi)/tan(π·fn).
    cd prewarpedS (double phi, double fn) { return j * (std::tan (pi * phi) / std::tan (pi * fn)); }

    using Prototype = std::function<cd (cd)>;

    // Analog prototypes written straight from their transfer functions.
    Prototype bandPass (double q) { return [q] (cd s) { return (s / q) / (s * s + s / q + 1.0); }; }
    // At s = j the band-pass gives (j/q) / (j/q) = 1, and the low-pass gives 1 / (j/q), whose
    // magnitude is q; the exciter tests rely on both.
    Prototype lowPass (double q)  { return [q] (cd s) { return 1.0 / (s * s + s / q + 1.0); }; }

    // (s + 1)(s² + s/q + 1) expands to s³ + m·s² + m·s + 1, so the four parts add up to exactly 1,
    // which the impulse-sum test checks on the digital parts.
    std::vector<Prototype> shelfParts (double q)
    {
        auto den = [q] (cd s) { return (s + 1.0) * (s * s + s / q + 1.0); };
        const double m = 1.0 + 1.0 / q;
        return { [=] (cd s) { return 1.0 / den (s); },
                 [=] (cd s) { return m * s / den (s); },
                 [=] (cd s) { return m * s * s / den (s); },
                 [=] (cd s) { return s * s * s / den (s); } };
    }

    // The third-order Butterworth low-pass in u = Q(s² + 1)/s, split into 1, 2u, 2u², u³.
    std::vector<Prototype> flatTopParts (double q)
    {
        // u is 0 at s = j, so part 0 gives 1 at the centre. (u + 1)(u² + u + 1) = u³ + 2u² + 2u +
        // 1, so these four parts also sum to 1.
        auto u = [q] (cd s) { return q * (s * s + 1.0) / s; };
        auto den = [u] (cd s) { const cd x = u (s); return (x + 1.0) * (x * x + x + 1.0); };
        return { [=] (cd s) { return 1.0 / den (s); },
                 [=] (cd s) { return 2.0 * u (s) / den (s); },
                 [=] (cd s) { return 2.0 * u (s) * u (s) / den (s); },
                 [=] (cd s) { const cd x = u (s); return x * x * x / den (s); } };
    }

    struct Designed
    {
        BandFilterSet<double> filters;
        std::array<BiquadSection<double>, 2> exciter;
        double link = -1.0;
        // Starts false so the display-curve test can see that the design set it.
        uint8_t curvesChanged = false;
    };

    // Takes f in Hz and passes f / rate as the normalised frequency; internalRate is set before
    // the design runs.
    Designed design (int32_t shape, double f, double bw, double shelfQ, double rate = 88200.0)
    {
        Designed d;
        d.filters.internalRate = rate;
        designBandFilters (d.filters, d.exciter, d.link, d.curvesChanged, shape, f / rate, bw, shelfQ);
        return d;
    }

    // Fractions of the rate from near DC to just below half the rate, where the prewarped tangent
    // grows steeply.
    const double phis[] = { 0.0003, 0.002, 0.011, 0.05, 0.13, 0.27, 0.41, 0.49 };

    // Within 1e-12 of the prototype. Coefficients in double carry a rounding error that grows
    // like K² = 1/tan²(π·fn) relative to the response near z = 1, so sections designed below
    // about 300 Hz at 88.2 kHz get a proportionally wider margin.
    template <typename Filter>
    void expectMatchesPrototype (const Filter& filter, const Prototype& prototype, double fn, const std::string& what)
    {
        // At 50 Hz, fn ≈ 5.67e-4 and k ≈ 561, so the margin is 1e-12 · 5.61² ≈ 3.2e-11. At 1 kHz,
        // k ≈ 28 and the margin stays at 1e-12. Near 300 Hz, k ≈ 94, which is where the widening
        // starts.
        const double k = 1.0 / std::tan (pi * fn);
        const double tolerance = 1e-12 * std::max (1.0, (k / 100.0) * (k / 100.0));
        for (double phi : phis)
        {
            const cd expected = prototype (prewarpedS (phi, fn));
            const cd got = digitalResponse (filter, phi);
            // The error is absolute where the prototype's magnitude is below 1 and relative above
            // it.
            EXPECT_LE (std::abs (got - expected), tolerance * std::max (1.0, std::abs (expected)))
                << what << " at phi " << phi << ": got " << got << ", prototype " << expected;
        }
    }

    struct BandCase { int32_t shape; double f, bw, shelfQ; };
    // The cases cover low, middle and high frequencies, a wide bell of width 10, and shelf Q from
    // 0.5 to 3.
    const BandCase bandCases[] = {
        { BandShape::bell, 50.0, 1.0, 1.0 },      { BandShape::bell, 1000.0, 10.0, 1.0 },
        { BandShape::bell, 15000.0, 1.0, 1.0 },   { BandShape::lowShelf, 80.0, 1.0, 0.5 },
        { BandShape::lowShelf, 2000.0, 1.0, 3.0 }, { BandShape::highShelf, 6000.0, 1.0, 0.7 },
        { BandShape::highShelf, 18000.0, 1.0, 2.0 }, { BandShape::flatTop, 50.0, 1.0, 1.0 },
        { BandShape::flatTop, 1000.0, 3.0, 1.0 },  { BandShape::flatTop, 12000.0, 1.0, 1.0 },
    };

    std::string describe (const BandCase& c)
    {
        return "shape " + std::to_string (c.shape) + " at " + std::to_string (c.f) + " Hz";
    }
}

TEST (BandFilterDesign, QualityFactorFollowsTheErbWidth)
{
    struct Case { int32_t shape; double f, bw, q; };
    // The flat top's Q is two thirds of the bell's for the same input, 2.949852 against 4.424778,
    // and a width of 10 gives a much lower Q than 1.
    const Case cases[] = {
        { BandShape::bell, 50.0, 1.0, 4.424778 },     // judged at 100 Hz: ERB 35.5
        { BandShape::flatTop, 50.0, 1.0, 2.949852 },
        { BandShape::bell, 1000.0, 10.0, 1.183720 },
        { BandShape::bell, 15000.0, 1.0, 14.219212 }, // judged at 10 kHz
    };
    for (const auto& c : cases)
        EXPECT_NEAR (bandQuality (c.shape, c.f, c.bw, 0.3), c.q, 5e-7) << c.shape << " at " << c.f;

    // For a shelf the given shelf Q comes back unchanged.
    EXPECT_EQ (bandQuality (BandShape::lowShelf, 1000.0, 10.0, 0.3), 0.3);
    // The bell's analog section has a2 = 1/(2π·50)², which keeps its centre at 50 Hz.
    EXPECT_NEAR (design (BandShape::bell, 50.0, 1.0, 1.0).filters.bellSection.a2, 1.0 / std::pow (2.0 * pi * 50.0, 2.0), 1e-18)
        << "the filter stays centred at 50 Hz; only its Q is judged at 100 Hz";
}

// A bell checks both bellFilter and bandSelect against the band-pass. Shelves and the flat top
// check all four parts, and their band selection follows part 3 (the s³ term) for a high shelf and
// part 0 otherwise. Under a low shelf both exciter sections are low-passes at the band frequency;
// otherwise they are Q 0.7 band-passes at half and a third of it.
TEST (BandFilterDesign, EveryDigitalSectionEqualsItsAnalogPrototypeAtThePrewarpedFrequency)
{
    for (const auto& c : bandCases)
    {
        const auto d = design (c.shape, c.f, c.bw, c.shelfQ);
        const double fn = c.f / 88200.0;
        const double q = bandQuality (c.shape, c.f, c.bw, c.shelfQ);

        if (c.shape == BandShape::bell)
        {
            expectMatchesPrototype (d.filters.bellFilter, bandPass (q), fn, describe (c) + " bell");
            expectMatchesPrototype (d.filters.bandSelect, bandPass (q), fn, describe (c) + " band select");
        }
        else
        {
            const bool shelf = c.shape != BandShape::flatTop;
            const auto prototypes = shelf ? shelfParts (q) : flatTopParts (q);
            const auto& parts = shelf ? d.filters.shelfParts : d.filters.flatTopParts;
            for (int i = 0; i < 4; ++i)
                expectMatchesPrototype (parts[size_t (i)], prototypes[size_t (i)], fn, describe (c) + " part " + std::to_string (i));

            const auto selected = c.shape == BandShape::highShelf ? prototypes[3] : prototypes[0];
            expectMatchesPrototype (d.filters.bandSelect, selected, fn, describe (c) + " band select");
        }

        if (c.shape == BandShape::lowShelf)
        {
            // The Q is capped at 1/√2: a shelf Q of 3 gives 0.7071, while 0.5 stays 0.5.
            const auto exciterSource = lowPass (std::min (c.shelfQ, 1.0 / std::sqrt (2.0)));
            expectMatchesPrototype (d.exciter[0], exciterSource, fn, describe (c) + " exciter even");
            expectMatchesPrototype (d.exciter[1], exciterSource, fn, describe (c) + " exciter odd");
        }
        else
        {
            expectMatchesPrototype (d.exciter[0], bandPass (0.7), fn / 2.0, describe (c) + " exciter even");
            expectMatchesPrototype (d.exciter[1], bandPass (0.7), fn / 3.0, describe (c) + " exciter odd");
        }
    }
}

// The display curves are analog sections in radians per second, so at w = ratio · 2πf they must
// equal the prototype at s = j·ratio. The prototype lists are normalised and are evaluated at
// ratio itself.
TEST (BandFilterDesign, DisplayCurvesAreThePrototypesInRadiansPerSecond)
{
    for (const auto& c : bandCases)
    {
        const auto d = design (c.shape, c.f, c.bw, c.shelfQ);
        const double q = bandQuality (c.shape, c.f, c.bw, c.shelfQ);
        const double w0 = 2.0 * pi * c.f;
        EXPECT_TRUE (d.curvesChanged);

        for (double ratio : { 0.01, 0.5, 1.0, 1.7, 30.0 })
        {
            const cd s = j * ratio;
            const double w = w0 * ratio;
            cd expected, got;
            if (c.shape == BandShape::bell)
            {
                expected = bandPass (q) (s);
                got = evaluateSectionCascade ({ d.filters.bellSection }, w);
            }
            else if (c.shape == BandShape::flatTop)
            {
                expected = flatTopParts (q)[0] (s);
                got = evaluateSectionCascade (d.filters.flatTopCurve, w);
                EXPECT_LE (std::abs (evaluateSectionCascade (d.filters.flatTopPrototype, ratio) - expected), 1e-12);
            }
            else
            {
                const auto parts = shelfParts (q);
                expected = parts[0] (s);
                got = evaluateSectionCascade (d.filters.shelfLowCurve, w);
                EXPECT_LE (std::abs (evaluateSectionCascade (d.filters.shelfHighCurve, w) - parts[3] (s)), 1e-12);
                EXPECT_LE (std::abs (evaluateSectionCascade (d.filters.shelfPrototype, ratio) - expected), 1e-12);
            }
            EXPECT_LE (std::abs (got - expected), 1e-12) << describe (c) << " at " << ratio << " × f";
        }
    }
}

// Prewarping maps f exactly onto s = j, so both the analog section at 2πf and the digital filter
// at f / rate have gain 1 there.
TEST (BandFilterDesign, BellPeaksAtUnityOnItsFrequency)
{
    for (double f : { 50.0, 1000.0, 15000.0 })
    {
        const auto d = design (BandShape::bell, f, 1.0, 1.0);
        const cd analog = evaluateSectionCascade ({ d.filters.bellSection }, 2.0 * pi * f);
        EXPECT_NEAR (analog.real(), 1.0, 1e-12) << f;
        EXPECT_NEAR (analog.imag(), 0.0, 1e-12) << f;
        EXPECT_NEAR (std::abs (digitalResponse (d.filters.bellFilter, f / 88200.0)), 1.0, 1e-12) << f;
    }
}

// v = Q·(ω - 1/ω) is 0 at ω = 1, giving unit gain at the centre, and the gain falls as 1 / √(1 +
// v⁶) on both sides. Q is read from the design's flatTopQ.
TEST (BandFilterDesign, FlatTopIsAThirdOrderButterworthBandPass)
{
    // |H(jω)|² = 1/(1 + v⁶) with v = Q·(ω − 1/ω), for the analog curve and, at the prewarped
    // frequency, for the digital band part.
    for (double bw : { 1.0, 4.0, 20.0 })
    {
        const double f = 700.0, rate = 88200.0, fn = f / rate;
        const auto d = design (BandShape::flatTop, f, bw, 1.0, rate);
        const double q = d.filters.flatTopQ;
        for (double phi : phis)
        {
            const double omega = std::tan (pi * phi) / std::tan (pi * fn);
            const double v = q * (omega - 1.0 / omega);
            const double expected = 1.0 / std::sqrt (1.0 + std::pow (v, 6.0));
            EXPECT_NEAR (std::abs (digitalResponse (d.filters.flatTopParts[0], phi)), expected, 1e-12) << bw << " at " << phi;
            EXPECT_NEAR (std::abs (evaluateSectionCascade (d.filters.flatTopCurve, 2.0 * pi * f * omega)), expected, 1e-12) << bw;
        }
    }
}

// A stereo impulse of (1, -0.5) runs through each of the four parts over 4000 samples, and every
// summed sample must equal the impulse within 1e-12.
TEST (BandFilterDesign, SplitPartsSumToTheUnitImpulse)
{
    // Run through the real filters: the four parts of a shelf or a flat top add up to the input,
    // so a band gain of 1 leaves the signal untouched.
    for (int32_t shape : { BandShape::lowShelf, BandShape::highShelf, BandShape::flatTop })
    {
        for (double q : { 0.5, 1.0, 3.0, 8.0 })
        {
            BandFilterSet<S_Sample> filters;
            filters.internalRate = 96000.0;
            std::array<BiquadSection<S_Sample>, 2> exciter;
            double link;
            uint8_t changed;
            // For the flat top the width sets Q: pick the width that gives q at 1 kHz.
            const double bw = bandQuality (BandShape::flatTop, 1000.0, 1.0, q) / q;
            // For the shelves, q goes in directly as the shelf Q, and the width matters only for
            // the flat top.
            designBandFilters (filters, exciter, link, changed, shape, 1000.0 / 96000.0, bw, q);
            auto& parts = shape == BandShape::flatTop ? filters.flatTopParts : filters.shelfParts;

            std::vector<S_Sample> sum (4000);
            for (auto& part : parts)
            {
                std::vector<S_Sample> x (sum.size());
                x[0] = S_Sample { 1.0, -0.5 };
                part.process (x.data(), int (x.size()));
                for (size_t i = 0; i < x.size(); ++i)
                    sum[i] += x[i];
            }
            for (size_t i = 0; i < sum.size(); ++i)
            {
                EXPECT_NEAR (sum[i].left, i == 0 ? 1.0 : 0.0, 1e-12) << "shape " << shape << " Q " << q << " at " << i;
                EXPECT_NEAR (sum[i].right, i == 0 ? -0.5 : 0.0, 1e-12) << "shape " << shape << " Q " << q << " at " << i;
            }
        }
    }
}

// A second-order low-pass has gain q at its own frequency, so the response at 300 Hz exposes the Q
// actually used.
TEST (BandFilterDesign, ExciterLowPassQIsCappedUnderALowShelf)
{
    struct Case { double shelfQ, expectedQ; };
    for (const auto& c : { Case { 3.0, 0.7071067811865476 }, Case { 0.5, 0.5 } })
    {
        const auto d = design (BandShape::lowShelf, 300.0, 1.0, c.shelfQ);
        // A second-order low-pass has gain Q at its own frequency.
        EXPECT_NEAR (std::abs (digitalResponse (d.exciter[0], 300.0 / 88200.0)), c.expectedQ, 1e-12) << c.shelfQ;
        EXPECT_NEAR (std::abs (digitalResponse (d.exciter[1], 300.0 / 88200.0)), c.expectedQ, 1e-12) << c.shelfQ;
    }
}

// The link is linear in log frequency, (4 - log10 f) / 2, limited to the range 0 to 1. That gives
// 0.5 at 1 kHz, and a bell's lower edge near 958.7 Hz gives (4 - 2.9817) / 2 ≈ 0.509. A low shelf
// stays at 1 even at 15 kHz.
TEST (BandFilterDesign, StereoLinkFallsFromFullAt100HzToNoneAt10kHz)
{
    struct Case { int32_t shape; double f, bw, link, tolerance; };
    const Case cases[] = {
        { BandShape::lowShelf, 20.0, 1.0, 1.0, 0.0 },     { BandShape::lowShelf, 15000.0, 1.0, 1.0, 0.0 },
        { BandShape::highShelf, 1000.0, 1.0, 0.5, 1e-12 }, { BandShape::highShelf, 10000.0, 1.0, 0.0, 1e-12 },
        { BandShape::highShelf, 18000.0, 1.0, 0.0, 0.0 },  { BandShape::highShelf, 60.0, 1.0, 1.0, 0.0 },
        { BandShape::bell, 1000.0, 1.0, 0.509, 5e-4 },      // lower edge about 958.7 Hz
    };
    for (const auto& c : cases)
        EXPECT_NEAR (design (c.shape, c.f, c.bw, 1.0).link, c.link, c.tolerance) << c.shape << " at " << c.f;
}

// Choice 6 builds three sections, giving about -9.8 dB at 100 Hz, +9.8 dB at 10 kHz and roughly 0
// dB at 1 kHz.
TEST (BandFilterDesign, SlopeWeightingTiltsAroundOneKilohertz)
{
    BandFilterSet<double> filters;
    filters.internalRate = 88200.0;

    designSlopeWeighting (filters, 6);
    ASSERT_EQ (filters.slopeWeighting.count, 3);
    // Near 1 kHz the three sections' skirts do not cancel exactly once warped, hence "about".
    struct Point { double f, db, tolerance; };
    for (const auto& p : { Point { 100.0, -9.822, 5e-4 }, Point { 1000.0, 0.0, 0.02 }, Point { 10000.0, 9.836, 5e-4 } })
        EXPECT_NEAR (decibels (digitalResponse (filters.slopeWeighting, p.f / 88200.0)), p.db, p.tolerance) << p.f;

    // The first choice passes the signal unchanged: each section's numerator is its denominator.
    designSlopeWeighting (filters, 0);
    for (const auto& s : filters.slopeWeighting)
    {
        EXPECT_NEAR (s.c0, 1.0, 1e-12);
        // The denominator is one - fb1·z^-1 - fb2·z^-2, so a numerator equal to it needs c1 = -fb1
        // and c2 = -fb2.
        EXPECT_NEAR (s.c1, -s.fb1, 1e-12);
        EXPECT_NEAR (s.c2, -s.fb2, 1e-12);
    }
}

// The test writes marked values into the state, then redesigns. The band selection grows from one
// record (bell) to three (flat top) and shrinks to two (low shelf). Records that stay keep their
// state, added ones start at 0, and parts of other shapes, such as flatTopFrequency, keep their
// last design.
TEST (BandFilterDesign, RedesignKeepsStateAndResizesTheBandSelection)
{
    Designed d;
    d.filters.internalRate = 88200.0;
    auto redesign = [&d] (int32_t shape, double f) {
        designBandFilters (d.filters, d.exciter, d.link, d.curvesChanged, shape, f / 88200.0, 2.0, 1.0);
    };

    redesign (BandShape::bell, 1000.0);
    EXPECT_EQ (d.filters.bandSelect.count, 1);
    d.filters.bandSelect[0].y1 = 0.25;
    d.filters.bellFilter.x1 = 0.5;
    d.exciter[1].y2 = -0.75;
    d.filters.slopeWeighting[0].x2 = 0.125;

    redesign (BandShape::bell, 2000.0);
    EXPECT_EQ (d.filters.bellFilter.x1, 0.5) << "moving the frequency keeps the band filter's state";
    EXPECT_EQ (d.exciter[1].y2, -0.75);

    redesign (BandShape::flatTop, 2000.0);
    EXPECT_EQ (d.filters.bandSelect.count, 3);
    EXPECT_EQ (d.filters.bandSelect[0].y1, 0.25) << "the kept record keeps its state";
    EXPECT_EQ (d.filters.bandSelect[1].y1, 0.0) << "added records start silent";
    d.filters.bandSelect[1].y1 = 2.0;
    d.filters.bandSelect[2].y1 = 3.0;

    redesign (BandShape::lowShelf, 2000.0);
    EXPECT_EQ (d.filters.bandSelect.count, 2);
    EXPECT_EQ (d.filters.bandSelect[0].y1, 0.25);
    EXPECT_EQ (d.filters.bandSelect[1].y1, 2.0);
    EXPECT_EQ (d.filters.shape, BandShape::lowShelf);
    EXPECT_EQ (d.filters.flatTopFrequency, 2000.0) << "the other shapes' parts stay as they were";

    designSlopeWeighting (d.filters, 3);
    EXPECT_EQ (d.filters.slopeWeighting[0].x2, 0.125);
    EXPECT_EQ (d.filters.slopeWeighting[2].x2, 0.0);
}

// At 16 kHz half the rate is 8 kHz, so these bands lie just below it, on it and far past it. The
// check is the stability triangle for 1 + a1·z^-1 + a2·z^-2, with a1 = -fb1 and a2 = -fb2.
TEST (BandFilterDesign, BandsAtOrAboveHalfTheRateStayStable)
{
    // Host rates of 20 kHz or less (16 kHz at factor 1 here) can ask for a band beyond half the
    // internal rate; every filter must still be stable: |a2| < 1 and |a1| < 1 + a2.
    auto stable = [] (const BiquadSection<double>& s) {
        const double a1 = -s.fb1, a2 = -s.fb2;
        return std::isfinite (s.c0) && std::isfinite (s.c1) && std::isfinite (s.c2)
            && std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
    };
    for (int32_t shape : { BandShape::bell, BandShape::lowShelf, BandShape::highShelf, BandShape::flatTop })
    {
        for (double f : { 7999.0, 8000.0, 20000.0 })
        {
            auto d = design (shape, f, 1.0, 1.0, 16000.0);
            designSlopeWeighting (d.filters, 6);
            // The test gathers a pointer to every section in every cascade and part so one loop
            // can test them all.
            std::vector<const BiquadSection<double>*> records { &d.filters.bellFilter, &d.exciter[0], &d.exciter[1] };
            for (auto* cascade : { &d.filters.bandSelect, &d.filters.slopeWeighting })
                for (const auto& s : *cascade)
                    records.push_back (&s);
            for (const auto& parts : { &d.filters.shelfParts, &d.filters.flatTopParts })
                for (const auto& cascade : *parts)
                    for (const auto& s : cascade)
                        records.push_back (&s);
            for (size_t i = 0; i < records.size(); ++i)
                EXPECT_TRUE (stable (*records[i])) << "shape " << shape << " at " << f << " Hz, record " << i;
        }
    }
}

// An empty list evaluates to 1 and turns into an empty array. A list survives a round trip through
// var, and a var that is not an array leaves the list as it was.
TEST (SectionList, EvaluateAndVarForms)
{
    EXPECT_EQ (evaluateSectionCascade ({}, 123.0), cd (1.0, 0.0));
    EXPECT_EQ (sectionsToVar ({}).size(), 0);
    EXPECT_TRUE (sectionsToVar ({}).isArray());

    const SectionList list { { 1.0, 2.0, 3.0, 4.0, 5.0, 6.0 }, { 0.0, 0.5, 0.0, 1.0, 0.5, 1.0 } };
    SectionList back;
    sectionsFromVar (back, sectionsToVar (list));
    EXPECT_EQ (back, list);

    for (const juce::var& notAList : { juce::var (3.5), juce::var ("text") })
    {
        SectionList kept (list);
        sectionsFromVar (kept, notAList);
        EXPECT_EQ (kept, list);
    }

    // Four numbers leave a1 and a0 at 0; an element that is not an array keeps its section
    // (the default for a section the resize added).
    juce::Array<juce::var> elements { juce::var (juce::Array<juce::var> { 1, 2, 3, 4 }), juce::var ("x"), juce::var (7) };
    SectionList partial { { 9.0, 9.0, 9.0, 9.0, 9.0, 9.0 }, { 8.0, 8.0, 8.0, 8.0, 8.0, 8.0 } };
    sectionsFromVar (partial, juce::var (elements));
    ASSERT_EQ (partial.size(), 3u);
    EXPECT_EQ (partial[0], (AnalogSection { 1.0, 2.0, 3.0, 4.0, 0.0, 0.0 }));
    EXPECT_EQ (partial[1], (AnalogSection { 8.0, 8.0, 8.0, 8.0, 8.0, 8.0 }));
    EXPECT_EQ (partial[2], AnalogSection {});
}

// The expected output, 0.6 - 0.08 - 0.01 + 0.1 - 0.0125 = 0.5975, implies feedback of 0.5 and
// -0.25, the negated fifth and sixth arguments. After one sample the state shifts: y2 takes the
// old y1, x2 the old x1, and x1 the input.
TEST (BiquadSection, SecondOrderRecursionKeepsOnlyTheState)
{
    BiquadSection<double> r;
    r.setCoefficients (0.3, -0.2, 0.1, 1.0, -0.5, 0.25);
    r.x1 = 0.4; r.x2 = -0.1; r.y1 = 0.2; r.y2 = 0.05;

    double x = 2.0;
    auto single = r;
    secondOrderRecursion (single, &x, 1);
    EXPECT_DOUBLE_EQ (single.y1, 0.3 * 2.0 - 0.2 * 0.4 + 0.1 * -0.1 + 0.5 * 0.2 - 0.25 * 0.05);
    EXPECT_EQ (single.y2, 0.2);
    EXPECT_EQ (single.x1, 2.0);
    EXPECT_EQ (single.x2, 0.4);
    EXPECT_EQ (x, 2.0) << "the input is not overwritten";

    std::vector<double> run { 1.0, -2.0, 0.5, 3.0, 0.0 };
    auto recursive = r, filtered = r;
    // process writes its output over the buffer, so the recursion's last output y1 must equal the
    // buffer's last element, and both must leave the same state.
    secondOrderRecursion (recursive, run.data(), int (run.size()));
    filtered.process (run.data(), int (run.size()));
    EXPECT_EQ (recursive.y1, run.back());
    EXPECT_EQ (recursive.y2, filtered.y2);
    EXPECT_EQ (recursive.x1, filtered.x1);
}

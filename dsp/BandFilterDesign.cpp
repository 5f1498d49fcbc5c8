/*
 * Builds the normalised analog prototypes that the band designer converts with the bilinear
 * transform, and the scalar rules for a band's quality factor, its stereo link amount and the
 * slope weighting's gain ratio. Each prototype is an AnalogSection laid out as b2, b1, b0 over a2,
 * a1, a0 in s, with the band's frequency at angular frequency 1. The shelf and flat-top builders
 * return four cascades whose responses sum to 1. Every function here is pure and keeps no state.
 */
#include "dsp/BandFilterDesign.h"

#include "dsp/EquivalentRectangularBandwidth.h"

#include <cmath>
#include <complex>

namespace bandPrototypes
{
    AnalogSection bandPass (double q)
    {
        // At s = j the denominator reduces to j/Q, equal to the numerator, so the gain there is
        // exactly 1.
        return { 0.0, 1.0 / q, 0.0, 1.0, 1.0 / q, 1.0 };
    }

    AnalogSection lowPass (double q)
    {
        return { 0.0, 0.0, 1.0, 1.0, 1.0 / q, 1.0 };
    }

    std::array<FixedSectionList, 4> shelfParts (double q) noexcept
    {
        // (s + 1)(s² + s/Q + 1) = s³ + (1 + 1/Q)s² + (1 + 1/Q)s + 1, so the four numerators
        // 1, (1 + 1/Q)s, (1 + 1/Q)s², s³ add up to the denominator.
        const double iq = 1.0 / q, m = 1.0 + iq;
        // 1/(s + 1) and s/(s + 1) as sections with a2 = 0; multiplied by each part's second-order
        // section they give the four numerators over the shared third-order denominator.
        const AnalogSection firstOrder { 0.0, 0.0, 1.0, 0.0, 1.0, 1.0 };
        const AnalogSection firstOrderHigh { 0.0, 1.0, 0.0, 0.0, 1.0, 1.0 };
        return { FixedSectionList { firstOrder, { 0.0, 0.0, 1.0, 1.0, iq, 1.0 } },
                 FixedSectionList { firstOrder, { 0.0, m, 0.0, 1.0, iq, 1.0 } },
                 FixedSectionList { firstOrder, { m, 0.0, 0.0, 1.0, iq, 1.0 } },
                 FixedSectionList { firstOrderHigh, { 1.0, 0.0, 0.0, 1.0, iq, 1.0 } } };
    }

    std::pair<std::complex<double>, std::complex<double>> flatTopRoots (double q, double m)
    {
        // u² + m·u + m² in u = Q(s² + 1)/s factors into two s-domain root pairs p1, p2.
        const double m2 = m * m;
        const std::complex<double> z (-2.0 * (m2 + 8.0 * q * q), -2.0 * dspConstants::sqrt3 * m2);
        const auto r = std::sqrt (z);
        return { { (r.real() - m) / (4.0 * q), (r.imag() + dspConstants::sqrt3 * m) / (4.0 * q) },
                 { (-m - r.real()) / (4.0 * q), (dspConstants::sqrt3 * m - r.imag()) / (4.0 * q) } };
    }

    std::array<FixedSectionList, 4> flatTopParts (double q) noexcept
    {
        const auto [p1, p2] = flatTopRoots (q, 1.0);
        const double iq = 1.0 / q;
        // Each pole p becomes the section s² − 2Re(p)·s + |p|², the product of p with its
        // conjugate.
        const double d1a1 = -2.0 * p1.real(), d1a0 = std::norm (p1);
        const double d2a1 = -2.0 * p2.real(), d2a0 = std::norm (p2);

        auto over0 = [iq] (double b2, double b1, double b0) { return AnalogSection { b2, b1, b0, 1.0, iq, 1.0 }; };
        auto over1 = [=] (double b2, double b1, double b0) { return AnalogSection { b2, b1, b0, 1.0, d1a1, d1a0 }; };
        auto over2 = [=] (double b2, double b1, double b0) { return AnalogSection { b2, b1, b0, 1.0, d2a1, d2a0 }; };

        return { FixedSectionList { over0 (0.0, iq, 0.0), over1 (0.0, iq, 0.0), over2 (0.0, iq, 0.0) },
                 FixedSectionList { over0 (0.0, iq, 0.0), over1 (2.0, 0.0, 2.0), over2 (0.0, iq, 0.0) },
                 FixedSectionList { over0 (0.0, iq, 0.0), over1 (2.0, 0.0, 2.0), over2 (1.0, 0.0, 1.0) },
                 FixedSectionList { over0 (1.0, 0.0, 1.0), over1 (1.0, 0.0, 1.0), over2 (1.0, 0.0, 1.0) } };
    }

    AnalogSection slopeSection (double a)
    {
        const double q = 0.428762;
        const double rootA = std::sqrt (a), damping = std::pow (a, 0.25) / q;
        // At s = j the numerator is (1 − √A) + j·damping and the denominator (√A − 1) + j·damping,
        // equal in magnitude, hence 0 dB there.
        return { rootA, damping, 1.0, 1.0, damping, rootA };
    }
}

double bandQuality (int32_t shape, double f, double bw, double shelfQ)
{
    // bw plays no part for the shelves.
    if (shape == BandShape::lowShelf || shape == BandShape::highShelf)
        return shelfQ;

    const double fc = erb::judgedFrequency (f);
    const double erbHz = erb::bandwidthHz (fc);
    const double k = shape == BandShape::bell ? 1.5707963267948966 : 1.0471975511965976;
    // Q is inversely proportional to bw: halving bw doubles Q.
    return fc / (erbHz * bw) * k;
}

double bandStereoLinkAmount (int32_t shape, double f, double q)
{
    double x = f;
    if (shape == BandShape::lowShelf)
        x = 100.0;
    else if (shape != BandShape::highShelf)
        x = f * 2.0 * q / (std::sqrt (4.0 * q * q + 1.0) + 1.0);   // lower −3 dB edge

    // Example: a high shelf at 1 kHz gives v = 3 and an amount of 0.5; at 20 kHz v is held at 4,
    // giving 0.
    const double v = std::log10 (x);
    if (v < 2.0)
        return 1.0;
    return 1.0 - 0.5 * ((v < 4.0 ? v : 4.0) - 2.0);
}

double slopeWeightingRatio (int slopeIndex)
{
    // slopeIndex 0 gives 3.01 dB per octave, a tilt of 0 and a ratio of exp(0) = 1; each further
    // step adds about 0.5 dB per octave.
    const double slope = (3.0 + 0.5 * slopeIndex) * 1.0033333333333332;   // dB per octave
    const double tilt = slope - 3.01;
    return std::exp (tilt * 3.3219280948873626 * 0.1151292546497023);
}

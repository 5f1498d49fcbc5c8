#pragma once

// The dynamic band core: measures how much energy the band carries against the whole
// slope-weighted signal, turns that ratio into a band gain through the knee law, smooths the gain
// with a level-dependent speed and applies it to the band (or, in wideband mode, to everything),
// adding the exciter's harmonics where the band was lowered. It runs on slices of at most 32
// samples at the half's internal rate; everything else about the engine happens around it.

#include "dsp/BandFilterDesign.h"
#include "dsp/BandFilterSet.h"
#include "dsp/CoreKernelsWide.h"
#include "dsp/DelayLine.h"
#include "dsp/DetectorBank.h"
#include "dsp/Exciter.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/GainLawWide.h"
#include "dsp/RunningBandFilters.h"
#include "dsp/S_Sample.h"
#include "dsp/SampleChunk.h"
#include "dsp/ScratchSamples.h"
#include "platform/vdsp/vDSP.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

// The knee polynomial P(t) = t·(1 + d1·t⁴ + d2·t⁶ + d3·t⁸ + d4·t¹⁰) rises from 0 with slope 1
// to exactly 1 with slope 0 at t = 231/128, so the knee joins both straight parts smoothly.
inline constexpr double kneeCoefficients[4] = { -0.1885480107003341, 0.08270273922137554,
                                                -0.01481264680793888, 0.0009923096247055638 };

template <typename T>
class DynamicBandCore
{
public:
    using Chunk = SampleChunk<T>;

    // At the half's internal rate: the detector banks, the main delay that lines the audio up
    // with them, and the display smoothers. States stay; callers reset where a clean start is
    // needed.
    void prepare (double internalRate);

    // Makes room for the delays of an internal rate, so that preparing for it allocates nothing.
    void reserve (double internalRate);

    // Restarts from silence with the band gain at unity (no reduction). Settings stay.
    void reset();

    // One slice: main (at most 32 samples) is replaced by the processed signal; detector holds
    // as many samples and is only read. The two may be the same chunk. With delayedInput, that
    // receives main as it was before processing, delayed as the processed signal is.
    void processCore (Chunk& main, const Chunk& detector, T* delayedInput = nullptr);

    // The band of shape at fn (the band frequency as a fraction of the internal rate), with its
    // width in ERB multiples or the shelves' Q: the band filters, the exciter's sources and the
    // stereo link; the display curves are marked changed. Filter states stay.
    void designBand (int32_t shape, double fn, double bw, double shelfQ) noexcept;

    // The gain law for a range given as a linear gain (the deepest reduction).
    void setRange (double ceilingGain) noexcept;

    // The smoothers' speed from the timing parameter (0 slow to 1 fast) at the internal rate.
    void setTiming (double timing) noexcept;

    // The band gain for a band/whole amplitude ratio r in [0, 1].
    double gainForRatio (double r) const noexcept;

    static double kneePolynomial (double t) noexcept;

    // The band/whole ratio r = min(1, sqrt(max(0, band) / max(1e-8, whole))) of two energy pairs
    // and gainForRatio of it, without a branch: one division and one square root per lane in
    // place of gainForRatio's two divisions after the ratio's own. The result may differ from
    // gainForRatio (sqrt (band / whole)) by a few units in the last place.
    S_Sample gainsForEnergies (const S_Sample& band, const S_Sample& whole, S_Sample& ratio) const noexcept;

    // How much faster the smoothers run at the whole signal's RMS level: 8 in near silence,
    // 1 from -30 dB up.
    static double levelFactor (double level) noexcept;

    // Values read after a slice; a stereo core gives the mean of its channels.
    double getAppliedBandGain() const noexcept  { return channelMean (recoverySmoother.y1); }
    double getDisplayBandGain() const noexcept  { return channelMean (displayGainRiseSmoother.y1); }
    double getSmoothedRatio() const noexcept    { return channelMean (ratioFallSmoother.y1); }

    DetectorBank<T> bandDetector;
    DetectorBank<T> wholeDetector;
    DelayLine<T> mainDelay;

    BandFilterSet<T> filters;

    // The designs of filters as the core runs them, and their state on the main and on the
    // detector signal: every new design is taken over at the start of a slice.
    RunningBandDesign runningDesign;
    RunningBandFilters<T> mainBand;
    RunningBandFilters<T> detectorBand;

    double ceiling = 1.0;
    double kneeRatio = 0.5;
    double kneeStart = 0.5;
    double kneeEnd = 1.40234375;
    double kneeWidth = 0.5;
    double kneeInverseWidth = 2.0;

    FirstOrderSection<T> gainSmoother;
    FirstOrderSection<T> recoverySmoother;
    double gainCutoffBase = 0.001;
    double recoveryCutoffBase = 0.001;
    double gainCutoffApplied = 0.001;
    double recoveryCutoffApplied = 0.001;

    double stereoLinkAmount = 1.0;
    uint8_t linkEnabled = true;

    FirstOrderSection<T> ratioLowPass;
    FirstOrderSection<T> ratioFallSmoother;
    FirstOrderSection<T> displayGainLowPass;
    FirstOrderSection<T> displayGainRiseSmoother;

    uint8_t curvesChanged = false;
    T displayedBandGain { 1.0 };

    uint8_t soloOnly = false;
    uint8_t wideband = false;

    // The widest vector road the core's kernels may take, as far as the process allows
    // (allowedVectorRoad); the band filters follow it from the next slice on. The two-lane road
    // gives the same output on every machine; the wider ones take the recursions' sums of
    // products as fused multiply-adds and differ from it by rounding.
    VectorRoad widest = VectorRoad::avx512;

    // The roads the last slice took: the core's own kernels and band filters, and the gain law.
    VectorRoad kernelRoad() const noexcept;
    VectorRoad gainLawRoad() const noexcept;

    double exciterDrive = 1.0;
    uint8_t evenHarmonics = false;
    uint8_t oddHarmonics = false;
    std::array<BiquadSection<T>, 2> exciterFilters;
    int32_t weightHarmonics = 1;

private:
    // The road of the current slice: widest as far as the process allows.
    VectorRoad road = VectorRoad::avx512;

    void computeGains (const Chunk& bandEnergy, const Chunk& wholeEnergy, T* ratios, T* gains) noexcept;
    void updateSmootherSpeed (const Chunk& wholeEnergy) noexcept;
    void smoothGains (const T* ratios, T* gains, int n) noexcept;
    void weightSlope (T* x, int n) noexcept;
    // The slope weighting's sections for the wide roads' loops; false where those do not take it.
    bool wideSlopeSections (corewide::Biquad (&sections)[3]) noexcept;
    // weightSlope (whole), then the detector band into band, in one loop where the wide roads
    // have it; false, with nothing done, elsewhere.
    bool weightSlopeAndTakeBand (T* whole, T* band, int n) noexcept;
    void applyGains (T* x, const T* gains, int n) noexcept;
};

// The engine's per-slice entry into a core.
template <typename T>
inline void processCore (DynamicBandCore<T>& core, SampleChunk<T>& main, const SampleChunk<T>& detector,
                         T* delayedInput = nullptr)
{
    core.processCore (main, detector, delayedInput);
}

//==============================================================================
namespace coreDetail
{
    // Per channel: where a < b take ifLess, elsewhere otherwise.
    inline double selectLess (double a, double b, double ifLess, double otherwise) noexcept
    {
        return a < b ? ifLess : otherwise;
    }

    inline S_Sample selectLess (const S_Sample& a, const S_Sample& b, const S_Sample& ifLess, const S_Sample& otherwise) noexcept
    {
       #if KESTRUM_SAMPLE_SSE2
        const __m128d mask = _mm_cmplt_pd (a.vector(), b.vector());
        return S_Sample (_mm_or_pd (_mm_and_pd (mask, ifLess.vector()), _mm_andnot_pd (mask, otherwise.vector())));
       #else
        return { selectLess (a.left, b.left, ifLess.left, otherwise.left),
                 selectLess (a.right, b.right, ifLess.right, otherwise.right) };
       #endif
    }

    // A smoother that lets a falling input through at once and low-passes a rising one.
    template <typename T>
    T riseSlowly (FirstOrderSection<T>& s, const T& x) noexcept
    {
        const T lowPassed = s.b0 * x + s.b1 * s.x1 + s.p * s.y1;
        const T y = selectLess (x, s.y1, x, lowPassed);
        s.x1 = x;
        s.y1 = y;
        return y;
    }

    // A smoother that lets a rising input through at once and low-passes a falling one.
    template <typename T>
    T fallSlowly (FirstOrderSection<T>& s, const T& x) noexcept
    {
        const T lowPassed = s.b0 * x + s.b1 * s.x1 + s.p * s.y1;
        const T y = selectLess (s.y1, x, x, lowPassed);
        s.x1 = x;
        s.y1 = y;
        return y;
    }

    // Cube roots of two values, for the weights of the split shapes, without a division: an
    // estimate of the inverse cube root y from the exponent bits (within 3.5 %), three Newton
    // steps y += y·(1 − x·y³)/3 (each squares the error, to about 1e-10), then c = x·y² and one
    // step in correction form, c += (x − c³)·y²/3, which leaves c within a unit in the last
    // place. The AVX and AVX-512 roads (corewide::cubeRoots) take the same steps in the same
    // order. Values outside [1e-150, 1e150] (never a gain: gains lie between the range and 1)
    // and any that are not numbers go to pow.
    inline constexpr int64_t inverseCubeRootMagic = 1430188264;

    inline S_Sample cubeRoots (const S_Sample& g) noexcept
    {
       #if KESTRUM_SAMPLE_SSE2
        const __m128d x = g.vector();
        const __m128i high = _mm_srli_epi64 (_mm_castpd_si128 (x), 32);
        const __m128i third = _mm_srli_epi64 (_mm_mul_epu32 (high, _mm_set1_epi32 ((int) 0xAAAAAAABu)), 33);
        __m128d y = _mm_castsi128_pd (_mm_slli_epi64 (_mm_sub_epi64 (_mm_set1_epi64x (inverseCubeRootMagic), third), 32));

        const __m128d one = _mm_set1_pd (1.0), oneThird = _mm_set1_pd (1.0 / 3.0);
        for (int step = 0; step < 3; ++step)
        {
            const __m128d y3 = _mm_mul_pd (_mm_mul_pd (y, y), y);
            const __m128d h = _mm_sub_pd (one, _mm_mul_pd (x, y3));
            y = _mm_add_pd (y, _mm_mul_pd (_mm_mul_pd (y, h), oneThird));
        }
        const __m128d y2 = _mm_mul_pd (y, y);
        const __m128d c = _mm_mul_pd (x, y2);
        const __m128d c3 = _mm_mul_pd (_mm_mul_pd (c, c), c);
        const __m128d root = _mm_add_pd (c, _mm_mul_pd (_mm_sub_pd (x, c3), _mm_mul_pd (y2, oneThird)));

        const __m128d inRange = _mm_and_pd (_mm_cmpge_pd (x, _mm_set1_pd (1e-150)), _mm_cmple_pd (x, _mm_set1_pd (1e150)));
        const int mask = _mm_movemask_pd (inRange);
        S_Sample result (root);
        if ((mask & 1) == 0)
            result.left = std::pow (g.left, 1.0 / 3.0);
        if ((mask & 2) == 0)
            result.right = std::pow (g.right, 1.0 / 3.0);
        return result;
       #else
        return perChannel (g, [] (double v) { return std::pow (v, 1.0 / 3.0); });
       #endif
    }

    // The cube roots of count doubles, four or eight at a time where road and processor allow,
    // two at a time otherwise: the same values on every road.
    inline void cubeRoots (const double* g, double* h, int count, VectorRoad road) noexcept
    {
        const bool wide512 = road == VectorRoad::avx512 && corewide512::usable();
        if (wide512 || (road != VectorRoad::baseline && corewide::usable()))
        {
            const bool outside = wide512 ? corewide512::cubeRoots (g, h, count) : corewide::cubeRoots (g, h, count);
            if (outside)
                for (int i = 0; i < count; ++i)
                    if (! (g[i] >= 1e-150 && g[i] <= 1e150))
                        h[i] = std::pow (g[i], 1.0 / 3.0);
            return;
        }
        int i = 0;
        for (; i + 2 <= count; i += 2)
        {
            const S_Sample pair = cubeRoots (loadPair (g + i));
            h[i] = pair.left;
            h[i + 1] = pair.right;
        }
        if (i < count)
            h[i] = cubeRoots (S_Sample (g[i])).left;
    }

    // The cube roots of n gains; a mono core takes them two at a time.
    template <typename T>
    void cubeRoots (const T* g, T* h, int n, VectorRoad road) noexcept
    {
        cubeRoots (asDoubles (g), asDoubles (h), n * sampleLanes<T>, road);
    }

    inline bool anyChannelDiffers (double a, double b) noexcept { return ! (a == b); }
    inline bool anyChannelDiffers (const S_Sample& a, const S_Sample& b) noexcept
    {
        return ! (a.left == b.left) || ! (a.right == b.right);
    }

    template <typename T>
    void multiply (T* x, const T* g, int n) noexcept
    {
        vDSP_vmulD (asDoubles (x), 1, asDoubles (g), 1, asDoubles (x), 1, vDSP_Length (n * sampleLanes<T>));
    }

    template <typename T>
    void add (T* x, const T* v, int n) noexcept
    {
        vDSP_vaddD (asDoubles (x), 1, asDoubles (v), 1, asDoubles (x), 1, vDSP_Length (n * sampleLanes<T>));
    }
}

//==============================================================================
template <typename T>
void DynamicBandCore<T>::prepare (double internalRate)
{
    filters.internalRate = internalRate;
    bandDetector.prepare (internalRate);
    wholeDetector.prepare (internalRate);
    mainDelay.setLength (bandDetector.alignDelay);

    // The ratio and the display gain follow at once (0.5 ms) in one direction and with a
    // 0.3 s time constant in the other.
    const double fast = 1000.0 / dspConstants::pi;
    const double slow = 5.0 / (3.0 * dspConstants::pi);
    ratioLowPass.designLowPass (fast / internalRate);
    displayGainLowPass.designLowPass (fast / internalRate);
    ratioFallSmoother.designLowPass (slow / internalRate);
    displayGainRiseSmoother.designLowPass (slow / internalRate);
}

template <typename T>
void DynamicBandCore<T>::designBand (int32_t shape, double fn, double bw, double shelfQ) noexcept
{
    designBandFilters (filters, exciterFilters, stereoLinkAmount, curvesChanged, shape, fn, bw, shelfQ);
}

template <typename T>
void DynamicBandCore<T>::reserve (double internalRate)
{
    bandDetector.reserve (internalRate);
    wholeDetector.reserve (internalRate);
    mainDelay.reserve (DetectorBank<T>::alignmentLengths (internalRate)[0]);
}

template <typename T>
void DynamicBandCore<T>::reset()
{
    bandDetector.reset();
    wholeDetector.reset();
    mainDelay.clear();
    filters.clearState();
    for (auto& f : exciterFilters)
        f.clearState();
    mainBand.clearState();
    detectorBand.clearState();
    runningDesign.jumpToNextDesign();

    ratioLowPass.clearState();
    ratioFallSmoother.clearState();
    gainSmoother.setSteadyState (T (1.0));
    recoverySmoother.setSteadyState (T (1.0));
    displayGainLowPass.setSteadyState (T (1.0));
    displayGainRiseSmoother.setSteadyState (T (1.0));
    displayedBandGain = T (1.0);
}

template <typename T>
void DynamicBandCore<T>::setRange (double ceilingGain) noexcept
{
    ceiling = ceilingGain;
    kneeRatio = std::exp (-3.0 * std::log (10.0) / 20.0);
    kneeStart = kneeRatio * ceilingGain;
    kneeWidth = (1.0 - kneeRatio) * ceilingGain;
    kneeInverseWidth = 1.0 / kneeWidth;
    kneeEnd = kneeStart + 1.8046875 * kneeWidth;
}

template <typename T>
void DynamicBandCore<T>::setTiming (double timing) noexcept
{
    // Time constants from 1 ms (timing 1) to 250 ms and 140 ms (timing 0), 0.001·250^x and
    // 0.001·140^x as exponentials, each turned into the -3 dB point of a moving average of that
    // length.
    const double x = 1.0 - timing;
    const double gainTime = std::exp (x * std::log (250.0) - std::log (1000.0));
    const double recoveryTime = std::exp (x * std::log (140.0) - std::log (1000.0));
    auto cutoff = [rate = filters.internalRate] (double seconds) {
        const double n = seconds * rate;
        return 0.442947 / std::sqrt (n * n - 1.0);
    };

    gainCutoffBase = cutoff (gainTime);
    recoveryCutoffBase = cutoff (recoveryTime);
    gainSmoother.designLowPassUnwarped (gainCutoffBase);
    recoverySmoother.designLowPassUnwarped (recoveryCutoffBase);
}

template <typename T>
double DynamicBandCore<T>::kneePolynomial (double t) noexcept
{
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double t6 = t4 * t2;
    const double t8 = t4 * t4;
    const double t10 = t8 * t2;
    return t * (1.0 + kneeCoefficients[0] * t4 + kneeCoefficients[1] * t6 + kneeCoefficients[2] * t8
                + kneeCoefficients[3] * t10);
}

template <typename T>
double DynamicBandCore<T>::gainForRatio (double r) const noexcept
{
    // g·r follows r up to the knee, bends into the ceiling and stays there: the reduction
    // depends only on how much of the whole the band carries, never on the level.
    if (r < kneeStart)
        return 1.0;
    if (r <= kneeEnd)
        return (kneeStart + kneeWidth * kneePolynomial ((r - kneeStart) / kneeWidth)) / r;
    return ceiling / r;
}

template <typename T>
S_Sample DynamicBandCore<T>::gainsForEnergies (const S_Sample& band, const S_Sample& whole, S_Sample& ratio) const noexcept
{
    // With d = 1/(b·w), b·(b·d) is the quotient b/w and w·(w·d) its inverse, so the ratio's
    // inverse that the knee divides by costs a multiply. The product is held at 1e-300 or more,
    // so d stays finite: a band without energy gives r = 0, and one whose product with the
    // whole lies below 1e-300 an r below 1e-142 (a little below the quotient's root, and like it
    // far below any knee); an infinite band gives r = 1, as the quotient would, and energies
    // whose product overflows (amplitudes past 1e77) r = 0, no reduction. The wide roads
    // (gainlawwide) take the same steps in the same order.
    const S_Sample b = sampleMax (S_Sample (0.0), band);
    const S_Sample w = sampleMax (S_Sample (1e-8), whole);
    const S_Sample d = S_Sample (1.0) / sampleMax (S_Sample (1e-300), b * w);
    const S_Sample root = sampleSqrt (b * (b * d));
    const S_Sample inverseRoot = root * (w * (w * d));
    ratio = sampleMin (S_Sample (1.0), root);
    const S_Sample r = ratio;

    const S_Sample start (kneeStart), width (kneeWidth);
    const S_Sample t = (r - start) * kneeInverseWidth;
    const S_Sample t2 = t * t;
    const S_Sample t4 = t2 * t2;
    const S_Sample t6 = t4 * t2;
    const S_Sample t8 = t4 * t4;
    const S_Sample t10 = t8 * t2;
    const S_Sample knee = t * (S_Sample (1.0) + t4 * kneeCoefficients[0] + t6 * kneeCoefficients[1]
                               + t8 * kneeCoefficients[2] + t10 * kneeCoefficients[3]);

    // Below the knee 1, in it (s + w·P(t))/r, above it M/r; 1/r is at most 1 where r is.
    const S_Sample numerator = coreDetail::selectLess (S_Sample (kneeEnd), r, S_Sample (ceiling), start + width * knee);
    return coreDetail::selectLess (r, start, S_Sample (1.0), numerator * sampleMax (S_Sample (1.0), inverseRoot));
}

template <typename T>
double DynamicBandCore<T>::levelFactor (double level) noexcept
{
    static const double level30 = std::exp (-30.0 * 0.1151292546497023);
    static const double level60 = std::exp (-60.0 * 0.1151292546497023);
    if (level >= level30)
        return 1.0;
    if (level <= level60)
        return 8.0;
    return 1.0 - (level - level60) / (level30 - level60);
}

template <typename T>
VectorRoad DynamicBandCore<T>::kernelRoad() const noexcept
{
    if (road == VectorRoad::avx512 && corewide512::usable())
        return VectorRoad::avx512;
    return road != VectorRoad::baseline && corewide::usable() ? VectorRoad::avx : VectorRoad::baseline;
}

template <typename T>
VectorRoad DynamicBandCore<T>::gainLawRoad() const noexcept
{
    if (road == VectorRoad::avx512 && gainlawwide512::usable())
        return VectorRoad::avx512;
    return road != VectorRoad::baseline && gainlawwide::usable() ? VectorRoad::avx : VectorRoad::baseline;
}

//==============================================================================
template <typename T>
void DynamicBandCore<T>::computeGains (const Chunk& bandEnergy, const Chunk& wholeEnergy, T* ratios, T* gains) noexcept
{
    const int n = bandEnergy.count;

    // The energy floor keeps silence from dividing by zero; a band without energy gives r = 0.
    auto gainsAt = [this] (const S_Sample& band, const S_Sample& whole, S_Sample& ratio) {
        return gainsForEnergies (band, whole, ratio);
    };

    // The whole slice in four- or eight-lane vectors where the road and the processor allow,
    // with the same result.
    const VectorRoad lawRoad = gainLawRoad();
    const bool wide512 = lawRoad == VectorRoad::avx512;
    const bool wide = lawRoad != VectorRoad::baseline;
    if (wide)
    {
        const gainlawwide::Law law { kneeStart, kneeWidth, kneeInverseWidth, kneeEnd, ceiling, kneeCoefficients };
        auto* kernel = wide512 ? gainlawwide512::ratiosAndGains : gainlawwide::ratiosAndGains;
        kernel (asDoubles (bandEnergy.samples), asDoubles (wholeEnergy.samples), asDoubles (ratios), asDoubles (gains),
                n * sampleLanes<T>, law);
    }

    if constexpr (std::is_same<T, S_Sample>::value)
    {
        if (! wide)
            for (int i = 0; i < n; ++i)
                gains[i] = gainsAt (bandEnergy[i], wholeEnergy[i], ratios[i]);

        // Low bands move both channels together, towards the deeper reduction.
        const double a = stereoLinkAmount;
        if (linkEnabled && a != 0.0)
        {
            for (int i = 0; i < n; ++i)
            {
                const S_Sample lowest (sampleMin (gains[i].left, gains[i].right));
                gains[i] = gains[i] * (1.0 - a) + lowest * a;
            }
        }
    }
    else if (! wide)
    {
        // Two samples at a time in the lanes of an S_Sample.
        int i = 0;
        for (; i + 2 <= n; i += 2)
        {
            S_Sample ratio;
            const S_Sample g = gainsAt (loadPair (bandEnergy.samples + i), loadPair (wholeEnergy.samples + i), ratio);
            ratios[i] = ratio.left;
            ratios[i + 1] = ratio.right;
            gains[i] = g.left;
            gains[i + 1] = g.right;
        }
        if (i < n)
        {
            S_Sample ratio;
            gains[i] = gainsAt (S_Sample (bandEnergy[i]), S_Sample (wholeEnergy[i]), ratio).left;
            ratios[i] = ratio.left;
        }
    }
}

template <typename T>
void DynamicBandCore<T>::updateSmootherSpeed (const Chunk& wholeEnergy) noexcept
{
    // The largest energy of the slice, in four running maxima that do not wait on one another,
    // then the largest of those: the same value as one running maximum, since each step keeps
    // the larger value exactly and a first value that is not a number stays in all four.
    const int n = wholeEnergy.count;
    double most[4];
    for (auto& m : most)
        m = channelMax (wholeEnergy[0]);
    int i = 1;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            most[k] = sampleMax (most[k], channelMax (wholeEnergy[i + k]));
    for (; i < n; ++i)
        most[0] = sampleMax (most[0], channelMax (wholeEnergy[i]));
    const double largest = sampleMax (sampleMax (most[0], most[1]), sampleMax (most[2], most[3]));

    const double factor = levelFactor (std::sqrt (sampleMax (0.0, largest)));
    const double gainCutoff = factor * gainCutoffBase;
    const double recoveryCutoff = factor * recoveryCutoffBase;

    // Coefficients are recomputed only when the speed changes.
    if (! (gainCutoff == gainCutoffApplied))
    {
        gainSmoother.designLowPassUnwarped (gainCutoff);
        recoverySmoother.designLowPassUnwarped (recoveryCutoff);
        gainCutoffApplied = gainCutoff;
        recoveryCutoffApplied = recoveryCutoff;
    }
}

template <typename T>
void DynamicBandCore<T>::smoothGains (const T* ratios, T* gains, int n) noexcept
{
    // The display values start from what the last slice left.
    if (coreDetail::anyChannelDiffers (displayGainRiseSmoother.y1, displayedBandGain))
        curvesChanged = true;
    displayedBandGain = displayGainRiseSmoother.y1;

    const VectorRoad kernels = kernelRoad();
    const bool wide512 = kernels == VectorRoad::avx512;
    if (kernels != VectorRoad::baseline)
    {
        // The same loop built for the wider instruction set, the display smoothers with fused
        // multiply-adds.
        auto of = [] (FirstOrderSection<T>& f) {
            return corewide::FirstOrder { f.b0, f.b1, f.p, asDoubles (&f.x1), asDoubles (&f.y1) };
        };
        const corewide::GainSmoothers s { of (gainSmoother), of (recoverySmoother), of (ratioLowPass),
                                          of (ratioFallSmoother), of (displayGainLowPass), of (displayGainRiseSmoother) };
        if (wide512)
            corewide512::smoothGains (asDoubles (ratios), asDoubles (gains), n, sampleLanes<T>, s);
        else
            corewide::smoothGains (asDoubles (ratios), asDoubles (gains), n, sampleLanes<T>, s);
        return;
    }

    // One loop for the gain and the display smoothers, each kept in locals over the slice: their
    // recursions are independent and overlap. More reduction follows the gain smoother alone;
    // recovery also passes the recovery smoother. The display ratio rises at once and falls
    // slowly, the display gain the other way round.
    auto gain = gainSmoother, recovery = recoverySmoother;
    auto ratioLow = ratioLowPass, ratioFall = ratioFallSmoother;
    auto displayLow = displayGainLowPass, displayRise = displayGainRiseSmoother;
    for (int i = 0; i < n; ++i)
    {
        const T g = coreDetail::riseSlowly (recovery, gain.processSample (gains[i]));
        gains[i] = g;
        coreDetail::fallSlowly (ratioFall, ratioLow.processSample (ratios[i]));
        coreDetail::riseSlowly (displayRise, displayLow.processSample (g));
    }
    gainSmoother = gain;
    recoverySmoother = recovery;
    ratioLowPass = ratioLow;
    ratioFallSmoother = ratioFall;
    displayGainLowPass = displayLow;
    displayGainRiseSmoother = displayRise;
}

template <typename T>
bool DynamicBandCore<T>::wideSlopeSections (corewide::Biquad (&sections)[3]) noexcept
{
    auto& cascade = filters.slopeWeighting;
    if (cascade.count != 3 || kernelRoad() == VectorRoad::baseline)
        return false;
    for (int k = 0; k < 3; ++k)
    {
        auto& b = cascade[k];
        sections[k] = { b.c0, b.c1, b.c2, b.fb1, b.fb2, asDoubles (&b.x1), asDoubles (&b.x2), asDoubles (&b.y1), asDoubles (&b.y2) };
    }
    return true;
}

template <typename T>
void DynamicBandCore<T>::weightSlope (T* x, int n) noexcept
{
    corewide::Biquad sections[3];
    if (wideSlopeSections (sections))
    {
        // The cascade's loop built for the wider instruction set, with the same results.
        if (kernelRoad() == VectorRoad::avx512)
            corewide512::threeBiquads (asDoubles (x), n, sampleLanes<T>, sections);
        else
            corewide::threeBiquads (asDoubles (x), n, sampleLanes<T>, sections);
        return;
    }
    filters.slopeWeighting.process (x, n);
}

template <typename T>
bool DynamicBandCore<T>::weightSlopeAndTakeBand (T* whole, T* band, int n) noexcept
{
    // The bell's band section is a single recursion that waits on itself; in the weighting's
    // loop it costs little more than its operations.
    corewide::Biquad sections[3];
    return filters.shape == BandShape::bell && wideSlopeSections (sections)
           && detectorBand.weightedBellBand (runningDesign, sections, whole, band, n);
}

template <typename T>
void DynamicBandCore<T>::applyGains (T* x, const T* gains, int n) noexcept
{
    if (wideband && ! soloOnly)
    {
        coreDetail::multiply (x, gains, n);
        return;
    }

    const int32_t shape = filters.shape;
    if (shape == BandShape::bell)
    {
        // Zero-delay feedback around the band-pass B: x / (1 + (1/g − 1)·B), which is g at the
        // centre and 1 far from it, for any g without recomputing a coefficient.
        if (soloOnly)
        {
            mainBand.bellBand (runningDesign, x, n);
            coreDetail::multiply (x, gains, n);
        }
        else
        {
            mainBand.bellGain (runningDesign, x, gains, n);
        }
        return;
    }

    const bool bandIsLow = shape == BandShape::flatTop || filters.isLowShelf;
    ScratchSamples<T[Chunk::numSlots], 4> parts;
    auto& part = parts.samples;
    mainBand.splitParts (runningDesign, shape == BandShape::flatTop, x, part, n);

    if (soloOnly)
    {
        // Only the part that holds the band is heard.
        std::copy (part[bandIsLow ? 0 : 3], part[bandIsLow ? 0 : 3] + n, x);
        coreDetail::multiply (x, gains, n);
        return;
    }

    // The four parts sum to the input; each is weighted by a power of the band gain, so the
    // shape moves with g without a redesign.
    ScratchSamples<T, Chunk::numSlots> roots;
    coreDetail::cubeRoots (gains, roots.samples, n, road);
    for (int i = 0; i < n; ++i)
    {
        const T g = gains[i];
        const T h = roots[i];
        const T h2 = h * h;
        if (bandIsLow)
            x[i] = part[0][i] * g + part[1][i] * h2 + part[2][i] * h + part[3][i];
        else
            x[i] = part[0][i] + part[1][i] * h + part[2][i] * h2 + part[3][i] * g;
    }
}

template <typename T>
void DynamicBandCore<T>::processCore (Chunk& main, const Chunk& detector, T* delayedInput)
{
    const int n = main.count;
    if (n <= 0)
        return;

    runningDesign.follow (filters, n);
    road = allowedVectorRoad (widest);
    mainBand.widest = detectorBand.widest = road;

    // Detector paths: A is the whole slope-weighted signal, B the band taken out of it. The
    // detector is copied before main changes, since it may be main itself.
    Chunk whole = Chunk::unfilledLike (detector);
    std::copy (detector.samples, detector.samples + n, whole.samples);
    Chunk band = Chunk::unfilledLike (whole);
    if (! weightSlopeAndTakeBand (whole.samples, band.samples, n))
    {
        weightSlope (whole.samples, n);
        std::copy (whole.samples, whole.samples + n, band.samples);
        detectorBand.selectBand (runningDesign, filters.shape, filters.isLowShelf != 0, band.samples, n);
    }

    Chunk bandEnergy = Chunk::unfilledLike (band);
    Chunk wholeEnergy = Chunk::unfilledLike (whole);
    DetectorBank<T>::processPair (bandDetector, band, bandEnergy, wholeDetector, whole, wholeEnergy);

    // The audio waits for the energies, which the banks line up with their slowest band.
    mainDelay.process (main.samples, n);
    if (delayedInput != nullptr)
        std::copy (main.samples, main.samples + n, delayedInput);

    ScratchSamples<T, Chunk::numSlots> ratios;
    ScratchSamples<T, Chunk::numSlots> gains;
    computeGains (bandEnergy, wholeEnergy, ratios, gains);
    updateSmootherSpeed (wholeEnergy);
    smoothGains (ratios, gains, n);

    const bool exciterOn = evenHarmonics || oddHarmonics;
    ScratchSamples<T, Chunk::numSlots> harmonics;
    if (exciterOn && ! wideband)
    {
        ScratchSamples<T, Chunk::numSlots> even, odd;
        mainBand.exciterSources (runningDesign, main.samples, even, odd, n);
        const ExciterSettings settings { evenHarmonics != 0, oddHarmonics != 0, exciterDrive, weightHarmonics != 0 };
        const VectorRoad kernels = kernelRoad();
        const bool wide512 = kernels == VectorRoad::avx512;
        if (kernels != VectorRoad::baseline)
        {
            // The same values four or eight at a time.
            const corewide::ExciterShapers shapers { settings.even, settings.odd, settings.drive, settings.weightByReduction };
            (wide512 ? corewide512::exciterSignal : corewide::exciterSignal) (asDoubles (even.samples), asDoubles (odd.samples),
                                                                              asDoubles (gains.samples), asDoubles (harmonics.samples),
                                                                              n * sampleLanes<T>, shapers);
        }
        else
        {
            computeExciterSignal (settings, even.samples, odd.samples, gains.samples, harmonics.samples, n);
        }
    }

    applyGains (main.samples, gains, n);

    if (exciterOn && ! soloOnly && ! wideband)
        coreDetail::add (main.samples, harmonics.samples, n);
}

#pragma once

// One polyphase half-band FIR stage: doubles or halves the rate of a signal. The filter is a
// windowed sinc with its cut-off at a quarter of the higher rate; only the coefficients at an odd
// distance from the centre are non-zero, so each pair of higher-rate samples costs one multiply
// by the centre coefficient and one inner product over the branch.

#include "dsp/AlignedBuffer.h"
#include "dsp/DelayLine.h"
#include "dsp/DspConstants.h"
#include "dsp/HalfbandStageWide.h"
#include "dsp/S_Sample.h"
#include "dsp/ScratchSamples.h"
#include "dsp/VectorRoad.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

template <typename T>
class HalfbandStage
{
public:
    // taps is odd (345, 51 or 23 in the engine); gain 2.0 for up-sampling, 1.0 for down-sampling.
    HalfbandStage (uint32_t taps, double gain);

    // x holds n samples, y receives 2n; the buffers must not overlap.
    void upsample (const T* x, T* y, uint32_t n);

    // x holds 2n samples, y receives n; the buffers must not overlap.
    void downsample (const T* x, T* y, uint32_t n);

    // Forgets every past sample: afterwards the stage behaves as one that has seen only zeros.
    void reset();

    // The branch coefficients times the gain, zero-padded to a multiple of 8 entries.
    AlignedBuffer<double> branch;
    uint32_t branchLength = 0;

    // Past inputs newest first; entries -scratchLength to -1 take a whole block at once.
    AlignedBuffer<T> historyStorage;
    T* history = nullptr;
    uint32_t historyLength = 0;
    uint32_t writeIndex = 0;

    double centreTap = 0.0;

    // Down-sampling only: the even input samples meet the centre coefficient through this delay.
    DelayLine<T> centreDelay;
    double centreTapDown = 0.0;

    static constexpr uint32_t scratchLength = 32;

    // The inner products take the widest road the processor has, up to this one and the
    // process's limit (the wide roads use fused multiply-adds and round differently).
    VectorRoad widest = VectorRoad::avx512;

    // The road the inner products take now.
    VectorRoad road() const noexcept;

private:
    // The inner product reads the branch four coefficients at a time; it must stop at the branch
    // length rounded up to 4, not at the padded length, or it would run past the history.
    uint32_t innerLength = 0;

    void storeBlock (const T* x, uint32_t stride, uint32_t n);
    void finishBlock (uint32_t n);
    void branchProducts (int32_t newest, T* out, uint32_t stride, uint32_t n) const;
    void upsampleBlock (const T* x, T* y, uint32_t n);
    void downsampleBlock (const T* x, T* y, uint32_t n);
};

template <typename T>
HalfbandStage<T>::HalfbandStage (uint32_t taps, double gain)
{
    // Seven-term Blackman-Harris window: its side lobes sit far below the 64-bit noise floor.
    static constexpr double window[] = { 0.2712203605850388, -0.4334446123274422, 0.2180041228929303,
                                         -0.06578534329560609, 0.01076186730534183,
                                         -0.0007700127105808265, 1.368088305992921e-5 };
    const double pi = dspConstants::pi;
    const uint32_t centre = (taps - 1) / 2;

    AlignedBuffer<double> h (taps);
    double sum = 0.0;
    for (uint32_t n = 0; n < taps; ++n)
    {
        const double x = ((double) n - (double) centre) / 2.0;
        double v = 0.0;
        if (x == 0.0)
            v = 1.0;
        else if (x != std::floor (x))
            v = std::sin (pi * x) / (pi * x);

        const double t = (double) n / (double) (taps - 1);
        double w = 0.0;
        for (int k = 0; k < 7; ++k)
            w += window[k] * std::cos (2.0 * pi * k * t);

        h[n] = v * w;
        sum += h[n];
    }

    for (uint32_t n = 0; n < taps; ++n)
        h[n] /= sum;

    centreTap = h[taps / 2] * gain;
    centreTapDown = centreTap;

    // The branch holds the taps at an odd distance from the centre; which indexes those are
    // depends on whether the centre index is even or odd.
    const uint32_t firstBranchTap = (centre % 2 == 0) ? 1u : 0u;
    branchLength = (taps - firstBranchTap + 1) / 2;
    innerLength = (branchLength + 3u) & ~3u;
    branch.allocate ((branchLength + 7u) & ~7u);
    for (uint32_t j = 0; j < branchLength; ++j)
        branch[j] = h[firstBranchTap + 2 * j] * gain;

    historyLength = taps / 2 + 1;
    historyStorage.allocate (((taps - 1) + 34 + 7) & ~7u);
    history = historyStorage.data() + scratchLength;
    writeIndex = historyLength;

    centreDelay.setLength ((branchLength + 1) / 2 - 1);
}

template <typename T>
void HalfbandStage<T>::reset()
{
    std::fill (history, history + 2 * historyLength, T {});
    writeIndex = historyLength;
    centreDelay.clear();
}

template <typename T>
void HalfbandStage<T>::storeBlock (const T* x, uint32_t stride, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        history[(int32_t) writeIndex - 1 - (int32_t) i] = x[i * stride];
}

template <typename T>
void HalfbandStage<T>::finishBlock (uint32_t n)
{
    const int32_t oldest = (int32_t) writeIndex - (int32_t) n;
    if (oldest < 0)
    {
        // Slide the newest samples back up so the next block again finds its past contiguous.
        std::copy (history + oldest, history + oldest + historyLength, history + historyLength);
        writeIndex = historyLength;
    }
    else
    {
        writeIndex = (uint32_t) oldest;
    }
}

template <typename T>
VectorRoad HalfbandStage<T>::road() const noexcept
{
    const VectorRoad allowed = allowedVectorRoad (widest);
    if (allowed == VectorRoad::avx512 && halfbandwide512::usable())
        return VectorRoad::avx512;
    if (allowed != VectorRoad::baseline && halfbandwide::usable())
        return VectorRoad::avx;
    return VectorRoad::baseline;
}

// Inner products of the branch with the history for n consecutive outputs; output i takes its
// newest sample from history[newest - i]. Every output sums its even and its odd coefficients
// apart and adds the two sums at the end, whether it is computed alone or together with its
// neighbours (which then share each coefficient load): so the result never depends on how a
// call is split, and a stereo stage gives each channel exactly what a mono stage gives. The wide
// roads do the same with a fused multiply-add per term.
template <typename T>
void HalfbandStage<T>::branchProducts (int32_t newest, T* out, uint32_t stride, uint32_t n) const
{
    const double* const b = branch.data();
    const VectorRoad taken = road();
    if (taken == VectorRoad::avx512)
    {
        halfbandwide512::branchProducts (b, innerLength, asDoubles (history), newest, asDoubles (out), stride, n, sampleLanes<T>);
        return;
    }
    if (taken == VectorRoad::avx)
    {
        halfbandwide::branchProducts (b, innerLength, asDoubles (history), newest, asDoubles (out), stride, n, sampleLanes<T>);
        return;
    }

    const double* const end = b + innerLength;
    uint32_t i = 0;

    if constexpr (std::is_same<T, S_Sample>::value)
    {
        for (; i + 4 <= n; i += 4)
        {
            // Output i + 3 - k reads h[k + j].
            const T* h = history + (newest - (int32_t) i - 3);
            T e0 {}, e1 {}, e2 {}, e3 {}, o0 {}, o1 {}, o2 {}, o3 {};
            for (const double* c = b; c != end; c += 2, h += 2)
            {
                const T ce (c[0]), co (c[1]);
                e0 += h[3] * ce;
                e1 += h[2] * ce;
                e2 += h[1] * ce;
                e3 += h[0] * ce;
                o0 += h[4] * co;
                o1 += h[3] * co;
                o2 += h[2] * co;
                o3 += h[1] * co;
            }
            out[i * stride] = e0 + o0;
            out[(i + 1) * stride] = e1 + o1;
            out[(i + 2) * stride] = e2 + o2;
            out[(i + 3) * stride] = e3 + o3;
        }

        for (; i < n; ++i)
        {
            const T* h = history + (newest - (int32_t) i);
            T e {}, o {};
            for (const double* c = b; c != end; c += 2, h += 2)
            {
                e += h[0] * T (c[0]);
                o += h[1] * T (c[1]);
            }
            out[i * stride] = e + o;
        }
    }
    else
    {
        // One two-lane sum per output: the even coefficients in the first lane, the odd ones in
        // the second.
        for (; i + 8 <= n; i += 8)
        {
            // Output i + 7 - k reads h[k + j].
            const double* h = history + (newest - (int32_t) i - 7);
            S_Sample a0 {}, a1 {}, a2 {}, a3 {}, a4 {}, a5 {}, a6 {}, a7 {};
            for (const double* c = b; c != end; c += 2, h += 2)
            {
                const S_Sample pair = loadPair (c);
                a0 += loadPair (h + 7) * pair;
                a1 += loadPair (h + 6) * pair;
                a2 += loadPair (h + 5) * pair;
                a3 += loadPair (h + 4) * pair;
                a4 += loadPair (h + 3) * pair;
                a5 += loadPair (h + 2) * pair;
                a6 += loadPair (h + 1) * pair;
                a7 += loadPair (h) * pair;
            }
            double* const o = out + i * stride;
            o[0] = a0.left + a0.right;
            o[stride] = a1.left + a1.right;
            o[2 * stride] = a2.left + a2.right;
            o[3 * stride] = a3.left + a3.right;
            o[4 * stride] = a4.left + a4.right;
            o[5 * stride] = a5.left + a5.right;
            o[6 * stride] = a6.left + a6.right;
            o[7 * stride] = a7.left + a7.right;
        }

        for (; i < n; ++i)
        {
            const double* h = history + (newest - (int32_t) i);
            S_Sample a {};
            for (const double* c = b; c != end; c += 2, h += 2)
                a += loadPair (h) * loadPair (c);
            out[i * stride] = a.left + a.right;
        }
    }
}

template <typename T>
void HalfbandStage<T>::upsampleBlock (const T* x, T* y, uint32_t n)
{
    const int32_t centreOffset = (int32_t) historyLength / 2;
    storeBlock (x, 1, n);
    const int32_t newest = (int32_t) writeIndex - 1;
    for (uint32_t i = 0; i < n; ++i)
        y[2 * i] = history[newest - (int32_t) i + centreOffset] * centreTap;
    branchProducts (newest, y + 1, 2, n);
    finishBlock (n);
}

template <typename T>
void HalfbandStage<T>::downsampleBlock (const T* x, T* y, uint32_t n)
{
    ScratchSamples<T, scratchLength> centreRoom;
    T* const centre = centreRoom;
    for (uint32_t i = 0; i < n; ++i)
        centre[i] = x[2 * i];
    centreDelay.process (centre, (int) n);

    storeBlock (x + 1, 2, n);
    branchProducts ((int32_t) writeIndex - 1, y, 1, n);
    for (uint32_t i = 0; i < n; ++i)
        y[i] = centre[i] * centreTapDown + y[i];
    finishBlock (n);
}

// The block path may store at most scratchLength samples below the history, so longer calls go
// through it in pieces.
template <typename T>
void HalfbandStage<T>::upsample (const T* x, T* y, uint32_t n)
{
    for (uint32_t done = 0; done < n; done += scratchLength)
        upsampleBlock (x + done, y + 2 * done, std::min (scratchLength, n - done));
}

template <typename T>
void HalfbandStage<T>::downsample (const T* x, T* y, uint32_t n)
{
    for (uint32_t done = 0; done < n; done += scratchLength)
        downsampleBlock (x + 2 * done, y + done, std::min (scratchLength, n - done));
}

#pragma once

// One polyphase half-band FIR stage: doubles or halves the rate of a signal. The filter is a
// windowed sinc with its cut-off at a quarter of the higher rate; only the coefficients at an odd
// distance from the centre are non-zero, so each pair of higher-rate samples costs one multiply
// by the centre coefficient and one inner product over the branch.

#include "dsp/AlignedBuffer.h"
#include "dsp/DelayLine.h"
#include "dsp/DspConstants.h"
#include "dsp/S_Sample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

private:
    // The inner product reads the branch four coefficients at a time; it must stop at the branch
    // length rounded up to 4, not at the padded length, or it would run past the history.
    uint32_t innerLength = 0;

    void storeBlock (const T* x, uint32_t stride, uint32_t n);
    void finishBlock (uint32_t n);
    T branchProduct (int32_t newest) const;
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
T HalfbandStage<T>::branchProduct (int32_t newest) const
{
    const T* h = history + newest;
    const double* b = branch.data();
    T s0 {}, s1 {}, s2 {}, s3 {};
    for (uint32_t j = 0; j < innerLength; j += 4)
    {
        s0 += h[j] * b[j];
        s1 += h[j + 1] * b[j + 1];
        s2 += h[j + 2] * b[j + 2];
        s3 += h[j + 3] * b[j + 3];
    }
    return (s1 + s0) + (s2 + s3);
}

template <typename T>
void HalfbandStage<T>::upsampleBlock (const T* x, T* y, uint32_t n)
{
    const int32_t centreOffset = (int32_t) historyLength / 2;
    storeBlock (x, 1, n);
    for (uint32_t i = 0; i < n; ++i)
    {
        const int32_t newest = (int32_t) writeIndex - 1 - (int32_t) i;
        y[2 * i] = history[newest + centreOffset] * centreTap;
        y[2 * i + 1] = branchProduct (newest);
    }
    finishBlock (n);
}

template <typename T>
void HalfbandStage<T>::downsampleBlock (const T* x, T* y, uint32_t n)
{
    T centre[scratchLength];
    for (uint32_t i = 0; i < n; ++i)
        centre[i] = x[2 * i];
    centreDelay.process (centre, (int) n);

    storeBlock (x + 1, 2, n);
    for (uint32_t i = 0; i < n; ++i)
        y[i] = centre[i] * centreTapDown + branchProduct ((int32_t) writeIndex - 1 - (int32_t) i);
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

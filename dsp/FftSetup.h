#pragma once

// Forward real FFT of mixed radix (4, 2, 3, 5) in double precision, unnormalised, with the ordered
// output layout:
//   out[0] = X_0, out[1] = X_(N/2), out[2k] = Re X_k, out[2k + 1] = Im X_k for 0 < k < N/2.
//
// Over S_Sample the two lanes are two independent signals (left and right), transformed together
// with one setup; they never mix.
//
// Over double the samples are dealt into vector lanes and the lanes' spectra joined afterwards, so
// that the mono analysers run on vectors too:
//   - N a multiple of 4, on a processor with AVX and FMA where the process's vector road limit
//     allows AVX when the setup is made: four lanes (samples 4n + l), four transforms of N/4 and
//     a radix-4 join (FftWidePasses.h);
//   - other even N: two lanes (the even and the odd samples), the same two-lane passes as the stereo
//     variant on N/2, then X_k = E_k + e^(-2πik/N) O_k;
//   - odd N: the passes one value at a time.

#include "dsp/AlignedBuffer.h"
#include "dsp/DspConstants.h"
#include "dsp/FftPasses.h"
#include "dsp/FftWidePasses.h"
#include "dsp/S_Sample.h"
#include "dsp/VectorRoad.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

template <typename T>
class FftSetup
{
    static_assert (std::is_same<T, double>::value || std::is_same<T, S_Sample>::value,
                   "FftSetup exists for double and S_Sample");

public:
    // Returns none when N is not positive or has a prime factor other than 2, 3 and 5. allowWide =
    // false keeps a double setup off the AVX road even where the processor has it.
    static std::unique_ptr<FftSetup> create (int32_t size, bool allowWide = true)
    {
        if (size <= 0)
            return {};

        std::unique_ptr<FftSetup> setup (new FftSetup());
        setup->N = size;
        setup->Ncvec = size / 2;

        if (! factorise (size, setup->ifac))
            return {};

        setup->data.allocate ((size_t) size);
        if (setup->data.data() == nullptr)
            return {};

        setup->e = setup->data.data();
        setup->twiddle = setup->data.data();
        double* table = asDoubles (setup->data.data());

        if (! std::is_same<T, double>::value || size % 2 != 0)
        {
            setup->road = Road::direct;
            computeTwiddles (size, setup->ifac, table, sampleLanes<T>);
            return setup;
        }

        // The lanes' transforms have their own factors and twiddles (in the record's table, each value
        // once per lane: (N/lanes - 1)·lanes < N doubles), and the join its own twiddles.
        const bool wide = allowWide && size % 4 == 0 && allowedVectorRoad (VectorRoad::avx) != VectorRoad::baseline
                          && wideRoadUsable();
        const int lanes = wide ? 4 : 2;
        const int part = size / lanes;
        setup->road = wide ? Road::fourLanes : Road::twoLanes;
        factorise (part, setup->laneIfac);
        computeTwiddles (part, setup->laneIfac, table, lanes);

        setup->joinStride = part / 2 + 1;
        const int rows = wide ? 3 : 1;
        setup->joinTwiddles.allocate ((size_t) (2 * rows * setup->joinStride));
        if (setup->joinTwiddles.data() == nullptr)
            return {};

        for (int l = 1; l <= rows; ++l)
        {
            double* cosines = setup->joinTwiddles.data() + 2 * (l - 1) * setup->joinStride;
            double* sines = cosines + setup->joinStride;
            for (int m = 0; m < setup->joinStride; ++m)
            {
                const double angle = dspConstants::twoPi * (double) ((int64_t) l * m) / size;
                cosines[m] = std::cos (angle);
                sines[m] = std::sin (angle);
            }
        }

        return setup;
    }

    // input, output and scratch hold N values each, are 16-byte aligned and do not overlap. The input
    // is left as it was; the scratch content afterwards is undefined. Without a scratch buffer a
    // temporary one is allocated, so the analysers always pass their own.
    void forward (const T* input, T* output, T* scratch) const
    {
        if (scratch == nullptr)
        {
            AlignedBuffer<T> temporary ((size_t) N);
            forward (input, output, temporary.data());
            return;
        }

        const double* in = asDoubles (input);
        double* out = asDoubles (output);
        double* work = asDoubles (scratch);
        const double* table = asDoubles (twiddle);

        switch (road)
        {
            case Road::fourLanes:
            {
                const double* quarters = fftwide::forwardPasses (N / 4, laneIfac, table, in, work, out);
                fftwide::joinQuarters (quarters, out, N, joinTwiddles.data(), joinStride);
                return;
            }

            case Road::twoLanes:
                joinHalves (fftpass::forwardPasses<fftpass::PairLanes> (N / 2, laneIfac, table, in, work, out), out);
                return;

            case Road::direct:
            {
                using Lanes = typename std::conditional<std::is_same<T, double>::value,
                                                        fftpass::ScalarLanes, fftpass::PairLanes>::type;
                const double* result = fftpass::forwardPasses<Lanes> (N, ifac, table, in, work, out);
                reorder (reinterpret_cast<const T*> (result), output);
                return;
            }
        }
    }

    // The four-lane road is AVX; the two-lane and the direct passes are the baseline road.
    VectorRoad vectorRoad() const noexcept { return road == Road::fourLanes ? VectorRoad::avx : VectorRoad::baseline; }

    int32_t N = 0;
    int32_t Ncvec = 0;
    int32_t ifac[15] {};
    int32_t kind = 0;
    AlignedBuffer<T> data;
    const T* e = nullptr;
    const T* twiddle = nullptr;

private:
    enum class Road { direct, twoLanes, fourLanes };

    FftSetup() = default;

    static bool wideRoadUsable()
    {
       #if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
        return fftwide::kernelsBuilt && __builtin_cpu_supports ("avx") && __builtin_cpu_supports ("fma");
       #else
        return false;
       #endif
    }

    // 4s first, then 2s (each moved to the front), then 3s and 5s. Fails when another prime remains or
    // the factors would not fit the table.
    static bool factorise (int32_t n, int32_t* fac)
    {
        static constexpr int32_t tryFactors[] = { 4, 2, 3, 5 };
        constexpr int maxFactors = 13;
        int32_t rest = n;
        int nf = 0;

        for (const int32_t f : tryFactors)
        {
            while (rest % f == 0)
            {
                if (nf == maxFactors)
                    return false;

                rest /= f;
                ++nf;

                if (f == 2)
                {
                    for (int i = nf; i > 1; --i)
                        fac[i + 1] = fac[i];
                    fac[2] = 2;
                }
                else
                {
                    fac[nf + 1] = f;
                }
            }
        }

        fac[0] = n;
        fac[1] = nf;
        return rest == 1;
    }

    // The twiddles of every factor but the last, each row ido apart, as (cos, sin) pairs of
    // i·2π·j·l1/n. With several lanes every value is stored once per lane, so that one vector load
    // applies the same twiddle to every signal.
    static void computeTwiddles (int32_t n, const int32_t* fac, double* table, int lanes)
    {
        const double argh = dspConstants::twoPi / n;
        const int nf = fac[1];
        int is = 0;
        int l1 = 1;

        auto put = [table, lanes] (int position, double value)
        {
            for (int lane = 0; lane < lanes; ++lane)
                table[lanes * position + lane] = value;
        };

        for (int k1 = 1; k1 < nf; ++k1)
        {
            const int ip = fac[k1 + 1];
            const int l2 = l1 * ip;
            const int ido = n / l2;

            for (int j = 1; j < ip; ++j)
            {
                const double argld = (double) (j * l1) * argh;
                for (int i = 1; i <= (ido - 1) / 2; ++i)
                {
                    put (is + 2 * i - 2, std::cos (i * argld));
                    put (is + 2 * i - 1, std::sin (i * argld));
                }
                is += ido;
            }

            l1 = l2;
        }
    }

    // FFTPACK leaves X_0, Re X_1, Im X_1, …, X_(N/2); the last value moves to position 1.
    void reorder (const T* result, T* output) const noexcept
    {
        if (N == 1)
        {
            output[0] = result[0];
            return;
        }

        output[0] = result[0];
        output[1] = result[N - 1];
        std::memmove (static_cast<void*> (output + 2), result + 1, sizeof (T) * (size_t) (N - 2));
    }

    // halves holds N/2 two-lane values: the half-complex spectra E of the even and O of the odd
    // samples. X_k = E_k + w^k O_k and X_(N/2-k) = conj (E_k - w^k O_k) with w = e^(-2πi/N).
    void joinHalves (const double* halves, double* out) const noexcept
    {
        const int half = N / 2;
        const double* cosines = joinTwiddles.data();
        const double* sines = cosines + joinStride;

        out[0] = halves[0] + halves[1];
        out[1] = halves[0] - halves[1];

        const int last = (half - 1) / 2;
        int m = 1;

       #if KESTRUM_FFT_SSE2
        // Two bins at a time: transpose the (even, odd) lane pairs of bins m and m + 1 into vectors of
        // two bins, and back into (re, im) pairs on the way out; the mirrored bins come out swapped.
        for (; m + 1 <= last; m += 2)
        {
            const __m128d re0 = _mm_load_pd (halves + 4 * m - 2), im0 = _mm_load_pd (halves + 4 * m);
            const __m128d re1 = _mm_load_pd (halves + 4 * m + 2), im1 = _mm_load_pd (halves + 4 * m + 4);
            const __m128d er = _mm_unpacklo_pd (re0, re1), orr = _mm_unpackhi_pd (re0, re1);
            const __m128d ei = _mm_unpacklo_pd (im0, im1), oi = _mm_unpackhi_pd (im0, im1);
            const __m128d c = _mm_loadu_pd (cosines + m), s = _mm_loadu_pd (sines + m);
            const __m128d zr = _mm_add_pd (_mm_mul_pd (orr, c), _mm_mul_pd (oi, s));
            const __m128d zi = _mm_sub_pd (_mm_mul_pd (oi, c), _mm_mul_pd (orr, s));
            const __m128d xr = _mm_add_pd (er, zr), xi = _mm_add_pd (ei, zi);
            const __m128d yr = _mm_sub_pd (er, zr), yi = _mm_sub_pd (zi, ei);
            _mm_store_pd (out + 2 * m, _mm_unpacklo_pd (xr, xi));
            _mm_store_pd (out + 2 * m + 2, _mm_unpackhi_pd (xr, xi));
            _mm_store_pd (out + N - 2 * m, _mm_unpacklo_pd (yr, yi));
            _mm_store_pd (out + N - 2 * m - 2, _mm_unpackhi_pd (yr, yi));
        }
       #endif

        for (; m <= last; ++m)
        {
            const double* re = halves + 4 * m - 2;
            const double* im = re + 2;
            const double c = cosines[m], s = sines[m];
            const double zr = re[1] * c + im[1] * s;
            const double zi = im[1] * c - re[1] * s;
            out[2 * m] = re[0] + zr;
            out[2 * m + 1] = im[0] + zi;
            out[N - 2 * m] = re[0] - zr;
            out[N - 2 * m + 1] = zi - im[0];
        }

        if (half % 2 == 0 && half > 0)
        {
            // X_(N/4) = E - iO with both values real.
            out[half] = halves[2 * (half - 1)];
            out[half + 1] = -halves[2 * (half - 1) + 1];
        }
    }

    Road road = Road::direct;
    int32_t laneIfac[15] {};
    AlignedBuffer<double> joinTwiddles;
    int joinStride = 0;
};

// Built with AVX-512F and FMA (see dsp/CMakeLists.txt). Only plain doubles and intrinsics here:
// no function of another file is instantiated, so nothing compiled for AVX-512 can be shared
// with baseline code.

#include "dsp/HalfbandStageWide.h"

#if defined(__AVX512F__) && defined(__FMA__)

// GCC 12's 512-bit shuffle and extract intrinsics pass an uninitialised "undefined" vector as the
// unused merge operand, and -Wuninitialized reports it wherever they are inlined.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wuninitialized"
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cmath>
#include <utility>

namespace
{

// Blocks of 16 outputs: each vector holds 8 / lanes outputs (four stereo or eight mono ones),
// the newest first, so a load at the newest output's sample j holds the older outputs' samples
// j; every vector of the block shares each coefficient load. Each output sums its even and its
// odd coefficients apart in ascending order, each term by a fused multiply-add, and adds the
// two sums at the end.
//
// Vector q at coefficient j reads the samples from u = j + perVector·(vectors − 1 − q) on (u
// counted in samples from the block's oldest): the 16 vectors from u = j to j + 15 serve
// perVector coefficients from j on for every vector of the block. They are kept in a window of
// registers, u in slot u mod 16, and each group of perVector coefficients loads only the
// perVector newest, where loading each vector afresh would load all of them: unaligned 512-bit
// loads, which cost two when they cross a cache line, would otherwise set the pace.
template <int lanes>
struct Block
{
    static constexpr int perVector = 8 / lanes;
    static constexpr int vectors = 16 / perVector;
    static constexpr int window = 16;

    const double* const b;
    const double* const h;  // the block's oldest sample at coefficient 0
    __m512d x[window];      // left unset: run() loads each slot before it reads it
    __m512d e[vectors], o[vectors];

    Block (const double* branch, const double* oldest) noexcept : b (branch), h (oldest) {}

    __attribute__ ((always_inline)) void load (int u, int slot) noexcept { x[slot] = _mm512_loadu_pd (h + lanes * u); }

    // Coefficient j = first + k of the group that starts at first, with first ≡ start (mod 16).
    template <int start, int k, int... q>
    __attribute__ ((always_inline)) void coefficient (uint32_t first, std::integer_sequence<int, q...>) noexcept
    {
        const __m512d c = _mm512_set1_pd (b[first + k]);
        auto& sums = k % 2 == 0 ? e : o;
        ((sums[q] = _mm512_fmadd_pd (x[(start + k + perVector * (vectors - 1 - q)) % window], c, sums[q])), ...);
    }

    template <int start, int... k>
    __attribute__ ((always_inline)) void group (uint32_t first, std::integer_sequence<int, k...>) noexcept
    {
        (load ((int) first + window - perVector + k, (start + window - perVector + k) % window), ...);
        (coefficient<start, k> (first, std::make_integer_sequence<int, vectors> {}), ...);
    }

    template <int... g>
    __attribute__ ((always_inline)) void sixteen (uint32_t first, std::integer_sequence<int, g...>) noexcept
    {
        (group<g * perVector> (first + (uint32_t) (g * perVector), std::make_integer_sequence<int, perVector> {}), ...);
    }

    // Sums over the coefficients 0 to length − 1, length a multiple of 2.
    __attribute__ ((always_inline)) void run (uint32_t length) noexcept
    {
       #pragma GCC unroll 4
        for (int q = 0; q < vectors; ++q)
            e[q] = o[q] = _mm512_setzero_pd();

        uint32_t j = 0;
        if (length >= window)
        {
           #pragma GCC unroll 16
            for (int u = 0; u < window - perVector; ++u)
                load (u, u);
            for (; j + window <= length; j += window)
                sixteen (j, std::make_integer_sequence<int, window / perVector> {});
        }

        for (; j < length; j += 2)
        {
            const __m512d ce = _mm512_set1_pd (b[j]), co = _mm512_set1_pd (b[j + 1]);
           #pragma GCC unroll 4
            for (int q = 0; q < vectors; ++q)
            {
                const double* const p = h + lanes * ((int) j + perVector * (vectors - 1 - q));
                e[q] = _mm512_fmadd_pd (_mm512_loadu_pd (p), ce, e[q]);
                o[q] = _mm512_fmadd_pd (_mm512_loadu_pd (p + lanes), co, o[q]);
            }
        }
    }
};

template <int lanes>
void products (const double* b, uint32_t length, const double* history, int32_t newest,
               double* out, uint32_t stride, uint32_t n) noexcept
{
    constexpr uint32_t perVector = 8 / lanes;
    constexpr uint32_t block = 16;
    constexpr uint32_t vectors = block / perVector;

    uint32_t i = 0;
    for (; i + block <= n; i += block)
    {
        // Vector q holds outputs i + perVector·q + perVector − 1 (first lanes) down to
        // i + perVector·q.
        Block<lanes> sums (b, history + lanes * (newest - (int32_t) (i + block - 1)));
        sums.run (length);
        const auto& e = sums.e;
        const auto& o = sums.o;

        for (uint32_t q = 0; q < vectors; ++q)
        {
            const __m512d sum = _mm512_add_pd (e[q], o[q]);
            double* const first = out + lanes * (i + perVector * q) * stride;
            if constexpr (lanes == 2)
            {
                // Four stereo outputs, newest first: reversed as 128-bit samples and stored
                // whole, or one by one at every second sample.
                const __m512d ordered = _mm512_shuffle_f64x2 (sum, sum, 0x1B);
                if (stride == 1)
                {
                    _mm512_storeu_pd (first, ordered);
                }
                else
                {
                    const __m512 bits = _mm512_castpd_ps (ordered);
                    _mm_storeu_pd (first, _mm512_castpd512_pd128 (ordered));
                    _mm_storeu_pd (first + 2 * stride, _mm_castps_pd (_mm512_extractf32x4_ps (bits, 1)));
                    _mm_storeu_pd (first + 4 * stride, _mm_castps_pd (_mm512_extractf32x4_ps (bits, 2)));
                    _mm_storeu_pd (first + 6 * stride, _mm_castps_pd (_mm512_extractf32x4_ps (bits, 3)));
                }
            }
            else
            {
                const __m512d ordered = _mm512_permutexvar_pd (_mm512_setr_epi64 (7, 6, 5, 4, 3, 2, 1, 0), sum);
                if (stride == 1)
                {
                    _mm512_storeu_pd (first, ordered);
                }
                else
                {
                    double s[8];
                    _mm512_storeu_pd (s, ordered);
                    for (uint32_t k = 0; k < 8; ++k)
                        first[k * stride] = s[k];
                }
            }
        }
    }

    for (; i < n; ++i)
    {
        const double* h = history + lanes * (newest - (int32_t) i);
        double e[lanes] = {}, o[lanes] = {};
        for (uint32_t j = 0; j < length; j += 2, h += 2 * lanes)
        {
            for (int l = 0; l < lanes; ++l)
            {
                e[l] = std::fma (h[l], b[j], e[l]);
                o[l] = std::fma (h[lanes + l], b[j + 1], o[l]);
            }
        }
        for (int l = 0; l < lanes; ++l)
            out[lanes * i * stride + (uint32_t) l] = e[l] + o[l];
    }
}

} // namespace

namespace halfbandwide512
{

bool usable() noexcept
{
    static const bool avx512 = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("fma");
    return avx512;
}

void branchProducts (const double* branch, uint32_t length, const double* history, int32_t newest,
                     double* out, uint32_t stride, uint32_t n, int lanes) noexcept
{
    if (lanes == 2)
        products<2> (branch, length, history, newest, out, stride, n);
    else
        products<1> (branch, length, history, newest, out, stride, n);
}

} // namespace halfbandwide512

#else

namespace halfbandwide512
{

bool usable() noexcept { return false; }

void branchProducts (const double*, uint32_t, const double*, int32_t, double*, uint32_t, uint32_t, int) noexcept {}

} // namespace halfbandwide512

#endif

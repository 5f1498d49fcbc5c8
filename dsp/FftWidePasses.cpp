// Built with AVX and FMA (see dsp/CMakeLists.txt). Everything this file instantiates uses a lanes
// type of its own in an anonymous namespace, so no function compiled here can stand in for a
// baseline one elsewhere in the program.

#include "dsp/FftWidePasses.h"

#if defined(__AVX__) && defined(__FMA__)

#include "dsp/FftPasses.h"
#include "dsp/Quad.h"

#include <immintrin.h>

namespace
{

// Four-lane buffers come from allocations aligned to 16 bytes only, hence the unaligned forms.
struct QuadLanes
{
    using V = Quad;
    static constexpr int width = 4;

    static V load (const double* p) noexcept          { return { _mm256_loadu_pd (p) }; }
    static void store (double* p, V v) noexcept       { _mm256_storeu_pd (p, v.v); }
    static V splat (double x) noexcept                { return { _mm256_set1_pd (x) }; }
};

inline void put (double* out, int k, double re, double im) noexcept
{
    out[2 * k] = re;
    out[2 * k + 1] = im;
}

// With T_l = w^(l·m) A_l[m], the four bins fed by m are
//   X_m = S02 + S13,  X_(Q+m) = D02 - i·D13,  X_(2Q-m) = conj (S02 - S13),  X_(Q-m) = conj (D02 + i·D13).
void joinOne (const double* quarters, double* out, int q, int m, const double* tw, int stride) noexcept
{
    const double* re = quarters + 4 * (2 * m - 1);
    const double* im = re + 4;
    double tr[4] = { re[0] }, ti[4] = { im[0] };

    for (int l = 1; l < 4; ++l)
    {
        const double c = tw[(l - 1) * 2 * stride + m], s = tw[(l - 1) * 2 * stride + stride + m];
        tr[l] = re[l] * c + im[l] * s;
        ti[l] = im[l] * c - re[l] * s;
    }

    const double s02r = tr[0] + tr[2], s02i = ti[0] + ti[2], d02r = tr[0] - tr[2], d02i = ti[0] - ti[2];
    const double s13r = tr[1] + tr[3], s13i = ti[1] + ti[3], d13r = tr[1] - tr[3], d13i = ti[1] - ti[3];
    put (out, m, s02r + s13r, s02i + s13i);
    put (out, q + m, d02r + d13i, d02i - d13r);
    put (out, 2 * q - m, s02r - s13r, s13i - s02i);
    put (out, q - m, d02r - d13i, -(d02i + d13r));
}

inline void transpose (__m256d& a, __m256d& b, __m256d& c, __m256d& d) noexcept
{
    const __m256d t0 = _mm256_unpacklo_pd (a, b), t1 = _mm256_unpackhi_pd (a, b);
    const __m256d t2 = _mm256_unpacklo_pd (c, d), t3 = _mm256_unpackhi_pd (c, d);
    a = _mm256_permute2f128_pd (t0, t2, 0x20);
    b = _mm256_permute2f128_pd (t1, t3, 0x20);
    c = _mm256_permute2f128_pd (t0, t2, 0x31);
    d = _mm256_permute2f128_pd (t1, t3, 0x31);
}

inline __m256d reversed (__m256d v) noexcept
{
    return _mm256_permute_pd (_mm256_permute2f128_pd (v, v, 1), 0x5);
}

// Bins k to k + 3 from a vector of real parts and one of imaginary parts.
inline void storeBins (double* out, int k, __m256d re, __m256d im) noexcept
{
    const __m256d lo = _mm256_unpacklo_pd (re, im), hi = _mm256_unpackhi_pd (re, im);
    _mm256_storeu_pd (out + 2 * k, _mm256_permute2f128_pd (lo, hi, 0x20));
    _mm256_storeu_pd (out + 2 * k + 4, _mm256_permute2f128_pd (lo, hi, 0x31));
}

// joinOne for m to m + 3 at once: the lanes of four elements are transposed into vectors over m.
void joinFour (const double* quarters, double* out, int q, int m, const double* tw, int stride) noexcept
{
    const double* base = quarters + 4 * (2 * m - 1);
    __m256d r0 = _mm256_loadu_pd (base), r1 = _mm256_loadu_pd (base + 8);
    __m256d r2 = _mm256_loadu_pd (base + 16), r3 = _mm256_loadu_pd (base + 24);
    __m256d i0 = _mm256_loadu_pd (base + 4), i1 = _mm256_loadu_pd (base + 12);
    __m256d i2 = _mm256_loadu_pd (base + 20), i3 = _mm256_loadu_pd (base + 28);
    transpose (r0, r1, r2, r3);
    transpose (i0, i1, i2, i3);

    const auto twiddled = [tw, stride, m] (int l, __m256d re, __m256d im, __m256d& outRe, __m256d& outIm)
    {
        const __m256d c = _mm256_loadu_pd (tw + (l - 1) * 2 * stride + m);
        const __m256d s = _mm256_loadu_pd (tw + (l - 1) * 2 * stride + stride + m);
        outRe = _mm256_fmadd_pd (re, c, _mm256_mul_pd (im, s));
        outIm = _mm256_fmsub_pd (im, c, _mm256_mul_pd (re, s));
    };

    __m256d t1r, t1i, t2r, t2i, t3r, t3i;
    twiddled (1, r1, i1, t1r, t1i);
    twiddled (2, r2, i2, t2r, t2i);
    twiddled (3, r3, i3, t3r, t3i);

    const __m256d s02r = _mm256_add_pd (r0, t2r), s02i = _mm256_add_pd (i0, t2i);
    const __m256d d02r = _mm256_sub_pd (r0, t2r), d02i = _mm256_sub_pd (i0, t2i);
    const __m256d s13r = _mm256_add_pd (t1r, t3r), s13i = _mm256_add_pd (t1i, t3i);
    const __m256d d13r = _mm256_sub_pd (t1r, t3r), d13i = _mm256_sub_pd (t1i, t3i);
    const __m256d zero = _mm256_setzero_pd();

    storeBins (out, m, _mm256_add_pd (s02r, s13r), _mm256_add_pd (s02i, s13i));
    storeBins (out, q + m, _mm256_add_pd (d02r, d13i), _mm256_sub_pd (d02i, d13r));
    storeBins (out, 2 * q - m - 3, reversed (_mm256_sub_pd (s02r, s13r)), reversed (_mm256_sub_pd (s13i, s02i)));
    storeBins (out, q - m - 3, reversed (_mm256_sub_pd (d02r, d13i)),
               reversed (_mm256_sub_pd (_mm256_sub_pd (zero, d02i), d13r)));
}

} // namespace

namespace fftwide
{

const bool kernelsBuilt = true;

const double* forwardPasses (int n, const int32_t* ifac, const double* twiddles,
                             const double* input, double* last, double* other) noexcept
{
    return fftpass::forwardPasses<QuadLanes> (n, ifac, twiddles, input, last, other);
}

void joinQuarters (const double* quarters, double* out, int n, const double* tw, int stride) noexcept
{
    const int q = n / 4;

    // m = 0: four real values; X_0 and X_(N/2) are real, X_Q = (a0 - a2) + i·(a3 - a1).
    {
        const double a0 = quarters[0], a1 = quarters[1], a2 = quarters[2], a3 = quarters[3];
        out[0] = a0 + a1 + a2 + a3;
        out[1] = a0 - a1 + a2 - a3;
        put (out, q, a0 - a2, a3 - a1);
    }

    const int last = (q - 1) / 2;
    int m = 1;
    for (; m + 3 <= last; m += 4)
        joinFour (quarters, out, q, m, tw, stride);
    for (; m <= last; ++m)
        joinOne (quarters, out, q, m, tw, stride);

    if (q % 2 == 0)
    {
        // m = Q/2: real values under the twiddles e^(-iπl/4); they give X_(Q/2) and X_(3Q/2).
        const double* a = quarters + 4 * (q - 1);
        const double h = fftpass::sqrtHalf;
        const double tr = h * (a[1] - a[3]), ti = -h * (a[1] + a[3]);
        put (out, q / 2, a[0] + tr, ti - a[2]);
        put (out, 3 * q / 2, a[0] - tr, ti + a[2]);
    }
}

} // namespace fftwide

#else

namespace fftwide
{

const bool kernelsBuilt = false;

const double* forwardPasses (int, const int32_t*, const double*, const double* input, double*, double*) noexcept
{
    return input;
}

void joinQuarters (const double*, double*, int, const double*, int) noexcept {}

} // namespace fftwide

#endif

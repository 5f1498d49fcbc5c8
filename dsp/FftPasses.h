/*
 * Forward real-FFT butterflies, written once as templates over a lane policy so that one code path
 * serves a single signal (ScalarLanes) or two interleaved signals (PairLanes, with SSE2 when
 * available and plain doubles otherwise). A lane policy supplies only load, store, splat and the
 * arithmetic operators on its V type, and every offset in the passes is scaled by its width W.
 * forwardPasses is the driver: it walks the factor list in ifac, picks each pass's twiddle rows,
 * calls radf2 to radf5 and ping-pongs between two work buffers. The passes keep no state; each one
 * reads only the previous pass's output.
 */
#pragma once

// The forward real-transform passes of radix 2, 3, 4 and 5 in the FFTPACK data layout, written once
// over a "lanes" type: one double per element (a single signal) or two doubles per element (two
// independent signals in the two lanes of an SSE2 vector, transformed with the same twiddles).
//
// A radix-p pass combines p half-complex spectra of length ido, held in cc (ido × l1 × p), into one
// half-complex spectrum of length p·ido per k, written to ch (ido × p × l1). Spectra above half the
// combined length are stored as the conjugates of their mirror bins, which is why the second half of
// every butterfly is written backwards (index ic).

#include "dsp/DspConstants.h"

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 // Set on any x64 MSVC build as well as where __SSE2__ is defined, since SSE2 is part of the x64
 // baseline.
 #define KESTRUM_FFT_SSE2 1
#else
 #define KESTRUM_FFT_SSE2 0
#endif

namespace fftpass
{

struct ScalarLanes
{
    using V = double;
    static constexpr int width = 1;

    static V load (const double* p) noexcept          { return *p; }
    static void store (double* p, V v) noexcept       { *p = v; }
    static V splat (double x) noexcept                { return x; }
};

#if KESTRUM_FFT_SSE2
struct Pair
{
    __m128d v;
};

inline Pair operator+ (Pair a, Pair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
inline Pair operator- (Pair a, Pair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
inline Pair operator* (Pair a, Pair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
// XOR with -0.0 flips only the sign bit, so negation is exact for zeros, infinities and NaNs.
inline Pair operator- (Pair a) noexcept         { return { _mm_xor_pd (a.v, _mm_set1_pd (-0.0)) }; }

struct PairLanes
{
    using V = Pair;
    static constexpr int width = 2;

    // _mm_load_pd and _mm_store_pd need 16-byte aligned addresses, so every buffer and twiddle
    // table used with PairLanes must be 16-byte aligned.
    static V load (const double* p) noexcept          { return { _mm_load_pd (p) }; }
    static void store (double* p, V v) noexcept       { _mm_store_pd (p, v.v); }
    static V splat (double x) noexcept                { return { _mm_set1_pd (x) }; }
};
#else
struct Pair
{
    double a, b;
};

inline Pair operator+ (Pair x, Pair y) noexcept { return { x.a + y.a, x.b + y.b }; }
inline Pair operator- (Pair x, Pair y) noexcept { return { x.a - y.a, x.b - y.b }; }
inline Pair operator* (Pair x, Pair y) noexcept { return { x.a * y.a, x.b * y.b }; }
inline Pair operator- (Pair x) noexcept         { return { -x.a, -x.b }; }

struct PairLanes
{
    using V = Pair;
    static constexpr int width = 2;

    // Non-SSE2 fallback with the same interleaved layout: lane a at p[0] and lane b at p[1].
    static V load (const double* p) noexcept          { return { p[0], p[1] }; }
    static void store (double* p, V v) noexcept       { p[0] = v.a; p[1] = v.b; }
    static V splat (double x) noexcept                { return { x, x }; }
};
#endif

constexpr double sqrtHalf = dspConstants::inverseSqrt2;
// Coefficients for the radix-3 (sin 60°) and radix-5 (cos/sin of 72° and 36°) butterflies.
constexpr double sin60 = 0.8660254037844387;
constexpr double cos72 = 0.30901699437494745;
constexpr double sin72 = 0.9510565162951535;
constexpr double cos36 = 0.8090169943749473;
constexpr double sin36 = 0.5877852522924732;

// The complex value at positions (i - 1, i) of spectrum c times e^(-iθ), with (cos θ, sin θ) at
// positions (i - 2, i - 1) of the twiddle row wa.
template <class Ln>
inline void twiddled (const double* c, const double* wa, int i, typename Ln::V& outRe, typename Ln::V& outIm) noexcept
{
    // Element indices are multiplied by W because PairLanes stores each element as two adjacent
    // doubles. The twiddle table therefore also needs W copies of each value.
    constexpr int W = Ln::width;
    const auto re = Ln::load (c + W * (i - 1)), im = Ln::load (c + W * i);
    // The twiddle offset is i - 2 because the first complex pair (i = 2) uses twiddle entries 0
    // and 1.
    const auto wr = Ln::load (wa + W * (i - 2)), wi = Ln::load (wa + W * (i - 1));
    outRe = wr * re + wi * im;
    outIm = wr * im - wi * re;
}

template <class Ln>
void radf2 (int ido, int l1, const double* cc, double* ch, const double* wa1) noexcept
{
    using V = typename Ln::V;
    constexpr int W = Ln::width;
    const int inJ = W * ido * l1;   // distance between the p input spectra
    const int outJ = W * ido;       // distance between the p output rows

    for (int k = 0; k < l1; ++k)
    {
        // Input element (i, k, j) lives at cc + W·(i + ido·(k + l1·j)). Output element (i, j, k)
        // lives at ch + W·(i + ido·(j + p·k)).
        const double* c0 = cc + W * ido * k;
        double* h0 = ch + W * ido * 2 * k;
        const V a0 = Ln::load (c0), a1 = Ln::load (c0 + inJ);
        Ln::store (h0, a0 + a1);
        // Bin 0 and the bin at half the combined length are both real. They go to the first slot
        // of row 0 and the last slot of row 1, which are the two purely real positions of the
        // half-complex layout.
        Ln::store (h0 + outJ + W * (ido - 1), a0 - a1);
    }

    // With ido == 1 each input spectrum is a single real value, so the loop above is the whole
    // pass.
    if (ido < 2)
        return;

    // For ido == 2 there are no interior complex pairs, so control skips straight to the
    // quarter-bin loop.
    if (ido > 2)
    {
        for (int k = 0; k < l1; ++k)
        {
            const double* c0 = cc + W * ido * k;
            const double* c1 = c0 + inJ;
            double* h0 = ch + W * ido * 2 * k;
            double* h1 = h0 + outJ;

            for (int i = 2; i < ido; i += 2)
            {
                // ic mirrors i. With ido = 5, i = 2 gives ic = 3 (row-1 slots 2 and 3) and i = 4
                // gives ic = 1 (slots 0 and 1), so the conjugate half fills row 1 from its end.
                const int ic = ido - i;
                V tr, ti;
                twiddled<Ln> (c1, wa1, i, tr, ti);
                const V ar = Ln::load (c0 + W * (i - 1)), ai = Ln::load (c0 + W * i);
                Ln::store (h0 + W * (i - 1), ar + tr);
                Ln::store (h0 + W * i, ai + ti);
                Ln::store (h1 + W * (ic - 1), ar - tr);
                // The mirrored bin is stored conjugated, so its imaginary part is -(ai - ti).
                Ln::store (h1 + W * ic, ti - ai);
            }
        }

        // For odd ido the last slot is the imaginary half of a pair the loop already handled. Only
        // even ido leaves a lone real value at ido - 1 for the loop below.
        if (ido % 2 == 1)
            return;
    }

    // The bin at a quarter of the combined length: twiddle e^(-iπ/2) on the second spectrum.
    for (int k = 0; k < l1; ++k)
    {
        const double* c0 = cc + W * (ido * k + ido - 1);
        double* h0 = ch + W * ido * 2 * k;
        Ln::store (h0 + outJ, -Ln::load (c0 + inJ));
        Ln::store (h0 + W * (ido - 1), Ln::load (c0));
    }
}

template <class Ln>
void radf3 (int ido, int l1, const double* cc, double* ch, const double* wa1, const double* wa2) noexcept
{
    using V = typename Ln::V;
    constexpr int W = Ln::width;
    const int inJ = W * ido * l1;
    const int outJ = W * ido;
    // Bin 1's real part is a0 + cos120°·(a1 + a2), and cos120° = -0.5.
    const V half = Ln::splat (0.5), taui = Ln::splat (sin60);

    for (int k = 0; k < l1; ++k)
    {
        const double* c0 = cc + W * ido * k;
        double* h0 = ch + W * ido * 3 * k;
        const V a0 = Ln::load (c0), a1 = Ln::load (c0 + inJ), a2 = Ln::load (c0 + 2 * inJ);
        const V cr2 = a1 + a2;
        Ln::store (h0, a0 + cr2);
        // Imaginary part of bin 1: -sin120°·a1 + sin120°·a2.
        Ln::store (h0 + 2 * outJ, taui * (a2 - a1));
        Ln::store (h0 + outJ + W * (ido - 1), a0 - half * cr2);
    }

    // Unlike radf2 and radf4, there is no trailing loop for a lone real value at ido - 1.
    if (ido == 1)
        return;

    for (int k = 0; k < l1; ++k)
    {
        const double* c0 = cc + W * ido * k;
        const double* c1 = c0 + inJ;
        const double* c2 = c1 + inJ;
        double* h0 = ch + W * ido * 3 * k;
        double* h1 = h0 + outJ;
        double* h2 = h1 + outJ;

        for (int i = 2; i < ido; i += 2)
        {
            const int ic = ido - i;
            V dr2, di2, dr3, di3;
            twiddled<Ln> (c1, wa1, i, dr2, di2);
            twiddled<Ln> (c2, wa2, i, dr3, di3);
            const V ar = Ln::load (c0 + W * (i - 1)), ai = Ln::load (c0 + W * i);
            const V cr2 = dr2 + dr3, ci2 = di2 + di3;
            Ln::store (h0 + W * (i - 1), ar + cr2);
            Ln::store (h0 + W * i, ai + ci2);
            const V tr2 = ar - half * cr2, ti2 = ai - half * ci2;
            // The sign of tr3 sets which of the two mirrored bins receives the +sin60° term: bin 1
            // is written to h2 and bin 2 is conjugated into h1.
            const V tr3 = taui * (di2 - di3), ti3 = taui * (dr3 - dr2);
            Ln::store (h2 + W * (i - 1), tr2 + tr3);
            Ln::store (h1 + W * (ic - 1), tr2 - tr3);
            Ln::store (h2 + W * i, ti2 + ti3);
            Ln::store (h1 + W * ic, ti3 - ti2);
        }
    }
}

template <class Ln>
void radf4 (int ido, int l1, const double* cc, double* ch,
            const double* wa1, const double* wa2, const double* wa3) noexcept
{
    using V = typename Ln::V;
    constexpr int W = Ln::width;
    const int inJ = W * ido * l1;
    const int outJ = W * ido;

    for (int k = 0; k < l1; ++k)
    {
        const double* c0 = cc + W * ido * k;
        double* h0 = ch + W * ido * 4 * k;
        const V a0 = Ln::load (c0), a1 = Ln::load (c0 + inJ);
        const V a2 = Ln::load (c0 + 2 * inJ), a3 = Ln::load (c0 + 3 * inJ);
        const V s13 = a1 + a3, s02 = a0 + a2;
        Ln::store (h0, s02 + s13);
        // s02 - s13 = a0 - a1 + a2 - a3 is the real bin at half the length, stored in the last
        // slot of row 3.
        Ln::store (h0 + 3 * outJ + W * (ido - 1), s02 - s13);
        Ln::store (h0 + outJ + W * (ido - 1), a0 - a2);
        // Bin 1 of four real inputs is (a0 - a2) + i(a3 - a1); its real part goes into row 1's
        // last slot just above.
        Ln::store (h0 + 2 * outJ, a3 - a1);
    }

    if (ido < 2)
        return;

    if (ido > 2)
    {
        for (int k = 0; k < l1; ++k)
        {
            const double* c0 = cc + W * ido * k;
            const double* c1 = c0 + inJ;
            const double* c2 = c1 + inJ;
            const double* c3 = c2 + inJ;
            double* h0 = ch + W * ido * 4 * k;
            double* h1 = h0 + outJ;
            double* h2 = h1 + outJ;
            double* h3 = h2 + outJ;

            for (int i = 2; i < ido; i += 2)
            {
                const int ic = ido - i;
                V r1, i1, r2, i2, r3, i3;
                twiddled<Ln> (c1, wa1, i, r1, i1);
                twiddled<Ln> (c2, wa2, i, r2, i2);
                twiddled<Ln> (c3, wa3, i, r3, i3);
                const V r0 = Ln::load (c0 + W * (i - 1)), i0 = Ln::load (c0 + W * i);

                const V s02r = r0 + r2, s02i = i0 + i2, d02r = r0 - r2, d02i = i0 - i2;
                const V s13r = r1 + r3, s13i = i1 + i3, d13r = r1 - r3, d13i = i1 - i3;

                Ln::store (h0 + W * (i - 1), s02r + s13r);
                Ln::store (h0 + W * i, s02i + s13i);
                // The d13 terms enter rotated by -i, which swaps real and imaginary parts and
                // changes a sign, so no multiplication is needed.
                Ln::store (h2 + W * (i - 1), d02r + d13i);
                Ln::store (h2 + W * i, d02i - d13r);
                Ln::store (h3 + W * (ic - 1), s02r - s13r);
                Ln::store (h3 + W * ic, s13i - s02i);
                Ln::store (h1 + W * (ic - 1), d02r - d13i);
                Ln::store (h1 + W * ic, -(d02i + d13r));
            }
        }

        if (ido % 2 == 1)
            return;
    }

    // The bin at half the input length: twiddles e^(-iπj/4) on real values.
    const V h = Ln::splat (sqrtHalf);
    for (int k = 0; k < l1; ++k)
    {
        const double* c0 = cc + W * (ido * k + ido - 1);
        double* h0 = ch + W * ido * 4 * k;
        const V a0 = Ln::load (c0), a1 = Ln::load (c0 + inJ);
        const V a2 = Ln::load (c0 + 2 * inJ), a3 = Ln::load (c0 + 3 * inJ);
        // Rotating real a1 by e^(-iπ/4) and a3 by e^(-i3π/4) gives real parts ±√½·a and imaginary
        // parts -√½·a. tr1 and ti1 collect these.
        const V tr1 = h * (a1 - a3);
        const V ti1 = -(h * (a1 + a3));
        Ln::store (h0 + W * (ido - 1), a0 + tr1);
        Ln::store (h0 + 2 * outJ + W * (ido - 1), a0 - tr1);
        // Row 1's first slot holds an imaginary part: a2 rotated by e^(-iπ/2) contributes -a2.
        Ln::store (h0 + outJ, ti1 - a2);
        Ln::store (h0 + 3 * outJ, ti1 + a2);
    }
}

template <class Ln>
void radf5 (int ido, int l1, const double* cc, double* ch,
            const double* wa1, const double* wa2, const double* wa3, const double* wa4) noexcept
{
    using V = typename Ln::V;
    constexpr int W = Ln::width;
    const int inJ = W * ido * l1;
    const int outJ = W * ido;
    const V c1 = Ln::splat (cos72), s1 = Ln::splat (sin72);
    // cos144° = -cos36° and sin144° = sin36°, so c2 and s2 are the bin-2 rotation. The pairs (c1,
    // s1) and (c2, s2) serve as cos/sin of 72° and 144°.
    const V c2 = Ln::splat (-cos36), s2 = Ln::splat (sin36);

    for (int k = 0; k < l1; ++k)
    {
        const double* x0 = cc + W * ido * k;
        double* h0 = ch + W * ido * 5 * k;
        const V a0 = Ln::load (x0), a1 = Ln::load (x0 + inJ), a2 = Ln::load (x0 + 2 * inJ);
        const V a3 = Ln::load (x0 + 3 * inJ), a4 = Ln::load (x0 + 4 * inJ);
        const V p1 = a1 + a4, m1 = a1 - a4, p2 = a2 + a3, m2 = a2 - a3;
        // With ido == 1 the five real inputs yield bin 0 (real) and bins 1 and 2 as complex pairs,
        // stored real-last-of-row-1, imag-row-2, real-last-of-row-3, imag-row-4.
        Ln::store (h0, a0 + p1 + p2);
        Ln::store (h0 + outJ + W * (ido - 1), a0 + c1 * p1 + c2 * p2);
        // Bin 1's imaginary part is -sin72°·(a1 - a4) - sin144°·(a2 - a3).
        Ln::store (h0 + 2 * outJ, -(s1 * m1 + s2 * m2));
        Ln::store (h0 + 3 * outJ + W * (ido - 1), a0 + c2 * p1 + c1 * p2);
        // Bin 2's imaginary part uses sin288° = -sin72° and sin144° = sin36°, which gives s1·m2 -
        // s2·m1.
        Ln::store (h0 + 4 * outJ, s1 * m2 - s2 * m1);
    }

    if (ido == 1)
        return;

    for (int k = 0; k < l1; ++k)
    {
        const double* x0 = cc + W * ido * k;
        const double* x1 = x0 + inJ;
        const double* x2 = x1 + inJ;
        const double* x3 = x2 + inJ;
        const double* x4 = x3 + inJ;
        double* h0 = ch + W * ido * 5 * k;
        double* h1 = h0 + outJ;
        double* h2 = h1 + outJ;
        double* h3 = h2 + outJ;
        double* h4 = h3 + outJ;

        for (int i = 2; i < ido; i += 2)
        {
            const int ic = ido - i;
            V r1, i1, r2, i2, r3, i3, r4, i4;
            twiddled<Ln> (x1, wa1, i, r1, i1);
            twiddled<Ln> (x2, wa2, i, r2, i2);
            twiddled<Ln> (x3, wa3, i, r3, i3);
            twiddled<Ln> (x4, wa4, i, r4, i4);
            const V r0 = Ln::load (x0 + W * (i - 1)), i0 = Ln::load (x0 + W * i);

            const V p1r = r1 + r4, p1i = i1 + i4, m1r = r1 - r4, m1i = i1 - i4;
            const V p2r = r2 + r3, p2i = i2 + i3, m2r = r2 - r3, m2i = i2 - i3;

            // Bins 1 and 4 share R1 ± i·U1, bins 2 and 3 share R2 ± i·U2.
            const V R1r = r0 + c1 * p1r + c2 * p2r, R1i = i0 + c1 * p1i + c2 * p2i;
            const V R2r = r0 + c2 * p1r + c1 * p2r, R2i = i0 + c2 * p1i + c1 * p2i;
            const V U1r = s1 * m1r + s2 * m2r, U1i = s1 * m1i + s2 * m2i;
            const V U2r = s2 * m1r - s1 * m2r, U2i = s2 * m1i - s1 * m2i;

            Ln::store (h0 + W * (i - 1), r0 + p1r + p2r);
            Ln::store (h0 + W * i, i0 + p1i + p2i);
            // Adding i·U to R and then rotating by -i gives real R + U·i-part and imaginary
            // R·i-part - U·real. Bins 1 and 2 land in h2 and h4, their mirrors in h1 and h3.
            Ln::store (h2 + W * (i - 1), R1r + U1i);
            Ln::store (h2 + W * i, R1i - U1r);
            Ln::store (h4 + W * (i - 1), R2r + U2i);
            Ln::store (h4 + W * i, R2i - U2r);
            Ln::store (h1 + W * (ic - 1), R1r - U1i);
            Ln::store (h1 + W * ic, -(R1i + U1r));
            Ln::store (h3 + W * (ic - 1), R2r - U2i);
            Ln::store (h3 + W * ic, -(R2i + U2r));
        }
    }
}

// Runs the passes of one forward real transform of n elements over the factors in ifac (last factor
// first). The first pass reads input; the passes then alternate between the two work buffers so that
// the last one writes `last`. Returns the buffer that holds the half-complex result (input itself when
// there are no factors).
template <class Ln>
const double* forwardPasses (int n, const int32_t* ifac, const double* twiddles,
                             const double* input, double* last, double* other) noexcept
{
    constexpr int W = Ln::width;
    // ifac[1] is the factor count and the factors sit at ifac[2] to ifac[nf + 1]. The loop reads
    // them from the end.
    const int nf = ifac[1];
    const double* in = input;
    // Each pass flips buffers, so with nf odd the first pass must already write `last`. For nf =
    // 3: last, other, last.
    double* out = (nf % 2 == 1) ? last : other;
    double* spare = (out == last) ? other : last;

    int l2 = n;
    int iw = n - 1;

    for (int k1 = nf; k1 >= 1; --k1)
    {
        const int ip = ifac[k1 + 1];
        const int l1 = l2 / ip;
        // Example n = 12 with factors 4, 3. The first pass uses ip = 3: l1 = 4, ido = 1, iw = 11 -
        // 2 = 9. The second uses ip = 4: l1 = 1, ido = 3, iw = 9 - 9 = 0, so wa1, wa2, wa3 start
        // at entries 0, 3, 6.
        const int ido = n / l2;
        // Each pass owns (ip - 1)·ido twiddle entries, laid out in the forward order of ifac.
        // Walking the factors backwards therefore means stepping iw down from n - 1.
        iw -= (ip - 1) * ido;
        const double* wa1 = twiddles + W * iw;
        const double* wa2 = wa1 + W * ido;
        const double* wa3 = wa2 + W * ido;
        const double* wa4 = wa3 + W * ido;

        switch (ip)
        {
            case 4:  radf4<Ln> (ido, l1, in, out, wa1, wa2, wa3); break;
            case 2:  radf2<Ln> (ido, l1, in, out, wa1); break;
            case 3:  radf3<Ln> (ido, l1, in, out, wa1, wa2); break;
            // Any factor other than 2, 3 or 4 is dispatched to radf5.
            default: radf5<Ln> (ido, l1, in, out, wa1, wa2, wa3, wa4); break;
        }

        in = out;
        out = spare;
        // in has just been set to out, so the cast only ever applies to one of the two work
        // buffers, and input is never written.
        spare = const_cast<double*> (in);
        l2 = l1;
    }

    // in is the buffer the final pass wrote, or input itself when nf is 0.
    return in;
}

} // namespace fftpass

#pragma once

// One stereo sample: the left and right channel as one two-lane vector. Filters and delays over
// S_Sample run both channels with one set of double coefficients and a state per channel.

#include <cmath>
#include <cstddef>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
 #define KESTRUM_SAMPLE_SSE2 1
#else
 #define KESTRUM_SAMPLE_SSE2 0
#endif

struct alignas (16) S_Sample
{
    double left = 0.0;
    double right = 0.0;

    S_Sample() noexcept = default;

    // Implicit on purpose: a scalar in generic code (T y = 0.0, T (1.0)) means both channels.
    constexpr S_Sample (double both) noexcept : left (both), right (both) {}
    constexpr S_Sample (double l, double r) noexcept : left (l), right (r) {}

   #if KESTRUM_SAMPLE_SSE2
    explicit S_Sample (__m128d v) noexcept { _mm_store_pd (&left, v); }
    __m128d vector() const noexcept { return _mm_load_pd (&left); }
   #endif

    S_Sample& operator+= (const S_Sample& o) noexcept;
    S_Sample& operator-= (const S_Sample& o) noexcept;
    S_Sample& operator*= (const S_Sample& o) noexcept;
    S_Sample& operator*= (double s) noexcept;

    bool operator== (const S_Sample& o) const noexcept { return left == o.left && right == o.right; }
    bool operator!= (const S_Sample& o) const noexcept { return ! (*this == o); }
};

static_assert (sizeof (S_Sample) == 16 && alignof (S_Sample) == 16, "S_Sample is one 16-byte vector");
static_assert (std::is_trivially_copyable<S_Sample>::value, "S_Sample buffers are copied as bytes");

#if KESTRUM_SAMPLE_SSE2
inline S_Sample operator+ (const S_Sample& a, const S_Sample& b) noexcept { return S_Sample (_mm_add_pd (a.vector(), b.vector())); }
inline S_Sample operator- (const S_Sample& a, const S_Sample& b) noexcept { return S_Sample (_mm_sub_pd (a.vector(), b.vector())); }
inline S_Sample operator* (const S_Sample& a, const S_Sample& b) noexcept { return S_Sample (_mm_mul_pd (a.vector(), b.vector())); }
inline S_Sample operator/ (const S_Sample& a, const S_Sample& b) noexcept { return S_Sample (_mm_div_pd (a.vector(), b.vector())); }
inline S_Sample operator* (const S_Sample& a, double s) noexcept { return S_Sample (_mm_mul_pd (a.vector(), _mm_set1_pd (s))); }
inline S_Sample operator- (const S_Sample& a) noexcept { return S_Sample (_mm_xor_pd (a.vector(), _mm_set1_pd (-0.0))); }
#else
inline S_Sample operator+ (const S_Sample& a, const S_Sample& b) noexcept { return { a.left + b.left, a.right + b.right }; }
inline S_Sample operator- (const S_Sample& a, const S_Sample& b) noexcept { return { a.left - b.left, a.right - b.right }; }
inline S_Sample operator* (const S_Sample& a, const S_Sample& b) noexcept { return { a.left * b.left, a.right * b.right }; }
inline S_Sample operator/ (const S_Sample& a, const S_Sample& b) noexcept { return { a.left / b.left, a.right / b.right }; }
inline S_Sample operator* (const S_Sample& a, double s) noexcept { return { a.left * s, a.right * s }; }
inline S_Sample operator- (const S_Sample& a) noexcept { return { -a.left, -a.right }; }
#endif

// Two consecutive doubles from any address as one two-lane value, for kernels that run a mono
// signal two samples (or two coefficients) at a time.
inline S_Sample loadPair (const double* p) noexcept
{
   #if KESTRUM_SAMPLE_SSE2
    return S_Sample (_mm_loadu_pd (p));
   #else
    return { p[0], p[1] };
   #endif
}

inline S_Sample operator* (double s, const S_Sample& a) noexcept { return a * s; }
inline S_Sample operator/ (const S_Sample& a, double s) noexcept { return a / S_Sample (s); }

inline S_Sample& S_Sample::operator+= (const S_Sample& o) noexcept { return *this = *this + o; }
inline S_Sample& S_Sample::operator-= (const S_Sample& o) noexcept { return *this = *this - o; }
inline S_Sample& S_Sample::operator*= (const S_Sample& o) noexcept { return *this = *this * o; }
inline S_Sample& S_Sample::operator*= (double s) noexcept { return *this = *this * s; }

//==============================================================================
// Helpers that let one template serve both sample types.

template <typename T> struct SampleLanes;
template <> struct SampleLanes<double>   { static constexpr int value = 1; };
template <> struct SampleLanes<S_Sample> { static constexpr int value = 2; };

// Doubles per sample: buffers of T are handed to the vDSP routines as lanes × count doubles.
template <typename T> constexpr int sampleLanes = SampleLanes<T>::value;

template <typename T> inline double* asDoubles (T* p) noexcept             { return reinterpret_cast<double*> (p); }
template <typename T> inline const double* asDoubles (const T* p) noexcept { return reinterpret_cast<const double*> (p); }

// Applies a scalar function to every channel.
template <typename F> inline double perChannel (double x, F&& f) { return f (x); }
template <typename F> inline S_Sample perChannel (const S_Sample& x, F&& f) { return { f (x.left), f (x.right) }; }

template <typename F> inline double perChannel (double a, double b, F&& f) { return f (a, b); }
template <typename F> inline S_Sample perChannel (const S_Sample& a, const S_Sample& b, F&& f)
{
    return { f (a.left, b.left), f (a.right, b.right) };
}

inline double sampleSqrt (double x) noexcept { return std::sqrt (x); }
inline S_Sample sampleSqrt (const S_Sample& x) noexcept
{
   #if KESTRUM_SAMPLE_SSE2
    return S_Sample (_mm_sqrt_pd (x.vector()));
   #else
    return { std::sqrt (x.left), std::sqrt (x.right) };
   #endif
}

inline double sampleMax (double a, double b) noexcept { return a < b ? b : a; }
inline S_Sample sampleMax (const S_Sample& a, const S_Sample& b) noexcept
{
   #if KESTRUM_SAMPLE_SSE2
    // maxpd (x, y) is x > y ? x : y per lane: with the operands swapped, the same choice as the
    // scalar form, NaN and signed zeros included.
    return S_Sample (_mm_max_pd (b.vector(), a.vector()));
   #else
    return { sampleMax (a.left, b.left), sampleMax (a.right, b.right) };
   #endif
}

inline double sampleMin (double a, double b) noexcept { return b < a ? b : a; }
inline S_Sample sampleMin (const S_Sample& a, const S_Sample& b) noexcept
{
   #if KESTRUM_SAMPLE_SSE2
    return S_Sample (_mm_min_pd (b.vector(), a.vector()));
   #else
    return { sampleMin (a.left, b.left), sampleMin (a.right, b.right) };
   #endif
}

// The mean over the channels (the one value of a mono sample).
inline double channelMean (double x) noexcept { return x; }
inline double channelMean (const S_Sample& x) noexcept { return 0.5 * (x.left + x.right); }

// The largest channel value.
inline double channelMax (double x) noexcept { return x; }
inline double channelMax (const S_Sample& x) noexcept { return sampleMax (x.left, x.right); }

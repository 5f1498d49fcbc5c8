#include "dsp/FftSetup.h"
#include "support/ReferenceDft.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

// Lane views so that one test body checks both sample types: a double buffer is one signal, an
// S_Sample buffer two (left and right).
template <typename T> struct Signals;

template <> struct Signals<double>
{
    static constexpr int count = 1;
    static void set (double* buffer, int i, int signal, double v) { (void) signal; buffer[i] = v; }
    static double get (const double* buffer, int i, int signal) { (void) signal; return buffer[i]; }
};

template <> struct Signals<S_Sample>
{
    static constexpr int count = 2;
    static void set (S_Sample* buffer, int i, int signal, double v) { (signal == 0 ? buffer[i].left : buffer[i].right) = v; }
    static double get (const S_Sample* buffer, int i, int signal) { return signal == 0 ? buffer[i].left : buffer[i].right; }
};

template <typename T>
struct Buffers
{
    explicit Buffers (int n) : input ((size_t) n), output ((size_t) n), scratch ((size_t) n) {}
    AlignedBuffer<T> input, output, scratch;
};

// Every road through the transform: double on the four-lane (AVX) road where the processor has it,
// double kept on the two-lane road, and the stereo variant.
template <typename T, bool wide>
struct Variant
{
    using Sample = T;
    static constexpr bool allowWide = wide;
};

struct VariantNames
{
    template <typename V>
    static std::string GetName (int)
    {
        if (std::is_same<typename V::Sample, S_Sample>::value)
            return "stereo";
        return V::allowWide ? "double" : "doubleTwoLanes";
    }
};

template <typename V>
class FftSetupTest : public ::testing::Test
{
protected:
    using T = typename V::Sample;
    static std::unique_ptr<FftSetup<T>> create (int32_t n) { return FftSetup<T>::create (n, V::allowWide); }
};

using Variants = ::testing::Types<Variant<double, true>, Variant<double, false>, Variant<S_Sample, true>>;
TYPED_TEST_SUITE (FftSetupTest, Variants, VariantNames);

TYPED_TEST (FftSetupTest, FactorisesInto4s2s3sAnd5sOrRefuses)
{
    struct Case { int32_t n; std::vector<int32_t> factors; bool exists; };
    const Case cases[] = {
        { 96,    { 2, 4, 4, 3 },             true },
        { 160,   { 2, 4, 4, 5 },             true },
        { 8640,  { 4, 4, 4, 3, 3, 3, 5 },    true },
        { 9216,  { 4, 4, 4, 4, 4, 3, 3 },    true },
        { 9600,  { 2, 4, 4, 4, 3, 5, 5 },    true },
        { 1,     {},                         true },
        { 224,   {},                         false },  // 2^5 · 7
        { 7,     {},                         false },
        { 0,     {},                         false },
        { -96,   {},                         false },
        { 1 << 28, {},                       false },  // 14 factors of 4 do not fit the table
    };

    for (const auto& c : cases)
    {
        const auto setup = TestFixture::create (c.n);
        ASSERT_EQ (setup != nullptr, c.exists) << "N = " << c.n;
        if (setup == nullptr)
            continue;

        EXPECT_EQ (setup->N, c.n);
        EXPECT_EQ (setup->Ncvec, c.n / 2);
        EXPECT_EQ (setup->kind, 0);
        EXPECT_EQ (setup->ifac[0], c.n);
        const std::vector<int32_t> factors (setup->ifac + 2, setup->ifac + 2 + setup->ifac[1]);
        EXPECT_EQ (factors, c.factors) << "N = " << c.n;
    }
}

// Every size the analysers meet at their rates, small and odd sizes for the edge paths of the passes.
TYPED_TEST (FftSetupTest, MatchesDirectDftOnRandomInput)
{
    using T = typename TypeParam::Sample;
    using S = Signals<T>;
    std::mt19937 random (1234);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);

    for (const int n : { 1, 2, 4, 6, 8, 12, 15, 40, 45, 96, 160, 8640, 9216, 9600, 18432, 38400 })
    {
        const auto setup = TestFixture::create (n);
        ASSERT_NE (setup, nullptr);
        Buffers<T> b (n);

        std::vector<std::vector<double>> x (S::count, std::vector<double> ((size_t) n));
        for (int s = 0; s < S::count; ++s)
            for (int i = 0; i < n; ++i)
                S::set (b.input.data(), i, s, x[s][i] = uniform (random));

        setup->forward (b.input.data(), b.output.data(), b.scratch.data());

        for (int s = 0; s < S::count; ++s)
        {
            long double energy = 0;
            for (const double v : x[s])
                energy += (long double) v * v;

            // Rounding grows like sqrt(log N) times the signal's norm; a wrong butterfly is off by O(1).
            const double tolerance = 1e-12 * std::sqrt ((double) energy) * std::log2 (2.0 * n);
            const auto expected = orderedLayout (referenceDft (x[s]), (size_t) n);
            double worst = 0;
            int worstAt = 0;
            for (int i = 0; i < n; ++i)
            {
                const double error = std::abs ((double) (S::get (b.output.data(), i, s) - expected[i]));
                if (error > worst)
                {
                    worst = error;
                    worstAt = i;
                }
            }
            EXPECT_LE (worst, tolerance) << "N = " << n << ", signal " << s << ", position " << worstAt;

            for (int i = 0; i < n; ++i)
                ASSERT_EQ (S::get (b.input.data(), i, s), x[s][i]) << "the input must stay untouched";
        }
    }
}

// Closed forms: a constant, an impulse and one cycle of cosine and sine. Over S_Sample the signal is in
// the left lane and the right lane holds zeros, which must come out as exact zeros.
TYPED_TEST (FftSetupTest, ClosedFormSpectraKeepLanesApart)
{
    using T = typename TypeParam::Sample;
    using S = Signals<T>;
    constexpr int n = 9600;
    const double twoPi = 6.283185307179586;

    struct Case
    {
        const char* name;
        double (*signal) (int i, double twoPi);
        double (*expected) (int position);
    };
    const Case cases[] = {
        { "constant", [] (int, double) { return 1.0; },
          [] (int p) { return p == 0 ? (double) n : 0.0; } },
        { "impulse", [] (int i, double) { return i == 0 ? 1.0 : 0.0; },
          [] (int p) { return (p < 2 || p % 2 == 0) ? 1.0 : 0.0; } },
        { "cosine of one cycle", [] (int i, double w) { return std::cos (w * i / n); },
          [] (int p) { return p == 2 ? n / 2.0 : 0.0; } },
        { "sine of one cycle", [] (int i, double w) { return std::sin (w * i / n); },
          [] (int p) { return p == 3 ? -n / 2.0 : 0.0; } },
    };

    const auto setup = TestFixture::create (n);
    ASSERT_NE (setup, nullptr);

    for (const auto& c : cases)
    {
        Buffers<T> b (n);
        for (int i = 0; i < n; ++i)
            S::set (b.input.data(), i, 0, c.signal (i, twoPi));

        setup->forward (b.input.data(), b.output.data(), nullptr);

        for (int p = 0; p < n; ++p)
        {
            ASSERT_NEAR (S::get (b.output.data(), p, 0), c.expected (p), 1e-9) << c.name << ", position " << p;
            if (S::count == 2)
            {
                ASSERT_EQ (S::get (b.output.data(), p, 1), 0.0) << c.name << ": the lanes mixed at " << p;
            }
        }
    }
}

} // namespace

/*
 * Checks the double-precision vDSP routines against plain arithmetic: the operand order of
 * subtraction, strides on each of the three arrays, output aliased to either input, and scalar
 * multiply including a zero length. binaryCases pairs each routine with a lambda that computes the
 * expected result, so one loop covers add, sub and mul.
 */
#include "platform/vdsp/vDSP.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using BinaryOp = void (*) (const double*, vDSP_Stride, const double*, vDSP_Stride, double*, vDSP_Stride, vDSP_Length);

    struct BinaryCase
    {
        const char* name;
        BinaryOp op;
        double (*expected) (double a, double b);
    };

    const BinaryCase binaryCases[] = {
        { "add", vDSP_vaddD, [] (double a, double b) { return a + b; } },
        { "sub", vDSP_vsubD, [] (double a, double b) { return b - a; } },   // first operand subtracted
        { "mul", vDSP_vmulD, [] (double a, double b) { return a * b; } },
    };
}

TEST (VDsp, SubtractTakesTheFirstOperandAwayFromTheSecond)
{
    const double a[] = { 1.0, 10.0 };
    const double b[] = { 5.0, 2.0 };
    double c[2] {};
    // The result is b minus a: 5 − 1 = 4 and 2 − 10 = −8.
    vDSP_vsubD (a, 1, b, 1, c, 1, 2);
    EXPECT_EQ (c[0], 4.0);
    EXPECT_EQ (c[1], -8.0);
}

TEST (VDsp, BinaryOperationsHonourEveryStride)
{
    // A reads every second element, B every third, C writes every second: interleaved stereo
    // buffers are processed one channel at a time this way.
    std::vector<double> a (20), b (30);
    for (size_t i = 0; i < a.size(); ++i) a[i] = 1.5 + double (i);
    for (size_t i = 0; i < b.size(); ++i) b[i] = 100.0 - 3.0 * double (i);

    for (const auto& c : binaryCases)
    {
        // The output is prefilled with −7 so that any write to an odd slot, which output stride 2
        // should skip, shows up.
        std::vector<double> out (20, -7.0);
        // Ten elements at strides 2 and 3 read a[0..18] and b[0..27], within the 20 and 30
        // allocated.
        c.op (a.data(), 2, b.data(), 3, out.data(), 2, 10);
        for (size_t i = 0; i < 10; ++i)
        {
            EXPECT_EQ (out[2 * i], c.expected (a[2 * i], b[3 * i])) << c.name << " at " << i;
            EXPECT_EQ (out[2 * i + 1], -7.0) << c.name << ": a skipped slot was written";
        }
    }
}

TEST (VDsp, BinaryOperationsWorkInPlaceOnEitherOperand)
{
    for (const auto& c : binaryCases)
    {
        for (int aliased = 0; aliased < 2; ++aliased)
        {
            std::vector<double> a { 1.0, -2.0, 3.5, 8.0, 0.25 }, b { 4.0, 4.5, -1.0, 2.0, 16.0 };
            // The copies are taken before the call because out overwrites a or b.
            const auto a0 = a, b0 = b;
            double* out = aliased == 0 ? a.data() : b.data();
            c.op (a.data(), 1, b.data(), 1, out, 1, a.size());
            for (size_t i = 0; i < a.size(); ++i)
                EXPECT_EQ (out[i], c.expected (a0[i], b0[i])) << c.name << " aliased " << aliased << " at " << i;
        }
    }
}

TEST (VDsp, ScalarMultiplyStridedAndInPlace)
{
    double x[] = { 1.0, 2.0, 3.0, 4.0, 5.0, 6.0 };
    const double scale = -0.5;
    // Stride 2 and count 3 touch x[0], x[2] and x[4], giving 1 × −0.5 = −0.5 and so on, while the
    // odd slots keep their values.
    vDSP_vsmulD (x, 2, &scale, x, 2, 3);   // the left channel of three stereo frames
    const double expected[] = { -0.5, 2.0, -1.5, 4.0, -2.5, 6.0 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (x[i], expected[i]) << i;

    double out[3] {};
    vDSP_vsmulD (expected, 1, &scale, out, 1, 0);   // a length of zero writes nothing
    EXPECT_EQ (out[0], 0.0);
}

/*
 * Tests for the stereo sample type, the fixed sample chunk and the aligned buffer. They check that
 * arithmetic works per channel, that defaults are zero and that storage is 16-byte aligned. They
 * also check that a chunk's double view interleaves the channels and that buffer capacity is
 * rounded up to a multiple of eight. Every expected value is exact in binary, so plain equality
 * holds.
 */
#include "dsp/AlignedBuffer.h"
#include "dsp/S_Sample.h"
#include "dsp/SampleChunk.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST (S_Sample, ArithmeticIsElementWise)
{
    const S_Sample a { 1.5, -4.0 }, b { 0.25, 2.0 };

    // Each row pairs a computed sample with its expected channels, and the name labels any
    // failure.
    struct Case { const char* name; S_Sample got; double left, right; };
    const Case cases[] = {
        { "a + b", a + b, 1.75, -2.0 },
        { "a - b", a - b, 1.25, -6.0 },
        { "a * b", a * b, 0.375, -8.0 },
        { "a / b", a / b, 6.0, -2.0 },
        { "a * 2", a * 2.0, 3.0, -8.0 },
        { "3 * b", 3.0 * b, 0.75, 6.0 },
        { "-a", -a, -1.5, 4.0 },
        { "a + 1 (scalar means both channels)", a + 1.0, 2.5, -3.0 },
        { "sqrt", sampleSqrt (S_Sample { 9.0, 0.25 }), 3.0, 0.5 },
        { "max", sampleMax (a, b), 1.5, 2.0 },
        { "min", sampleMin (a, b), 0.25, -4.0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.got.left, c.left) << c.name;
        EXPECT_EQ (c.got.right, c.right) << c.name;
    }

    // Trace: {1,2} plus {0.25,2} gives {1.25,4}, doubled gives {2.5,8}, and minus 0.5 gives
    // {2,7.5}.
    S_Sample acc { 1.0, 2.0 };
    acc += b;
    acc *= 2.0;
    acc -= S_Sample { 0.5, 0.5 };
    EXPECT_EQ (acc, (S_Sample { 2.0, 7.5 }));
    // The mean is (1.5 + -4) / 2 = -1.25.
    EXPECT_EQ (channelMean (a), -1.25);
    EXPECT_EQ (channelMax (a), 1.5);
}

TEST (S_Sample, DefaultIsSilence)
{
    const S_Sample s;
    EXPECT_EQ (s.left, 0.0);
    EXPECT_EQ (s.right, 0.0);
}

TEST (SampleChunk, StartsZeroedAndCopiesOnlyTheCount)
{
    SampleChunk<S_Sample> source;
    EXPECT_EQ (source.count, 0);
    for (auto& s : source.samples)
        EXPECT_EQ (s, S_Sample {});
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (source.samples) % 16, 0u);

    source.count = 5;
    source[0] = S_Sample { 1.0, 2.0 };
    // zeroedLike keeps the count of 5 but not the samples.
    const auto built = SampleChunk<S_Sample>::zeroedLike (source);
    EXPECT_EQ (built.count, 5);
    EXPECT_EQ (built[0], S_Sample {});
    // Two doubles per sample, so 5 samples give 10 doubles, and index 1 is sample 0's right
    // channel.
    EXPECT_EQ (source.doubleCount(), 10);
    EXPECT_EQ (source.doubles()[1], 2.0);
}

TEST (AlignedBuffer, IsAlignedZeroedAndRoundedToEight)
{
    for (size_t n : { 1u, 7u, 8u, 9u, 693u })
    {
        AlignedBuffer<S_Sample> stereo (n);
        AlignedBuffer<double> mono (n);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (stereo.data()) % 16, 0u) << n;
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (mono.data()) % 16, 0u) << n;
        EXPECT_EQ (mono.size(), n);
        EXPECT_EQ (mono.getCapacity() % 8, 0u);
        EXPECT_GE (mono.getCapacity(), n);
        // The loop runs up to the capacity, so the padding past size() must be zero too.
        for (size_t i = 0; i < mono.getCapacity(); ++i)
        {
            EXPECT_EQ (mono[i], 0.0);
            EXPECT_EQ (stereo[i], S_Sample {});
        }
    }

    AlignedBuffer<double> empty (0);
    EXPECT_EQ (empty.data(), nullptr);
}

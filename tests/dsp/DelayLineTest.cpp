#include "dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    template <typename T>
    std::vector<T> run (DelayLine<T>& line, std::vector<T> samples)
    {
        line.process (samples.data(), int (samples.size()));
        return samples;
    }

    // A line of length 3 holding 1, 2, 3 (oldest first).
    DelayLine<double> holdingOneTwoThree()
    {
        DelayLine<double> line;
        line.setLength (3);
        run (line, { 0.0, 1.0, 2.0, 3.0 });   // wraps, so the oldest sample sits mid-buffer
        return line;
    }
}

TEST (DelayLine, DelaysByExactlyItsLength)
{
    for (uint32_t length : { 0u, 1u, 2u, 5u, 13u })
    {
        DelayLine<double> line;
        line.setLength (length);
        std::vector<double> in (40);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = 1.0 + double (i);

        // Uneven runs, so the wrap-around happens inside a run.
        std::vector<double> out;
        for (size_t start = 0; start < in.size(); start += 7)
        {
            std::vector<double> part (in.begin() + long (start), in.begin() + long (std::min (start + 7, in.size())));
            const auto done = run (line, part);
            out.insert (out.end(), done.begin(), done.end());
        }

        for (size_t i = 0; i < in.size(); ++i)
            EXPECT_EQ (out[i], i < length ? 0.0 : in[i - length]) << "length " << length << " at " << i;
    }
}

TEST (DelayLine, SetLengthKeepsTheNewestSamples)
{
    struct Case { uint32_t newLength; std::vector<double> output; };
    const Case cases[] = {
        { 3, { 1.0, 2.0, 3.0, 0.0 } },            // unchanged length: nothing lost or repeated
        { 5, { 0.0, 0.0, 1.0, 2.0, 3.0, 0.0 } },  // grown: zeros first, then the stored samples
        { 2, { 2.0, 3.0, 0.0 } },                 // shrunk: the oldest sample is dropped
        { 0, { 0.0, 0.0 } },                      // empty: passes its input through
    };
    // The same inside room reserved beforehand, where the line moves its content in place.
    for (const bool reserved : { false, true })
    {
        for (const auto& c : cases)
        {
            auto line = holdingOneTwoThree();
            if (reserved)
                line.reserve (8);
            line.setLength (c.newLength);
            EXPECT_EQ (line.getLength(), c.newLength);
            std::vector<double> zeros (c.output.size(), 0.0);
            EXPECT_EQ (run (line, zeros), c.output) << "new length " << c.newLength << (reserved ? ", reserved" : "");
        }
    }
}

TEST (DelayLine, ShrinkingThenGrowingInsideTheRoomBringsNoOldSamplesBack)
{
    auto line = holdingOneTwoThree();
    line.reserve (8);
    line.setLength (1);
    line.setLength (4);
    EXPECT_EQ (line.getCapacity(), 8u);
    EXPECT_EQ (run (line, { 0.0, 0.0, 0.0, 0.0, 0.0 }), (std::vector<double> { 0.0, 0.0, 0.0, 3.0, 0.0 }));
}

TEST (DelayLine, ClearZeroesTheContent)
{
    auto line = holdingOneTwoThree();
    line.clear();
    EXPECT_EQ (line.getPosition(), 0u);
    EXPECT_EQ (run (line, { 9.0, 9.0, 9.0, 0.0 }), (std::vector<double> { 0.0, 0.0, 0.0, 9.0 }));
}

TEST (DelayLine, StereoChannelsKeepTheirOwnSamples)
{
    DelayLine<S_Sample> line;
    line.setLength (2);
    const auto out = run (line, { S_Sample { 1.0, -1.0 }, S_Sample { 2.0, -2.0 }, S_Sample { 3.0, -3.0 } });
    EXPECT_EQ (out[2], (S_Sample { 1.0, -1.0 }));
    EXPECT_EQ (line.processSample (S_Sample {}), (S_Sample { 2.0, -2.0 }));
}

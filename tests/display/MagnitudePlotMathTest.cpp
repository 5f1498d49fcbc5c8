// The plot's arithmetic that needs no GL: packing pixel values into texels and the alpha
// animators' steps.
#include "framework/display/MagnitudePlot.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (MagnitudePlotPacking, PixelValuesBecome24BitFixedPointClampedToWhatItHolds)
{
    struct Case { float value; juce::uint32 n; };
    for (const auto& c : { Case { -200.0f, 0u }, Case { -250.0f, 0u }, Case { 0.0f, 102400u }, Case { 0.5f, 102656u },
                           Case { 16184.0f, 8388608u }, Case { 20000.0f, 8388608u }, Case { 1.0e30f, 8388608u },
                           Case { std::nanf (""), 0u } })
    {
        SCOPED_TRACE (c.value);
        const auto pixel = MagnitudePlot::packPixelValue (c.value);
        EXPECT_EQ (pixel >> 24, 0xffu);
        EXPECT_EQ (pixel & 0xffffffu, c.n);
    }

    // The shader's decoding: N / 512 - 200 pixels from the top edge.
    EXPECT_DOUBLE_EQ ((MagnitudePlot::packPixelValue (123.25f) & 0xffffff) / 512.0 - 200.0, 123.25);
}

TEST (MagnitudePlotAnimator, StepIsThePowerOfTwoOfMinusRateTimesTheFrameTime)
{
    struct Case { double rate; double fraction; };
    // At 60 frames per second: 7.94 % of the remaining distance per frame at the normal layer
    // rate, 46.4 % at the fast rate.
    for (const auto& c : { Case { MagnitudePlot::normalLayerRate, 0.0794 }, Case { MagnitudePlot::fastRate, 0.464 } })
    {
        MagnitudePlot::Animator a;
        a.rate = c.rate;
        a.value = 0.5;
        a.target = 0.6;
        a.step (1.0 / 60.0);
        EXPECT_NEAR ((a.value - 0.5) / 0.1, c.fraction, 0.0005);
    }

    // A step is never more than 0.2, and a frame with no time moves by the full distance up to it.
    MagnitudePlot::Animator a;
    a.rate = MagnitudePlot::normalLayerRate;
    a.target = 1.0;
    a.step (0.0);
    EXPECT_DOUBLE_EQ (a.value, 0.2);
    a.target = 0.25;
    a.step (0.0);
    EXPECT_DOUBLE_EQ (a.value, 0.25);
    EXPECT_TRUE (a.isSettled());

    // Within half a grey level the value lands on the target.
    a.target = 0.25 + 0.49 / 255.0;
    EXPECT_TRUE (a.isSettled());
    a.step (1.0 / 60.0);
    EXPECT_EQ (a.value, a.target);
    a.target = 0.25 + 0.51 / 255.0 + 0.49 / 255.0;
    EXPECT_FALSE (a.isSettled());
}

TEST (MagnitudePlotAnimator, FadeTakesTheSameTimeOnSlowFramesAndEnds)
{
    // A fade from 0 to 1 with frames this far apart: a frame of several nominal frames steps as
    // many times, so after half a second every rate shows the same value, and after two seconds
    // each has landed on its target exactly.
    double atHalfASecond[4] {};
    const double frameSeconds[] = { 1.0 / 60.0, 0.05, 0.1, 0.25 };
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (frameSeconds[k]);
        MagnitudePlot::Animator a;
        a.rate = MagnitudePlot::normalLayerRate;
        a.target = 1.0;
        a.value = 0.2; // after the first frame
        double t = 0.0;
        while (t < 0.5 - 1.0e-9)
        {
            a.step (frameSeconds[k]);
            t += frameSeconds[k];
        }
        atHalfASecond[k] = a.value;
        while (t < 2.0)
        {
            a.step (frameSeconds[k]);
            t += frameSeconds[k];
        }
        EXPECT_EQ (a.value, 1.0);
        EXPECT_TRUE (a.isSettled());
    }
    for (int k = 1; k < 4; ++k)
        EXPECT_NEAR (atHalfASecond[k], atHalfASecond[0], 0.01) << frameSeconds[k];
    EXPECT_GT (atHalfASecond[0], 0.9);

    // A pause of minutes counts as a second of frames at most: 60 steps of 7.9 %.
    MagnitudePlot::Animator a;
    a.rate = MagnitudePlot::normalLayerRate;
    a.target = 1.0;
    a.step (600.0);
    EXPECT_NEAR (a.value, 1.0 - std::pow (1.0 - std::exp2 (-MagnitudePlot::normalLayerRate / 60.0), 60.0), 1.0e-9);
}

TEST (MagnitudePlotAnimator, WrappingAnimatorTakesTheShortWayRound)
{
    MagnitudePlot::Animator a;
    a.wraps = true;
    a.value = 3.0;
    a.target = -3.0; // 0.28 the other way round the circle
    a.step (0.0);
    EXPECT_NEAR (a.value, 3.2, 1.0e-12);
}

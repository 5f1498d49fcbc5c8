// The drag behaviour of the parameter sliders as the global preferences set it.
#include "framework/editor/widgets/SliderDragSettings.h"

#include <gtest/gtest.h>

TEST (SliderDragSettings, DistanceAndVelocityFollowTheSensitivity)
{
    struct Case
    {
        int sensitivity;
        int distance;
        double velocity;
    };
    // The expected values fit distance = 150 + (1 - s/200) x 800 and velocity = 0.6 + 0.0075 x s;
    // for s = 100 that gives 550 and 1.35.
    for (const auto& c : { Case { 1, 946, 0.6075 }, Case { 100, 550, 1.35 }, Case { 200, 150, 2.1 },
                           Case { 50, 750, 0.975 },
                           // single precision: (1 - 0.995) x 800 is 3.99998, truncated to 3
                           Case { 199, 153, 2.0925 } })
    {
        // Slider mode and step mode stay 0, so only the sensitivity changes between cases.
        const auto s = SliderDragSettings::from (0, c.sensitivity, 0);
        EXPECT_EQ (s.dragDistance, c.distance) << c.sensitivity;
        // Checked within 1e-6 rather than exactly, because steps of 0.0075 are not exact in binary
        // floating point.
        EXPECT_NEAR (s.velocitySensitivity, c.velocity, 1e-6) << c.sensitivity;
        EXPECT_EQ (s.velocityThreshold, 1);
        EXPECT_DOUBLE_EQ (s.velocityOffset, 0.02);
    }
}

TEST (SliderDragSettings, VelocityOnlyInVelocityModeWithoutSteps)
{
    struct Case
    {
        int sliderMode, stepMode;
        bool velocity, stepped;
    };
    // Velocity is expected only for slider mode 0 with step mode 0 or 2, and stepping only for
    // step mode 1, whatever the slider mode.
    for (const auto& c : { Case { 0, 0, true, false }, Case { 0, 1, false, true }, Case { 1, 0, false, false },
                           Case { 1, 1, false, true }, Case { 0, 2, true, false } })
    {
        const auto s = SliderDragSettings::from (c.sliderMode, 100, c.stepMode);
        EXPECT_EQ (s.velocityMode, c.velocity) << c.sliderMode << " " << c.stepMode;
        EXPECT_EQ (s.steppedMode, c.stepped) << c.sliderMode << " " << c.stepMode;
    }
}

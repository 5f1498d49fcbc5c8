#pragma once
// How every parameter slider of an editor reacts to a drag, from the global preferences.

/** The juce::Slider drag settings for the preferences sliderMode (0 velocity, 1 linear),
    mouseSensitivity s (1..200) and the step mode of ("sliderIncrement", "mode"). Single
    precision, as the preferences have always been turned into pixels. */
struct SliderDragSettings
{
    bool velocityMode = false;
    /** Pixels of drag for the full range: 946 at s 1, 550 at s 100, 150 at s 200. */
    int dragDistance = 150;
    double velocitySensitivity = 1.0;
    int velocityThreshold = 1;
    double velocityOffset = 0.02;
    /** Step mode 1: the sliders snap unless Ctrl or the right button is held. */
    bool steppedMode = false;

    static SliderDragSettings from (int sliderMode, int sensitivity, int stepMode);
};

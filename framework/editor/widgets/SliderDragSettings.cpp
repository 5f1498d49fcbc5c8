/*
 * Turns the three preferences into drag settings; sensitivity's share of 200 sets both the drag
 * distance and the velocity sensitivity.
 */
#include "framework/editor/widgets/SliderDragSettings.h"

SliderDragSettings SliderDragSettings::from (int sliderMode, int sensitivity, int stepMode)
{
    const float share = (float) sensitivity / 200.0f;
    SliderDragSettings settings;
    settings.velocityMode = sliderMode == 0 && stepMode != 1;
    settings.dragDistance = (int) ((1.0f - share) * 800.0f) + 150;
    // Sensitivity 100 gives share 0.5, hence 1.35.
    settings.velocitySensitivity = (double) (share * 1.5f + 0.6f);
    settings.steppedMode = stepMode == 1;
    return settings;
}

/*
 * A combo box that steps through its items by drag and by wheel, and opens its list only on
 * release. mouseDown records the press origin and resets the per-press flags. mouseDrag may step
 * and then moves the origin. mouseUp opens the list through JUCE's press handler only when the
 * press neither stepped nor was an Alt-click, and a release while the list was just opened closes
 * it instead.
 */
#include "framework/editor/widgets/ComboSlider.h"

ComboSlider::ComboSlider() : juce::ComboBox (juce::String())
{
    setRepaintsOnMouseActivity (false);
    setPaintingIsUnclipped (true);
    setBufferedToImage (false);
}

ComboSlider::~ComboSlider() = default;

void ComboSlider::selectIndex (int index)
{
    setSelectedId (getItemId (index), juce::sendNotificationAsync);
}

void ComboSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown())
    {
        selectIndex (altClickIndex);
        altClicked = true;
    }
    // The list opens on release, so that a press can still become a drag.
    popupOpened = false;
    steppedByDrag = false;
    dragOrigin = e.getEventRelativeTo (this).getPosition();
}

void ComboSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! dragStepping)
        return;

    const auto position = e.getEventRelativeTo (this).getPosition();
    const auto dy = position.y - dragOrigin.y;
    const auto index = getSelectedItemIndex();

    bool stepped = false;
    // The origin moves to the pointer after each step, so a 120 px drag down steps twice: once
    // past 50 px and again past 100.
    if (dy > dragStepPixels && index + 1 < getNumItems())
    {
        selectIndex (index + 1);
        stepped = true;
    }
    else if (dy < -dragStepPixels && index > 0)
    {
        selectIndex (index - 1);
        stepped = true;
    }

    if (stepped)
    {
        dragOrigin = position;
        steppedByDrag = true;
    }
}

void ComboSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! steppedByDrag && ! popupOpened && ! altClicked)
    {
        juce::ComboBox::mouseDown (e);
        popupOpened = true;
    }
    else
    {
        popupOpened = false;
    }
    altClicked = false;
}

void ComboSlider::mouseExit (const juce::MouseEvent&)
{
    if (! hasKeyboardFocus (true))
        popupOpened = false;
}

void ComboSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled() || wheel.deltaY == 0.0f)
        return;
    if (ignoreDirectWheel && e.originalComponent == e.eventComponent)
        return;

    int d = wheel.isSmooth ? 0 : (wheel.deltaY > 0.0f ? 1 : -1);
    // A notch with positive deltaY, the wheel turned up, selects the previous item unless the
    // wheel is reversed. A smooth trackpad scroll never steps.
    if (! wheel.isReversed)
        d = -d;

    const auto index = getSelectedItemIndex();
    if (d > 0 && index + 1 < getNumItems())
        selectIndex (index + 1);
    else if (d < 0 && index > 0)
        selectIndex (index - 1);
}

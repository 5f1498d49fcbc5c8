#pragma once
#include "framework/editor/widgets/ParamManagerComponent.h"
#include "framework/editor/widgets/RotaryRuler.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The framework's slider, bound to one Parameter. It works in normalised values only: its range
    is the parameter's display sub-range normalised, and every number-to-text conversion goes
    through the parameter. On top of JUCE's slider it snaps to the parameter's snap points while
    dragging (with Ctrl or the right button, or without them in stepped mode), steps with the
    wheel (continuously, or from snap point to snap point), resets to the parameter's default on a
    double-click or an Alt-click, and keeps a RotaryRuler laid out.

    It never writes the parameter: its owner listens to it and turns drag start, value changes and
    drag end into a parameter gesture. A slider with parameterIndex < 0 is unbound.
*/
class BetterSlider : public juce::Slider, public ParamManagerComponent
{
public:
    explicit BetterSlider (const juce::String& name);
    ~BetterSlider() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    void resized() override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
    double snapValue (double attemptedValue, DragMode mode) override;

    void attachParameter (Parameter* p, int index) override;

    RotaryRuler ruler;
    /** Interface scale, written by the owner. */
    float scale = 1.0f;
    /** Area of the background disc; used when both its sides are positive. */
    juce::Rectangle<float> discArea;
    /** Normalised wheel step of a continuous parameter. */
    double wheelStep = 0.05;
    /** Snapping is the default and Ctrl (or the right button) frees the value. */
    bool steppedMode = false;
    bool isMouseDown = false;
    /** juce::ModifierKeys flags of the last press or drag. */
    int dragModifiers = 0;

protected:
    /** The background disc, when shown. */
    void paintDisc (juce::Graphics& g);

private:
    /** 0, the snap points (normalised, in list order) and 1: the first nearest, 1 only when
        strictly nearer. */
    float nearestSnapCandidate (float u) const;
    bool hasSnapPoints() const;
    bool isInverted() const;
    double wheelTarget (const juce::MouseEvent&, const juce::MouseWheelDetails&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BetterSlider)
};

/** The value pointer of a rotary slider: a white wedge from 86.6 % of the radius to the rim of the
    square at the top of (width, height), at position 0..1 of a 264 degree sweep, over a faint
    shadow moved down by shadowOffset. */
void drawRotaryArc (juce::Graphics& g, int width, int height, float position, float shadowOffset);

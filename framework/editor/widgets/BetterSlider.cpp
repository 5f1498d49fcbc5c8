/*
 * Adapts JUCE's slider to a framework Parameter in normalised units. attachParameter sets the
 * range, interval, value, wheel step and double-click default from the parameter, and the text
 * conversions go through it. The mouse handlers record buttons and modifiers before JUCE's
 * handling, so snapValue can decide whether to snap when JUCE calls it during a drag. The wheel
 * computes its own target in wheelTarget and sets it inside one gesture. Painting draws JUCE's
 * body over the text box, then the optional pointer wedge and disc.
 */
#include "framework/editor/widgets/BetterSlider.h"

#include "framework/core/parameters/Parameter.h"

#include <cmath>

namespace
{
// Holding either one inverts snapping relative to steppedMode while dragging.
constexpr int snapModifiers = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::rightButtonModifier;
} // namespace

BetterSlider::BetterSlider (const juce::String& name) : juce::Slider (name)
{
    setOpaque (false);
    setRepaintsOnMouseActivity (false);
    setBufferedToImage (true);
}

BetterSlider::~BetterSlider() = default;

// JUCE's hover handling would show its value pop-up; the framework's sliders never do.
void BetterSlider::mouseEnter (const juce::MouseEvent&) {}
void BetterSlider::mouseExit (const juce::MouseEvent&) {}
void BetterSlider::modifierKeysChanged (const juce::ModifierKeys&) {}

void BetterSlider::mouseDown (const juce::MouseEvent& e)
{
    isMouseDown = true;
    // Recorded before JUCE's handling, which may call snapValue, so the snap decision sees this
    // press's modifiers.
    dragModifiers = e.mods.getRawFlags();
    juce::Slider::mouseDown (e);
}

void BetterSlider::mouseDrag (const juce::MouseEvent& e)
{
    isMouseDown = true;
    dragModifiers = e.mods.getRawFlags();
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void BetterSlider::mouseUp (const juce::MouseEvent& e)
{
    // Cleared only after JUCE's release handling, so a value set there is still snapped.
    juce::Slider::mouseUp (e);
    isMouseDown = false;
}

bool BetterSlider::hasSnapPoints() const { return parameter != nullptr && ! parameter->getSnapValues().isEmpty(); }

bool BetterSlider::isInverted() const
{
    return parameter != nullptr && (parameter->getFlags() & Parameter::flagInverted) != 0;
}

float BetterSlider::nearestSnapCandidate (float u) const
{
    auto best = 0.0f;
    // The search starts at 0 with distance u, and a snap point replaces it only when strictly
    // nearer. Example: with points 0.25 and 0.75 and u 0.6, 0.75 (0.15 away) beats 0.25 (0.35),
    // and 1 (0.4 away) loses.
    auto distance = u;
    for (auto point : parameter->getSnapValues())
    {
        const auto p = parameter->convertTo0to1 (point);
        if (std::abs (p - u) < distance)
        {
            best = p;
            distance = std::abs (p - u);
        }
    }
    if (std::abs (1.0f - u) < distance)
        best = 1.0f;
    return best;
}

double BetterSlider::snapValue (double attemptedValue, DragMode)
{
    const bool snapModifierHeld = (dragModifiers & snapModifiers) != 0;
    // Snaps only while a button is down, so a wheel target passes through unchanged unless a press
    // is held. In normal mode a held Ctrl or right button snaps; in stepped mode their absence
    // does.
    if (! hasSnapPoints() || ! isMouseDown || snapModifierHeld == steppedMode)
        return attemptedValue;
    return nearestSnapCandidate ((float) attemptedValue);
}

double BetterSlider::wheelTarget (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) const
{
    const auto current = getValue();
    const auto inverted = isInverted();

    if (e.mods.isCtrlDown() != steppedMode && hasSnapPoints())
    {
        const auto& points = parameter->getSnapValues();
        const auto count = points.size();
        const auto at = [&] (int i) { return (double) parameter->convertTo0to1 (points[i]); };

        const auto nearest = nearestSnapCandidate ((float) current);
        // k is the list index of the nearest snap point. When the nearest candidate is the 0 or 1
        // end rather than a listed point, the first or last entry is taken by which half the value
        // lies in.
        int k = -1;
        for (int i = 0; i < count && k < 0; ++i)
            if (at (i) == (double) nearest)
                k = i;
        if (k < 0)
            k = current < 0.5 ? 0 : count - 1;

        int d = wheel.isSmooth ? 0 : (wheel.deltaY > 0.0f ? 1 : -1);
        if (inverted && steppedMode)
            d = -d;
        if (wheel.isReversed)
            d = -d;

        // The list runs in plain order, which is descending in normalised terms for an inverted
        // parameter: "at or past" must follow the list, or a step would skip a snap point.
        const auto atOrPast = [inverted] (double a, double b) { return inverted ? a <= b : a >= b; };
        // Moves past the current point only when the value already sits at or beyond it. Example:
        // with points 0.2, 0.5, 0.8 and one notch up, 0.5 moves to 0.8, but 0.45 lands on 0.5. A
        // smooth scroll (d 0) only lands on the nearest point.
        if (d > 0 && atOrPast (current, at (k)))
            ++k;
        else if (d < 0 && atOrPast (at (k), current))
            --k;

        return at (juce::jlimit (0, count - 1, k));
    }

    const auto sign = wheel.deltaY > 0.0f ? 1.0 : -1.0;
    double step = 0.0;
    if (getInterval() == 0.0)
    {
        // Example: with wheelStep 0.05, a notch moves 0.05, or 0.005 with Shift, and a smooth
        // scroll scales by deltaY times 25.6. A slider with an interval moves one interval per
        // notch and ignores smooth scrolls.
        step = (wheel.isSmooth ? (double) wheel.deltaY * 25.6 : sign) * wheelStep;
        if (e.mods.isShiftDown() && ! e.mods.isCommandDown())
            step *= 0.1;
    }
    else if (! wheel.isSmooth)
    {
        step = sign * getInterval();
    }

    if (inverted && steppedMode)
        step = -step;
    if (wheel.isReversed)
        step = -step;

    return juce::jlimit (getMinimum(), getMaximum(), current + step);
}

void BetterSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // As JUCE's own slider: a disabled one lets its parent have the wheel.
    if (! isEnabled())
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    if (wheel.deltaY == 0.0f)
        return;

    const auto target = wheelTarget (e, wheel);

    // One notch is one gesture for the listeners. A faked mouse press would let JUCE move the
    // value to the pointer (or to the default with Alt) before the wheel's own value is set.
    ScopedDragNotification gesture (*this);
    setValue (snapValue (target, notDragging), juce::sendNotificationSync);
}

void BetterSlider::paint (juce::Graphics&)
{
    // The body is painted over the children (the text box) in paintOverChildren.
}

void BetterSlider::paintOverChildren (juce::Graphics& g)
{
    juce::Slider::paint (g);

    if (showPointer)
        drawRotaryArc (g, getWidth(), getHeight() - getTextBoxHeight(), pointerPosition, scale);

    paintDisc (g);
}

void BetterSlider::paintDisc (juce::Graphics& g)
{
    if (showDisc && ! discColour.isTransparent())
    {
        juce::Rectangle<float> area;
        if (discArea.getWidth() > 0.0f && discArea.getHeight() > 0.0f)
            area = discArea;
        else if (getWidth() == 54)
            area = { 15.785714f, 14.285714f, 21.428572f, 21.428572f };
        else
        {
            // The inset is the text box width over 3.5: a 70 px box gives 20, so the disc loses 40
            // px of width and of height.
            const auto d = (float) getTextBoxWidth() / 3.5f;
            area = { d - 1.0f, d, juce::jmax (0.0f, (float) getWidth() - 2.0f * d),
                     juce::jmax (0.0f, (float) getTextBoxHeight() - 2.0f * d) };
        }
        g.setColour (discColour);
        g.fillEllipse (area);
    }
}

void BetterSlider::resized()
{
    juce::Slider::resized();
    ruler.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - getTextBoxHeight()));
}

double BetterSlider::getValueFromText (const juce::String& text)
{
    float normalised = 0.0f;
    if (parameter != nullptr && parameter->userTextToNormalised (text, normalised))
        return normalised;
    return getValue();
}

juce::String BetterSlider::getTextFromValue (double value)
{
    if (parameter != nullptr)
        return parameter->getTextWithUnitForNormalised ((float) value);
    return juce::String (value, 2);
}

void BetterSlider::attachParameter (Parameter* p, int index)
{
    parameter = p;
    parameterIndex = index;
    if (p == nullptr)
        return;

    // An inverted parameter swaps the ends, so the slider's minimum is its normalised display
    // maximum.
    auto lo = p->convertTo0to1 (p->getDisplayMinimum());
    auto hi = p->convertTo0to1 (p->getDisplayMaximum());
    if ((p->getFlags() & Parameter::flagInverted) != 0)
        std::swap (lo, hi);

    if (lo != ruler.rangeStart || hi != ruler.rangeEnd)
    {
        ruler.rangeStart = lo;
        ruler.rangeEnd = hi;
        ruler.repaint();
    }

    const auto steps = p->getNumSteps();
    // Example: 5 steps give interval 0.25; fewer than 2 steps leave the slider continuous.
    setRange (lo, hi, steps >= 2 ? 1.0 / (steps - 1) : 0.0);
    setValue (snapValue (p->getNormalisedValue(), notDragging), juce::dontSendNotification);
    wheelStep = p->getNiceStep (true);
    setDoubleClickReturnValue (true, p->convertTo0to1 (p->getRangeDefault()), juce::ModifierKeys::altModifier);

    if (steps == 0)
        setTextBoxIsEditable (true);
}

void drawRotaryArc (juce::Graphics& g, int width, int height, float position, float shadowOffset)
{
    const auto side = (float) juce::jmin (width, height);
    if (side <= 0.0f)
        return;

    // Centres the square on a wide area: width 100 and height 60 give x0 = trunc(20.25) = 20.
    const auto x0 = width > height ? std::trunc (((float) width + 0.5f - (float) height) * 0.5f) : 0.0f;
    const auto r = side * 0.5f;

    // Half the wedge's angle: a fixed share of the circle, widened on small knobs so the wedge
    // keeps at least about 1.2 px of chord.
    const auto w0 = 0.0288f * r;
    // Example: side 60 gives r 30 and w0 0.864, so h widens to 0.048 × 1.2 / 0.864 ≈ 0.067
    // radians.
    const auto h = w0 >= 1.2f ? 0.048f : 0.048f * 1.2f / w0;
    // JUCE pie angles run clockwise from twelve o'clock, so position 0 is −132°, 0.5 points
    // straight up and 1 is +132°.
    const auto a = juce::MathConstants<float>::twoPi * (position * 264.0f - 132.0f) / 360.0f;

    juce::Path wedge;
    wedge.addPieSegment (x0, 0.0f, side, side, a - h, a + h, 0.866f);

    g.setColour (juce::Colour (0x25000000));
    g.fillPath (wedge, juce::AffineTransform::translation (0.0f, shadowOffset));
    g.setColour (juce::Colours::white);
    g.fillPath (wedge);
}

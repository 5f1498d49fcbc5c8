#pragma once
// A BetterSlider bound to a parameter of a real processor and shown in a window, with a listener
// that does what the base editor does with a slider's events: drag start opens the host and undo
// gesture, each value goes to the processor's undo-aware setter, drag end closes the gesture.
// Every event is logged, so a test sees each value that would reach the processor.
#include "framework/core/parameters/DiscreteParameter.h"
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestProcessor.h"
#include "framework/editor/widgets/BetterSlider.h"
#include "gui/support/GuiTest.h"

#include <memory>
#include <vector>

namespace kestrum::test
{
/** The rig's parameters: plain 0..100 % (normalised = value / 100) with snap points 25, 50, 75
    unless said otherwise. */
enum RigParameter
{
    level,     // default 30
    inverted,  // inverted scale, default 30
    choice,    // five choices: an interval of 0.25
    narrow,    // shown over 40..80 only, reset default 10
    numRigParameters
};

inline std::unique_ptr<ParamManager> makeRigParameters()
{
    auto m = std::make_unique<ParamManager> (numRigParameters);
    m->setParameter (level, new Parameter ("level", "Level", "%", 1, {}, 0, 0.0, 100.0, 30.0));
    m->setParameter (inverted, new Parameter ("inverted", "Inverted", "%", 1, {}, Parameter::flagInverted, 0.0, 100.0, 30.0));
    m->setParameter (choice, new DiscreteParameter ("choice", "Choice", "", 0, 4, 0, "A|B|C|D|E", 0));
    m->setParameter (narrow, new Parameter ("narrow", "Narrow", "%", 1, {}, 0, 0.0, 100.0, 50.0));
    m->completeSetup();
    testset::fillSlots (*m);
    for (auto index : { level, inverted, narrow })
        m->getParameter (index).setSnapValuesFromString ("25,50,75");
    m->getParameter (narrow).setDisplayRange (1, 40.0, 80.0, 10.0);
    return m;
}

struct SliderRig : juce::Slider::Listener
{
    /** Pixels of vertical drag for the whole range: one pixel moves the value by 0.005. */
    static constexpr int fullDragPixels = 200;

    explicit SliderRig (int parameterIndex, juce::Slider::SliderStyle style = juce::Slider::RotaryVerticalDrag)
        : index (parameterIndex)
    {
        slider.setSliderStyle (style);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
        slider.setSize (style == juce::Slider::LinearHorizontal ? 300 : 120, 140);
        // The base editor's linear mode: no velocity, and no key swaps the mode.
        slider.setVelocityBasedMode (false);
        slider.setVelocityModeParameters (1.0, 1, 0.02, false, juce::ModifierKeys::ctrlAltCommandModifiers);
        slider.setMouseDragSensitivity (fullDragPixels);
        slider.addListener (this);
        slider.attachParameter (&parameter(), index);
        window = std::make_unique<TestWindow> (slider);
    }

    ~SliderRig() override { slider.removeListener (this); }

    Parameter& parameter() { return processor.parameter (index); }

    /** Sets the parameter and shows it, as the editor's tick does. */
    void setNormalised (float n)
    {
        parameter().setNormalisedValue (n, true, Parameter::dirtyValueChange);
        slider.setValue (slider.snapValue (parameter().getNormalisedValue(), juce::Slider::notDragging),
                         juce::dontSendNotification);
        clearLog();
    }

    juce::Point<int> knobCentre() const { return { slider.getWidth() / 2, 60 }; }

    void sliderDragStarted (juce::Slider*) override
    {
        log.push_back ("start");
        processor.beginParameterChangeGesture (index);
        processor.paramController.beginParameterGesture (index);
    }

    void sliderValueChanged (juce::Slider* s) override
    {
        log.push_back ("value");
        values.push_back ((float) s->getValue());
        processor.setParameterFromEditor (index, (float) s->getValue());
    }

    void sliderDragEnded (juce::Slider*) override
    {
        log.push_back ("end");
        processor.paramController.endParameterGesture (index);
        processor.endParameterChangeGesture (index);
    }

    void clearLog()
    {
        log.clear();
        values.clear();
    }

    TempHome home;
    TestProcessor processor { makeRigParameters() };
    int index;
    BetterSlider slider { "slider" };
    std::vector<juce::String> log;
    std::vector<float> values;
    std::unique_ptr<TestWindow> window;
};
} // namespace kestrum::test

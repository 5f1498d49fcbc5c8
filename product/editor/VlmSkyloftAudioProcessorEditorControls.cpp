// The product window's controls: the table that names each control's parameter, kind, caption,
// help and dimming, and what it drives: building the controls, showing their parameters on them,
// writing the user's changes back, dimming them and letting go of their look-and-feels.
#include "product/editor/VlmSkyloftAudioProcessorEditor.h"

#include "framework/editor/help/DynamicHelpTip.h"
#include "framework/lookandfeel/ColourPalette.h"
#include "framework/text/TextOfBytes.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"

namespace
{
const juce::Colour translucentGrey (0x99404040);
constexpr float dimmedAlpha = 0.3f;

// The off fill is a fixed grey darkened to 51% brightness, so only the "on" fill carries the
// control kind's colour. The off text is that colour fully desaturated, at 60% brightness and 90%
// of its alpha.
void styleButton (juce::TextButton& button, juce::Colour colour)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff80848a).withMultipliedBrightness (0.51f));
    button.setColour (juce::TextButton::buttonOnColourId, colour);
    button.setColour (juce::TextButton::textColourOnId, colourPalette::white);
    button.setColour (juce::TextButton::textColourOffId,
                      colour.withMultipliedSaturation (0.0f).withMultipliedBrightness (0.6f).withMultipliedAlpha (0.9f));
}

// The outline takes the colour at alpha 0xbf and the level arc at 0x7f. levelColour is a plain
// field rather than a colour id, so the knob is repainted by hand, and only when the level colour
// actually differs.
void styleSlider (RotaryVUSlider& knob, juce::Colour colour)
{
    knob.setColour (juce::Slider::rotarySliderFillColourId, colourPalette::white);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, colour.withAlpha ((juce::uint8) 0xbf));
    knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    const auto level = colour.withAlpha ((juce::uint8) 0x7f);
    if (knob.levelColour != level)
    {
        knob.levelColour = level;
        knob.repaint();
    }
}
} // namespace

//==============================================================================
std::vector<VlmSkyloftAudioProcessorEditor::Control> VlmSkyloftAudioProcessorEditor::makeControls()
{
    using namespace ProductParams;
    using Kind = ControlKind;
    using Tip = DynamicHelpTip;
    using Dim = Dimming;
    // Rows with noParameter are skipped when mirroring and writing back. A switch button with
    // noParameter does not toggle: the trim button acts as a plain click button.
    constexpr auto none = noParameter;
    // The ERB and Q knobs share a place and show one at a time: the ERB knob's help region
    // serves both.
    return {
        // component         parameter        kind                   caption      help key       tip side    dimming
        { widebandButton,    modulationParam, Kind::bandButton,      "Wb",        "modulation",  Tip::below, Dim::bypassed },
        { freqKnob,          freq,            Kind::knob,            "Freq",      "frequency",   Tip::above, Dim::bypassed },
        { erbKnob,           bw,              Kind::knob,            "ERB",       "q",           Tip::above, Dim::bypassed },
        { qKnob,             shelfQ,          Kind::knob,            "Q",         nullptr,       Tip::above, Dim::bypassed },
        { shapeBox,          shape,           Kind::plotSelector,    "",          "shape",       Tip::below, Dim::bypassed },
        { rangeKnob,         range,           Kind::knob,            "Range",     "range",       Tip::above, Dim::bypassed },
        { outputGainLabel,   none,            Kind::caption,         "Out Gain",  nullptr,       Tip::right, Dim::bypassed },
        { outputGainSlider,  outputGain,      Kind::gainBar,         "Gain",      "outputGain",  Tip::right, Dim::bypassed },
        { speedKnob,         timing,          Kind::knob,            "Speed",     "speed",       Tip::above, Dim::bypassed },
        { evenButton,        even,            Kind::bandButton,      "x\xc2\xb2", "even",        Tip::left,  Dim::bypassed },
        { oddButton,         odd,             Kind::bandButton,      "x\xc2\xb3", "odd",         Tip::right, Dim::bypassed },
        { trimButton,        none,            Kind::switchButton,    "T",         "trim",        Tip::right, Dim::never },
        { bypassButton,      bypass,          Kind::switchButton,    "Bypass",    "bypass",      Tip::right, Dim::disabled },
        { deltaButton,       delta,           Kind::switchButton,    "Delta",     "delta",       Tip::right, Dim::never },
        { soloButton,        solo,            Kind::switchButton,    "Solo",      "solo",        Tip::right, Dim::never },
        { analyzerInButton,  analyserIn,      Kind::toolbarSwitch,   "In",        "analyzerIn",  Tip::below, Dim::bypassed },
        { analyzerOutButton, analyserOut,     Kind::toolbarSwitch,   "Out",       "analyzerOut", Tip::below, Dim::bypassed },
        { sidechainBox,      sidechain,       Kind::toolbarSelector, " SC",       "sc",          Tip::below, Dim::bypassedOrNoSidechain },
        { qualityBox,        precision,       Kind::toolbarSelector, "",          "quality",     Tip::below, Dim::bypassed },
        { channelModeBox,    stereoMode,      Kind::toolbarSelector, "",          "channelMode", Tip::below, Dim::bypassedOrMonoBus },
    };
}

// Only these two kinds are placed on the editor itself. Every other kind lives on the display's
// plot.
bool VlmSkyloftAudioProcessorEditor::sitsOnToolbar (ControlKind kind)
{
    return kind == ControlKind::toolbarSwitch || kind == ControlKind::toolbarSelector;
}

//==============================================================================
Parameter& VlmSkyloftAudioProcessorEditor::parameterAt (int index) const
{
    // Any index outside 0 to getNumParameters()-1 yields invalidParameter instead of reaching
    // getParameter. Callers therefore always get a usable reference, even for noParameter rows.
    auto& params = *controller->params;
    if (index < 0 || index >= params.getNumParameters())
        return invalidParameter;
    return params.getParameter (index);
}

// Each kind casts the component to a reference type, so a table row whose component does not match
// its kind throws std::bad_cast here. Toolbar kinds are parented to the editor; all other kinds
// are parented to the plot.
void VlmSkyloftAudioProcessorEditor::setUpControl (const Control& control)
{
    auto& plot = display.getPlot();
    const auto caption = textOfBytes (control.caption);
    switch (control.kind)
    {
        case ControlKind::knob:
            setUpKnob (dynamic_cast<RotaryVUSlider2&> (control.component), control.parameter, caption);
            break;

        case ControlKind::gainBar:
        {
            auto& bar = dynamic_cast<BetterSlider&> (control.component);
            bar.setLookAndFeel (&lookAndFeelCustom);
            bar.setName (caption);
            bar.setSliderStyle (juce::Slider::LinearBarVertical);
            bar.setColour (juce::Label::textColourId, colourPalette::white);
            bar.setColour (juce::Slider::textBoxBackgroundColourId, translucentGrey);
            bar.addListener (this);
            auto& parameter = parameterAt (control.parameter);
            // The ruler marker sits at the default value's normalised position. For example, a
            // default halfway through the range puts the marker at 0.5.
            bar.ruler.markerValue = parameter.convertTo0to1 (parameter.getDefault());
            bar.attachParameter (&parameter, control.parameter);
            plot.addAndMakeVisible (bar);
            sliders.add (&bar);
            break;
        }

        case ControlKind::caption:
        {
            auto& label = dynamic_cast<juce::Label&> (control.component);
            label.setLookAndFeel (&lookAndFeelCustom);
            label.setText (caption, juce::dontSendNotification);
            label.setJustificationType (juce::Justification::centredTop);
            // The static caption is cached as an image, so repaints of the plot do not re-render
            // its text.
            label.setBufferedToImage (true);
            label.setColour (juce::Label::textColourId, colourPalette::whiteMuted.withAlpha ((juce::uint8) 0xcc));
            plot.addAndMakeVisible (label);
            break;
        }

        case ControlKind::bandButton:
            // Band buttons always toggle.
            setUpButton (dynamic_cast<juce::TextButton&> (control.component), caption, colourPalette::lightOrange, true, plot);
            break;

        case ControlKind::switchButton:
            // A switch toggles only when it has a parameter to hold its state.
            setUpButton (dynamic_cast<juce::TextButton&> (control.component), caption, colourPalette::lightBlue,
                         control.parameter != noParameter, plot);
            break;

        case ControlKind::toolbarSwitch:
            setUpButton (dynamic_cast<juce::TextButton&> (control.component), caption, colourPalette::lightBlue, true, *this);
            break;

        case ControlKind::plotSelector:
        {
            auto& box = dynamic_cast<ComboSlider&> (control.component);
            box.setLookAndFeel (&lookAndFeelCustom);
            fillItems (box, control.parameter, caption);
            box.addListener (this);
            box.setColour (juce::ComboBox::backgroundColourId, translucentGrey);
            plot.addAndMakeVisible (box);
            break;
        }

        case ControlKind::toolbarSelector:
        {
            auto& box = dynamic_cast<ComboSlider&> (control.component);
            box.setLookAndFeel (&toolbarLookAndFeel);
            // Toolbar selectors never take keyboard focus, even when clicked, so keys such as
            // Escape still reach the editor.
            box.setWantsKeyboardFocus (false);
            box.setMouseClickGrabsKeyboardFocus (false);
            box.setJustificationType (juce::Justification::centred);
            fillItems (box, control.parameter, caption);
            box.addListener (this);
            addAndMakeVisible (box);
            break;
        }
    }
}

// Knobs share one setup path: orange styling, a 0.55 ring width, and the editor registered as
// listener before the parameter is attached.
void VlmSkyloftAudioProcessorEditor::setUpKnob (RotaryVUSlider2& knob, int index, const juce::String& name)
{
    knob.setLookAndFeel (&lookAndFeelCustom);
    knob.setName (name);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    styleSlider (knob, colourPalette::lightOrange);
    knob.ringWidth = 0.55f;
    knob.repaint();
    knob.addListener (this);
    auto& parameter = parameterAt (index);
    const auto mark = parameter.convertTo0to1 (parameter.getDefault());
    // The ruler is repainted only when the default's marker actually moves.
    if (knob.ruler.markerValue != mark)
    {
        knob.ruler.markerValue = mark;
        knob.ruler.repaint();
    }
    knob.attachParameter (&parameter, index);
    display.getPlot().addAndMakeVisible (knob);
    sliders.add (&knob);
}

void VlmSkyloftAudioProcessorEditor::setUpButton (juce::TextButton& button, const juce::String& text, juce::Colour colour,
                                                   bool toggles, juce::Component& parent)
{
    button.setLookAndFeel (&lookAndFeelCustom);
    button.setWantsKeyboardFocus (false);
    button.setClickingTogglesState (toggles);
    button.addListener (this);
    button.setButtonText (text);
    styleButton (button, colour);
    parent.addAndMakeVisible (button);
}

// Item ids are value + 1 because a ComboBox reserves id 0 for "nothing selected". The bounds are
// rounded to the nearest integer, so a maximum of 2.0 gives values 0, 1 and 2 with ids 1, 2 and 3,
// each text followed by the suffix.
void VlmSkyloftAudioProcessorEditor::fillItems (ComboSlider& box, int index, const juce::String& suffix)
{
    auto& parameter = parameterAt (index);
    const auto lo = (int) std::floor (parameter.getMinimum() + 0.5);
    const auto hi = (int) std::floor (parameter.getMaximum() + 0.5);
    for (int v = lo; v <= hi; ++v)
        box.addItem (parameter.getText (v) + suffix, v + 1);
    // The first id is selected silently. The real value arrives with the next
    // mirrorParametersOnControls call.
    box.setSelectedId (1, juce::dontSendNotification);
}

//==============================================================================
std::bitset<ProductParams::count> VlmSkyloftAudioProcessorEditor::mirrorParametersOnControls()
{
    // One bit per parameter index, set only for parameters pushed onto a control during this call.
    // Callers use these bits to update whatever depends on those controls.
    std::bitset<ProductParams::count> shown;
    for (const auto& control : controls)
    {
        if (control.parameter == noParameter)
            continue;
        auto& parameter = parameterAt (control.parameter);
        // Testing clears the editor's dirty bit, so each change is shown once. Parameters that
        // have not changed cost no control update.
        if (! parameter.testAndClearDirty (Parameter::dirtyEditor))
            continue;

        // The order of the checks decides how a component is read. Sliders get the normalised
        // value passed through snapValue. Because every setter uses dontSendNotification, no
        // listener fires and no write-back loop starts.
        if (auto* slider = dynamic_cast<BetterSlider*> (&control.component))
            slider->setValue (slider->snapValue ((double) parameter.getNormalisedValue(), juce::Slider::notDragging),
                              juce::dontSendNotification);
        else if (auto* button = dynamic_cast<juce::Button*> (&control.component))
            button->setToggleState (parameter.getBoolValue(), juce::dontSendNotification);
        else if (auto* box = dynamic_cast<juce::ComboBox*> (&control.component))
            box->setSelectedId (parameter.getIntValue() + 1, juce::dontSendNotification);
        shown.set ((size_t) control.parameter);
    }
    return shown;
}

// Only buttons and combo boxes are written back here: a toggle becomes 1 or 0. A box's id minus
// one is turned back into a value and normalised; for example, id 3 gives value 2, which is passed
// through convertTo0to1.
void VlmSkyloftAudioProcessorEditor::writeParameterOf (juce::Component& component)
{
    for (const auto& control : controls)
    {
        if (&control.component != &component || control.parameter == noParameter)
            continue;
        if (auto* button = dynamic_cast<juce::Button*> (&component))
            productProcessor.setParameterFromEditor (control.parameter, button->getToggleState() ? 1.0f : 0.0f);
        else if (auto* box = dynamic_cast<juce::ComboBox*> (&component))
            productProcessor.setParameterFromEditor (control.parameter,
                                                     parameterAt (control.parameter).convertTo0to1 (box->getSelectedId() - 1));
    }
}

void VlmSkyloftAudioProcessorEditor::updateComponentStates()
{
    // Either the plugin's own bypass parameter or the host's bypass dims the controls.
    const bool bypassed = parameterAt (ProductParams::bypass).getBoolValue() || hostBypassed;

    // isEnabled is false too when a parent is disabled; setAlpha acts only on a change.
    const auto dimWhen = [] (juce::Component& c, bool dim) { c.setAlpha (dim || ! c.isEnabled() ? dimmedAlpha : 1.0f); };
    for (const auto& control : controls)
    {
        switch (control.dimming)
        {
            // These controls keep whatever alpha they already have.
            case Dimming::never: break;
            // These controls are dimmed only while they, or a parent, are disabled.
            case Dimming::disabled: dimWhen (control.component, false); break;
            case Dimming::bypassed: dimWhen (control.component, bypassed); break;
            case Dimming::bypassedOrMonoBus: dimWhen (control.component, bypassed || mainBusIsMono); break;
            case Dimming::bypassedOrNoSidechain: dimWhen (control.component, bypassed || ! sidechainAvailable); break;
        }
    }

    // The display follows the bypass state alone, not the bus or sidechain conditions.
    display.setDimmed (bypassed);
}

// Each component drops its look-and-feel pointer, so none is left referring to a look-and-feel
// after it is destroyed. The fullscreen button is not in the table, so it is released on its own.
void VlmSkyloftAudioProcessorEditor::releaseLookAndFeels()
{
    fullscreenButton.setLookAndFeel (nullptr);
    for (const auto& control : controls)
        control.component.setLookAndFeel (nullptr);
}

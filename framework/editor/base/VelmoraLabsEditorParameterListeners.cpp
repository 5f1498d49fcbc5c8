// How the editor's parameter sliders and its presets box act on the processor.
#include "framework/editor/base/VelmoraLabsEditor.h"

namespace
{
/** The parameter a slider is bound to; -1 for any slider that is not a bound BetterSlider. */
int boundParameter (juce::Slider* slider)
{
    const auto* bound = dynamic_cast<BetterSlider*> (slider);
    return bound != nullptr ? bound->parameterIndex : -1;
}
} // namespace

void VelmoraLabsEditor::sliderValueChanged (juce::Slider* slider)
{
    const int index = boundParameter (slider);
    if (index >= 0)
        getVelmoraLabsProcessor().setParameterFromEditor (index, (float) slider->getValue());
}

// The host's gesture brackets the undo bookkeeping: one record for the whole drag, none when
// the drag ends where it began.
void VelmoraLabsEditor::sliderDragStarted (juce::Slider* slider)
{
    const int index = boundParameter (slider);
    if (index < 0)
        return;
    getVelmoraLabsProcessor().beginParameterChangeGesture (index);
    controller->beginParameterGesture (index);
}

void VelmoraLabsEditor::sliderDragEnded (juce::Slider* slider)
{
    const int index = boundParameter (slider);
    if (index < 0)
        return;
    controller->endParameterGesture (index);
    getVelmoraLabsProcessor().endParameterChangeGesture (index);
}

void VelmoraLabsEditor::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &presetComboBox)
        return;

    const int id = presetComboBox.getSelectedId();
    if (id == 0)
        return;

    controller->selectPreset (id - 1);
    auto& processor = getVelmoraLabsProcessor();
    processor.notifyHostOfParameterChanges();
    processor.updateHostDisplayIfIdle();
}

// The base editor's interface scale and the drag behaviour of its parameter sliders.
#include "framework/editor/base/VelmoraLabsEditor.h"

#include "framework/editor/widgets/SliderDragSettings.h"

namespace
{
// Only the three steps exist.
float snappedScale (float requested) { return (requested == 1.25f || requested == 1.5f) ? requested : 1.0f; }
} // namespace

// The height is truncated, not rounded: with a height at one of 28, 1.25 gives 35, 1.5 gives 42,
// and a request of 2.0 snaps to 1.0 and gives 28.
void VelmoraLabsEditor::snapScale (float requested, int toolbarHeightAtOne)
{
    scale = snappedScale (requested);
    toolbarHeight = (juce::int32) ((float) toolbarHeightAtOne * scale);
}

void VelmoraLabsEditor::setScale (float newScale)
{
    // 28 is the toolbar height at scale 1.
    snapScale (newScale, 28);
    applyScaleToComponents();

    // The same size still lays the editor out again.
    const int width = scaled ((float) contentWidth);
    const int height = scaled ((float) contentHeight) + toolbarHeight;
    // JUCE's setSize does not call resized when the size is unchanged, hence the direct call in
    // that case.
    if (getWidth() == width && getHeight() == height)
        resized();
    else
        setSize (width, height);

    storeAndShareScale();
    repaint();
}

void VelmoraLabsEditor::storeAndShareScale()
{
    // Written only when the file holds another scale: opening the editor on the stored one
    // ("1.0" or "1.00" alike) rewrites nothing.
    juce::String stored;
    // The stored string is snapped before it is compared. "1.00" and "1.0" both parse to 1.0 and
    // match scale 1.0, and an unsupported stored value such as "2" also snaps to 1.0, so nothing
    // is written.
    const bool same = controller->getSettingsValue ("ui_scale", "scale", {}, stored) && stored.isNotEmpty()
                      && snappedScale (parseStoredScale (stored)) == scale;
    if (! same)
        controller->setSettingsValue ("ui_scale", "scale", juce::String (scale, 2));

    if (helpOverlay != nullptr)
        helpOverlay->setScale (scale);
    if (infoBanner != nullptr)
        infoBanner->setScale (scale);

    if (dialogWindow != nullptr)
    {
        dialogWindow->setScale (scale);
        // The content is rescaled only while its window exists.
        if (dialogContent != nullptr)
            dialogContent->setScale (scale);
    }
}

void VelmoraLabsEditor::applyScaleToComponents()
{
    // All six look-and-feels get the new scale each time, whether or not it changed.
    for (juce::ScalableLookAndFeel* look : { (juce::ScalableLookAndFeel*) &toolbarLookAndFeel,
                                             (juce::ScalableLookAndFeel*) &toolbarABLookAndFeel,
                                             (juce::ScalableLookAndFeel*) &toolbarBALookAndFeel,
                                             (juce::ScalableLookAndFeel*) &toolbarSymbolLookAndFeel,
                                             (juce::ScalableLookAndFeel*) &overlayLookAndFeel,
                                             (juce::ScalableLookAndFeel*) &contextMenuLookAndFeel })
        look->scale = scale;

    for (auto* slider : sliders)
    {
        // Sliders already at this scale are skipped, so refreshScale lays none of them out again.
        // A ruler is laid out before its slider.
        if (slider->scale == scale)
            continue;
        slider->scale = scale;
        if (slider->ruler.scale != scale)
        {
            slider->ruler.scale = scale;
            slider->ruler.resized();
        }
        slider->resized();
    }
}

void VelmoraLabsEditor::refreshScale()
{
    // Reapplies the current scale: the layout runs again, and the stored value is checked against
    // it.
    setScale (scale);
}

void VelmoraLabsEditor::setSliderMode (int sliderMode, int sensitivity, int stepMode)
{
    const auto settings = SliderDragSettings::from (sliderMode, sensitivity, stepMode);
    for (auto* slider : sliders)
    {
        slider->setVelocityBasedMode (settings.velocityMode);
        slider->setMouseDragSensitivity (settings.dragDistance);
        // The same settings go to every slider. false here keeps the Ctrl, Alt and Command keys
        // from swapping between the drag modes.
        slider->setVelocityModeParameters (settings.velocitySensitivity, settings.velocityThreshold,
                                           settings.velocityOffset, false, juce::ModifierKeys::ctrlAltCommandModifiers);
        slider->steppedMode = settings.steppedMode;
    }
}

void VelmoraLabsEditor::setSliderTextBoxesReadOnly()
{
    // The slider refreshes its look only when the style changes.
    for (auto* slider : sliders)
        slider->setTextBoxStyle (slider->getTextBoxPosition(), true, slider->getTextBoxWidth(), slider->getTextBoxHeight());
}

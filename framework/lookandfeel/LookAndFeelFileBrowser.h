#pragma once
// The in-process file browser in the dialogs' look: the overlay's title bar, buttons and fonts, with
// dark text on the light boxes (the path, the file name, the list) and room for the "file:" label
// and the path's first character inside the browser's own bounds. Names in the list and the path
// are drawn as every name on screen is shown (shownText): none drives the screen or passes for
// another.
#include "framework/lookandfeel/LookAndFeelOverlay.h"

class LookAndFeelFileBrowser : public LookAndFeelOverlay
{
public:
    LookAndFeelFileBrowser();

    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent* list,
                                     juce::FilePreviewComponent* preview, juce::ComboBox* pathBox, juce::TextEditor* nameBox,
                                     juce::Button* goUpButton) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    /** A white box with a grey frame and the arrow of its list. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    /** Plain text, no frame, shown as names are: the "file:" label and the path. */
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                             bool isDirectory, bool isItemSelected, int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};

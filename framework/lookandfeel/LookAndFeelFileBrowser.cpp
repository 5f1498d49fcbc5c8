/*
 * Dresses JUCE's file browser in the dialog look. The constructor sets the colour id of each part
 * the browser shows (path box, name box, list, editors, labels, buttons, scroll bar) from a small
 * palette. layoutFileBrowserComponent puts the path box and go-up button in a top row and the name
 * box in a bottom row, with the list and any preview between them. The overrides for combo box,
 * label, row and editor painting make the path box a flat framed box. Labels and file names are
 * passed through shownText before drawing; everything else is inherited from LookAndFeelOverlay.
 */
#include "framework/lookandfeel/LookAndFeelFileBrowser.h"

#include "framework/text/ShownText.h"

namespace
{
// ARGB values used by the colour table below; selected is the highlight for both the list and the
// editors.
constexpr juce::uint32 text = 0xff111111, box = 0xffffffff, list = 0xffffffff, selected = 0xffc8d8f0, frame = 0xff9a9a9a,
                       focusedFrame = 0xff606060;
} // namespace

LookAndFeelFileBrowser::LookAndFeelFileBrowser()
{
    // Pairs of colour id and ARGB value, each id listed once. The label background and outline are
    // fully transparent, so drawLabel's fill leaves the browser behind it showing.
    const std::pair<int, juce::uint32> colours[] = {
        { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, box },
        { juce::FileBrowserComponent::currentPathBoxTextColourId, text },
        { juce::FileBrowserComponent::currentPathBoxArrowColourId, text },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId, box },
        { juce::FileBrowserComponent::filenameBoxTextColourId, text },
        { juce::DirectoryContentsDisplayComponent::textColourId, text },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, selected },
        { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, text },
        { juce::ListBox::backgroundColourId, list },
        { juce::ListBox::outlineColourId, frame },
        { juce::TextEditor::textColourId, text },
        { juce::TextEditor::backgroundColourId, box },
        { juce::TextEditor::highlightColourId, selected },
        { juce::TextEditor::highlightedTextColourId, text },
        { juce::TextEditor::outlineColourId, frame },
        { juce::TextEditor::focusedOutlineColourId, focusedFrame },
        { juce::CaretComponent::caretColourId, text },
        { juce::Label::textColourId, text },
        { juce::Label::textWhenEditingColourId, text },
        { juce::ComboBox::textColourId, text },
        { juce::ComboBox::backgroundColourId, box },
        { juce::ComboBox::outlineColourId, frame },
        { juce::Label::backgroundColourId, 0x00000000 },
        { juce::Label::outlineColourId, 0x00000000 },
        { juce::ComboBox::arrowColourId, text },
        { juce::TextButton::textColourOffId, text },
        { juce::TextButton::textColourOnId, text },
        { juce::ScrollBar::thumbColourId, 0xaa222222 },
        { juce::ResizableWindow::backgroundColourId, 0xffeeeeee },
    };
    for (const auto& [id, colour] : colours)
        setColour (id, juce::Colour (colour));
}

// Worked example for a 400 x 300 browser: the top row is y 0 to 24, with the go-up button at x 360
// to 400 and the path box at x 0 to 354. The name row is y 276 to 300, with the name box at x 50
// to 400. The list gets y 30 to 270, minus a right-hand third of 133 px when there is a preview.
void LookAndFeelFileBrowser::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                         juce::DirectoryContentsDisplayComponent* list, juce::FilePreviewComponent* preview,
                                                         juce::ComboBox* pathBox, juce::TextEditor* nameBox, juce::Button* goUpButton)
{
    constexpr int rowHeight = 24, gap = 6, upWidth = 40;
    auto area = browser.getLocalBounds();

    auto top = area.removeFromTop (rowHeight);
    goUpButton->setBounds (top.removeFromRight (upWidth));
    top.removeFromRight (gap);
    pathBox->setBounds (top);
    area.removeFromTop (gap);

    // The name box's label sits to its left, inside the browser: room for "file:" in the font it uses.
    auto bottom = area.removeFromBottom (rowHeight);
    area.removeFromBottom (gap);
    constexpr int labelWidth = 50;
    bottom.removeFromLeft (labelWidth);
    nameBox->setBounds (bottom);

    // Without a preview, the list takes the whole middle area.
    if (preview != nullptr)
        preview->setBounds (area.removeFromRight (area.getWidth() / 3));
    // The display component is an interface rather than a Component, so it must be cast before it
    // can be placed.
    if (auto* listComponent = dynamic_cast<juce::Component*> (list))
        listComponent->setBounds (area);
}

// For a 200 x 24 box, the label sits at (4, 1) and is 172 wide and 22 high. jmax stops a very
// narrow box from giving a negative width. A minimum horizontal scale of 1 stops the path being
// squeezed sideways, because drawLabel passes that value to drawFittedText.
void LookAndFeelFileBrowser::positionComboBoxText (juce::ComboBox& comboBox, juce::Label& label)
{
    // The path's first character clear of the box's rounded edge, the arrow's room on the right.
    const auto height = comboBox.getHeight();
    label.setBounds (4, 1, juce::jmax (0, comboBox.getWidth() - height - 4), height - 2);
    label.setFont (getComboBoxFont (comboBox));
    label.setMinimumHorizontalScale (1.0f);
}

// Draws a flat box instead of Overlay's bevelled button shape. The frame takes the focused-outline
// colour whenever the box or a child of it, such as its label while edited, has focus.
void LookAndFeelFileBrowser::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& comboBox)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (comboBox.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (bounds);
    g.setColour (comboBox.findColour (comboBox.hasKeyboardFocus (true) ? (int) juce::TextEditor::focusedOutlineColourId
                                                                       : (int) juce::ComboBox::outlineColourId));
    g.drawRect (bounds, 1.0f);

    // The arrow of the list, in the square at the right.
    const auto arrow = juce::Rectangle<float> ((float) (width - height), 0.0f, (float) height, (float) height).reduced ((float) height * 0.3f);
    juce::Path path;
    // With a 24-high box, the arrow's square is reduced by 7.2 on each side to 9.6 x 9.6. The
    // triangle's flat edge is 2.4 below the square's top and its point is 1.44 above the bottom,
    // so it points down.
    path.addTriangle (arrow.getX(), arrow.getY() + arrow.getHeight() * 0.25f, arrow.getRight(), arrow.getY() + arrow.getHeight() * 0.25f,
                      arrow.getCentreX(), arrow.getBottom() - arrow.getHeight() * 0.15f);
    g.setColour (comboBox.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (comboBox.isEnabled() ? 1.0f : 0.4f));
    g.fillPath (path);
}

void LookAndFeelFileBrowser::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // While the label is being edited, its text editor draws the text, so only the fill is painted
    // here.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    if (label.isBeingEdited())
        return;
    const auto font = getLabelFont (label);
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
    g.setFont (font);
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    // Draws a single line inside the label's border, using the label's own minimum horizontal
    // scale.
    g.drawFittedText (shownText (label.getText()).text(), area, label.getJustificationType(), 1, label.getMinimumHorizontalScale());
}

void LookAndFeelFileBrowser::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file,
                                                 const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription,
                                                 const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                                                 int itemIndex, juce::DirectoryContentsDisplayComponent& list)
{
    // Calls LookAndFeel_V2's row painter by name and changes only the file name, which goes
    // through shownText.
    LookAndFeel_V2::drawFileBrowserRow (g, width, height, file, shownText (filename).text(), icon, fileSizeDescription,
                                        fileTimeDescription, isDirectory, isItemSelected, itemIndex, list);
}

void LookAndFeelFileBrowser::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Uses V2's fill, which paints the editor's own background colour, so the name box takes the
    // box colour set in the constructor instead of Overlay's fixed grey.
    LookAndFeel_V2::fillTextEditorBackground (g, width, height, editor);
}

void LookAndFeelFileBrowser::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Unlike Overlay's outline, this draws no bevel, and focus changes the frame colour even when
    // the editor is read-only.
    if (! editor.isEnabled())
        return;
    g.setColour (editor.findColour (editor.hasKeyboardFocus (true) ? juce::TextEditor::focusedOutlineColourId
                                                                   : juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

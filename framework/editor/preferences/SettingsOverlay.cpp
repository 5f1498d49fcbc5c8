/*
 * Builds the preferences window: a column of tab buttons on the left, and one page area that holds
 * whichever of the eight pages is shown. The constructor fills each page with controls on the
 * member look-and-feels, reopens the page shown last and posts the settings folder check. Clicks
 * and slider moves become settingsMessages action messages for the editor, or they open links, run
 * local data operations or store AAX options. resized lays out every page at the current scale,
 * and refreshUpdateStatus and the lookup callbacks keep the update text and marker in line with
 * the editor.
 */
#include "framework/editor/preferences/SettingsOverlay.h"

#include "framework/core/ProductIdentity.h"
#include "framework/core/aax/AaxOptions.h"
#include "framework/core/presets/ParamController.h"
#include "framework/display/Logo.h"
#include "framework/editor/preferences/PreferencesLinks.h"
#include "framework/editor/preferences/SettingsFolderCheck.h"
#include "framework/editor/preferences/SettingsMessages.h"
#include "framework/editor/preferences/UserPrompts.h"
#include "framework/editor/update/UpdateLookup.h"
#include "framework/editor/update/UpdateStatusText.h"
#include "framework/lookandfeel/FontCollection.h"
#include "platform/mac/DesktopLauncher.h"

// Indexed by page number, the same index that tabButtons and pages use, so this order fixes the
// numbering: 3 is "AAX Config" and 5 is "Updates".
const juce::String settingsTabTitles[8] { "Sliders", "Graphics", "Processing", "AAX Config",
                                          "Local Data", "Updates", "Help", "About" };

// Static, so it is shared by every instance and outlives the window: the next window reopens on
// the page the last one showed.
int SettingsOverlay::lastSettingsPage = 0;

namespace
{
// resized lays out the AAX page's heading only for this wrapperType; aaxConfigPage is the index of
// "AAX Config" in settingsTabTitles.
constexpr int aaxWrapperType = 6;
constexpr int aaxConfigPage = 3;
// Tabs in the order the column shows them; the "AAX Config" tab has no place in it.
constexpr int tabColumn[] = { 0, 1, 2, 4, 5, 6, 7 };

// No border, so the heading text starts at the page's left edge; dontSendNotification keeps label
// listeners quiet during setup.
void setUpHeading (juce::Label& label, juce::LookAndFeel& lf, const juce::String& text)
{
    label.setLookAndFeel (&lf);
    label.setBorderSize ({ 0, 0, 0, 0 });
    label.setText (text, juce::dontSendNotification);
}

// Read-only, word-wrapped and without a caret or indents, so the box reads as plain text. Boxes
// whose text fits their bounds pass hideScrollBars.
void setUpTextBox (juce::TextEditor& box, juce::LookAndFeel& lf, const juce::String& text, bool hideScrollBars = false)
{
    box.setLookAndFeel (&lf);
    box.setMultiLine (true, true);
    box.setReadOnly (true);
    box.setBorder ({ 0, 0, 0, 0 });
    box.setCaretVisible (false);
    box.setIndents (0, 0);
    if (hideScrollBars)
        box.setScrollbarsShown (false);
    box.setText (text, false);
}

// The page itself is passed as the listener, so every click lands in buttonClicked, which tells
// the buttons apart by address.
void setUpButton (juce::Button& button, juce::LookAndFeel& lf, const juce::String& text, juce::Button::Listener* listener)
{
    button.setLookAndFeel (&lf);
    button.setButtonText (text);
    button.addListener (listener);
}

// The button's text is a single glyph drawn by the given look-and-feel, so only the tooltip says
// what it does.
void setUpIconButton (juce::TextButton& button, juce::LookAndFeel& lf, juce::juce_wchar glyph, const juce::String& tooltip,
                      juce::Button::Listener* listener)
{
    setUpButton (button, lf, juce::String::charToString (glyph), listener);
    button.setTooltip (tooltip);
}

// Buttons sharing a group id switch one another off: group 1 holds the two drag modes and group 22
// holds the three scales.
void setUpRadioButton (juce::ToggleButton& button, juce::LookAndFeel& lf, const juce::String& text, int group,
                       juce::Button::Listener* listener)
{
    setUpButton (button, lf, text, listener);
    button.setRadioGroupId (group);
}

// Integer steps from 1 to maximum; double-clicking returns to doubleClickValue. For drag
// sensitivity that is 1 to 200 "%", reset to 100.
void setUpValueSlider (juce::Slider& slider, juce::LookAndFeel& lf, juce::Slider::Listener* listener, double maximum,
                       double doubleClickValue, const juce::String& suffix)
{
    slider.setLookAndFeel (&lf);
    slider.addListener (listener);
    slider.setSliderStyle (juce::Slider::LinearBarVertical);
    slider.setRange (1.0, maximum, 1.0);
    slider.setDoubleClickReturnValue (true, doubleClickValue);
    slider.setTextValueSuffix (suffix);
    slider.setColour (juce::Label::outlineColourId, juce::Colour (0xff444444u));
}
} // namespace

// editorToUse may be null. Then the update marker stays hidden, the lookup callbacks do nothing
// and the folder check's prompts have no owner component.
SettingsOverlay::SettingsOverlay (const juce::String& titleToUse, int wrapperTypeToUse, ParamController* controllerToUse,
                                  Editor* editorToUse)
    : WindowOverlay (titleToUse),
      editor (editorToUse),
      logoButton ({}, juce::Colour (0xff000000u), juce::Colour (0xff000000u), juce::Colour (0xff000000u)),
      wrapperType (wrapperTypeToUse),
      controller (controllerToUse)
{
    const auto& identity = productIdentity();

    // Page 0, "Sliders".
    setUpHeading (continuousDragLabel, lfButton, "Continuous Drag");
    // Both drag-mode buttons send the same sliderMode message; the editor reads which one is on.
    setUpRadioButton (linearButton, lfOverlay, "Linear", 1, this);
    linearButton.setTooltip ("Linear: Control movement proportional to mouse movement.");
    setUpRadioButton (velocityButton, lfOverlay, "Velocity", 1, this);
    velocityButton.setTooltip ("Velocity: Control movement depends on mouse speed.");
    setUpHeading (dragSensitivityLabel, lfButton, "Drag Sensitivity");
    setUpValueSlider (dragSensitivitySlider, lfOverlay, this, 200.0, 100.0, "%");
    dragSensitivitySlider.setTooltip ("Linear mode mouse sensivity.");
    setUpHeading (mouseConfigurationLabel, lfButton, "Mouse Configuration");
    // The invert checkbox and the mouse picture below it describe the same setting; buttonClicked
    // keeps them in opposite states.
    setUpButton (invertButtonsToggle, lfCheckbox, "Invert Left/Right Buttons", this);
    invertButtonsToggle.setClickingTogglesState (true);
    mouseButtonsToggle.setLookAndFeel (&lfOverlay);
    mouseButtonsToggle.addListener (this);
    mouseButtonsToggle.setClickingTogglesState (true);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &continuousDragLabel, &linearButton, &velocityButton,
                                                                        &dragSensitivityLabel, &dragSensitivitySlider,
                                                                        &mouseConfigurationLabel, &invertButtonsToggle,
                                                                        &mouseButtonsToggle })
        pages[0].addAndMakeVisible (c);

    // Page 1, "Graphics".
    setUpHeading (scaleLabel, lfButton, "User Interface Scale");
    setUpRadioButton (scale100Button, lfOverlay, "100%", 22, this);
    setUpRadioButton (scale125Button, lfOverlay, "125%", 22, this);
    setUpRadioButton (scale150Button, lfOverlay, "150%", 22, this);
    setUpHeading (framerateLabel, lfButton, "Framerate");
    // Shows 100 FPS and is disabled, so it only displays a value; sliderValueChanged ignores it.
    setUpValueSlider (framerateSlider, lfOverlay, this, 100.0, 25.0, " FPS");
    framerateSlider.setValue (100.0, juce::dontSendNotification);
    framerateSlider.setEnabled (false);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &scaleLabel, &scale100Button, &scale125Button,
                                                                        &scale150Button, &framerateLabel, &framerateSlider })
        pages[1].addAndMakeVisible (c);

    // Page 2, "Processing".
    setUpHeading (processingLabel, lfButton, "Processing");
    // Starts empty; nothing in this file fills it.
    setUpTextBox (processingInfoText, lfTextEditor, {});
    setUpButton (highestQualityToggle, lfCheckbox, "Highest quality rendering", this);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &processingLabel, &processingInfoText, &highestQualityToggle })
        pages[2].addAndMakeVisible (c);

    // Page 3, "AAX Config".
    setUpHeading (aaxLabel, lfButton, "AAX Configuration");
    setUpTextBox (aaxIntroText, lfTextEditor, "These settings are meant to troubleshoot AAX specific issues. Use only if advised to do so.");
    setUpTextBox (aaxStepText, lfTextEditor, "Enable compatibility with automations created by early AAX versions of this plugin.");
    setUpButton (oldStepModeToggle, lfCheckbox, "Force old step mode", this);
    setUpTextBox (aaxPluginIdText, lfTextEditor,
                  "Fix an AAX Plugin ID issue preventing Protools from identifying " + identity.name + " on recall.");
    setUpButton (legacyPluginIdToggle, lfCheckbox, "Force legacy plugin ID compatibility", this);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &aaxLabel, &aaxIntroText, &aaxStepText,
                                                                        &oldStepModeToggle, &aaxPluginIdText,
                                                                        &legacyPluginIdToggle })
        pages[3].addAndMakeVisible (c);

    // Page 6, "Help".
    setUpHeading (helpLabel, lfButton, "Documentation and Support");
    setUpButton (manualButton, lfCheckbox, "User manual", this);
    setUpButton (videoTutorialButton, lfCheckbox, "Official video tutorial", this);
    setUpButton (bugReportButton, lfCheckbox, "Report a bug", this);
    setUpButton (supportButton, lfCheckbox, "Support", this);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &helpLabel, &manualButton, &videoTutorialButton,
                                                                        &bugReportButton, &supportButton })
        pages[6].addAndMakeVisible (c);

    // Page 5, "Updates".
    setUpHeading (updatesLabel, lfButton, "Product Updates");
    // Filled by the checkUpdatesButton click and by refreshUpdateStatus.
    setUpTextBox (updateStatusText, lfTextEditor, {}, true);
    setUpButton (checkUpdatesButton, lfCheckbox, "Check for updates", this);
    setUpButton (downloadButton, lfCheckbox, "Download latest version", this);
    setUpHeading (automaticLookupsLabel, lfButton, "Automatic Lookups");
    setUpButton (autoUpdateCheckToggle, lfCheckbox, "Check for updates (once per day)", this);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &updatesLabel, &updateStatusText, &checkUpdatesButton,
                                                                        &downloadButton, &automaticLookupsLabel,
                                                                        &autoUpdateCheckToggle })
        pages[5].addAndMakeVisible (c);

    // Page 4, "Local Data".
    setUpHeading (localDataLabel, lfButton, "Local Data Management");
    setUpTextBox (localDataText, lfTextEditor,
                  "The local data holds the settings, preferences and user presets that the " + identity.maker
                      + " plug-ins keep for your user account on this computer. The operations below act on the local "
                        "data of all of them, not only on that of "
                      + identity.name + ".",
                  true);
    setUpHeading (importLabel, lfButton, "Local Data Import");
    setUpTextBox (importText, lfTextEditor,
                  "Imports a zipped local data package. This operation overwrites any previously present local data.", true);
    setUpHeading (exportLabel, lfButton, "Local Data Export");
    setUpTextBox (exportText, lfTextEditor,
                  "Exports all local data as a zip package: a backup, or a way to take it to another computer.", true);
    setUpButton (importButton, lfCheckbox, "Import Zip", this);
    setUpButton (exportButton, lfCheckbox, "Export Zip", this);
    // The tooltip names the delete's reach: the local data of all the maker's plug-ins, not only
    // this one.
    setUpIconButton (deleteButton, lfPageSymbol, 0xf1f8,
                     "Delete the local data of all " + identity.maker + " plug-ins: their settings and user presets.", this);
    setUpIconButton (revealButton, lfPageSymbol, 0xf07c, "View the local data directory in Finder/Explorer.", this);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &localDataLabel, &localDataText, &importLabel,
                                                                        &importText, &exportLabel, &exportText,
                                                                        &importButton, &exportButton, &deleteButton,
                                                                        &revealButton })
        pages[4].addAndMakeVisible (c);

    // Page 7, "About".
    productNameLabel.setLookAndFeel (&lfBigLabel);
    productNameLabel.setBorderSize ({ 0, 0, 0, 0 });
    productNameLabel.setText (identity.name, juce::dontSendNotification);
    // The shape resizes the button to fit and keeps its proportions, without a shadow; all three
    // colours are black, so hover and press look the same.
    logoButton.setShape (Logo().getMark(), true, true, false);
    setUpIconButton (websiteButton, lfPageSymbol, 0xf0ac, identity.maker + " website", this);
    setUpIconButton (facebookButton, lfPageSymbol, 0xf09a, identity.maker + " Facebook page", this);
    setUpIconButton (twitterButton, lfPageSymbol, 0xf099, identity.maker + " @ Twitter", this);
    aboutText.setLookAndFeel (&lfTextEditor);
    aboutText.setMultiLine (true, true);
    aboutText.setReadOnly (true);
    aboutText.setBorder ({ 2, 2, 2, 2 });
    aboutText.setCaretVisible (false);
    aboutText.setScrollbarsShown (true);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &productNameLabel, &logoButton, &aboutText,
                                                                        &websiteButton, &twitterButton, &facebookButton })
        pages[7].addAndMakeVisible (c);

    // The same index k ties each tab to its title and to pages[k], which showPage relies on.
    for (int k = 0; k < 8; ++k)
    {
        auto& tab = tabButtons[k];
        tab.setLookAndFeel (&lfButton);
        tab.setButtonText (settingsTabTitles[k]);
        tab.setRepaintsOnMouseActivity (true);
        tab.addListener (this);
        addAndMakeVisible (tab);
    }
    // showPage below sets every tab's toggle again, so this only matters until then.
    tabButtons[0].setToggleState (true, juce::dontSendNotification);

    // Added hidden, and shown only while the editor reports a newer version.
    addChildComponent (updateMarker);
    if (editor != nullptr)
    {
        // The status is refreshed first, so isUpdateAvailable reads the current result.
        editor->updateVersionStatus();
        updateMarker.setVisible (editor->isUpdateAvailable());
    }
    addAndMakeVisible (pageArea);

    setSize (S (460.5f), S (360.5f));
    // Clamped so a stored index outside 0..7 can never index pages or tabButtons.
    showPage (juce::jlimit (0, 7, lastSettingsPage));

    // Once the page is shown in its window, whose modal state a box asked now would fall under
    // (it would be shown, and never answered); its messages belong to the editor that opens it.
    juce::MessageManager::callAsync ([page = juce::Component::SafePointer<SettingsOverlay> (this)] {
        // The SafePointer turns null if the window is deleted before the message runs, and then no
        // check is made. The cast gives null for a null editor, which sends the prompts wherever
        // UserPrompts puts them.
        if (page != nullptr)
            checkSettingsFolderAccess (dynamic_cast<juce::Component*> (page->editor));
    });
}

SettingsOverlay::~SettingsOverlay()
{
    // Every child lets go of the look-and-feels before they go.
    for (auto& page : pages)
        for (auto* child : page.getChildren())
            child->setLookAndFeel (nullptr);
    // The tabs are direct children rather than page children, so they are released separately.
    for (auto& tab : tabButtons)
        tab.setLookAndFeel (nullptr);
}

void SettingsOverlay::paint (juce::Graphics& g) { paintWindow (g, title); }

// Every page is laid out here, including the ones not shown, so showPage only swaps which page is
// a child of pageArea.
void SettingsOverlay::resized()
{
    WindowOverlay::resized();

    // r is the pitch between a heading and the rows below it, q is a tighter row pitch and h is
    // the row height.
    const int r = S (34.5f), q = S (24.5f), h = S (22.5f);
    const int W = getWidth(), H = getHeight();

    // The value box's size depends on the scale, so it is set again on every layout.
    dragSensitivitySlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, S (50.5f), S (18.5f));

    // Each entry of tabColumn sits one S(23.5f) step lower than the one before. "Local Data" (page
    // 4) is entry 3, so it sits three steps below "Sliders".
    int tabY = S (15.5f);
    int updatesTabY = tabY;
    for (int i = 0; i < (int) std::size (tabColumn); ++i)
    {
        if (i > 0)
            tabY += S (23.5f);
        tabButtons[tabColumn[i]].setBounds (S (15.5f), tabY, S (100.5f), h);
        // The Updates tab's row is recorded so the marker can sit on that tab.
        if (tabColumn[i] == 5)
            updatesTabY = tabY;
    }
    // Empty bounds leave the AAX tab with no place in the column, whatever the wrapper.
    tabButtons[aaxConfigPage].setBounds ({});
    updateMarker.setBounds (S (66.5f), updatesTabY + S (6.5f), S (10.5f), S (10.5f));

    // The page area lies to the right of the tab column; AW and AH are the size every page gets
    // below.
    pageArea.setBounds (S (120.5f), S (15.5f), W - S (135.5f), H - S (20.5f));
    const int AW = pageArea.getWidth(), AH = pageArea.getHeight();

    // Page 0.
    continuousDragLabel.setBounds (0, 0, AW, h);
    // Velocity is placed first and Linear to its right, the reverse of the order they are created
    // in.
    velocityButton.setBounds (0, r, S (110.5f), h);
    linearButton.setBounds (velocityButton.getRight(), r, S (64.5f), h);
    dragSensitivityLabel.setBounds (0, 2 * r, AW, h);
    dragSensitivitySlider.setBounds (0, 3 * r, S (60.5f), S (18.5f));
    mouseConfigurationLabel.setBounds (0, 4 * r, AW, h);
    invertButtonsToggle.setBounds (0, 5 * r, AW, h);
    mouseButtonsToggle.setBounds (0, 6 * r, S (30.5f) + AW / 2, S (56.5f));

    // Page 1.
    scaleLabel.setBounds (0, 0, AW, h);
    scale100Button.setBounds (0, r, AW, h);
    scale125Button.setBounds (0, r + S (28.5f), AW, h);
    scale150Button.setBounds (0, r + 2 * S (28.5f), AW, h);
    // Placed relative to the 150% button, so moving the scale buttons carries the framerate rows
    // with them.
    framerateLabel.setBounds (0, scale150Button.getY() + r + S (10.5f), AW, h);
    framerateSlider.setBounds (0, framerateLabel.getY() + r, S (60.5f), h);

    // Page 2.
    processingLabel.setBounds (0, 0, AW, h);
    processingInfoText.setBounds (0, r, AW, S (45.5f));
    highestQualityToggle.setBounds (0, r + S (55.5f), AW, h);

    // Page 3 shows only when its tab is given a place; under AAX its heading and introduction are
    // laid out for that.
    if (wrapperType == aaxWrapperType)
    {
        aaxLabel.setBounds (0, 0, AW, h);
        aaxIntroText.setBounds (0, r, AW, S (35.5f));
    }

    // Page 6.
    helpLabel.setBounds (0, 0, AW, h);
    manualButton.setBounds (0, r, AW, h);
    videoTutorialButton.setBounds (0, r + q, AW, h);
    bugReportButton.setBounds (0, 2 * r + q, AW, h);
    supportButton.setBounds (0, 2 * r + 2 * q, AW, h);

    // Page 5.
    const int u = r + S (45.5f);
    updatesLabel.setBounds (0, 0, AW, h);
    updateStatusText.setBounds (0, r, AW, S (35.5f));
    checkUpdatesButton.setBounds (0, u, AW, h);
    downloadButton.setBounds (0, u + q, AW, h);
    automaticLookupsLabel.setBounds (0, u + q + r, AW, h);
    autoUpdateCheckToggle.setBounds (0, u + 2 * q + r, AW, h);

    // Page 4.
    deleteButton.setBounds (AW - S (56.5f), 0, S (26.5f), h);
    revealButton.setBounds (AW - S (28.5f), 0, S (26.5f), h);
    localDataLabel.setBounds (0, 0, AW, h);
    localDataText.setBounds (0, r, AW, S (85.5f));
    // e is the top of the export section below the local data text; x is the export button's row,
    // with the import section following it.
    const int e = r + S (98.5f);
    exportLabel.setBounds (0, e, S (240.5f), h);
    exportText.setBounds (0, e + q, AW, S (30.5f));
    const int x = e + q + S (35.5f);
    // The export button leaves S(100.5f) free on the right, while the import button spans the
    // whole width.
    exportButton.setBounds (0, x, AW - S (100.5f), h);
    importLabel.setBounds (0, x + r, AW, h);
    importText.setBounds (0, x + r + q, AW, S (30.5f));
    importButton.setBounds (0, x + r + q + S (35.5f), AW, h);

    // Page 7.
    productNameLabel.setBounds (S (32.5f), 1, AW - S (84.5f), h);
    logoButton.setBounds (0, 0, S (26.5f), S (25.5f));
    const int a = S (10.5f) + q;
    // The about text runs from below the header row to 5 pixels past the page's height.
    aboutText.setBounds (0, a, AW, AH - a + 5);
    websiteButton.setBounds (AW - S (84.5f), 0, S (26.5f), h);
    facebookButton.setBounds (AW - S (56.5f), 0, S (26.5f), h);
    twitterButton.setBounds (AW - S (28.5f), 0, S (26.5f), h);

    // setFont only changes text added later, so applyFontToAllText is needed too to restyle the
    // text the boxes already hold.
    const auto font = getRegularFont (14.0f * scale);
    for (auto* box : { &processingInfoText, &localDataText, &importText, &exportText, &updateStatusText, &aboutText,
                       &aaxIntroText, &aaxStepText, &aaxPluginIdText })
    {
        box->setFont (font);
        box->applyFontToAllText (font);
    }
    aboutText.setScrollBarThickness (S (8.5f));

    // Every page gets the same size, although only the shown one is a child of pageArea.
    for (auto& page : pages)
        page.setBounds (0, 0, AW, AH);

    lfOverlay.scale = scale;
}

// The layout is redone only when the scale changes. resized then runs before the other
// look-and-feels get the new scale, because it sets only lfOverlay.
void SettingsOverlay::setScale (float newScale)
{
    if (newScale != scale)
    {
        scale = newScale;
        resized();
        repaint();
    }
    lfOverlay.scale = newScale;
    lfButton.scale = newScale;
    lfBigLabel.scale = newScale;
    lfTextEditor.scale = newScale;
    lfCheckbox.scale = newScale;
    lfPageSymbol.scale = newScale;
    // Resizes the window to its scaled size, which calls resized again when the size differs.
    setBounds (getX(), getY(), S (460.5f), S (360.5f));
}

// index must be in 0..7; nothing here checks it. Toggles are set without notification, so showPage
// never re-enters buttonClicked.
void SettingsOverlay::showPage (int index)
{
    for (int k = 0; k < 8; ++k)
        tabButtons[k].setToggleState (k == index, juce::dontSendNotification);
    // Counting down keeps each remaining index valid while children are removed, leaving pageArea
    // empty before the new page goes in.
    for (int i = pageArea.getNumChildComponents(); --i >= 0;)
        pageArea.removeChildComponent (i);
    pageArea.addAndMakeVisible (pages[index]);
    lastSettingsPage = index;
}

void SettingsOverlay::buttonClicked (juce::Button* button)
{
    // Tab clicks are checked first and return, so a tab never falls through to the control
    // branches below.
    for (int k = 0; k < 8; ++k)
        if (button == &tabButtons[k])
        {
            showPage (k);
            return;
        }

    if (button == &linearButton || button == &velocityButton)
    {
        // The message holds no value; the editor reads the radio buttons itself. The repaint shows
        // the new selection.
        sendActionMessage (settingsMessages::sliderMode);
        repaint();
    }
    else if (button == &mouseButtonsToggle || button == &invertButtonsToggle)
    {
        // Clicking one mouse control sets the other to the opposite state without notification, so
        // the second never sends a message of its own. For example, ticking "Invert" switches the
        // picture off, which shows "Stepped" on the left.
        auto& other = button == &mouseButtonsToggle ? static_cast<juce::Button&> (invertButtonsToggle)
                                                    : static_cast<juce::Button&> (mouseButtonsToggle);
        other.setToggleState (! button->getToggleState(), juce::dontSendNotification);
        sendActionMessage (settingsMessages::sliderIncrementMode);
        repaint();
    }
    else if (button == &scale100Button || button == &scale125Button || button == &scale150Button)
        sendActionMessage (settingsMessages::scale);
    else if (button == &highestQualityToggle)
        sendActionMessage (settingsMessages::useHighestQualityRendering);
    else if (button == &autoUpdateCheckToggle)
    {
        // Like the other "changeSettings_" messages, the editor reads the toggle's state itself.
        sendActionMessage (settingsMessages::checkForUpdate);
        repaint();
    }
    else if (button == &checkUpdatesButton)
    {
        // "Searching..." shows at once; refreshUpdateStatus replaces it once the editor has the
        // result.
        updateStatusText.setText ("Searching...", false);
        sendActionMessage (settingsMessages::lookUpUpdateNow);
    }
    else if (button == &downloadButton || button == &websiteButton)
        openLink (preferencesLinks::productPage());
    else if (button == &manualButton)
        openLink (preferencesLinks::manual());
    else if (button == &videoTutorialButton)
        openLink (preferencesLinks::videoTutorial());
    else if (button == &bugReportButton)
        openLink (preferencesLinks::bugReport());
    else if (button == &supportButton)
        openLink (preferencesLinks::supportMail());
    else if (button == &facebookButton)
        openLink (preferencesLinks::facebook());
    else if (button == &twitterButton)
        openLink (preferencesLinks::twitter());
    else if (button == &importButton)
        localData.importPackage();
    else if (button == &exportButton)
        localData.exportPackage();
    else if (button == &deleteButton)
        localData.deleteAll();
    else if (button == &revealButton)
        localData.reveal();
    else if (button == &oldStepModeToggle)
        setAaxOption (oldStepModeToggle.getToggleState(), AaxOptions::forceOldStepMode);
    else if (button == &legacyPluginIdToggle)
        setAaxOption (legacyPluginIdToggle.getToggleState(), AaxOptions::useLegacyPluginId);
}

// The framerate slider also reports here but is ignored; only drag sensitivity sends a message.
void SettingsOverlay::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &dragSensitivitySlider)
        sendActionMessage (settingsMessages::mouseSensitivity);
}

// The received text is not used: the editor re-reads its own version status and the marker follows
// it. Without an editor nothing happens.
void SettingsOverlay::urlTextReceived (AsyncUrl*, const juce::String&)
{
    if (editor == nullptr)
        return;
    editor->updateVersionStatus();
    updateMarker.setVisible (editor->isUpdateAvailable());
}

// A failed lookup is handled exactly like a received one, so the marker follows the editor's
// status in either case.
void SettingsOverlay::urlFailed (AsyncUrl* source, const juce::String& status) { urlTextReceived (source, status); }

// Links that are empty, such as the video tutorial's, turn the button into a no-op.
void SettingsOverlay::openLink (const juce::String& address)
{
    // An empty address opens nothing; whether the desktop could open the rest is not reported.
    if (address.isNotEmpty())
        desktop::open (address);
}

// Stores the option through the controller, then tells the user what has to be reloaded for it to
// take effect.
void SettingsOverlay::setAaxOption (bool on, const char* key)
{
    AaxOptions::store (controller, key, on);
    const auto state = on ? ShownText ("active") : ShownText ("inactive");

    // The key is compared as a juce::String, so the text is matched rather than the pointer.
    if (juce::String (key) == AaxOptions::useLegacyPluginId)
        UserPrompts::current().showMessage (UserPrompts::Icon::none, "Flag updated",
                                            "Legacy Plugin ID support is now " + state
                                                + ". Please restart Pro Tools and reload the affected session.",
                                            {}, this);
    else
        UserPrompts::current().showMessage (UserPrompts::Icon::none, "Flag updated",
                                            "Old step mode is now " + state + ". Please reload the affected session.", {}, this);
}

//==============================================================================
void SettingsOverlay::refreshUpdateStatus (const juce::String& errorText)
{
    // version and time stay empty when there is no controller or an error is passed, and describe
    // then works from the error alone.
    juce::String version, time;
    if (controller != nullptr && errorText.isEmpty())
    {
        controller->getSettingsValue (UpdateLookup::section, UpdateLookup::versionKey, {}, version);
        controller->getSettingsValue (UpdateLookup::section, UpdateLookup::timeKey, {}, time);
    }
    // describe works out the text and, optionally, the button states from the error, the stored
    // lookup and the current time.
    const auto status = UpdateStatusText::describe (errorText, version, time, editor != nullptr && editor->isUpdateAvailable(),
                                                    UpdateLookup::nowMs());
    // A state left unset by describe leaves that button as it was.
    if (status.checkEnabled)
        checkUpdatesButton.setEnabled (*status.checkEnabled);
    if (status.downloadEnabled)
        downloadButton.setEnabled (*status.downloadEnabled);
    updateStatusText.setText (status.text, false);
}
